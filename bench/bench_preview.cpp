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
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
