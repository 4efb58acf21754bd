#include "meshfixtures.h"
#include "morph/logoplacement.h"
#include "morph/morphcells.h"
#include "morph/morphengine.h"
#include "morph/morphkernels.h"
#include "morph/smoothmorph.h"
#include "settings/settingsfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <cstring>

class TestMorphEngine : public QObject
{
    Q_OBJECT

private slots:
    void rounding_data();
    void rounding();
    void pace_data();
    void pace();
    void pointInCell_data();
    void pointInCell();
    void mapTriangle_data();
    void mapTriangle();
    void identicalMeshesGiveTheCrossDissolve();
    void endsOfTheMorph_data();
    void endsOfTheMorph();
    void oneCellMesh();
    void warpedMeshByHand_data();
    void warpedMeshByHand();
    void foldedCellCornerV4();
    void fastRouteEqualsPlainRoute_data();
    void fastRouteEqualsPlainRoute();
    void shapeAndColourApart_data();
    void shapeAndColourApart();
    void threadsWalkTheirOwnRows_data();
    void threadsWalkTheirOwnRows();
    void cellHoldsWhatItsSpansHold();
    void steppedSpansAreTheRowsSpans();
    void sampledViewIsThePictureSampled_data();
    void sampledViewIsThePictureSampled();
    void floatBlendCheck_data();
    void floatBlendCheck();
    void quotientsAreDivisions_data();
    void quotientsAreDivisions();
    void meshesThatBreakTheWalk_data();
    void meshesThatBreakTheWalk();
    void refusesWhatItCannotWorkOn_data();
    void refusesWhatItCannotWorkOn();
    void logoPlacement_data();
    void logoPlacement();
};

using fixtures::mesh;

Q_DECLARE_METATYPE(MorphKernel)

namespace {

// A 2-pixel-deep picture of one colour.
QImage plain(int width, int height, QRgb colour)
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(colour);
    return picture;
}

// Every pixel was written: the engine sets the top byte to 255, the fill left it at 0.
bool complete(const QImage &picture)
{
    for (int y = 0; y < picture.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            if (qAlpha(row[x]) != 255)
                return false;
    }
    return true;
}

QImage blankFor(const QImage &like)
{
    QImage picture(like.size(), QImage::Format_ARGB32);
    picture.fill(0);
    return picture;
}

// The pixels compared as the engine writes them (the top byte is always 255).
QImage opaque(const QImage &picture)
{
    QImage copy = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < copy.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(copy.scanLine(y));
        for (int x = 0; x < copy.width(); ++x)
            row[x] |= 0xff000000u;
    }
    return copy;
}

// A mesh of a w x h picture whose inner points lie anywhere: folded, flat and crossed cells; or,
// with `fewLines`, only on its borders and middle lines: many flat triangles.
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

} // namespace

void TestMorphEngine::rounding_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("rounded");
    QTest::newRow("a half rounds down") << 2.5 << 2;
    QTest::newRow("just over a half rounds up") << 2.51 << 3;
    QTest::newRow("negative values are only truncated") << -0.7 << 0;
    QTest::newRow("negative half") << -2.5 << -2;
    QTest::newRow("whole number") << 3.0 << 3;
    QTest::newRow("just below a whole number") << 2.9999999999999996 << 3;
    QTest::newRow("blend of 0 and 255 at one half") << 127.5 << 127;
}

void TestMorphEngine::rounding()
{
    QFETCH(double, value);
    QFETCH(int, rounded);
    QCOMPARE(roundHalfDown(value), rounded);
}

void TestMorphEngine::pace_data()
{
    QTest::addColumn<QByteArray>("settings"); // empty: no file
    QTest::addColumn<double>("step");
    QTest::addColumn<double>("total");
    QTest::addColumn<double>("previous");
    QTest::addColumn<double>("alfa");
    QTest::addColumn<double>("tolerance"); // 0: exact

    const QByteArray linear("1\n1\n10\n0");
    const QByteArray sinus("1\n2\n10\n0");
    for (int step = 0; step <= 10; ++step)
        QTest::addRow("linear %d of 10", step)
            << linear << double(step) << 10.0 << 0.9 << step / 10.0 << 0.0;
    QTest::newRow("no file is linear") << QByteArray() << 3.0 << 10.0 << 0.9 << 0.3 << 0.0;
    QTest::newRow("sinusoidal, last step exactly 1") << sinus << 10.0 << 10.0 << 0.0 << 1.0 << 0.0;
    QTest::newRow("sinusoidal, first step") << sinus << 0.0 << 10.0 << 0.9 << 0.0 << 0.0;
    QTest::newRow("sinusoidal, half way") << sinus << 5.0 << 10.0 << 0.0 << std::sqrt(0.5) << 1e-9;
    const QByteArray sigmoid1("1\n3\n1\n10\n0");
    QTest::newRow("sigmoid k=1 starts at 0.2689")
        << sigmoid1 << 0.0 << 10.0 << 0.0 << 0.2689414213699951 << 1e-12;
    QTest::newRow("sigmoid k=1 half way") << sigmoid1 << 5.0 << 10.0 << 0.0 << 0.5 << 0.0;
    QTest::newRow("sigmoid k=1 ends at 0.7311")
        << sigmoid1 << 10.0 << 10.0 << 0.0 << 0.7310585786300049 << 1e-12;
    const QByteArray sigmoid10("1\n3\n10\n7\n0");
    QTest::newRow("sigmoid k=10 start")
        << sigmoid10 << 0.0 << 7.0 << 0.0 << 4.5397868702434395e-05 << 1e-15;
    QTest::newRow("sigmoid k=10 end")
        << sigmoid10 << 7.0 << 7.0 << 0.0 << 0.9999546021312976 << 1e-15;
    QTest::newRow("sigmoid k=0 stays at a half")
        << QByteArray("1\n3\n0\n10\n0") << 9.0 << 10.0 << 0.0 << 0.5 << 0.0;
    QTest::newRow("sigmoid parameter not a number counts as 0")
        << QByteArray("1\n3\nsteep\n10\n0") << 2.0 << 10.0 << 0.0 << 0.5 << 0.0;
    QTest::newRow("hand-edited fractional parameter is used")
        << QByteArray("1\n3\n7.9\n10\n0") << 0.0 << 10.0 << 0.0 << 1 - 1 / (std::exp(-7.9) + 1)
        << 1e-15;
    QTest::newRow("unknown pace keeps the previous value")
        << QByteArray("1\n7\n10\n0") << 3.0 << 10.0 << 0.25 << 0.25 << 0.0;
    QTest::newRow("pace that is not a number keeps the previous value")
        << QByteArray("1\nfast\n10\n0") << 3.0 << 10.0 << 0.25 << 0.25 << 0.0;
    // A parameter that is no finite number is read as one that is no number: k = 0, alfa 0.5.
    QTest::newRow("sigmoid parameter nan")
        << QByteArray("1\n3\nnan\n10\n0") << 3.0 << 10.0 << 0.25 << 0.5 << 0.0;
    QTest::newRow("sigmoid parameter inf")
        << QByteArray("1\n3\ninf\n10\n0") << 3.0 << 10.0 << 0.25 << 0.5 << 0.0;
}

void TestMorphEngine::pace()
{
    QFETCH(QByteArray, settings);
    QFETCH(double, step);
    QFETCH(double, total);
    QFETCH(double, previous);
    QFETCH(double, alfa);
    QFETCH(double, tolerance);

    QTemporaryDir dir;
    QVERIFY(QDir::setCurrent(dir.path()));
    if (!settings.isEmpty()) {
        QFile file(settingsFilePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(settings);
    }
    const double result = paceAlfa(step, total, previous);
    QDir::setCurrent(QDir::tempPath());
    if (tolerance == 0)
        QCOMPARE(result, alfa);
    else
        QVERIFY2(std::abs(result - alfa) <= tolerance,
                 qPrintable(QString::number(result, 'g', 17)));
}

void TestMorphEngine::pointInCell_data()
{
    QTest::addColumn<QPoint>("p");
    QTest::addColumn<MeshPoints>("cell"); // V1 (top left), V2 (bottom left), V3, V4
    QTest::addColumn<int>("triangle");

    const MeshPoints square = mesh({0, 0, 0, 10, 10, 10, 10, 0});
    QTest::newRow("on the diagonal: first") << QPoint(5, 5) << square << 1;
    QTest::newRow("lower-left half") << QPoint(3, 7) << square << 1;
    QTest::newRow("upper-right half") << QPoint(7, 3) << square << 2;
    QTest::newRow("corner V1") << QPoint(0, 0) << square << 1;
    QTest::newRow("corner V2") << QPoint(0, 10) << square << 1;
    QTest::newRow("corner V3") << QPoint(10, 10) << square << 1;
    QTest::newRow("corner V4") << QPoint(10, 0) << square << 2;
    QTest::newRow("on the right edge") << QPoint(10, 4) << square << 2;
    QTest::newRow("outside") << QPoint(11, 5) << square << 0;
    QTest::newRow("above") << QPoint(5, -1) << square << 0;
    // Mirrored corners turn both triangles around; the test must not care.
    const MeshPoints mirrored = mesh({10, 0, 10, 10, 0, 10, 0, 0});
    QTest::newRow("mirrored: first") << QPoint(7, 7) << mirrored << 1;
    QTest::newRow("mirrored: second") << QPoint(2, 2) << mirrored << 2;
    // V1, V2 and V3 on one line: the first triangle has no area and holds no point, not even
    // its corners; the second one still holds its own.
    const MeshPoints flatFirst = mesh({0, 0, 5, 5, 10, 10, 10, 0});
    QTest::newRow("flat first triangle: its corner V2") << QPoint(5, 5) << flatFirst << 2;
    QTest::newRow("flat first triangle: V1") << QPoint(0, 0) << flatFirst << 2;
    QTest::newRow("flat first triangle: below the line") << QPoint(2, 4) << flatFirst << 0;
    const MeshPoints flat = mesh({0, 0, 5, 5, 10, 10, 3, 3});
    QTest::newRow("flat cell: on the line") << QPoint(4, 4) << flat << 0;
    QTest::newRow("flat cell: a corner") << QPoint(10, 10) << flat << 0;
    // A folded cell: V4 lies inside the first triangle, yet a corner belongs to its own
    // triangle first. Only a second triangle with area can claim it.
    const MeshPoints folded = mesh({0, 0, 0, 10, 10, 10, 3, 6});
    QTest::newRow("folded: V4 inside the first triangle") << QPoint(3, 6) << folded << 2;
    QTest::newRow("folded: V2 stays first") << QPoint(0, 10) << folded << 1;
    QTest::newRow("folded: beside V4") << QPoint(3, 7) << folded << 1;
    const MeshPoints foldedFlat = mesh({0, 0, 0, 10, 10, 10, 5, 5});
    QTest::newRow("V4 on the diagonal: flat second triangle") << QPoint(5, 5) << foldedFlat << 1;
}

void TestMorphEngine::pointInCell()
{
    QFETCH(QPoint, p);
    QFETCH(MeshPoints, cell);
    QFETCH(int, triangle);
    QCOMPARE(::pointInCell(p.x(), p.y(), cell[0].x(), cell[0].y(), cell[1].x(), cell[1].y(),
                           cell[2].x(), cell[2].y(), cell[3].x(), cell[3].y()),
             triangle);
}

void TestMorphEngine::mapTriangle_data()
{
    QTest::addColumn<QPoint>("p");
    QTest::addColumn<MeshPoints>("from"); // A, B, C
    QTest::addColumn<MeshPoints>("to");
    QTest::addColumn<QPoint>("mapped");

    const MeshPoints unit = mesh({0, 0, 10, 0, 0, 10});
    QTest::newRow("same triangle") << QPoint(3, 4) << unit << unit << QPoint(3, 4);
    QTest::newRow("doubled") << QPoint(3, 4) << unit << mesh({0, 0, 20, 0, 0, 20}) << QPoint(6, 8);
    QTest::newRow("corner B") << QPoint(10, 0) << unit << mesh({1, 1, 7, 2, 3, 9}) << QPoint(7, 2);
    // A above B: A and C change places, and so do their images.
    QTest::newRow("vertical A-B") << QPoint(7, 5) << mesh({5, 0, 5, 10, 15, 10})
                                  << mesh({7, 3, 7, 13, 17, 13}) << QPoint(9, 8);
    const MeshPoints halfSize = mesh({0, 0, 1, 0, 0, 1});
    QTest::newRow("a half rounds down")
        << QPoint(1, 1) << mesh({0, 0, 2, 0, 0, 2}) << halfSize << QPoint(0, 0);
    QTest::newRow("one and a half rounds down")
        << QPoint(1, 0) << mesh({0, 0, 2, 0, 0, 2}) << mesh({0, 0, 3, 0, 0, 3}) << QPoint(1, 0);
    QTest::newRow("two thirds rounds up")
        << QPoint(1, 0) << mesh({0, 0, 3, 0, 0, 3}) << mesh({0, 0, 2, 0, 0, 2}) << QPoint(1, 0);
}

void TestMorphEngine::mapTriangle()
{
    QFETCH(QPoint, p);
    QFETCH(MeshPoints, from);
    QFETCH(MeshPoints, to);
    QFETCH(QPoint, mapped);
    QCOMPARE(::mapTriangle(p.x(), p.y(), from[0].x(), from[0].y(), from[1].x(), from[1].y(),
                           from[2].x(), from[2].y(), to[0].x(), to[0].y(), to[1].x(), to[1].y(),
                           to[2].x(), to[2].y()),
             mapped);
}

void TestMorphEngine::identicalMeshesGiveTheCrossDissolve()
{
    QRandomGenerator random(11);
    const int w = 23;
    const int h = 17;
    MorphInput input;
    input.srcImage = fixtures::noisePicture(random, w, h);
    input.dstImage = fixtures::noisePicture(random, w, h);
    input.verLines = 3;
    input.horLines = 2;
    input.startMesh = fixtures::jitteredGrid(random, w, h, 3, 2, 2, 2);
    input.endMesh = input.startMesh;
    input.alfa = 0.3;
    QImage picture = blankFor(input.srcImage);
    MeshPoints intermediate;
    QVERIFY(morphPicture(input, picture, intermediate));
    QCOMPARE(intermediate, input.startMesh);
    // With one mesh for both pictures the shape's weight moves nothing: the colours' decides.
    MorphInput apart = input;
    apart.alfa = 0.85;
    apart.colourAlfa = 0.3;
    QImage apartPicture = blankFor(input.srcImage);
    QVERIFY(morphPicture(apart, apartPicture, intermediate));
    QCOMPARE(apartPicture, picture);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const QRgb s = input.srcImage.pixel(x, y);
            const QRgb d = input.dstImage.pixel(x, y);
            auto mix = [](int a, int b) { return roundHalfDown(b * 0.3 + a * 0.7); };
            const QRgb expected
                = qRgb(mix(qRed(s), qRed(d)), mix(qGreen(s), qGreen(d)), mix(qBlue(s), qBlue(d)));
            QCOMPARE(picture.pixel(x, y), expected);
        }
    }

    // Black into white, half way: 127.5 in every channel gives 127.
    input.srcImage = plain(w, h, qRgb(0, 0, 0));
    input.dstImage = plain(w, h, qRgb(255, 255, 255));
    input.alfa = 0.5;
    QVERIFY(morphPicture(input, picture, intermediate));
    QCOMPARE(picture, plain(w, h, qRgb(127, 127, 127)).convertToFormat(picture.format()));
}

void TestMorphEngine::endsOfTheMorph_data()
{
    QTest::addColumn<bool>("srcToDst");
    QTest::addColumn<double>("alfa");
    QTest::addColumn<bool>("showsSource");
    QTest::newRow("source to destination at 0: source") << true << 0.0 << true;
    QTest::newRow("source to destination at 1: destination") << true << 1.0 << false;
    QTest::newRow("destination to source at 0: destination") << false << 0.0 << false;
    QTest::newRow("destination to source at 1: source") << false << 1.0 << true;
}

// A warp at its two ends is no warp: the start or the end picture itself comes out.
void TestMorphEngine::endsOfTheMorph()
{
    QFETCH(bool, srcToDst);
    QFETCH(double, alfa);
    QFETCH(bool, showsSource);
    QRandomGenerator random(5);
    const int w = 31;
    const int h = 26;
    const MeshPoints meshSrc = fixtures::jitteredGrid(random, w, h, 4, 3, 3, 3);
    const MeshPoints meshDst = fixtures::jitteredGrid(random, w, h, 4, 3, 3, 3);
    QVERIFY(meshSrc != meshDst);
    MorphInput input;
    input.srcImage = fixtures::noisePicture(random, w, h);
    input.dstImage = fixtures::noisePicture(random, w, h);
    input.verLines = 4;
    input.horLines = 3;
    input.direction = srcToDst ? MorphDirection::SrcToDst : MorphDirection::DstToSrc;
    input.startMesh = srcToDst ? meshSrc : meshDst;
    input.endMesh = srcToDst ? meshDst : meshSrc;
    input.alfa = alfa;
    QImage picture = blankFor(input.srcImage);
    MeshPoints intermediate;
    QVERIFY(morphPicture(input, picture, intermediate));
    QCOMPARE(picture, opaque(showsSource ? input.srcImage : input.dstImage));
    QCOMPARE(intermediate, alfa == 0 ? input.startMesh : input.endMesh);
}

void TestMorphEngine::oneCellMesh()
{
    MorphInput input;
    input.srcImage = plain(9, 7, qRgb(10, 20, 30));
    input.dstImage = plain(9, 7, qRgb(110, 121, 30));
    input.startMesh = mesh({0, 0, 8, 0, 0, 6, 8, 6});
    input.endMesh = input.startMesh;
    input.alfa = 0.5;
    QImage picture = blankFor(input.srcImage);
    MeshPoints intermediate;
    MorphTrace trace;
    QVERIFY(morphPicture(input, picture, intermediate, &trace));
    QCOMPARE(picture, plain(9, 7, qRgb(60, 70, 30)).convertToFormat(picture.format()));
    QCOMPARE(trace.scans, qint64(0));
    // The last pixel is corner V3, on the diagonal: the first triangle.
    QCOMPARE(trace.lastTriangle, 1);
}

void TestMorphEngine::warpedMeshByHand_data()
{
    QTest::addColumn<QPoint>("pixel");
    QTest::addColumn<QPoint>("fromSource");
    QTest::addColumn<QPoint>("fromDestination");
    // Intermediate inner point (6, 4), half way between (5, 5) and (7, 3).
    QTest::newRow("the inner point") << QPoint(6, 4) << QPoint(5, 5) << QPoint(7, 3);
    QTest::newRow("diagonal of the first cell, ties rounding down")
        << QPoint(3, 2) << QPoint(2, 2) << QPoint(3, 1);
    QTest::newRow("second triangle along the border")
        << QPoint(8, 2) << QPoint(8, 2) << QPoint(8, 2);
    QTest::newRow("first triangle of border points")
        << QPoint(2, 8) << QPoint(2, 8) << QPoint(2, 8);
    QTest::newRow("lower right cell") << QPoint(8, 8) << QPoint(8, 8) << QPoint(8, 8);
    QTest::newRow("lower right cell, near the inner point")
        << QPoint(6, 6) << QPoint(5, 7) << QPoint(7, 5);
}

// Pictures whose colours tell where each sample came from: the source's red and green hold
// 20 x and 20 y, the destination's blue holds 2 (x + 11 y), so that at alfa 0.5 the result is
// (10 x, 10 y) of the source sample and x + 11 y of the destination sample.
static MorphInput codedPictures()
{
    MorphInput input;
    input.srcImage = QImage(11, 11, QImage::Format_RGB32);
    input.dstImage = QImage(11, 11, QImage::Format_RGB32);
    for (int y = 0; y < 11; ++y) {
        for (int x = 0; x < 11; ++x) {
            input.srcImage.setPixel(x, y, qRgb(20 * x, 20 * y, 0));
            input.dstImage.setPixel(x, y, qRgb(0, 0, 2 * (x + 11 * y)));
        }
    }
    return input;
}

void TestMorphEngine::warpedMeshByHand()
{
    QFETCH(QPoint, pixel);
    QFETCH(QPoint, fromSource);
    QFETCH(QPoint, fromDestination);
    MorphInput input = codedPictures();
    input.verLines = 1;
    input.horLines = 1;
    input.startMesh = mesh({0, 0, 5, 0, 10, 0, 0, 5, 5, 5, 10, 5, 0, 10, 5, 10, 10, 10});
    input.endMesh = mesh({0, 0, 5, 0, 10, 0, 0, 5, 7, 3, 10, 5, 0, 10, 5, 10, 10, 10});
    input.alfa = 0.5;
    QImage picture;
    MeshPoints intermediate;
    QVERIFY(morphPicture(input, picture, intermediate));
    QCOMPARE(intermediate[4], QPoint(6, 4));
    const QRgb got = picture.pixel(pixel);
    QCOMPARE(QPoint(qRed(got) / 10, qGreen(got) / 10), fromSource);
    QCOMPARE(QPoint(qBlue(got) % 11, qBlue(got) / 11), fromDestination);

    // The mesh half way and the colours of one picture alone: that picture's sample, whole.
    input.colourAlfa = 0;
    QVERIFY(morphPicture(input, picture, intermediate));
    QCOMPARE(intermediate[4], QPoint(6, 4));
    QCOMPARE(picture.pixel(pixel), qRgb(20 * fromSource.x(), 20 * fromSource.y(), 0));
    input.colourAlfa = 1;
    QVERIFY(morphPicture(input, picture, intermediate));
    QCOMPARE(picture.pixel(pixel),
             qRgb(0, 0, 2 * (fromDestination.x() + 11 * fromDestination.y())));
}

// Half way, the inner point V4 of the middle cell, (4, 6), lies inside that cell's first triangle
// (3, 3) (3, 7) (7, 7). The pixel on V4 is still the second triangle's: it is sampled exactly at
// V4's place in each mesh, where the first triangle would map it to (4, 6) in both. The colours
// are those of codedPictures.
void TestMorphEngine::foldedCellCornerV4()
{
    MorphInput input = codedPictures();
    input.verLines = 2;
    input.horLines = 2;
    input.startMesh = mesh({0, 0, 3, 0, 7, 0, 10, 0, 0, 3,  3, 3,  7, 3,  10, 3,
                            0, 7, 3, 7, 7, 7, 10, 7, 0, 10, 3, 10, 7, 10, 10, 10});
    input.endMesh = input.startMesh;
    input.endMesh[6] = QPoint(1, 9);
    input.alfa = 0.5;

    QImage fast = blankFor(input.srcImage);
    QImage plainRoute = blankFor(input.srcImage);
    MeshPoints intermediate;
    MeshPoints plainMesh;
    QVERIFY(morphPicture(input, fast, intermediate));
    QVERIFY(morphPictureReference(input, plainRoute, plainMesh));
    QCOMPARE(intermediate[6], QPoint(4, 6));
    for (const QImage &picture : {fast, plainRoute}) {
        const QRgb got = picture.pixel(4, 6);
        QCOMPARE(QPoint(qRed(got) / 10, qGreen(got) / 10), QPoint(7, 3));
        QCOMPARE(QPoint(qBlue(got) % 11, qBlue(got) / 11), QPoint(1, 9));
    }
    // The pixels beside V4 are the first triangle's again: (5, 6) maps onto itself.
    QCOMPARE(fast.pixel(5, 6), qRgb(50, 60, 5 + 66));
    QVERIFY(complete(fast));
    QCOMPARE(fast, plainRoute);
}

void TestMorphEngine::fastRouteEqualsPlainRoute_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<MorphKernel>("kernel");
    QTest::addColumn<int>("threads");
    const char *kinds[] = {"meshes the editor allows", "identical meshes (unmoved cells)",
                           "points anywhere: folded, flat and crossed cells",
                           "points on few lines: many flat triangles",
                           "dense meshes the editor allows: runs of a few pixels"};
    for (MorphKernel kernel : {MorphKernel::Sse2, MorphKernel::Avx2, MorphKernel::Avx512})
        for (int threads : {1, 2, 5})
            for (int kind = 0; kind < 5; ++kind) {
                // Several threads walking down besides the one walking up: on the meshes whose
                // rows' starts the threads must find for themselves.
                if (threads == 5 && kind != 2 && kind != 4)
                    continue;
                QTest::addRow("%s, %d thread(s), %s", kernelName(kernel), threads, kinds[kind])
                    << kind << kernel << threads;
            }
}

// The fast route takes the walk a run at a time and maps and blends whole runs in vector lanes;
// it must give every pixel, the intermediate mesh and the walk's trace exactly as the plain one,
// whatever the kernel, the number of threads and the width (every tail of every lane count).
void TestMorphEngine::fastRouteEqualsPlainRoute()
{
    QFETCH(int, kind);
    QFETCH(MorphKernel, kernel);
    QFETCH(int, threads);
    if (!kernelAvailable(kernel))
        QSKIP("the processor lacks this instruction set");
    MorphOptions options;
    options.kernel = kernel;
    options.threads = threads;
    QRandomGenerator random(1000 + kind);
    qint64 scans = 0;
    int floatBlends = 0;
    int doubleBlends = 0;
    const bool dense = kind == 4;
    for (int round = 0; round < 3 * 67; ++round) {
        const int w = 1 + round % 67;
        const int h = 1 + random.bounded(30);
        const int v = dense ? 6 + random.bounded(10) : random.bounded(6);
        const int hl = dense ? 4 + random.bounded(6) : random.bounded(6);
        MorphInput input;
        input.srcImage = fixtures::noisePicture(random, w, h);
        input.dstImage = fixtures::noisePicture(random, w, h);
        input.verLines = v;
        input.horLines = hl;
        if (kind <= 1 || dense) {
            const int reachX = std::max(1, w / (v + 1));
            const int reachY = std::max(1, h / (hl + 1));
            input.startMesh = fixtures::jitteredGrid(random, w, h, v, hl, reachX, reachY);
            input.endMesh = kind == 1 ? input.startMesh
                                      : fixtures::jitteredGrid(random, w, h, v, hl, reachX, reachY);
        } else {
            input.startMesh = pointsAnywhere(random, w, h, v, hl, kind == 3);
            input.endMesh = pointsAnywhere(random, w, h, v, hl, kind == 3);
        }
        // The ends, a half, a step of each of the three paces, and any weight at all.
        const PaceSetting paces[] = {{1, 0}, {2, 0}, {3, 1 + random.generateDouble() * 9}};
        const double alfas[]
            = {round % 2 ? 1.0 : 0.0, 0.5, paceAlfa(paces[round % 3], 1 + random.bounded(9), 10, 0),
               random.generateDouble()};
        input.alfa = alfas[round % 4];
        input.direction = round % 2 ? MorphDirection::SrcToDst : MorphDirection::DstToSrc;

        QImage fast = blankFor(input.srcImage);
        QImage plainRoute = blankFor(input.srcImage);
        MeshPoints fastMesh;
        MeshPoints plainMesh;
        MorphTrace fastTrace;
        MorphTrace plainTrace;
        QVERIFY(morphPicture(input, fast, fastMesh, &fastTrace, options));
        QVERIFY(morphPictureReference(input, plainRoute, plainMesh, &plainTrace));
        const QString what = QStringLiteral("round %1: %2 x %3, v %4, h %5, alfa %6")
                                 .arg(round)
                                 .arg(w)
                                 .arg(h)
                                 .arg(v)
                                 .arg(hl)
                                 .arg(input.alfa, 0, 'g', 17);
        QVERIFY2(complete(plainRoute), qPrintable(what));
        QVERIFY2(fast == plainRoute, qPrintable(what));
        QVERIFY2(fastMesh == plainMesh, qPrintable(what));
        QVERIFY2(fastTrace.scans == plainTrace.scans && fastTrace.unplaced == plainTrace.unplaced
                     && fastTrace.lastTriangle == plainTrace.lastTriangle,
                 qPrintable(what));
        scans += fastTrace.scans;
        ++(fastTrace.floatBlend ? floatBlends : doubleBlends);
    }
    // The rounds went through both blends, and the free meshes through the walk's fallback.
    QVERIFY(floatBlends > 0 && doubleBlends > 0);
    if (kind == 2 || kind == 3)
        QVERIFY(scans > 0);
}

void TestMorphEngine::shapeAndColourApart_data()
{
    QTest::addColumn<MorphKernel>("kernel");
    QTest::addColumn<int>("threads");
    for (MorphKernel kernel : {MorphKernel::Sse2, MorphKernel::Avx2, MorphKernel::Avx512})
        for (int threads : {1, 3})
            QTest::addRow("%s, %d thread(s)", kernelName(kernel), threads) << kernel << threads;
}

// The mesh at one weight and the colours at another. The samples depend on the shape alone, so
// the picture at colour c is the blend by c of the pictures at colours 0 and 1 (at shape 0 the
// start picture and the end picture warped onto the start mesh); the fast route gives the plain
// route's pixels, in float lanes only where these are proved exact for the colours' weight; and
// equal weights are the picture of one weight, byte for byte.
void TestMorphEngine::shapeAndColourApart()
{
    QFETCH(MorphKernel, kernel);
    QFETCH(int, threads);
    if (!kernelAvailable(kernel))
        QSKIP("the processor lacks this instruction set");
    MorphOptions options;
    options.kernel = kernel;
    options.threads = threads;
    QRandomGenerator random(4000 + threads);
    int floatBlends = 0;
    for (int round = 0; round < 24; ++round) {
        const int w = 5 + random.bounded(60);
        const int h = 3 + random.bounded(30);
        const int v = random.bounded(5);
        const int hl = random.bounded(5);
        MorphInput input;
        input.srcImage = fixtures::noisePicture(random, w, h);
        input.dstImage = fixtures::noisePicture(random, w, h);
        input.verLines = v;
        input.horLines = hl;
        input.direction = round % 2 ? MorphDirection::SrcToDst : MorphDirection::DstToSrc;
        for (MeshPoints *points : {&input.startMesh, &input.endMesh})
            *points = round % 3 != 2 ? fixtures::jitteredGrid(
                          random, w, h, v, hl, std::max(1, w / (v + 1)), std::max(1, h / (hl + 1)))
                                     : pointsAnywhere(random, w, h, v, hl, false);
        const double shapes[] = {0, 1, random.generateDouble()};
        input.alfa = shapes[round % 3];
        const auto at = [&](std::optional<double> colour) {
            MorphInput weighed = input;
            weighed.colourAlfa = colour;
            QImage picture = blankFor(input.srcImage);
            MeshPoints intermediate;
            MorphTrace trace;
            if (!morphPicture(weighed, picture, intermediate, &trace, options))
                return QImage();
            QImage plainRoute;
            MeshPoints plainMesh;
            morphPictureReference(weighed, plainRoute, plainMesh);
            const double blendWeight = colour.value_or(input.alfa);
            if (picture != plainRoute || intermediate != plainMesh
                || trace.floatBlend != floatBlendExact(blendWeight, kernel))
                return QImage();
            floatBlends += trace.floatBlend;
            return picture;
        };
        const QImage fromStart = at(0.0);
        const QImage fromEnd = at(1.0);
        const double colour = round % 4 == 0 ? 0.5 : random.generateDouble();
        const QImage between = at(colour);
        const QString what = QStringLiteral("round %1: shape %2, colour %3")
                                 .arg(round)
                                 .arg(input.alfa, 0, 'g', 17)
                                 .arg(colour, 0, 'g', 17);
        QVERIFY2(!fromStart.isNull() && !fromEnd.isNull() && !between.isNull(), qPrintable(what));
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const QRgb s = fromStart.pixel(x, y);
                const QRgb e = fromEnd.pixel(x, y);
                auto mix = [colour](int a, int b) {
                    return roundHalfDown(b * colour + a * (1 - colour));
                };
                const QRgb expected = qRgb(mix(qRed(s), qRed(e)), mix(qGreen(s), qGreen(e)),
                                           mix(qBlue(s), qBlue(e)));
                QVERIFY2(between.pixel(x, y) == expected, qPrintable(what));
            }
        }
        const QImage &start
            = input.direction == MorphDirection::SrcToDst ? input.srcImage : input.dstImage;
        const QImage &end
            = input.direction == MorphDirection::SrcToDst ? input.dstImage : input.srcImage;
        if (input.alfa == 0)
            QVERIFY2(fromStart == opaque(start), qPrintable(what));
        if (input.alfa == 1)
            QVERIFY2(fromEnd == opaque(end), qPrintable(what));
        QVERIFY2(at(input.alfa) == at(std::nullopt), qPrintable(what));
    }
    QVERIFY(floatBlends > 0);
}

void TestMorphEngine::threadsWalkTheirOwnRows_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("threads");
    const char *kinds[] = {"meshes the editor allows", "dense meshes the editor allows",
                           "points anywhere: folded, flat and crossed cells",
                           "points on few lines: many flat triangles"};
    for (int threads : {2, 3, 7, 16})
        for (int kind = 0; kind < 4; ++kind)
            QTest::addRow("%d threads, %s", threads, kinds[kind]) << kind << threads;
}

// Each thread walks the rows it blends from the cell a pass ahead found for their first row,
// walking only rows whose last pixel lies in several cells. Pictures tall enough for many bands
// per thread, against the plain route's single walk from the top: every pixel and the walk's
// trace.
void TestMorphEngine::threadsWalkTheirOwnRows()
{
    QFETCH(int, kind);
    QFETCH(int, threads);
    MorphOptions options;
    options.threads = threads;
    QRandomGenerator random(2000 + kind);
    qint64 walkedForStarts = 0;
    for (int round = 0; round < 40; ++round) {
        const int w = 1 + random.bounded(90);
        const int h = 16 * threads + random.bounded(160);
        const int v = kind == 1 ? 10 + random.bounded(20) : random.bounded(8);
        const int hl = kind == 1 ? 20 + random.bounded(40) : random.bounded(12);
        MorphInput input;
        input.srcImage = fixtures::noisePicture(random, w, h);
        input.dstImage = fixtures::noisePicture(random, w, h);
        input.verLines = v;
        input.horLines = hl;
        input.alfa = random.generateDouble();
        input.direction = round % 2 ? MorphDirection::SrcToDst : MorphDirection::DstToSrc;
        for (MeshPoints *points : {&input.startMesh, &input.endMesh})
            *points = kind <= 1 ? fixtures::jitteredGrid(
                          random, w, h, v, hl, std::max(1, w / (v + 1)), std::max(1, h / (hl + 1)))
                                : pointsAnywhere(random, w, h, v, hl, kind == 3);
        QImage fast = blankFor(input.srcImage);
        QImage plainRoute = blankFor(input.srcImage);
        MeshPoints fastMesh;
        MeshPoints plainMesh;
        MorphTrace fastTrace;
        MorphTrace plainTrace;
        QVERIFY(morphPicture(input, fast, fastMesh, &fastTrace, options));
        QVERIFY(morphPictureReference(input, plainRoute, plainMesh, &plainTrace));
        const QString what = QStringLiteral("round %1: %2 x %3, v %4, h %5")
                                 .arg(round)
                                 .arg(w)
                                 .arg(h)
                                 .arg(v)
                                 .arg(hl);
        QVERIFY2(fast == plainRoute, qPrintable(what));
        QVERIFY2(fastTrace.scans == plainTrace.scans && fastTrace.unplaced == plainTrace.unplaced
                     && fastTrace.lastTriangle == plainTrace.lastTriangle,
                 qPrintable(what));
        walkedForStarts += fastTrace.startRowsWalked;
    }
    // Rows through corners on the right border, and folded cells, had to be walked.
    QVERIFY(walkedForStarts > 0);
}

// The one-pixel test that finds where each row's walk starts answers as the cell's two spans
// do, on any cell: folded, flat, crossed, and pixels on corners and edges.
void TestMorphEngine::cellHoldsWhatItsSpansHold()
{
    QRandomGenerator random(4242);
    qint64 held = 0;
    for (int round = 0; round < 30; ++round) {
        const int w = 2 + random.bounded(30);
        const int h = 2 + random.bounded(30);
        const int v = random.bounded(4);
        const int hl = random.bounded(4);
        const MeshPoints points = pointsAnywhere(random, w, h, v, hl, round % 3 == 0);
        const CellGrid grid(points, v, hl, w);
        const int stride = v + 2;
        for (int c = 0; c < stride * (hl + 1); ++c) {
            if (!grid.isCell(c))
                continue;
            const QPoint v1 = points[c], v2 = points[c + stride], v3 = points[c + stride + 1],
                         v4 = points[c + 1];
            for (int y = -1; y <= h; ++y) {
                const Span first = triangleSpan(v1, v2, v3, y, w);
                const Span second = triangleSpan(v1, v4, v3, y, w);
                for (int x = -1; x <= w; ++x) {
                    const bool expected = first.holds(x) || second.holds(x);
                    QVERIFY2(grid.holds(c, x, y) == expected,
                             qPrintable(QStringLiteral("round %1, cell %2, pixel %3, %4")
                                            .arg(round)
                                            .arg(c)
                                            .arg(x)
                                            .arg(y)));
                    held += expected;
                }
            }
        }
    }
    QVERIFY(held > 0);
}

// A triangle's spans stepped from row to row, or jumped over rows either way, are the ones worked
// out afresh for each row:
// triangles small and large (products beyond 32 bits), flat ones, ones with a level edge,
// rows from above to below them.
void TestMorphEngine::steppedSpansAreTheRowsSpans()
{
    QRandomGenerator random(2727);
    qint64 nonEmpty = 0;
    for (int round = 0; round < 400; ++round) {
        const int size = round % 4 == 0 ? 60000 : (round % 4 == 1 ? 40 : 6);
        const int width = 1 + random.bounded(size);
        const auto point = [&] { return QPoint(random.bounded(width), random.bounded(size)); };
        QPoint p1 = point(), p2 = point(), p3 = point();
        if (round % 5 == 0)
            p3.setY(p2.y()); // a level edge
        else if (round % 7 == 0)
            p3 = p1 + (p2 - p1) * 2; // no area
        const int rows = 70;
        const int first = round % 4 == 0 ? random.bounded(size) - rows / 2 : -3 - random.bounded(4);
        SpanRows stepped;
        stepped.start(p1, p2, p3, first, width);
        // Row by row down, a jump back to the first row and on to each row in turn, and row by
        // row up from the last.
        SpanRows jumped = stepped;
        SpanRows back;
        back.start(p1, p2, p3, first + rows - 1, width);
        for (int k = 0; k < rows; ++k) {
            if (k > 0) {
                stepped.next();
                jumped.advance(-(k - 1));
                jumped.advance(k);
                back.previous();
            }
            const char *names[] = {"stepped", "jumped", "stepped back"};
            const SpanRows *steps[] = {&stepped, &jumped, &back};
            for (int way = 0; way < 3; ++way) {
                const int y = way < 2 ? first + k : first + rows - 1 - k;
                const Span expected = triangleSpan(p1, p2, p3, y, width);
                const Span found = steps[way]->span();
                const bool same = expected.empty()
                    ? found.empty()
                    : found.lo == expected.lo && found.hi == expected.hi;
                QVERIFY2(same,
                         qPrintable(QStringLiteral("round %1, row %2 (%3): %4 %5 against %6 %7")
                                        .arg(round)
                                        .arg(y)
                                        .arg(names[way])
                                        .arg(found.lo)
                                        .arg(found.hi)
                                        .arg(expected.lo)
                                        .arg(expected.hi)));
                nonEmpty += way == 0 && !expected.empty();
            }
        }
    }
    QVERIFY(nonEmpty > 1000);
}

void TestMorphEngine::sampledViewIsThePictureSampled_data()
{
    QTest::addColumn<MorphKernel>("kernel");
    QTest::addColumn<int>("threads");
    for (MorphKernel kernel : {MorphKernel::Sse2, MorphKernel::Avx2, MorphKernel::Avx512})
        for (int threads : {1, 2, 3})
            QTest::addRow("%s, %d thread(s)", kernelName(kernel), threads) << kernel << threads;
}

// A view computed only where it samples the picture is, pixel for pixel, the whole picture
// sampled: whatever the mesh (free meshes too), the samples (reductions by any factor, repeated
// and skipped pixels, every tail of every lane count) and the kernel.
void TestMorphEngine::sampledViewIsThePictureSampled()
{
    QFETCH(MorphKernel, kernel);
    QFETCH(int, threads);
    if (!kernelAvailable(kernel))
        QSKIP("the processor lacks this instruction set");
    MorphOptions options;
    options.kernel = kernel;
    options.threads = threads;
    QRandomGenerator random(3000 + threads);
    // Upwards indices within n: every step of a reduction by `factor`, or any at all.
    auto indices = [&random](int n, int count, double factor) {
        std::vector<int> picked(static_cast<size_t>(count));
        for (int k = 0; k < count; ++k)
            picked[size_t(k)] = factor > 0 ? std::min(n - 1, int(k / factor)) : random.bounded(n);
        std::sort(picked.begin(), picked.end());
        return picked;
    };
    QRandomGenerator colours(7);
    for (int round = 0; round < 60; ++round) {
        const int w = 1 + random.bounded(120);
        const int h = 1 + random.bounded(90);
        const int v = random.bounded(7);
        const int hl = random.bounded(7);
        MorphInput input;
        input.srcImage = fixtures::noisePicture(random, w, h);
        input.dstImage = fixtures::noisePicture(random, w, h);
        input.verLines = v;
        input.horLines = hl;
        input.alfa = round % 5 == 0 ? 0.5 : random.generateDouble();
        // The colours at a weight of their own, from a generator of their own.
        if (round % 4 == 1)
            input.colourAlfa = colours.generateDouble();
        input.direction = round % 2 ? MorphDirection::SrcToDst : MorphDirection::DstToSrc;
        for (MeshPoints *points : {&input.startMesh, &input.endMesh})
            *points = round % 3 != 2 ? fixtures::jitteredGrid(
                          random, w, h, v, hl, std::max(1, w / (v + 1)), std::max(1, h / (hl + 1)))
                                     : pointsAnywhere(random, w, h, v, hl, false);
        const double factor = round % 4 == 3 ? 0 : 0.2 + 0.8 * random.generateDouble();
        PictureSamples samples;
        samples.pictureSize = QSize(w, h);
        samples.columns = indices(
            w, factor > 0 ? std::max(1, int(w * factor)) : 1 + random.bounded(w + 20), factor);
        samples.rows = indices(
            h, factor > 0 ? std::max(1, int(h * factor)) : 1 + random.bounded(h + 20), factor);

        QImage whole = blankFor(input.srcImage);
        MeshPoints wholeMesh;
        MorphTrace wholeTrace;
        QVERIFY(morphPicture(input, whole, wholeMesh, &wholeTrace, options));
        QImage expected;
        samplePicture(whole, samples, expected);
        QImage view(samples.viewSize(), QImage::Format_ARGB32);
        view.fill(0);
        MeshPoints viewMesh;
        MorphTrace viewTrace;
        QVERIFY(morphSampledPicture(input, samples, view, viewMesh, &viewTrace, options));
        const QString what = QStringLiteral("round %1: %2 x %3 viewed %4 x %5")
                                 .arg(round)
                                 .arg(w)
                                 .arg(h)
                                 .arg(view.width())
                                 .arg(view.height());
        QVERIFY2(complete(view), qPrintable(what));
        QVERIFY2(view == expected, qPrintable(what));
        QVERIFY2(viewMesh == wholeMesh, qPrintable(what));
        QVERIFY2(viewTrace.floatBlend == wholeTrace.floatBlend, qPrintable(what));
    }
    // Samples of another picture size are refused, the view untouched.
    MorphInput input;
    input.srcImage = plain(20, 10, qRgb(1, 2, 3));
    input.dstImage = plain(20, 10, qRgb(4, 5, 6));
    input.startMesh = fixtures::regularGrid(20, 10, 0, 0);
    input.endMesh = input.startMesh;
    PictureSamples other;
    other.pictureSize = QSize(21, 10);
    other.columns = {0, 5};
    other.rows = {0};
    QImage untouched;
    MeshPoints mesh;
    QVERIFY(!morphSampledPicture(input, other, untouched, mesh));
    QVERIFY(untouched.isNull());
}

void TestMorphEngine::floatBlendCheck_data()
{
    QTest::addColumn<MorphKernel>("kernel");
    for (MorphKernel kernel : {MorphKernel::Sse2, MorphKernel::Avx2, MorphKernel::Avx512})
        QTest::newRow(kernelName(kernel)) << kernel;
}

void TestMorphEngine::quotientsAreDivisions_data()
{
    QTest::addColumn<MorphKernel>("kernel");
    for (MorphKernel kernel : {MorphKernel::Sse2, MorphKernel::Avx2, MorphKernel::Avx512})
        QTest::newRow(kernelName(kernel)) << kernel;
}

// The kernels may divide by correcting a product with the reciprocal; every quotient must still
// be the division's own, bit for bit. The cases are the mapping's two divisions (an integer by
// an integer, a fraction by a picture-sized integer) and quotients that lie close to halfway
// between two doubles, where an uncorrected product rounds the wrong way.
void TestMorphEngine::quotientsAreDivisions()
{
    QFETCH(MorphKernel, kernel);
    if (!kernelAvailable(kernel))
        QSKIP("the processor lacks this instruction set");
    QRandomGenerator random(7);
    constexpr int count = 1 << 16;
    std::vector<double> a(count);
    std::vector<double> quotient(count);
    for (int round = 0; round < 64; ++round) {
        const int kind = round % 3;
        double b = 0;
        while (b == 0)
            b = kind == 0 ? random.bounded(-(1 << 26), 1 << 26) : random.bounded(-8192, 8193);
        for (double &value : a) {
            if (kind == 0) {
                value = random.bounded(-(1 << 26), 1 << 26);
            } else if (kind == 1) {
                value = (random.generateDouble() - 0.5) * 16384;
            } else {
                // b times a point halfway between a double and the next.
                const double q = random.generateDouble();
                const long double halfway
                    = (q + (long double)(std::nextafter(q, 2.0) - q) / 2) * (long double)b;
                value = double(halfway);
            }
        }
        kernelOps(kernel).divide(a.data(), b, quotient.data(), count);
        for (int k = 0; k < count; ++k) {
            const double expected = a[k] / b;
            if (std::memcmp(&expected, &quotient[k], sizeof expected) != 0)
                QFAIL(qPrintable(QStringLiteral("%1 / %2 gave %3, not %4")
                                     .arg(a[k], 0, 'g', 17)
                                     .arg(b, 0, 'g', 17)
                                     .arg(quotient[k], 0, 'g', 17)
                                     .arg(expected, 0, 'g', 17)));
        }
    }
}

// Float lanes are used only for an alfa where they give every byte of the double formula: an
// alfa where one channel pair rounds the other way in float must be caught, and that pair then
// blended as the double formula says.
void TestMorphEngine::floatBlendCheck()
{
    QFETCH(MorphKernel, kernel);
    if (!kernelAvailable(kernel))
        QSKIP("the processor lacks this instruction set");
    auto inDouble
        = [](int s, int d, double alfa) { return roundHalfDown(d * alfa + s * (1 - alfa)); };
    auto inFloat = [](int s, int d, double alfa) {
        const float v = float(d) * float(alfa) + float(s) * float(1 - alfa);
        int t = int(v);
        if (v - float(t) > 0.5f)
            ++t;
        return t;
    };
    double differing = -1;
    int from = 0;
    int to = 0;
    for (int k = 1; k < 1000 && differing < 0; ++k) {
        const double alfa = k / 1000.0;
        for (int s = 0; s < 256 && differing < 0; ++s)
            for (int d = 0; d < 256 && differing < 0; ++d)
                if (inDouble(s, d, alfa) != inFloat(s, d, alfa)) {
                    differing = alfa;
                    from = s;
                    to = d;
                }
    }
    QVERIFY(differing > 0);
    QVERIFY(!floatBlendExact(differing, kernel));
    QVERIFY(floatBlendExact(0.5, kernel));

    MorphInput input;
    input.srcImage = plain(3, 2, qRgb(from, 0, 255));
    input.dstImage = plain(3, 2, qRgb(to, 255, 0));
    input.startMesh = mesh({0, 0, 2, 0, 0, 1, 2, 1});
    input.endMesh = input.startMesh;
    input.alfa = differing;
    MorphOptions options;
    options.kernel = kernel;
    QImage picture;
    MeshPoints intermediate;
    MorphTrace trace;
    QVERIFY(morphPicture(input, picture, intermediate, &trace, options));
    QVERIFY(!trace.floatBlend);
    QCOMPARE(qRed(picture.pixel(2, 1)), inDouble(from, to, differing));
    QCOMPARE(picture.pixel(0, 0), picture.pixel(2, 1));

    // The proof is run on the weight the blend takes, the colours', whatever the shape's.
    input.alfa = 0.5;
    input.colourAlfa = differing;
    QVERIFY(morphPicture(input, picture, intermediate, &trace, options));
    QVERIFY(!trace.floatBlend);
    QCOMPARE(qRed(picture.pixel(2, 1)), inDouble(from, to, differing));
    input.alfa = differing;
    input.colourAlfa = 0.5;
    QVERIFY(morphPicture(input, picture, intermediate, &trace, options));
    QVERIFY(trace.floatBlend);
}

void TestMorphEngine::meshesThatBreakTheWalk_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("v");
    QTest::addColumn<int>("h");
    QTest::addColumn<MeshPoints>("start");
    QTest::addColumn<MeshPoints>("end");
    QTest::addColumn<bool>("flatTriangle");

    // The editor accepts this mesh, yet in row 10 the walk stands in the last cell of the
    // last cell row with a pixel outside it and moves right, onto the right border column.
    const MeshPoints border = mesh({0, 0,  4, 0,  8,  0,  12, 0,  16, 0, // point row 0
                                    0, 5,  5, 12, 6,  10, 12, 3,  16, 5, // point row 1
                                    0, 10, 5, 14, 11, 9,  14, 8,  16, 10, // point row 2
                                    0, 15, 4, 15, 8,  15, 12, 15, 16, 15});
    QTest::newRow("walk onto the border column") << 17 << 16 << 3 << 2 << border << border << false;
    // Both meshes follow the convexity rule; half way, the inner point (8, 2) lies on the line
    // from (5, 0) to (11, 4): the first triangle of the upper right cell has no area.
    QTest::newRow("flat intermediate triangle")
        << 12 << 9 << 1 << 1 << mesh({0, 0, 5, 0, 11, 0, 0, 4, 6, 1, 11, 4, 0, 8, 5, 8, 11, 8})
        << mesh({0, 0, 5, 0, 11, 0, 0, 4, 10, 4, 11, 4, 0, 8, 5, 8, 11, 8}) << true;
}

void TestMorphEngine::meshesThatBreakTheWalk()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, v);
    QFETCH(int, h);
    QFETCH(MeshPoints, start);
    QFETCH(MeshPoints, end);
    QFETCH(bool, flatTriangle);
    QVERIFY(fixtures::followsConvexityRule(start, v, h));
    QVERIFY(fixtures::followsConvexityRule(end, v, h));

    QRandomGenerator random(3);
    MorphInput input;
    input.srcImage = fixtures::noisePicture(random, width, height);
    input.dstImage = fixtures::noisePicture(random, width, height);
    input.verLines = v;
    input.horLines = h;
    input.startMesh = start;
    input.endMesh = end;
    input.alfa = 0.5;
    QImage picture = blankFor(input.srcImage);
    MeshPoints intermediate;
    MorphTrace trace;
    QVERIFY(morphPicture(input, picture, intermediate, &trace));
    QVERIFY(complete(picture));
    QCOMPARE(trace.unplaced, qint64(0));
    if (flatTriangle) {
        QCOMPARE(intermediate[4], QPoint(8, 2));
        QCOMPARE(::pointInCell(8, 2, 5, 0, 8, 2, 11, 4, 11, 0), 2);
    } else {
        QVERIFY(trace.scans > 0);
    }
    QImage plainRoute = blankFor(input.srcImage);
    MeshPoints plainMesh;
    QVERIFY(morphPictureReference(input, plainRoute, plainMesh));
    QCOMPARE(picture, plainRoute);
}

void TestMorphEngine::refusesWhatItCannotWorkOn_data()
{
    QTest::addColumn<int>("fault");
    QTest::newRow("pictures of different sizes") << 0;
    QTest::newRow("8-bit picture") << 1;
    QTest::newRow("a point too few") << 2;
    QTest::newRow("a point outside the pictures") << 3;
    QTest::newRow("alfa above 1") << 4;
    QTest::newRow("alfa not a number") << 5;
    QTest::newRow("negative line count") << 6;
    QTest::newRow("no picture") << 7;
    QTest::newRow("colours' weight below 0") << 8;
    QTest::newRow("colours' weight not a number") << 9;
}

void TestMorphEngine::refusesWhatItCannotWorkOn()
{
    QFETCH(int, fault);
    MorphInput input;
    input.srcImage = plain(20, 10, qRgb(1, 2, 3));
    input.dstImage = plain(20, 10, qRgb(4, 5, 6));
    input.verLines = 1;
    input.horLines = 1;
    input.startMesh = fixtures::regularGrid(20, 10, 1, 1);
    input.endMesh = input.startMesh;
    input.alfa = 0.5;
    QVERIFY(morphInputProblem(input).isEmpty());
    switch (fault) {
    case 0:
        input.dstImage = plain(20, 11, 0);
        break;
    case 1:
        input.dstImage = input.dstImage.convertToFormat(QImage::Format_Indexed8);
        break;
    case 2:
        input.endMesh.removeLast();
        break;
    case 3:
        input.startMesh[4] = QPoint(20, 5);
        break;
    case 4:
        input.alfa = 1.5;
        break;
    case 5:
        input.alfa = std::nan("");
        break;
    case 6:
        input.verLines = -1;
        input.horLines = -1;
        input.startMesh.resize(1);
        input.endMesh.resize(1);
        break;
    case 7:
        input.srcImage = QImage();
        break;
    case 8:
        input.colourAlfa = -0.25;
        break;
    case 9:
        input.colourAlfa = std::nan("");
        break;
    }
    QVERIFY(!morphInputProblem(input).isEmpty());
    QImage picture = plain(3, 3, qRgb(9, 9, 9));
    const QImage before = picture;
    MeshPoints intermediate = mesh({1, 1});
    QVERIFY(!morphPicture(input, picture, intermediate));
    QVERIFY(!morphPictureReference(input, picture, intermediate));
    QVERIFY(!smoothMorphPicture(input, picture));
    QCOMPARE(picture, before);
    QCOMPARE(intermediate, mesh({1, 1}));
}

void TestMorphEngine::logoPlacement_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("logo");
    QTest::addColumn<int>("position");
    QTest::addColumn<QPoint>("corner"); // (-1, -1): no logo
    QTest::newRow("upper left") << QSize(200, 100) << QSize(32, 32) << 1 << QPoint(5, 5);
    QTest::newRow("upper right") << QSize(200, 100) << QSize(32, 32) << 2 << QPoint(163, 5);
    QTest::newRow("lower left") << QSize(200, 100) << QSize(32, 32) << 3 << QPoint(5, 63);
    QTest::newRow("lower right") << QSize(200, 100) << QSize(32, 32) << 4 << QPoint(163, 63);
    QTest::newRow("logo larger than the picture")
        << QSize(20, 10) << QSize(32, 32) << 4 << QPoint(-17, -27);
    QTest::newRow("position 0") << QSize(200, 100) << QSize(32, 32) << 0 << QPoint(-1, -1);
    QTest::newRow("position 5") << QSize(200, 100) << QSize(32, 32) << 5 << QPoint(-1, -1);
}

void TestMorphEngine::logoPlacement()
{
    QFETCH(QSize, picture);
    QFETCH(QSize, logo);
    QFETCH(int, position);
    QFETCH(QPoint, corner);
    const std::optional<QPoint> placed = ::logoPlacement(picture, logo, position);
    QCOMPARE(placed.has_value(), corner != QPoint(-1, -1));
    if (placed)
        QCOMPARE(*placed, corner);
}

QTEST_GUILESS_MAIN(TestMorphEngine)
#include "tst_morphengine.moc"
