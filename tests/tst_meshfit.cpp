#include "common/imagefiles.h"
#include "flow/motionfield.h"
#include "mesh/meshfit.h"
#include "mesh/meshgrid.h"
#include "mesh/meshrules.h"

#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTransform>
#include <QtTest>

#include <algorithm>
#include <cmath>

// Fitting the destination mesh to pairs, to the pictures' motion and to a drag with neighbours:
// the maps themselves, the rule kept whatever they propose, and the fit on a real photograph.
class TestMeshFit : public QObject
{
    Q_OBJECT

private slots:
    void pairMapsByCount_data();
    void pairMapsByCount();
    void splineIsExactAtEveryPair();
    void fitOutcomes_data();
    void fitOutcomes();
    void placingTargets();
    void anyProposalKeepsTheRule();
    void dragCarriesNeighboursWithFalloff();
    void pairsWinNearThemselves();
    void pairsFiles_data();
    void pairsFiles();
    void motionOfAMovedPhotograph();
    void unrelatedPicturesLeaveAValidMesh();
    void sameFitForSamePixels();
    void noCellLosesItsArea_data();
    void noCellLosesItsArea();
};

namespace {

// A rotation by `degrees` and a scale about the centre of a picture of `size`, then a shift.
QTransform similarity(QSize size, double degrees, double scale, QPointF shift = {})
{
    const QPointF c(size.width() / 2.0, size.height() / 2.0);
    QTransform t;
    t.translate(c.x() + shift.x(), c.y() + shift.y());
    t.rotate(degrees);
    t.scale(scale, scale);
    t.translate(-c.x(), -c.y());
    return t;
}

bool isInner(int i, int v, int h)
{
    const int r = i / (v + 2);
    const int c = i % (v + 2);
    return r > 0 && r <= h && c > 0 && c <= v;
}

FeaturePairs pairsOf(const QList<QPointF> &src, const QTransform &t)
{
    FeaturePairs pairs;
    for (const QPointF &p : src)
        pairs << FeaturePair {p, t.map(p)};
    return pairs;
}

} // namespace

void TestMeshFit::pairMapsByCount_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QTransform>("map");
    const QSize size(400, 300);
    // Whatever the count, pairs of a map of the kind the count allows give back that map
    // everywhere: six pairs of an affine map make a spline with no bend.
    QTest::newRow("six pairs of an affine map") << 6 << QTransform(1.05, 0.1, -0.08, 0.97, 12, -7);
    QTest::newRow("three pairs") << 3 << QTransform(0.9, 0.05, 0.02, 1.1, 5, 3);
    QTest::newRow("two pairs: the similarity") << 2 << similarity(size, 5, 1.1, {4, -2});
    QTest::newRow("one pair: the translation") << 1 << QTransform::fromTranslate(7.5, -3.25);
}

void TestMeshFit::pairMapsByCount()
{
    QFETCH(int, count);
    QFETCH(QTransform, map);
    const QList<QPointF> all {{50, 40}, {350, 60}, {200, 260}, {90, 220}, {300, 200}, {170, 120}};
    QList<QPointF> from = all.mid(0, count);
    QList<QPointF> to;
    for (const QPointF &p : from)
        to << map.map(p);
    const PairMap pairMap(from, to);
    for (const QPointF &p : QList<QPointF> {{0, 0}, {399, 299}, {123.5, 77.25}, {260, 10}}) {
        const QPointF error = pairMap(p) - map.map(p);
        QVERIFY2(std::hypot(error.x(), error.y()) < 1e-6,
                 qPrintable(QString("off by %1, %2").arg(error.x()).arg(error.y())));
    }
    // No pairs: nothing moves.
    QCOMPARE(PairMap({}, {})(QPointF(3, 4)), QPointF(3, 4));
}

void TestMeshFit::splineIsExactAtEveryPair()
{
    QRandomGenerator random(5);
    QList<QPointF> from;
    QList<QPointF> to;
    for (int i = 0; i < 12; ++i) {
        from << QPointF(random.bounded(640.0), random.bounded(480.0));
        to << from.last() + QPointF(random.bounded(40.0) - 20, random.bounded(40.0) - 20);
    }
    const PairMap map(from, to);
    for (int i = 0; i < from.size(); ++i) {
        const QPointF error = map(from[i]) - to[i];
        QVERIFY(std::hypot(error.x(), error.y()) < 1e-6);
    }
    // Pairs on one line have no spline through them: the map falls back and stays finite.
    const PairMap line({{0, 0}, {10, 10}, {20, 20}, {30, 30}},
                       {{1, 0}, {11, 10}, {21, 20}, {31, 30}});
    QVERIFY(std::isfinite(line(QPointF(5, 7)).x()));
    QCOMPARE(line(QPointF(10, 10)), QPointF(11, 10));
}

void TestMeshFit::fitOutcomes_data()
{
    QTest::addColumn<QString>("pairs");
    QTest::addColumn<bool>("exact"); // inner points near a pair follow the map
    QTest::addColumn<bool>("heldBack"); // some points held back
    QTest::newRow("six exact pairs of an affine map") << "affine" << true << false;
    QTest::newRow("one pair: a shift") << "shift" << true << false;
    QTest::newRow("pairs that cross: the mesh would fold") << "crossing" << false << true;
    QTest::newRow("no complete pair: nothing moves") << "incomplete" << true << false;
}

void TestMeshFit::fitOutcomes()
{
    QFETCH(QString, pairs);
    QFETCH(bool, exact);
    QFETCH(bool, heldBack);
    const QSize size(400, 300);
    const int v = 6;
    const int h = 5;
    const MeshPoints src = regularGrid(size, v, h);
    MeshPoints dst = src;
    dst[9] += QPoint(3, 2); // the fit replaces earlier hand work on the destination

    QTransform map;
    FeaturePairs chosen;
    if (pairs == "affine") {
        map = similarity(size, 2, 0.95);
        chosen = pairsOf({{60, 50}, {340, 60}, {200, 250}, {90, 230}, {310, 210}, {180, 110}}, map);
    } else if (pairs == "shift") {
        map = QTransform::fromTranslate(6, -4);
        chosen = pairsOf({{200, 150}}, map);
    } else if (pairs == "crossing") {
        chosen = {{QPointF(100, 150), QPointF(300, 150)},
                  {QPointF(300, 150), QPointF(100, 150)},
                  {QPointF(200, 60), QPointF(200, 60)},
                  {QPointF(200, 240), QPointF(200, 240)}};
    } else {
        chosen = {{QPointF(100, 150), std::nullopt}, {std::nullopt, QPointF(10, 10)}};
    }

    const MeshFit fit = fitToPairs(src, dst, chosen, v, h, size);
    QCOMPARE(fit.mesh.size(), src.size());
    // The map the mesh samples meets every pair.
    const PairMap sampled = pairsMap(src, dst, chosen, v, h);
    for (const FeaturePair &pair : chosen)
        if (pair.complete() && pairs != "crossing")
            QVERIFY(std::hypot(sampled(*pair.src).x() - pair.dst->x(),
                               sampled(*pair.src).y() - pair.dst->y())
                    < 1e-6);
    // A lone pair moves its surroundings, not the whole mesh up to the fixed border.
    if (pairs == "shift")
        QVERIFY(
            std::hypot(fit.mesh[v + 3].x() - src[v + 3].x(), fit.mesh[v + 3].y() - src[v + 3].y())
            < 0.5 * std::hypot(6, 4));
    QCOMPARE(firstFailingPoint(fit.mesh, v, h, size), -1);
    QCOMPARE(fit.heldBack > 0, heldBack);
    for (int i = 0; i < src.size(); ++i) {
        if (!isInner(i, v, h)) {
            QCOMPARE(fit.mesh[i], dst[i]);
            continue;
        }
        QVERIFY(QRect(1, 1, size.width() - 2, size.height() - 2).contains(fit.mesh[i]));
        if (!exact)
            continue;
        // Near the pairs the mesh follows their map, but for the little the fixed border bends
        // it away; farther out it fades to the border.
        const QPointF at(src[i]);
        if (pairs != "incomplete"
            && std::none_of(chosen.begin(), chosen.end(), [&](const FeaturePair &pair) {
                   return std::hypot(at.x() - pair.src->x(), at.y() - pair.src->y()) <= 30;
               }))
            continue;
        const QPointF expected = pairs == "incomplete" ? QPointF(dst[i]) : map.map(QPointF(src[i]));
        const QPointF error = QPointF(fit.mesh[i]) - expected;
        QVERIFY2(
            std::hypot(error.x(), error.y()) <= 3.0,
            qPrintable(QString("point %1 off by %2").arg(i).arg(std::hypot(error.x(), error.y()))));
    }
}

// A 400 x 300 picture with v 3, h 2: points proposed inside stay where proposed; a row pushed
// out on the left goes, from the inside out, halfway to the edge each, in its order.
void TestMeshFit::placingTargets()
{
    const QSize size(400, 300);
    const int v = 3;
    const int h = 2;
    const MeshPoints before = regularGrid(size, v, h);
    QList<QPointF> proposed;
    for (const QPoint &p : before)
        proposed << QPointF(p);
    const int row = v + 2;
    proposed[row + 1] = QPointF(-50, 99.6);
    proposed[row + 2] = QPointF(-10, 100);
    proposed[row + 3] = QPointF(40.4, 100);
    proposed[2 * row + 2] = QPointF(150, 350);
    const MeshPoints placed = placeTargets(before, proposed, v, h, size);
    QCOMPARE(placed[row + 3], QPoint(40, 100));
    QCOMPARE(placed[row + 2], QPoint(20, 100));
    QCOMPARE(placed[row + 1], QPoint(10, 100));
    // Below the bottom edge: halfway between its upper neighbour and the edge.
    QCOMPARE(placed[2 * row + 2], QPoint(150, qRound((before[row + 2].y() + 299) / 2.0)));
    QCOMPARE(placed[2 * row + 1], before[2 * row + 1]);
    for (int i : {0, row, 2 * row + 4, 3 * row + 2})
        QCOMPARE(placed[i], before[i]);
}

// Wild proposals over random meshes: the result keeps the rule, lies on whole pixels inside the
// inner area, leaves the border alone, and counts exactly the points not where proposed.
void TestMeshFit::anyProposalKeepsTheRule()
{
    QRandomGenerator random(11);
    for (int round = 0; round < 200; ++round) {
        const QSize size(40 + random.bounded(300), 40 + random.bounded(300));
        const int v = random.bounded(1, 9);
        const int h = random.bounded(1, 9);
        const MeshPoints before = regularGrid(size, v, h);
        const double spread = random.bounded(2.0) * size.width() / (v + 1);
        QList<QPointF> proposed;
        for (const QPoint &p : before)
            proposed << QPointF(p)
                    + QPointF(random.bounded(2 * spread) - spread,
                              random.bounded(2 * spread) - spread);
        const MeshFit fit = keepRule(before, proposed, v, h, size);
        QCOMPARE(firstFailingPoint(fit.mesh, v, h, size), -1);
        QCOMPARE(firstFlatCell(fit.mesh, v, h), -1);
        int notThere = 0;
        for (int i = 0; i < before.size(); ++i) {
            if (!isInner(i, v, h)) {
                QCOMPARE(fit.mesh[i], before[i]);
                continue;
            }
            QVERIFY(QRect(1, 1, size.width() - 2, size.height() - 2).contains(fit.mesh[i]));
            if (fit.mesh[i] != placeTargets(before, proposed, v, h, size)[i])
                ++notThere;
        }
        QCOMPARE(fit.heldBack, notThere);
    }
}

void TestMeshFit::dragCarriesNeighboursWithFalloff()
{
    const QSize size(400, 300);
    const int v = 6;
    const int h = 5;
    const MeshPoints mesh = regularGrid(size, v, h);
    const int point = 3 * (v + 2) + 3; // an inner point near the middle
    const QPoint to = mesh[point] + QPoint(10, 6);
    const double radius = 120;
    const QList<QPointF> moved = dragWithNeighbours(mesh, point, to, radius, v, h, size);
    QCOMPARE(moved[point], QPointF(to));
    int carried = 0;
    for (int i = 0; i < mesh.size(); ++i) {
        if (i == point)
            continue;
        const double d = std::hypot(mesh[i].x() - mesh[point].x(), mesh[i].y() - mesh[point].y());
        const QPointF shift = moved[i] - QPointF(mesh[i]);
        if (!isInner(i, v, h) || d >= radius) {
            QCOMPARE(shift, QPointF());
            continue;
        }
        const double q = d / radius;
        const double f = (1 - q * q) * (1 - q * q);
        QVERIFY(std::abs(shift.x() - 10 * f) < 1e-9 && std::abs(shift.y() - 6 * f) < 1e-9);
        QVERIFY(f > 0 && f < 1);
        ++carried;
    }
    QVERIFY(carried >= 4);
    QCOMPARE(keepRule(mesh, moved, v, h, size).heldBack, 0);
}

void TestMeshFit::pairsWinNearThemselves()
{
    const QSize size(400, 300);
    const int v = 6;
    const int h = 5;
    const MeshPoints src = regularGrid(size, v, h);
    // The field says everything moved 5 pixels right; one pair says the point under it moved up.
    const auto motion = [](const QPointF &) { return QPointF(5, 0); };
    const QPointF under(src[2 * (v + 2) + 2]);
    const FeaturePairs pairs {{under, under + QPointF(0, -8)}};
    const MeshFit fit = fitToMotion(src, src, motion, pairs, v, h, size);
    QCOMPARE(QPointF(fit.mesh[2 * (v + 2) + 2]), under + QPointF(0, -8));
    // Far from the pair the field wins.
    const QPointF far(src[5 * (v + 2) + 6]);
    const QPointF error = QPointF(fit.mesh[5 * (v + 2) + 6]) - (far + QPointF(5, 0));
    QVERIFY2(std::hypot(error.x(), error.y()) < 3, qPrintable(QString::number(error.y())));
    QCOMPARE(firstFailingPoint(fit.mesh, v, h, size), -1);
}

void TestMeshFit::pairsFiles_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("pairs"); // -1: refused
    QTest::addColumn<QString>("problem");
    QTest::newRow("two pairs, a comment and blanks")
        << QByteArray("# eyes\n10 20 12.5 21\n\n  300.25\t40 290 44 \r\n") << 2 << "";
    QTest::newRow("three numbers") << QByteArray("10 20 12\n") << -1 << "line 1 of";
    QTest::newRow("a word") << QByteArray("1 2 3 4\n10 20 x 30\n") << -1 << "line 2 of";
    QTest::newRow("outside the picture") << QByteArray("10 20 400 30\n") << -1 << "outside";
    QTest::newRow("negative") << QByteArray("-1 20 40 30\n") << -1 << "outside";
    QTest::newRow("not a number at all") << QByteArray("nan 20 40 30\n") << -1 << "line 1 of";
    QTest::newRow("empty: no pairs") << QByteArray("") << -1 << "no pairs in";
    QTest::newRow("comments only") << QByteArray("# eyes\n\n# mouth\n") << -1 << "no pairs in";
    QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF"
                                                   "10 20 12 21\n")
                                     << 1 << "";
    QByteArray many;
    for (int i = 0; i <= maxFeaturePairs; ++i)
        many += "10 20 12 21\n";
    QTest::newRow("one pair beyond the bound")
        << many << -1
        << QString("holds %1 pairs, more than the %2 a fit goes through")
               .arg(maxFeaturePairs + 1)
               .arg(maxFeaturePairs);
    // 50,000 identical lines, well inside the size limit: refused, not solved.
    QTest::newRow("fifty thousand")
        << QByteArray("10 20 12 21\n").repeated(50000) << -1 << "holds 50000 pairs";
}

void TestMeshFit::pairsFiles()
{
    QFETCH(QByteArray, text);
    QFETCH(int, pairs);
    QFETCH(QString, problem);
    QTemporaryDir dir;
    QFile file(dir.filePath("pairs.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    FeaturePairs read {{QPointF(1, 1), QPointF(2, 2)}};
    const FeaturePairs before = read;
    QString reason;
    QCOMPARE(readPairsFile(file.fileName(), QSize(400, 300), read, &reason), pairs >= 0);
    if (pairs < 0) {
        QVERIFY2(reason.contains(problem), qPrintable(reason));
        QCOMPARE(read, before);
        return;
    }
    QCOMPARE(read.size(), pairs);
    if (pairs == 2)
        QCOMPARE(read[1], (FeaturePair {QPointF(300.25, 40), QPointF(290, 44)}));
    QVERIFY(!readPairsFile(dir.filePath("missing.txt"), QSize(400, 300), read, &reason));
}

// A photograph and a copy turned 3 degrees, enlarged 1.1 times and brightened: the fit puts the
// inner points where the transform sends them.
void TestMeshFit::motionOfAMovedPhotograph()
{
    const QImage photo
        = QImage(QFINDTESTDATA("data/tulips.jpg")).convertToFormat(QImage::Format_RGB32);
    QVERIFY(!photo.isNull());
    const QSize size = photo.size();
    const QTransform moved = similarity(size, 3, 1.1);
    QImage copy(size, QImage::Format_RGB32);
    copy.fill(Qt::black);
    {
        QPainter painter(&copy);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setTransform(moved);
        painter.drawImage(0, 0, photo);
    }
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(copy.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = qRgb(std::min(255, qRed(line[x]) + 20), std::min(255, qGreen(line[x]) + 20),
                           std::min(255, qBlue(line[x]) + 20));
    }

    const MotionField field = MotionField::between(photo, copy);
    QVERIFY(!field.isEmpty());
    const int v = 9;
    const int h = 9;
    const MeshPoints src = regularGrid(size, v, h);
    const MeshFit fit = fitToMotion(
        src, src, [&](const QPointF &p) { return field.at(p); }, {}, v, h, size);
    QCOMPARE(firstFailingPoint(fit.mesh, v, h, size), -1);
    QList<double> errors;
    for (int i = 0; i < src.size(); ++i) {
        const QPointF expected = moved.map(QPointF(src[i]));
        if (!isInner(i, v, h)
            || !QRectF(1, 1, size.width() - 3, size.height() - 3).contains(expected))
            continue;
        const QPointF e = QPointF(fit.mesh[i]) - expected;
        errors << std::hypot(e.x(), e.y());
    }
    QVERIFY(errors.size() >= 40);
    std::sort(errors.begin(), errors.end());
    const double median = errors[errors.size() / 2];
    const double p90 = errors[errors.size() * 9 / 10];
    qInfo("%d inner points: median %.2f px, 90th percentile %.2f px", int(errors.size()), median,
          p90);
    QVERIFY2(median <= 1.5, qPrintable(QString::number(median)));
    QVERIFY2(p90 <= 4.0, qPrintable(QString::number(p90)));
}

void TestMeshFit::unrelatedPicturesLeaveAValidMesh()
{
    const QImage photo
        = QImage(QFINDTESTDATA("data/tulips.jpg")).convertToFormat(QImage::Format_RGB32);
    QVERIFY(!photo.isNull());
    QImage noise(photo.size(), QImage::Format_RGB32);
    QRandomGenerator random(3);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, random.generate() | 0xff000000u);
    const MotionField field = MotionField::between(photo, noise.mirrored(true, true));
    // No motion leads from a photograph to noise, or to its mirror image, and back.
    QVERIFY(field.isUnmatched());
    QVERIFY(field.isEmpty());
    QVERIFY(MotionField::between(photo, photo.mirrored(true, false)).isUnmatched());
    QVERIFY(!MotionField::between(photo, photo).isUnmatched());
    const int v = 12;
    const int h = 7;
    const MeshPoints src = regularGrid(photo.size(), v, h);
    const MeshFit fit = fitToMotion(
        src, src, [&](const QPointF &p) { return field.at(p); }, {}, v, h, photo.size());
    QCOMPARE(firstFailingPoint(fit.mesh, v, h, photo.size()), -1);
    QCOMPARE(firstFlatCell(fit.mesh, v, h), -1);
    // Pictures of another size give no field, and no field moves nothing.
    QVERIFY(MotionField::between(photo, noise.scaled(100, 100)).isEmpty());
    QCOMPARE(MotionField().at(QPointF(3, 4)), QPointF());
}

// A photograph and a copy turned 3 degrees and enlarged 1.05 times, both cut from the middle so
// that neither has an empty border: PNG and BMP files of them give the same mesh, and a
// brightness change of one grey level moves no point by more than a pixel either way.
void TestMeshFit::sameFitForSamePixels()
{
    const QImage photo
        = QImage(QFINDTESTDATA("data/tulips.jpg")).convertToFormat(QImage::Format_RGB32);
    QVERIFY(!photo.isNull());
    QImage turned(photo.size(), QImage::Format_RGB32);
    turned.fill(Qt::black);
    {
        QPainter painter(&turned);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setTransform(similarity(photo.size(), 3, 1.05));
        painter.drawImage(0, 0, photo);
    }
    const QRect middle(photo.width() / 8, photo.height() / 8, photo.width() * 3 / 4,
                       photo.height() * 3 / 4);
    QTemporaryDir dir;
    QList<MeshPoints> fits;
    const int v = 31;
    const int h = 23;
    const MeshPoints grid = regularGrid(middle.size(), v, h);
    auto fitOf = [&](const QImage &a, const QImage &b) {
        const MotionField field = MotionField::between(a, b);
        return fitToMotion(
                   grid, grid, [&](const QPointF &p) { return field.at(p); }, {}, v, h,
                   middle.size())
            .mesh;
    };
    for (const char *format : {"png", "bmp"}) {
        const QString src = dir.filePath(QString("src.") + format);
        const QString dst = dir.filePath(QString("dst.") + format);
        QVERIFY(photo.copy(middle).save(src));
        QVERIFY(turned.copy(middle).save(dst));
        QImage a;
        QImage b;
        QVERIFY(loadPicture(src, a) && loadPicture(dst, b));
        fits << fitOf(a, b);
    }
    QCOMPARE(fits[0], fits[1]);

    QImage brighter = photo.copy(middle);
    for (int y = 0; y < brighter.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(brighter.scanLine(y));
        for (int x = 0; x < brighter.width(); ++x)
            line[x] = qRgb(std::min(255, qRed(line[x]) + 1), std::min(255, qGreen(line[x]) + 1),
                           std::min(255, qBlue(line[x]) + 1));
    }
    const MeshPoints changed = fitOf(brighter, turned.copy(middle));
    int apart = 0;
    for (int i = 0; i < grid.size(); ++i) {
        const QPoint d = changed[i] - fits[0][i];
        QVERIFY2(std::abs(d.x()) <= 1 && std::abs(d.y()) <= 1,
                 qPrintable(QString("point %1 moved %2, %3").arg(i).arg(d.x()).arg(d.y())));
        apart += d != QPoint();
    }
    qInfo("one grey level brighter: %d of %d points a pixel apart", apart, int(grid.size()));
}

// Proposals that keep every point inside its neighbours' quadrilateral, as the rule counts it
// (a point on a corner counts as inside), yet would pile points together or turn cells over:
// the fit and the drag with neighbours hold back until every cell has an area again.
void TestMeshFit::noCellLosesItsArea_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("lines"); // inner lines each way
    QTest::addColumn<FeaturePairs>("pairs"); // empty: the case below
    QTest::addColumn<QString>("other"); // "drag", "dense"
    const auto pair = [](double x1, double y1, double x2, double y2) {
        return FeaturePair {QPointF(x1, y1), QPointF(x2, y2)};
    };
    const QSize square(256, 256);
    // The picture turned half round: the hold-back's first halving meets the centre.
    QTest::newRow("half turn") << square << 4
                               << FeaturePairs {pair(40, 40, 215, 215), pair(215, 215, 40, 40)}
                               << QString();
    QTest::newRow("mirror") << square << 4
                            << FeaturePairs {pair(40, 40, 215, 40), pair(215, 40, 40, 40),
                                             pair(128, 215, 128, 215)}
                            << QString();
    QTest::newRow("three corners turned a quarter")
        << square << 6
        << FeaturePairs {pair(1, 1, 254, 1), pair(254, 1, 254, 254), pair(254, 254, 1, 254)}
        << QString();
    QTest::newRow("three corners to one")
        << square << 6
        << FeaturePairs {pair(1, 1, 128, 128), pair(254, 1, 128, 128), pair(254, 254, 128, 128)}
        << QString();
    // A circle widened far beyond the picture carries every point to where the dragged one goes.
    QTest::newRow("widened drag") << QSize(400, 400) << 40 << FeaturePairs() << "drag";
    // Cells of a pixel: a slight turn of the field, rounded to whole pixels, flattens many.
    QTest::newRow("densest mesh, automatic fit") << square << 254 << FeaturePairs() << "dense";
}

void TestMeshFit::noCellLosesItsArea()
{
    QFETCH(QSize, size);
    QFETCH(int, lines);
    QFETCH(FeaturePairs, pairs);
    QFETCH(QString, other);
    const int v = lines;
    const int h = lines;
    const MeshPoints grid = regularGrid(size, v, h);
    QCOMPARE(firstFlatCell(grid, v, h), -1);
    MeshFit fit;
    if (other == "drag") {
        const int point = 20 * (v + 2) + 20;
        fit = keepRule(grid, dragWithNeighbours(grid, point, QPoint(380, 20), 1e6, v, h, size), v,
                       h, size);
    } else if (other == "dense") {
        const QPointF centre(size.width() / 2.0, size.height() / 2.0);
        const auto motion = [&](const QPointF &p) {
            const QPointF d = p - centre;
            const double turn = 0.05 + 0.02 * std::sin(p.x() / 40.0);
            return QPointF(d.x() * std::cos(turn) - d.y() * std::sin(turn),
                           d.x() * std::sin(turn) + d.y() * std::cos(turn))
                + centre - p;
        };
        fit = fitToMotion(grid, grid, motion, {}, v, h, size);
    } else {
        fit = fitToPairs(grid, grid, pairs, v, h, size);
    }
    QCOMPARE(firstFailingPoint(fit.mesh, v, h, size), -1);
    QCOMPARE(firstFlatCell(fit.mesh, v, h), -1);
    QVERIFY(fit.heldBack > 0);
    // Something still moved: the hold-back is not the whole way back. (The densest mesh may
    // well end where it was: its cells have no pixel to spare.)
    if (other != "dense")
        QVERIFY(fit.mesh != grid);
}

QTEST_MAIN(TestMeshFit)
#include "tst_meshfit.moc"
