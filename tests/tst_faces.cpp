#include "faces/facealign.h"
#include "faces/facelandmarks.h"
#include "mesh/meshfit.h"
#include "mesh/meshgrid.h"
#include "mesh/meshrules.h"

#include <QPainter>
#include <QTransform>
#include <QtTest>

#include <algorithm>
#include <cmath>

// Faces found on a real portrait and on copies of it moved by known transforms: the landmarks
// land where the transform sends them, the mesh fitted through them follows the face and keeps
// its cells in shape, the face alignment undoes the transform; a cat has no face, the larger of
// two faces wins and a small face is found on an enlarged copy.
class TestFaces : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void landmarksFollowKnownTransforms_data();
    void landmarksFollowKnownTransforms();
    void faceFitKeepsCellsInShape();
    void allPairsMovedAlikeMoveTheFaceSo_data();
    void allPairsMovedAlikeMoveTheFaceSo();
    void noFaceInACat();
    void theLargerOfTwoFacesWins();
    void aSmallFaceIsFoundOnAnEnlargedCopy();
    void alignmentUndoesTheTransform();
    void missingModelNamesItsPackage();

private:
    QImage portrait;
    FoundFace portraitFace;
};

namespace {

QImage skimagePicture(const char *name)
{
    return QImage(QStringLiteral(VELANT_SKIMAGE_DATA "/") + QLatin1String(name))
        .convertToFormat(QImage::Format_RGB32);
}

// A rotation by `degrees` and a scale about the centre of a picture of `size`, then a shift;
// mirrored left to right first when asked.
QTransform moved(QSize size, double degrees, double scale, QPointF shift, bool mirrored = false)
{
    const QPointF c(size.width() / 2.0, size.height() / 2.0);
    QTransform t;
    t.translate(c.x() + shift.x(), c.y() + shift.y());
    t.rotate(degrees);
    t.scale(mirrored ? -scale : scale, scale);
    t.translate(-c.x(), -c.y());
    return t;
}

// `picture` drawn through `t` into a black picture of `size`, pixel centres onto pixel centres.
QImage drawn(const QImage &picture, const QTransform &t, QSize size)
{
    QImage copy(size, QImage::Format_RGB32);
    copy.fill(Qt::black);
    QPainter painter(&copy);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setTransform(QTransform::fromTranslate(-0.5, -0.5) * t
                         * QTransform::fromTranslate(0.5, 0.5));
    painter.drawImage(0, 0, picture);
    return copy;
}

// The index of the same feature on the mirrored face: the jaw, brows, eyes, nose and mouth turn
// around the face's middle line; the forehead points are mirrored as well.
int mirroredIndex(int i)
{
    static const int table[faceLandmarkCount + foreheadPointCount]
        = {16, 15, 14, 13, 12, 11, 10, 9,  8,  7,  6,  5,  4,  3,  2,  1,  0,  26, 25,
           24, 23, 22, 21, 20, 19, 18, 17, 27, 28, 29, 30, 35, 34, 33, 32, 31, 45, 44,
           43, 42, 47, 46, 39, 38, 37, 36, 41, 40, 54, 53, 52, 51, 50, 49, 48, 59, 58,
           57, 56, 55, 64, 63, 62, 61, 60, 67, 66, 65, 72, 71, 70, 69, 68};
    return table[i];
}

double percentile(QList<double> values, double share)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0.0 : values[std::min<int>(values.size() - 1, share * values.size())];
}

double distance(const QPointF &a, const QPointF &b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

bool isInner(int i, int v, int h)
{
    const int r = i / (v + 2);
    const int c = i % (v + 2);
    return r > 0 && r <= h && c > 0 && c <= v;
}

} // namespace

void TestFaces::initTestCase()
{
    QString problem;
    QVERIFY2(loadFaceModel(&problem), qPrintable(problem));
    portrait = skimagePicture("astronaut.png");
    QVERIFY2(!portrait.isNull(), "astronaut.png of python3-skimage is missing");
    const FaceSearch search = findFaces(portrait);
    QVERIFY(search.largest);
    QCOMPARE(search.count, 1);
    portraitFace = *search.largest;
    QCOMPARE(portraitFace.points.size(), faceLandmarkCount + foreheadPointCount);
}

void TestFaces::landmarksFollowKnownTransforms_data()
{
    QTest::addColumn<QTransform>("transform");
    QTest::addColumn<bool>("mirrored");
    QTest::addColumn<int>("brighter");
    const QSize size = QSize(512, 512);
    QTest::newRow("turned 10 degrees") << moved(size, 10, 1.0, {}) << false << 0;
    QTest::newRow("turned -7 degrees, reduced 0.9") << moved(size, -7, 0.9, {}) << false << 0;
    QTest::newRow("enlarged 1.2, shifted") << moved(size, 0, 1.2, {-20, 35}) << false << 0;
    QTest::newRow("shifted and brighter") << moved(size, 0, 1.0, {25, -15}) << false << 40;
    QTest::newRow("mirrored, turned 5 degrees, enlarged 1.1")
        << moved(size, 5, 1.1, {10, 0}, true) << true << 0;
}

void TestFaces::landmarksFollowKnownTransforms()
{
    QFETCH(QTransform, transform);
    QFETCH(bool, mirrored);
    QFETCH(int, brighter);
    QImage copy = drawn(portrait, transform, portrait.size());
    if (brighter)
        for (int y = 0; y < copy.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(copy.scanLine(y));
            for (int x = 0; x < copy.width(); ++x)
                line[x] = qRgb(std::min(255, qRed(line[x]) + brighter),
                               std::min(255, qGreen(line[x]) + brighter),
                               std::min(255, qBlue(line[x]) + brighter));
        }
    const FaceSearch search = findFaces(copy);
    QVERIFY(search.largest);
    const FoundFace &found = *search.largest;
    QCOMPARE(found.points.size(), portraitFace.points.size());

    const double scale = std::sqrt(std::abs(transform.determinant()));
    const double eyes = portraitFace.eyeDistance() * scale;
    QList<double> errors;
    for (int i = 0; i < portraitFace.points.size(); ++i) {
        const QPointF expected = transform.map(portraitFace.points[i]);
        errors << distance(found.points[mirrored ? mirroredIndex(i) : i], expected) / eyes;
    }
    const double median = percentile(errors, 0.5);
    const double p90 = percentile(errors, 0.9);
    qInfo("eye distance %.1f px: median %.2f %%, 90th percentile %.2f %%", eyes, 100 * median,
          100 * p90);
    QVERIFY2(median <= 0.02, qPrintable(QString::number(median)));
    QVERIFY2(p90 <= 0.04, qPrintable(QString::number(p90)));
    if (mirrored)
        return;

    // The mesh fitted to the faces: its points inside the face follow the transform.
    const int v = 31;
    const int h = 31;
    const MeshPoints mesh = regularGrid(portrait.size(), v, h);
    const MeshFit fit = fitToPairs(mesh, mesh, facePairs(portraitFace, found, portrait.size()), v,
                                   h, portrait.size());
    QCOMPARE(firstFailingPoint(fit.mesh, v, h, portrait.size()), -1);
    QList<double> misses;
    for (int i = 0; i < mesh.size(); ++i)
        if (isInner(i, v, h) && portraitFace.box.contains(mesh[i]))
            misses << distance(fit.mesh[i], transform.map(QPointF(mesh[i])));
    QVERIFY(misses.size() >= 10);
    qInfo("%d mesh points in the face: median %.2f px", int(misses.size()),
          percentile(misses, 0.5));
    QVERIFY2(percentile(misses, 0.5) <= 3.0, qPrintable(QString::number(percentile(misses, 0.5))));
}

// A portrait and a mirrored, turned and enlarged copy, its face kept in the frame. Cells
// more than one cell away from every pair keep angles of 25 degrees or more and at least 40 % of
// their regular area, and the map the mesh samples meets every pair.
void TestFaces::faceFitKeepsCellsInShape()
{
    const QSize size = portrait.size();
    const FaceSearch search = findFaces(drawn(portrait, moved(size, 8, 1.15, {0, 30}, true), size));
    QVERIFY(search.largest);
    const FeaturePairs pairs = facePairs(portraitFace, *search.largest, size);
    QVERIFY(pairs.size() >= faceLandmarkCount);
    bool shapeKept = true;
    for (const auto &[v, h] : {std::pair {15, 15}, std::pair {7, 5}, std::pair {30, 22}}) {
        const MeshPoints mesh = regularGrid(size, v, h);
        const MeshFit fit = fitToPairs(mesh, mesh, pairs, v, h, size);
        QCOMPARE(firstFailingPoint(fit.mesh, v, h, size), -1);
        const PairMap map = pairsMap(mesh, mesh, pairs, v, h);
        for (const FeaturePair &pair : pairs)
            QVERIFY(distance(map(*pair.src), *pair.dst) <= 1.0);

        const int row = v + 2;
        const double cellW = double(size.width() - 1) / (v + 1);
        const double cellH = double(size.height() - 1) / (h + 1);
        int checked = 0;
        double smallestAngle = 180;
        double smallestArea = 1;
        QString worst;
        QString worstArea;
        for (int r = 0; r <= h; ++r) {
            for (int c = 0; c <= v; ++c) {
                // Away from the pairs: no pair in this cell or its eight neighbours.
                const QRectF near(mesh[std::max(r - 1, 0) * row + std::max(c - 1, 0)],
                                  mesh[std::min(r + 2, h + 1) * row + std::min(c + 2, v + 1)]);
                if (std::any_of(pairs.begin(), pairs.end(),
                                [&](const FeaturePair &p) { return near.contains(*p.src); }))
                    continue;
                const QPointF corner[4]
                    = {fit.mesh[r * row + c], fit.mesh[r * row + c + 1],
                       fit.mesh[(r + 1) * row + c + 1], fit.mesh[(r + 1) * row + c]};
                double area = 0;
                for (int k = 0; k < 4; ++k) {
                    const QPointF a = corner[k];
                    const QPointF b = corner[(k + 1) % 4];
                    area += (a.x() * b.y() - b.x() * a.y()) / 2;
                    const QPointF in = corner[(k + 3) % 4] - a;
                    const QPointF out = b - a;
                    const double cosine = (in.x() * out.x() + in.y() * out.y())
                        / (std::hypot(in.x(), in.y()) * std::hypot(out.x(), out.y()));
                    const double angle
                        = qRadiansToDegrees(std::acos(std::clamp(cosine, -1.0, 1.0)));
                    if (angle < smallestAngle) {
                        smallestAngle = angle;
                        worst = QString("cell %1, %2").arg(r).arg(c);
                    }
                }
                if (std::abs(area) / (cellW * cellH) < smallestArea) {
                    smallestArea = std::abs(area) / (cellW * cellH);
                    worstArea = QString("cell %1, %2").arg(r).arg(c);
                }
                ++checked;
            }
        }
        qInfo("%d x %d mesh, %d cells away from the pairs: smallest angle %.1f degrees (%s), "
              "smallest area %.0f %% (%s), %d points held back",
              v, h, checked, smallestAngle, qPrintable(worst), 100 * smallestArea,
              qPrintable(worstArea), fit.heldBack);
        shapeKept = shapeKept && smallestAngle >= 25 && smallestArea >= 0.4;
        QVERIFY(checked >= (v + 1) * (h + 1) / 3);
    }
    QVERIFY(shapeKept);
}

void TestFaces::allPairsMovedAlikeMoveTheFaceSo_data()
{
    QTest::addColumn<QTransform>("transform");
    const QPointF centre = QRectF(portraitFace.box).center();
    QTransform turned;
    turned.translate(centre.x() + 5, centre.y() - 4);
    turned.rotate(6);
    turned.scale(1.1, 1.1);
    turned.translate(-centre.x(), -centre.y());
    QTest::newRow("shifted by (12, 8)") << QTransform::fromTranslate(12, 8);
    QTest::newRow("turned 6 degrees, enlarged 1.1") << turned;
}

// The face's pairs all moved by one shift or similarity: the mesh points in the face's box move
// by just that, the fixed border's pull notwithstanding.
void TestFaces::allPairsMovedAlikeMoveTheFaceSo()
{
    QFETCH(QTransform, transform);
    const QSize size = portrait.size();
    FeaturePairs pairs;
    for (const QPointF &p : portraitFace.points)
        pairs << FeaturePair {p, transform.map(p)};
    const int v = 30;
    const int h = 22;
    const MeshPoints mesh = regularGrid(size, v, h);
    const PairMap map = pairsMap(mesh, mesh, pairs, v, h);
    const MeshFit fit = fitToPairs(mesh, mesh, pairs, v, h, size);
    QCOMPARE(fit.heldBack, 0);
    double worst = 0;
    double worstFitted = 0;
    int onFace = 0;
    for (int i = 0; i < mesh.size(); ++i) {
        if (!isInner(i, v, h) || !portraitFace.box.contains(mesh[i]))
            continue;
        const QPointF expected = transform.map(QPointF(mesh[i]));
        worst = std::max(worst, distance(map(QPointF(mesh[i])), expected));
        worstFitted = std::max(worstFitted, distance(fit.mesh[i], expected));
        ++onFace;
    }
    qInfo("%d points on the face: the map %.2f px from the transform at most, the fitted mesh "
          "%.2f px",
          onFace, worst, worstFitted);
    QVERIFY(onFace >= 20);
    QVERIFY2(worst <= 1.0, qPrintable(QString::number(worst)));
    // The mesh's points are whole pixels.
    QVERIFY2(worstFitted <= 1.0 + M_SQRT1_2, qPrintable(QString::number(worstFitted)));
}

void TestFaces::noFaceInACat()
{
    const QImage cat = skimagePicture("chelsea.png");
    QVERIFY(!cat.isNull());
    const FaceSearch search = findFaces(cat);
    QVERIFY(!search.largest);
    QCOMPARE(search.count, 0);
}

void TestFaces::theLargerOfTwoFacesWins()
{
    // The portrait as it is, and beside it enlarged 1.25 times.
    const QTransform placed = QTransform::fromTranslate(560, 0).scale(1.25, 1.25);
    QImage two = drawn(portrait, placed, QSize(1200, 640));
    {
        QPainter painter(&two);
        painter.drawImage(0, 64, portrait);
    }
    const FaceSearch search = findFaces(two);
    QCOMPARE(search.count, 2);
    QVERIFY(search.largest);
    QVERIFY(distance(search.largest->leftEyeCentre(), placed.map(portraitFace.leftEyeCentre()))
            < 3);
}

// The portrait reduced until its face is about 60 pixels wide, in a larger picture: too small
// for the detector at first, found on the enlarged copy.
void TestFaces::aSmallFaceIsFoundOnAnEnlargedCopy()
{
    const double scale = 60.0 / portraitFace.box.width();
    const QTransform t = QTransform::fromTranslate(300, 200).scale(scale, scale);
    const FaceSearch search = findFaces(drawn(portrait, t, QSize(900, 700)));
    QVERIFY(search.largest);
    QVERIFY(search.largest->box.width() < 80);
    const double miss = distance(search.largest->mouthCentre(), t.map(portraitFace.mouthCentre()));
    QVERIFY2(miss < 0.15 * portraitFace.eyeDistance() * scale, qPrintable(QString::number(miss)));
}

// A copy of another size, turned, reduced and shifted: aligned by the faces, its face lands on
// the portrait's.
void TestFaces::alignmentUndoesTheTransform()
{
    const QTransform t = moved(QSize(640, 480), -9, 0.8, {30, -10});
    const QImage other = drawn(portrait, t, QSize(640, 480));
    const FaceSearch search = findFaces(other);
    QVERIFY(search.largest);
    const QTransform alignment = faceAlignment(*search.largest, portraitFace);
    const QTransform expected = t.inverted();
    for (const QPointF &p : {portraitFace.leftEyeCentre(), portraitFace.mouthCentre(),
                             QPointF(100, 400), QPointF(400, 100)})
        QVERIFY2(distance(alignment.map(t.map(p)), p) < 4,
                 qPrintable(QString::number(distance(alignment.map(t.map(p)), p))));
    QVERIFY(std::abs(alignment.determinant() - expected.determinant()) < 0.05);

    const QImage aligned = alignPicture(other, portrait.size(), alignment);
    QCOMPARE(aligned.size(), portrait.size());
    const FaceSearch again = findFaces(aligned);
    QVERIFY(again.largest);
    QVERIFY(distance(again.largest->leftEyeCentre(), portraitFace.leftEyeCentre()) < 3);
    QVERIFY(distance(again.largest->rightEyeCentre(), portraitFace.rightEyeCentre()) < 3);
}

void TestFaces::missingModelNamesItsPackage()
{
    QVERIFY(faceModelMissing().isEmpty());
    QVERIFY(!faceModelPath().isEmpty());
    qputenv("VELANT_FACE_MODEL", "/nonexistent/model.dat");
    QVERIFY(faceModelPath().isEmpty());
    QVERIFY2(faceModelMissing().contains("libdlib-data"), qPrintable(faceModelMissing()));
    qunsetenv("VELANT_FACE_MODEL");
    QVERIFY(faceModelMissing().isEmpty());
}

QTEST_GUILESS_MAIN(TestFaces)
#include "tst_faces.moc"
