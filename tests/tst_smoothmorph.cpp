#include "meshfixtures.h"
#include "photofixtures.h"

#include "morph/morphengine.h"
#include "morph/smoothmorph.h"

#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <utility>

class TestSmoothMorph : public QObject
{
    Q_OBJECT

private slots:
    void matchesThePlainRoute_data();
    void matchesThePlainRoute();
    void endsAndCrossDissolve();
    void reducedOutputIsFiltered();
    void reducedMeshKeepsItsPlace();
    void photoAgainstTheIdeal();
    void refusesWhatItCannotWorkOn();
};

namespace {

SmoothFrame frameOf(const QImage &start, const QImage &end, const MeshPoints &startMesh,
                    const MeshPoints &endMesh, int v, int h)
{
    SmoothFrame frame;
    frame.start = start;
    frame.end = end;
    for (const QPoint &p : startMesh)
        frame.startMesh << QPointF(p);
    for (const QPoint &p : endMesh)
        frame.endMesh << QPointF(p);
    frame.verLines = v;
    frame.horLines = h;
    return frame;
}

QImage blankFor(QSize size)
{
    QImage picture(size, QImage::Format_ARGB32);
    picture.fill(0);
    return picture;
}

int largestDifference(const QImage &a, const QImage &b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            for (int c = 0; c < 4; ++c)
                largest = std::max(largest,
                                   std::abs(int(p >> (8 * c) & 0xff) - int(q >> (8 * c) & 0xff)));
        }
    }
    return largest;
}

// Inner points anywhere in the picture (folds, crossed and flat cells), or on the middle lines
// and borders only (many thin and flat triangles).
MeshPoints pointsAnywhere(QRandomGenerator &random, int w, int h, int v, int hl, bool fewLines)
{
    MeshPoints points = fixtures::regularGrid(w, h, v, hl);
    for (int r = 1; r <= hl; ++r)
        for (int c = 1; c <= v; ++c)
            points[r * (v + 2) + c] = fewLines
                ? QPoint(random.bounded(3) * (w - 1) / 2, random.bounded(3) * (h - 1) / 2)
                : QPoint(random.bounded(w), random.bounded(h));
    return points;
}

QImage checkerboard(int w, int h)
{
    QImage picture(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            picture.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    return picture;
}

} // namespace

void TestSmoothMorph::matchesThePlainRoute_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("threads");
    const char *kinds[] = {"meshes the editor allows", "points anywhere", "thin triangles"};
    for (int kind = 0; kind < 3; ++kind)
        for (int threads : {1, 2, 3, 7, 16})
            QTest::addRow("%s, %d thread(s)", kinds[kind], threads) << kind << threads;
}

// Random meshes in both directions at several weights: within one level of the plain route,
// every pixel written, and the same bytes at every thread count and on every kernel.
void TestSmoothMorph::matchesThePlainRoute()
{
    QFETCH(int, kind);
    QFETCH(int, threads);
    QRandomGenerator random(500 + kind);
    for (int round = 0; round < 4; ++round) {
        const int w = 40 + random.bounded(50);
        const int h = 30 + random.bounded(50);
        const int v = 1 + random.bounded(4);
        const int hl = 1 + random.bounded(4);
        const MeshPoints a = kind == 0 ? fixtures::jitteredGrid(random, w, h, v, hl, 8, 8)
                                       : pointsAnywhere(random, w, h, v, hl, kind == 2);
        const MeshPoints b = kind == 0 ? fixtures::jitteredGrid(random, w, h, v, hl, 8, 8)
                                       : pointsAnywhere(random, w, h, v, hl, kind == 2);
        const QImage pa = fixtures::noisePicture(random, w, h);
        const QImage pb = fixtures::noisePicture(random, w, h);
        for (const bool forward : {true, false}) {
            const SmoothFrame frame
                = forward ? frameOf(pa, pb, a, b, v, hl) : frameOf(pb, pa, b, a, v, hl);
            // One weight, then the mesh and the colours apart (the ends of one with the other
            // anywhere: neither picture itself).
            const std::pair<double, double> weights[]
                = {{0.2, 0.2}, {0.5, 0.5}, {0.77, 0.77}, {0.3, 0.9}, {0, 1}, {1, 0}, {0, 0.6}};
            for (const auto &[alfa, colour] : weights) {
                QImage plain;
                MorphTrace plainTrace;
                QVERIFY(smoothMorphReference(frame, alfa, colour, plain, SmoothSampling::Bilinear,
                                             &plainTrace));
                MorphOptions options;
                options.threads = threads;
                QImage fast = blankFor(frame.start.size());
                MorphTrace trace;
                QVERIFY(smoothMorphPicture(frame, alfa, colour, fast, &trace, options));
                QVERIFY2(largestDifference(fast, plain) <= 1,
                         qPrintable(QStringLiteral("round %1, shape %2, colour %3: %4 levels")
                                        .arg(round)
                                        .arg(alfa)
                                        .arg(colour)
                                        .arg(largestDifference(fast, plain))));
                if (alfa == colour) {
                    QImage oneWeight;
                    QVERIFY(smoothMorphPicture(frame, alfa, oneWeight, nullptr, options));
                    QCOMPARE(oneWeight, fast);
                }
                // The top byte was 0: a pixel left out would still have it.
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        QCOMPARE(qAlpha(fast.pixel(x, y)), 255);
                if (kind == 0)
                    QCOMPARE(trace.unplaced, 0); // no seams or holes between triangles
                QImage single;
                MorphOptions one;
                one.threads = 1;
                QVERIFY(smoothMorphPicture(frame, alfa, colour, single, nullptr, one));
                QCOMPARE(fast, single);
                // The SSE2 route, one pixel at a time, and the wider one give the same bytes.
                QImage narrow;
                MorphOptions sse2 = options;
                sse2.kernel = MorphKernel::Sse2;
                QVERIFY(smoothMorphPicture(frame, alfa, colour, narrow, nullptr, sse2));
                QCOMPARE(fast, narrow);
            }
        }
    }
}

void TestSmoothMorph::endsAndCrossDissolve()
{
    // A picture of one column or one row, too.
    for (const QSize size : {QSize(1, 30), QSize(25, 1), QSize(2, 2)}) {
        QRandomGenerator tiny(size.width());
        const MeshPoints grid = fixtures::regularGrid(size.width(), size.height(), 0, 1);
        MeshPoints moved = grid;
        moved[2].setY(size.height() - 1);
        const SmoothFrame frame
            = frameOf(fixtures::noisePicture(tiny, size.width(), size.height()),
                      fixtures::noisePicture(tiny, size.width(), size.height()), grid, moved, 0, 1);
        QImage fast, plain;
        QVERIFY(smoothMorphPicture(frame, 0.4, fast));
        QVERIFY(smoothMorphReference(frame, 0.4, plain));
        QVERIFY(largestDifference(fast, plain) <= 1);
    }

    QRandomGenerator random(77);
    const int w = 83, h = 57, v = 3, hl = 2;
    const MeshPoints a = fixtures::jitteredGrid(random, w, h, v, hl, 10, 10);
    const MeshPoints b = fixtures::jitteredGrid(random, w, h, v, hl, 10, 10);
    const QImage pa = fixtures::noisePicture(random, w, h);
    const QImage pb = fixtures::noisePicture(random, w, h);
    const SmoothFrame frame = frameOf(pa, pb, a, b, v, hl);
    QImage picture;
    QVERIFY(smoothMorphPicture(frame, 0, picture));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            QCOMPARE(picture.pixel(x, y) & 0xffffffu, pa.pixel(x, y) & 0xffffffu);
    QVERIFY(smoothMorphPicture(frame, 1, picture));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            QCOMPARE(picture.pixel(x, y) & 0xffffffu, pb.pixel(x, y) & 0xffffffu);

    // One mesh for both pictures: the plain cross-dissolve, in floats, rounded once.
    const SmoothFrame same = frameOf(pa, pb, a, a, v, hl);
    for (const double alfa : {0.3, 0.5}) {
        QVERIFY(smoothMorphPicture(same, alfa, picture));
        const float fa = float(alfa);
        const float fb = float(1 - alfa);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const QRgb s = pa.pixel(x, y);
                const QRgb e = pb.pixel(x, y);
                for (int c = 0; c < 3; ++c) {
                    const float value
                        = float(s >> (8 * c) & 0xff) * fb + float(e >> (8 * c) & 0xff) * fa;
                    QCOMPARE(int(picture.pixel(x, y) >> (8 * c) & 0xff), int(value + 0.5f));
                }
            }
        }
    }
}

// Reduced by 2, 3, 4 and 1.8, a one-pixel checkerboard is grey: the reduction
// averages, where a nearest pick would show black or white.
void TestSmoothMorph::reducedOutputIsFiltered()
{
    QRandomGenerator random(9);
    const int w = 360, h = 240, v = 4, hl = 3;
    const QImage board = checkerboard(w, h);
    const MeshPoints a = fixtures::jitteredGrid(random, w, h, v, hl, 12, 12);
    const MeshPoints b = fixtures::jitteredGrid(random, w, h, v, hl, 12, 12);
    const MorphInput input
        = pairMorphInput(board, board, a, b, v, hl, MorphDirection::SrcToDst, 0.4);
    // An even factor averages as much black as white; by three, or 1.8, a box holds a pixel
    // more of one or the other: 5/9 of white is 14 levels above grey.
    const std::pair<QSize, int> sizes[]
        = {{QSize(180, 120), 1}, {QSize(90, 60), 1}, {QSize(120, 80), 15}, {QSize(200, 150), 15}};
    for (const auto &[out, tolerance] : sizes) {
        const SmoothMorph morph(input, out);
        QVERIFY2(morph.problem().isEmpty(), qPrintable(morph.problem()));
        QImage picture;
        QVERIFY(morph.render(0.4, picture));
        QCOMPARE(picture.size(), out);
        int worst = 0;
        for (int y = 0; y < out.height(); ++y)
            for (int x = 0; x < out.width(); ++x)
                worst = std::max(worst, std::abs(2 * qGreen(picture.pixel(x, y)) - 255) / 2);
        QVERIFY2(worst <= tolerance, qPrintable(QStringLiteral("%1 levels from grey").arg(worst)));
    }
}

// The reduced picture lies where the full one does: a warped pair reduced by three against the
// full-size smooth picture reduced the same way.
void TestSmoothMorph::reducedMeshKeepsItsPlace()
{
    QRandomGenerator random(31);
    const int w = 300, h = 210, v = 3, hl = 3;
    // Smooth gradients, so that the reduction of the picture and of the pictures agree.
    QImage pa(w, h, QImage::Format_RGB32);
    QImage pb(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            pa.setPixel(x, y, qRgb((x * 7) % 256, (y * 5) % 256, ((x + y) * 3) % 256));
            pb.setPixel(x, y, qRgb((y * 6) % 256, (x * 4) % 256, ((x - y + 400) * 2) % 256));
        }
    const MeshPoints a = fixtures::jitteredGrid(random, w, h, v, hl, 25, 25);
    const MeshPoints b = fixtures::jitteredGrid(random, w, h, v, hl, 25, 25);
    const MorphInput input = pairMorphInput(pa, pb, a, b, v, hl, MorphDirection::DstToSrc, 0.6);
    QImage full;
    QVERIFY(smoothMorphPicture(input, full));
    const SmoothMorph reduced(input, QSize(100, 70));
    QImage small;
    QVERIFY(reduced.render(0.6, small));
    // A mesh carried half a pixel off would lose far more than this on these gradients.
    const double quality = photos::psnr(areaReduced(full, QSize(100, 70)), small);
    QVERIFY2(quality >= 30, qPrintable(QString::number(quality)));
}

// A real photograph and a copy moved by a smooth map, over meshes that follow the map: the
// smooth rendering within 40 dB of the bicubic ideal of the same warp.
void TestSmoothMorph::photoAgainstTheIdeal()
{
    const QImage photo = photos::astronaut();
    if (photo.isNull())
        QSKIP("scikit-image's astronaut.png is not installed (scripts/deps.sh installs it)");
    const double reach = 9;
    const QImage moved = photos::movedCopy(photo, reach);
    const int v = 7, hl = 7;
    const MeshPoints grid = fixtures::regularGrid(photo.width(), photo.height(), v, hl);
    const MeshPoints photoMesh = photos::photoMesh(grid, photo.size(), reach);
    const MorphInput input
        = pairMorphInput(photo, moved, photoMesh, grid, v, hl, MorphDirection::SrcToDst, 0);
    const SmoothMorph morph(input);
    for (const double alfa : {0.25, 0.5}) {
        QImage ideal;
        QVERIFY(smoothMorphReference(morph.prepared(), alfa, ideal, SmoothSampling::Bicubic));
        QImage smooth;
        QVERIFY(morph.render(alfa, smooth));
        const double quality = photos::psnr(ideal, smooth);
        qInfo("alfa %.2f: smooth %.1f dB from the ideal", alfa, quality);
        QVERIFY2(quality >= 40, qPrintable(QString::number(quality)));
    }
}

void TestSmoothMorph::refusesWhatItCannotWorkOn()
{
    QRandomGenerator random(4);
    const QImage pa = fixtures::noisePicture(random, 50, 40);
    const MeshPoints grid = fixtures::regularGrid(50, 40, 2, 2);
    const SmoothFrame good = frameOf(pa, pa, grid, grid, 2, 2);
    QVERIFY(smoothFrameProblem(good).isEmpty());
    QImage untouched(3, 3, QImage::Format_RGB32);
    untouched.fill(7);
    const QImage before = untouched;

    SmoothFrame outside = good;
    outside.endMesh[4] = QPointF(49.5, 3);
    SmoothFrame wrongCount = good;
    wrongCount.startMesh.removeLast();
    SmoothFrame otherSize = good;
    otherSize.end = pa.copy(0, 0, 49, 40);
    SmoothFrame shallow = good;
    shallow.start = pa.convertToFormat(QImage::Format_RGB16);
    for (const SmoothFrame *bad : {&outside, &wrongCount, &otherSize, &shallow}) {
        QVERIFY(!smoothFrameProblem(*bad).isEmpty());
        QVERIFY(!smoothMorphPicture(*bad, 0.5, untouched));
        QCOMPARE(untouched, before);
    }
    QVERIFY(!smoothMorphPicture(good, 1.5, untouched));
    QVERIFY(!smoothMorphPicture(good, std::nan(""), untouched));
    QCOMPARE(untouched, before);

    const MorphInput input
        = pairMorphInput(pa, pa, grid, grid, 2, 2, MorphDirection::SrcToDst, 0.5);
    QVERIFY(!SmoothMorph(input, QSize(51, 40)).problem().isEmpty());
    QVERIFY(!SmoothMorph(input, QSize(0, 40)).problem().isEmpty());
    QVERIFY(SmoothMorph(input, QSize(25, 40)).problem().isEmpty());
}

QTEST_GUILESS_MAIN(TestSmoothMorph)
#include "tst_smoothmorph.moc"
