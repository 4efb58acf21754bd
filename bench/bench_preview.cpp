#include "common/displaylayout.h"
#include "medianreporter.h"
#include "meshfixtures.h"
#include "morph/morphengine.h"
#include "morph/scrollingviewmorph.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>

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
// steps - 1, the two ends included, over and over.
void previewSteps(benchmark::State &state, int w, int h, int okWidth, int okHeight, int reach = 3,
                  bool play = false)
{
    QRandomGenerator random(2024);
    const QImage src = fixtures::noisePicture(random, w, h).convertToFormat(QImage::Format_RGB32);
    const QImage dst = fixtures::noisePicture(random, w, h).convertToFormat(QImage::Format_RGB32);
    const int reachX = w / (lines + 1) / reach;
    const int reachY = h / (lines + 1) / reach;
    const MeshPoints srcMesh = fixtures::jitteredGrid(random, w, h, lines, lines, reachX, reachY);
    const MeshPoints dstMesh = fixtures::jitteredGrid(random, w, h, lines, lines, reachX, reachY);
    scrollingViewMorph canvas(srcMesh, dstMesh, lines, lines, src, dst, "blue", false, nullptr,
                              "SrcToDst");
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

BENCHMARK(BM_PreviewReducedPhoto)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PreviewDirectPhotoSize)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PreviewReducedPhotoGentle)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PreviewDirectPhotoSizeGentle)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PreviewReducedFullHd)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PreviewDirectFullHdSize)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlayFullHd)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlayFullHdOnFullHdScreen)->Unit(benchmark::kMillisecond)->UseRealTime();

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
               {"BM_PreviewReducedFullHd", "BM_PreviewDirectFullHdSize"}};
        for (const auto &[reduced, direct] : pairs) {
            const auto reducedTime = find(reduced);
            const auto directTime = find(direct);
            if (reducedTime && directTime)
                std::printf("%s: %.2f x the shown size computed directly\n", reduced,
                            *reducedTime / *directTime);
        }
        // The player keeps up while a picture takes less than a frame of 25 a second.
        for (const char *play : {"BM_PlayFullHd", "BM_PlayFullHdOnFullHdScreen"})
            if (const auto time = find(play))
                std::printf("%s: %.2f x the 40 ms a picture of 25 a second may take\n", play,
                            *time / 40.0);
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
