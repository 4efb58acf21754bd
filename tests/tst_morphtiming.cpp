#include "meshfixtures.h"

#include "morph/morphengine.h"
#include "morph/morphtiming.h"
#include "morph/smoothmorph.h"
#include "series/morphseries.h"
#include "settings/timingchoices.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>

Q_DECLARE_METATYPE(MorphKind)
Q_DECLARE_METATYPE(MorphRendering)

class TestMorphTiming : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void weightsAtAStep_data();
    void weightsAtAStep();
    void kindsOfSeries_data();
    void kindsOfSeries();
    void keptInOwnPreferences();

private:
    std::unique_ptr<QTemporaryDir> dir;
    QString before;
};

namespace {

// A pair with two different meshes: every kind shows what it does with them.
struct Pair
{
    MorphSeriesSource source;

    Pair()
    {
        QRandomGenerator random(31);
        const int w = 47, h = 35;
        source.srcName = QStringLiteral("a.bmp");
        source.dstName = QStringLiteral("b.bmp");
        source.src = fixtures::noisePicture(random, w, h);
        source.dst = fixtures::noisePicture(random, w, h);
        source.v = 3;
        source.h = 2;
        source.puntiMeshSrc = fixtures::jitteredGrid(random, w, h, 3, 2, 5, 5);
        source.puntiMeshDst = fixtures::jitteredGrid(random, w, h, 3, 2, 5, 5);
    }

    // The engine's picture at the two weights, as the series computes it.
    QImage at(MorphRendering rendering, MorphWeights weights) const
    {
        MorphInput input
            = pairMorphInput(source.src, source.dst, source.puntiMeshSrc, source.puntiMeshDst,
                             source.v, source.h, MorphDirection::SrcToDst, weights.shape);
        input.colourAlfa = weights.colour;
        QImage picture;
        if (rendering == MorphRendering::Smooth) {
            input.colourAlfa.reset();
            SmoothMorph(input).render(weights.shape, weights.colour, picture);
        } else {
            MeshPoints intermediate;
            morphPicture(input, picture, intermediate);
        }
        return picture;
    }

    // Both pictures where they lie, blended by `colour` as each engine rounds: the exact engine
    // in double, half down; the smooth rendering in float, half up.
    QImage dissolved(MorphRendering rendering, double colour) const
    {
        QImage picture(source.src.size(), QImage::Format_RGB32);
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                const QRgb s = source.src.pixel(x, y);
                const QRgb e = source.dst.pixel(x, y);
                int channel[3];
                for (int c = 0; c < 3; ++c) {
                    const int from = int(s >> (8 * c) & 0xff);
                    const int to = int(e >> (8 * c) & 0xff);
                    channel[c] = rendering == MorphRendering::Exact
                        ? roundHalfDown(to * colour + from * (1 - colour))
                        : int(float(from) * float(1 - colour) + float(to) * float(colour) + 0.5f);
                }
                picture.setPixel(x, y, qRgb(channel[2], channel[1], channel[0]));
            }
        }
        return picture;
    }
};

QImage rgb(const QImage &picture)
{
    return picture.convertToFormat(QImage::Format_RGB32);
}

void writeFile(const QString &name, const QByteArray &bytes)
{
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

void TestMorphTiming::init()
{
    before = QDir::currentPath();
    dir.reset(new QTemporaryDir);
    QVERIFY(QDir::setCurrent(dir->path())); // no settings file: the linear pace
}

void TestMorphTiming::cleanup()
{
    QDir::setCurrent(before);
    dir.reset();
}

void TestMorphTiming::weightsAtAStep_data()
{
    QTest::addColumn<MorphKind>("kind");
    QTest::addColumn<double>("holdShare");
    // Pace type 0: the colours follow the shape; else their own curve over the span.
    QTest::addColumn<int>("colourPace");
    QTest::addColumn<double>("spanStart");
    QTest::addColumn<double>("spanEnd");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<double>("shape");
    QTest::addColumn<double>("colour");
    const auto row = [](const char *name, MorphKind kind, double hold, int pace, double start,
                        double end, double ratio, double shape, double colour) {
        QTest::newRow(name) << kind << hold << pace << start << end << ratio << shape << colour;
    };
    const MorphKind morph = MorphKind::Morph;
    row("morph: one weight", morph, 0.5, 0, 0, 1, 0.3, 0.3, 0.3);
    row("warp the start picture: colours 0", MorphKind::WarpStart, 0.5, 0, 0, 1, 0.3, 0.3, 0);
    row("warp the end picture: colours 1", MorphKind::WarpEnd, 0.5, 0, 0, 1, 0.3, 0.3, 1);
    row("dissolve only: no shape", MorphKind::Dissolve, 0.5, 0, 0, 1, 0.3, 0, 0.3);
    row("hold, before the share", MorphKind::Hold, 0.6, 0, 0, 1, 0.25, 0.25, 0.25);
    row("hold, past the share", MorphKind::Hold, 0.6, 0, 0, 1, 0.75, 0.75, 0.6);
    row("span: before it", morph, 0.5, 1, 0.25, 0.75, 0.125, 0.125, 0);
    row("span: inside it", morph, 0.5, 1, 0.25, 0.75, 0.625, 0.625, 0.75);
    row("span: after it", morph, 0.5, 1, 0.25, 0.75, 0.875, 0.875, 1);
    row("own sine pace over the whole morph", morph, 0.5, 2, 0, 1, 0.5, 0.5,
        std::sin(0.5 * 1.57079632675));
    row("a span of no length: before the cut", morph, 0.5, 1, 0.5, 0.5, 0.375, 0.375, 0);
    row("a span of no length: at the cut", morph, 0.5, 1, 0.5, 0.5, 0.5, 0.5, 1);
    row("dissolve only at the colours' own pace", MorphKind::Dissolve, 0.5, 1, 0.25, 0.75, 0.5, 0,
        0.5);
    row("hold at the colours' own pace", MorphKind::Hold, 0.4, 1, 0, 0.5, 0.25, 0.25, 0.4);
}

// The shape at the pace, the colours at theirs within their span, then the kind.
void TestMorphTiming::weightsAtAStep()
{
    QFETCH(MorphKind, kind);
    QFETCH(double, holdShare);
    QFETCH(int, colourPace);
    QFETCH(double, spanStart);
    QFETCH(double, spanEnd);
    QFETCH(double, ratio);
    MorphTiming timing;
    timing.kind = kind;
    timing.holdShare = holdShare;
    timing.colourOwnPace = colourPace != 0;
    timing.colourPace = PaceSetting {std::max(1, colourPace), 5};
    timing.colourStart = spanStart;
    timing.colourEnd = spanEnd;
    QCOMPARE(morphTimingProblem(timing), QString());
    const MorphWeights weights = timedWeights(PaceSetting {1, 0}, timing, ratio * 8, 8, {});
    QTEST(weights.shape, "shape");
    QTEST(weights.colour, "colour");

    // Without a pace of their own the colours keep the shape's, on every curve.
    if (timing.plain()) {
        const PaceSetting sigmoid {3, 7};
        const MorphWeights paced = timedWeights(sigmoid, timing, 3, 8, {});
        QCOMPARE(paced.shape, paceAlfa(sigmoid, 3, 8, 0));
        QCOMPARE(paced.colour, paced.shape);
    }
}

void TestMorphTiming::kindsOfSeries_data()
{
    QTest::addColumn<MorphRendering>("rendering");
    QTest::addColumn<MorphKind>("kind");
    QTest::addColumn<bool>("ownPace");
    // The weights of the series' four pictures (steps at 1/4 and 2/4, then the end), shape and
    // colour in turn; a shape of -1: both pictures unwarped.
    QTest::addColumn<QVector<double>>("weights");
    for (const MorphRendering rendering : {MorphRendering::Exact, MorphRendering::Smooth}) {
        const char *engine = rendering == MorphRendering::Exact ? "exact" : "smooth";
        const auto row = [&](const char *name, MorphKind kind, bool own, QVector<double> w) {
            QTest::addRow("%s: %s", engine, name) << rendering << kind << own << w;
        };
        row("morph", MorphKind::Morph, false, {0, 0, 0.25, 0.25, 0.5, 0.5, 1, 1});
        row("warp the start picture", MorphKind::WarpStart, false, {0, 0, 0.25, 0, 0.5, 0, 1, 0});
        row("warp the end picture", MorphKind::WarpEnd, false, {0, 1, 0.25, 1, 0.5, 1, 1, 1});
        row("dissolve only", MorphKind::Dissolve, false, {-1, 0, -1, 0.25, -1, 0.5, -1, 1});
        row("morph and hold at 30 %", MorphKind::Hold, false, {0, 0, 0.25, 0.25, 0.5, 0.3, 1, 0.3});
        row("colours in the first half", MorphKind::Morph, true, {0, 0, 0.25, 0.5, 0.5, 1, 1, 1});
    }
}

// Each kind's series, its end pictures included, are the engine's pictures at the kind's two
// weights; "Dissolve only" is the plain cross-dissolve of the two pictures, whose meshes differ.
void TestMorphTiming::kindsOfSeries()
{
    QFETCH(MorphRendering, rendering);
    QFETCH(MorphKind, kind);
    QFETCH(bool, ownPace);
    QFETCH(QVector<double>, weights);
    const Pair pair;
    MorphTiming timing;
    timing.kind = kind;
    timing.holdShare = 0.3;
    timing.colourOwnPace = ownPace;
    timing.colourStart = 0;
    timing.colourEnd = 0.5;
    const SeriesJob job
        = morphSeriesJob(pair.source, 4, seriesBuffers, {rendering, QSize(), timing});
    QImage halfWay;
    for (int k = 0; k < 4; ++k) {
        const MorphWeights at {weights[2 * k], weights[2 * k + 1]};
        const QImage expected
            = at.shape < 0 ? pair.dissolved(rendering, at.colour) : pair.at(rendering, at);
        QVERIFY2(rgb(seriesPicture(job, k)) == rgb(expected), qPrintable(QString::number(k)));
        if (k == 2)
            halfWay = rgb(expected);
    }
    // The ends of the plain morph are the pictures themselves, and any other timing shows
    // another picture than the plain one half way.
    if (kind == MorphKind::Morph && !ownPace) {
        QCOMPARE(rgb(job.first), rgb(pair.source.src));
        QCOMPARE(rgb(job.last), rgb(pair.source.dst));
    } else {
        QVERIFY(halfWay != rgb(pair.at(rendering, {0.5, 0.5})));
    }
}

// The settings dialog keeps the timing in velant.conf's [timing], which every series reads when
// none is given; a hand-edited value out of range is its default, and settings.cfg is never read
// for it nor written.
void TestMorphTiming::keptInOwnPreferences()
{
    MorphTiming timing;
    timing.kind = MorphKind::Hold;
    timing.holdShare = 0.7;
    timing.colourOwnPace = true;
    timing.colourPace = PaceSetting {3, 12};
    timing.colourStart = 0.2;
    timing.colourEnd = 0.9;
    QVERIFY(saveMorphTiming(timing));
    QVERIFY(!QFile::exists(QStringLiteral("settings.cfg")));
    const MorphTiming read = readMorphTiming();
    QCOMPARE(read.kind, MorphKind::Hold);
    QCOMPARE(read.holdShare, 0.7);
    QVERIFY(read.colourOwnPace);
    QCOMPARE(read.colourPace.morphingType, 3);
    QCOMPARE(read.colourPace.sigmoidParameter, 12.0);
    QCOMPARE(read.colourStart, 0.2);
    QCOMPARE(read.colourEnd, 0.9);

    // A series without a timing of its own takes this one.
    const Pair pair;
    const SeriesJob kept = morphSeriesJob(pair.source, 4, seriesBuffers,
                                          {MorphRendering::Exact, QSize(), std::nullopt});
    const SeriesJob given
        = morphSeriesJob(pair.source, 4, seriesBuffers, {MorphRendering::Exact, QSize(), timing});
    for (int k = 0; k < 4; ++k)
        QCOMPARE(rgb(seriesPicture(kept, k)), rgb(seriesPicture(given, k)));

    writeFile(QStringLiteral("velant.conf"),
              "[timing]\nkind=sideways\nholdShare=1.5\ncolourPace=7\ncolourSigmoid=0\n"
              "colourStart=0.8\ncolourEnd=0.3\n");
    const MorphTiming damaged = readMorphTiming();
    const MorphTiming defaults;
    QCOMPARE(damaged.kind, defaults.kind);
    QCOMPARE(damaged.holdShare, defaults.holdShare);
    QCOMPARE(damaged.colourPace.morphingType, defaults.colourPace.morphingType);
    QCOMPARE(damaged.colourPace.sigmoidParameter, defaults.colourPace.sigmoidParameter);
    QCOMPARE(damaged.colourStart, defaults.colourStart);
    QCOMPARE(damaged.colourEnd, defaults.colourEnd);
    QCOMPARE(morphTimingProblem(damaged), QString());
}

QTEST_GUILESS_MAIN(TestMorphTiming)
#include "tst_morphtiming.moc"
