#include "common/displaylayout.h"
#include "common/prompts.h"
#include "medianreporter.h"
#include "mesh/morphdocument.h"
#include "mesh/pairwindow.h"
#include "meshfixtures.h"
#include "morph/morphengine.h"
#include "morph/scrollingviewmorph.h"
#include "morph/viewmorph.h"
#include "settings/exportchoices.h"
#include "settings/preferences.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The preview canvas end to end, as the slider drives it: a step's weight from the pace, the
// engine, the pixmap and the paint, on the offscreen platform with a screen large enough to
// show a full-HD picture unscaled.
namespace {

constexpr int width = 1920;
constexpr int height = 1080;
constexpr int lines = 20;
constexpr int steps = 100;

void BM_PreviewStep(benchmark::State &state)
{
    QRandomGenerator random(2024);
    const QImage src
        = fixtures::noisePicture(random, width, height).convertToFormat(QImage::Format_RGB32);
    const QImage dst
        = fixtures::noisePicture(random, width, height).convertToFormat(QImage::Format_RGB32);
    const int reachX = width / (lines + 1) / 3;
    const int reachY = height / (lines + 1) / 3;
    const MeshPoints srcMesh
        = fixtures::jitteredGrid(random, width, height, lines, lines, reachX, reachY);
    const MeshPoints dstMesh
        = fixtures::jitteredGrid(random, width, height, lines, lines, reachX, reachY);
    scrollingViewMorph canvas(srcMesh, dstMesh, lines, lines, src, dst, "blue", true, nullptr,
                              "SrcToDst");
    canvas.show();
    QApplication::processEvents();
    if (canvas.param.scale)
        state.SkipWithError("the screen is too small to show the picture unscaled");
    int value = 0;
    for (auto _ : state) {
        value = value % (steps - 1) + 1; // the in-between steps, never the two ends
        canvas.setAlfa(value, steps);
        canvas.morph();
    }
    state.counters["steps_per_second"]
        = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_PreviewStep)->Unit(benchmark::kMillisecond)->UseRealTime();

// A pair of w x h pictures with a 20 x 20 mesh on a canvas that may show at most `okWidth` x
// `okHeight` unreduced: what a screen of (okWidth + 20) x (okHeight + 100) allows. Each mesh
// point lies up to 1 / `reach` of a cell from its place: 3 shears every cell hard, 12 is a
// mesh moved the way matched features move it.
// With `play`, the pictures go as the preview's player shows a movie of `steps` pictures: k of
// steps - 1, the two ends included, over and over. With `smooth`, "Smooth pictures" is on for
// the preview.
void previewSteps(benchmark::State &state, int w, int h, int okWidth, int okHeight, int reach = 3,
                  bool play = false, bool smooth = false)
{
    Preferences::setSmoothPictures(smooth);
    QRandomGenerator random(2024);
    const QImage src = fixtures::noisePicture(random, w, h).convertToFormat(QImage::Format_RGB32);
    const QImage dst = fixtures::noisePicture(random, w, h).convertToFormat(QImage::Format_RGB32);
    const int reachX = w / (lines + 1) / reach;
    const int reachY = h / (lines + 1) / reach;
    const MeshPoints srcMesh = fixtures::jitteredGrid(random, w, h, lines, lines, reachX, reachY);
    const MeshPoints dstMesh = fixtures::jitteredGrid(random, w, h, lines, lines, reachX, reachY);
    scrollingViewMorph canvas(srcMesh, dstMesh, lines, lines, src, dst, "blue", false, nullptr,
                              "SrcToDst");
    Preferences::setSmoothPictures(false);
    canvas.param.OkImageWidth = okWidth;
    canvas.param.OkImageHeight = okHeight;
    canvas.morph();
    canvas.resize(canvas.pic.size());
    canvas.show();
    QApplication::processEvents();
    state.SetLabel(QStringLiteral("%1x%2 shown %3x%4")
                       .arg(w)
                       .arg(h)
                       .arg(canvas.pic.width())
                       .arg(canvas.pic.height())
                       .toStdString());
    int value = 0;
    for (auto _ : state) {
        if (play) {
            value = (value + 1) % steps;
            canvas.setAlfa(value, steps - 1);
        } else {
            value = value % (steps - 1) + 1;
            canvas.setAlfa(value, steps);
        }
        canvas.morph();
    }
    state.counters["steps_per_second"]
        = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// Reduced for a 1920 x 1080 screen, and the size it is shown at computed directly.
QSize shownOnFullHdScreen(int w, int h)
{
    return scaledImageSize(QSize(w, h), chooseDisplayScale(QSize(w, h), 1900, 980).scala);
}

void BM_PreviewReducedPhoto(benchmark::State &state)
{
    previewSteps(state, 6000, 4000, 1900, 980);
}
void BM_PreviewDirectPhotoSize(benchmark::State &state)
{
    const QSize shown = shownOnFullHdScreen(6000, 4000);
    previewSteps(state, shown.width(), shown.height(), 2540, 1340);
}
// The same with a gently moved mesh: the samples of a row then mostly share cache lines.
void BM_PreviewReducedPhotoGentle(benchmark::State &state)
{
    previewSteps(state, 6000, 4000, 1900, 980, 12);
}
void BM_PreviewDirectPhotoSizeGentle(benchmark::State &state)
{
    const QSize shown = shownOnFullHdScreen(6000, 4000);
    previewSteps(state, shown.width(), shown.height(), 2540, 1340, 12);
}
void BM_PreviewReducedFullHd(benchmark::State &state)
{
    previewSteps(state, 1920, 1080, 1900, 980);
}
void BM_PreviewDirectFullHdSize(benchmark::State &state)
{
    const QSize shown = shownOnFullHdScreen(1920, 1080);
    previewSteps(state, shown.width(), shown.height(), 2540, 1340);
}

// Playing a full-HD pair: shown whole on a large screen, and reduced on a full-HD one.
void BM_PlayFullHd(benchmark::State &state)
{
    previewSteps(state, 1920, 1080, 2540, 1340, 12, true);
}
void BM_PlayFullHdOnFullHdScreen(benchmark::State &state)
{
    previewSteps(state, 1920, 1080, 1900, 980, 12, true);
}

// The pair the preview dialog is opened on, as the main window would hand it over.
class BenchPair : public PairWindow
{
public:
    BenchPair(QImage src, QImage dst, MeshPoints srcMesh, MeshPoints dstMesh)
        : src(std::move(src))
        , dst(std::move(dst))
        , srcMesh(std::move(srcMesh))
        , dstMesh(std::move(dstMesh))
    { }
    QWidget *widget() override { return &host; }
    QImage getSrcImage() const override { return src; }
    QImage getDstImage() const override { return dst; }
    MeshPoints getPuntiMeshSrc() const override { return srcMesh; }
    MeshPoints getPuntiMeshDst() const override { return dstMesh; }
    QString getGridColor() const override { return QStringLiteral("blue"); }
    QString getSelectedGridColor() const override { return QStringLiteral("red"); }
    int getVerLines() const override { return lines; }
    int getHorLines() const override { return lines; }
    FeaturePairs getFeaturePairs() const override { return {}; }
    MorphDocument &document() const override { return doc; }
    Prompts &prompts() const override { return ask; }
    QSize desktopSize() const override { return QGuiApplication::primaryScreen()->size(); }

private:
    QWidget host;
    mutable MorphDocument doc;
    mutable Prompts ask;
    QImage src, dst;
    MeshPoints srcMesh, dstMesh;
};

// The preview's player itself, computing ahead, through a movie of 100 full-HD pictures. At
// `fps` 0 its timer fires whenever the player is free, so that the time of a picture is what the
// player can sustain; at 25 it plays as the user sees it, and the longest wait between two
// pictures shows whether it kept up. With `room`, the canvas may show that much unreduced (a
// full-HD screen's room); otherwise the whole picture is shown.
void playerPictures(benchmark::State &state, int fps, QSize room = QSize())
{
    QRandomGenerator random(2024);
    const int w = 1920, h = 1080;
    const int reachX = w / (lines + 1) / 12;
    const int reachY = h / (lines + 1) / 12;
    BenchPair pair(fixtures::noisePicture(random, w, h).convertToFormat(QImage::Format_RGB32),
                   fixtures::noisePicture(random, w, h).convertToFormat(QImage::Format_RGB32),
                   fixtures::jitteredGrid(random, w, h, lines, lines, reachX, reachY),
                   fixtures::jitteredGrid(random, w, h, lines, lines, reachX, reachY));
    ExportChoices movie;
    movie.pictures = steps;
    movie.fps = fps > 0 ? fps : 99;
    if (!saveExportChoices(movie)) {
        state.SkipWithError("the export's choices cannot be saved");
        return;
    }
    viewMorph dialog(&pair, "SrcToDst", false);
    if (room.isValid()) {
        dialog.win.scrollImg->param.OkImageWidth = room.width();
        dialog.win.scrollImg->param.OkImageHeight = room.height();
        dialog.win.scrollImg->morph();
    }
    dialog.show();
    QApplication::processEvents();
    state.SetLabel(QStringLiteral("shown %1x%2")
                       .arg(dialog.win.scrollImg->pic.width())
                       .arg(dialog.win.scrollImg->pic.height())
                       .toStdString());
    int shown = 0;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    int late = 0; // shown more than 10 % of a frame of 25 a second after the picture before
    QObject::connect(&dialog, &viewMorph::pictureShown, [&](int k) {
        ++shown;
        const qint64 now = clock.nsecsElapsed();
        if (k > 1) { // from the first picture played on
            longest = std::max(longest, now - last);
            late += now - last > 44'000'000;
        }
        last = now;
    });
    for (auto _ : state) {
        clock.start();
        dialog.playOrPause(); // from the start picture on to the end
        if (fps == 0)
            dialog.win.player->setInterval(0);
        while (dialog.playing())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    state.counters["computed_ahead"] = double(dialog.picturesComputedAhead()) / std::max(1, shown);
    state.counters["longest_wait_ms"] = double(longest) / 1e6;
    state.counters["late"] = double(late) / double(state.iterations());
}

void BM_PlayerFullHd(benchmark::State &state)
{
    playerPictures(state, 0);
}
void BM_PlayerFullHdOnFullHdScreen(benchmark::State &state)
{
    playerPictures(state, 0, QSize(1900, 980));
}
void BM_PlayerFullHdAt25(benchmark::State &state)
{
    playerPictures(state, 25);
}
void BM_PlayerFullHdOnFullHdScreenAt25(benchmark::State &state)
{
    playerPictures(state, 25, QSize(1900, 980));
}

// The smooth preview: the reduced photo against its shown size computed directly, both smooth.
void BM_SmoothPreviewReducedPhoto(benchmark::State &state)
{
    previewSteps(state, 6000, 4000, 1900, 980, 3, false, true);
}

void BM_SmoothPreviewDirectPhotoSize(benchmark::State &state)
{
    const QSize shown = shownOnFullHdScreen(6000, 4000);
    previewSteps(state, shown.width(), shown.height(), 2540, 1340, 3, false, true);
}

BENCHMARK(BM_PreviewReducedPhoto)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PreviewDirectPhotoSize)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PreviewReducedPhotoGentle)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PreviewDirectPhotoSizeGentle)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SmoothPreviewReducedPhoto)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SmoothPreviewDirectPhotoSize)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PreviewReducedFullHd)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PreviewDirectFullHdSize)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlayFullHd)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlayFullHdOnFullHdScreen)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlayerFullHd)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_PlayerFullHdOnFullHdScreen)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
BENCHMARK(BM_PlayerFullHdAt25)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_PlayerFullHdOnFullHdScreenAt25)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// After the table, each reduced step over the step of its shown size computed directly.
class RatioReporter : public MedianReporter
{
public:
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const std::pair<const char *, const char *> pairs[]
            = {{"BM_PreviewReducedPhoto", "BM_PreviewDirectPhotoSize"},
               {"BM_PreviewReducedPhotoGentle", "BM_PreviewDirectPhotoSizeGentle"},
               {"BM_PreviewReducedFullHd", "BM_PreviewDirectFullHdSize"},
               {"BM_SmoothPreviewReducedPhoto", "BM_SmoothPreviewDirectPhotoSize"}};
        for (const auto &[reduced, direct] : pairs) {
            const auto reducedTime = find(reduced);
            const auto directTime = find(direct);
            if (reducedTime && directTime)
                std::printf("%s: %.2f x the shown size computed directly\n", reduced,
                            *reducedTime / *directTime);
        }
        // The player keeps up while a picture takes less than a frame of 25 a second. The
        // canvas computing each picture in turn is the yardstick of the player computing ahead.
        for (const char *play : {"BM_PlayFullHd", "BM_PlayFullHdOnFullHdScreen"})
            if (const auto time = find(play))
                std::printf("%s: %.2f x the 40 ms a picture of 25 a second may take\n", play,
                            *time / 40.0);
        const std::pair<const char *, const char *> players[]
            = {{"BM_PlayerFullHd", "BM_PlayFullHd"},
               {"BM_PlayerFullHdOnFullHdScreen", "BM_PlayFullHdOnFullHdScreen"},
               {"BM_PlayerFullHdAt25", nullptr},
               {"BM_PlayerFullHdOnFullHdScreenAt25", nullptr}};
        for (const auto &[player, inTurn] : players) {
            const auto time = find(player);
            if (!time)
                continue;
            // An iteration plays the movie's pictures 1 ... 99.
            const double perPicture = *time / (steps - 1);
            std::printf("%s: %.1f ms a picture, %.1f pictures a second: %.2f x the 40 ms of 25 a "
                        "second",
                        player, perPicture, 1000.0 / perPicture, perPicture / 40.0);
            if (const auto each = inTurn ? find(inTurn) : std::nullopt)
                std::printf(", %.2f x the time of each computed in turn", perPicture / *each);
            std::printf("\n");
        }
    }
};

} // namespace

int main(int argc, char **argv)
{
    // An offscreen screen of 2560 x 1440, so that the picture is painted at full size.
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screen.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write(R"({"screens": [{"name": "bench", "x": 0, "y": 0, "width": 2560, "height": 1440,
                "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
    QApplication app(argc, argv);
    // Linear pace, no logo: a settings file of this run's own.
    QDir::setCurrent(dir.path());
    QFile settings(QStringLiteral("settings.cfg"));
    if (!settings.open(QIODevice::WriteOnly))
        return 1;
    settings.write("1\n1\n10\n0\n");
    settings.close();
    std::printf("screen %dx%d, engine kernel: %s, threads: %d\n",
                QGuiApplication::primaryScreen()->size().width(),
                QGuiApplication::primaryScreen()->size().height(), kernelName(bestKernel()),
                defaultMorphThreads());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
