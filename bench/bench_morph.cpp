#include "allocationcount.h"
#include "medianreporter.h"
#include "meshfixtures.h"
#include "morph/morphengine.h"
#include "morph/smoothmorph.h"
#include "morph/workerpool.h"
#include "photofixtures.h"
#include "series/morphseries.h"
#include "series/snapshotseries.h"

#include <benchmark/benchmark.h>

#include <sched.h>
#include <strings.h>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int width = 1920;
constexpr int height = 1080;
constexpr int lines = 20;

// A pair of w x h noise pictures from `seed` and a mesh of v x h inner lines per picture, every
// inner point moved at random within a third of a cell while the convexity rule holds.
MorphInput jitteredInput(quint32 seed, int w, int h, int v, int hl)
{
    QRandomGenerator random(seed);
    MorphInput made;
    made.srcImage = fixtures::noisePicture(random, w, h);
    made.dstImage = fixtures::noisePicture(random, w, h);
    made.verLines = v;
    made.horLines = hl;
    const int reachX = w / (v + 1) / 3;
    const int reachY = h / (hl + 1) / 3;
    made.startMesh = fixtures::jitteredGrid(random, w, h, v, hl, reachX, reachY);
    made.endMesh = fixtures::jitteredGrid(random, w, h, v, hl, reachX, reachY);
    made.alfa = 0.5;
    return made;
}

// A w x h pair with v x hl inner lines, made on first use: noise and a jittered mesh take a while.
template<int w, int h, int v, int hl> const MorphInput &pairOf()
{
    static const MorphInput input = jitteredInput(2024, w, h, v, hl);
    return input;
}

const MorphInput &fullHdInput()
{
    return pairOf<width, height, lines, lines>();
}

// A dense mesh: 100 vertical and 50 horizontal inner lines.
const MorphInput &denseInput()
{
    return pairOf<width, height, 100, 50>();
}

// A phone's photo size, with the 20 x 20 mesh and the dense one.
constexpr int phoneWidth = 4032;
constexpr int phoneHeight = 3024;

const MorphInput &phoneInput()
{
    return pairOf<phoneWidth, phoneHeight, lines, lines>();
}

const MorphInput &densePhoneInput()
{
    return pairOf<phoneWidth, phoneHeight, 100, 50>();
}

// The kernel of the engine's own timings: the widest by default, another named by
// VELANT_BENCH_KERNEL (sse2, avx2 or avx512) to time it against the same yardstick.
MorphKernel benchKernel()
{
    static const MorphKernel kernel = [] {
        const char *name = std::getenv("VELANT_BENCH_KERNEL");
        if (!name)
            return bestKernel();
        for (MorphKernel k : {MorphKernel::Sse2, MorphKernel::Avx2, MorphKernel::Avx512}) {
            std::string wanted = kernelName(k);
            wanted.erase(std::remove(wanted.begin(), wanted.end(), '-'), wanted.end());
            if (strcasecmp(wanted.c_str(), name) == 0 && kernelAvailable(k))
                return k;
        }
        std::fprintf(stderr, "VELANT_BENCH_KERNEL=%s: no such kernel on this processor\n", name);
        std::exit(2);
    }();
    return kernel;
}

void reportAllocations(benchmark::State &state, unsigned long long before)
{
    if (countingAllocations)
        state.counters["bytes_allocated_per_frame"] = benchmark::Counter(
            double(bytesAllocated.load() - before) / double(state.iterations()));
}

template<typename Route>
void runEngine(benchmark::State &state, const MorphInput &input, Route route)
{
    QImage picture;
    MeshPoints intermediate;
    route(input, picture, intermediate, nullptr); // the first frame sizes the buffers
    const unsigned long long before = bytesAllocated.load();
    for (auto _ : state) {
        route(input, picture, intermediate, nullptr);
        benchmark::DoNotOptimize(picture.constBits());
        benchmark::ClobberMemory();
    }
    reportAllocations(state, before);
}

// The engine with the bench's kernel, on one thread and on as many as it uses by default.
void BM_Engine(benchmark::State &state)
{
    MorphOptions options;
    options.kernel = benchKernel();
    options.threads = int(state.range(0));
    runEngine(state, fullHdInput(),
              [&options](const MorphInput &input, QImage &picture, MeshPoints &intermediate,
                         MorphTrace *trace) {
                  return morphPicture(input, picture, intermediate, trace, options);
              });
}

// Each kernel the processor has, on one thread.
void BM_EngineKernel(benchmark::State &state)
{
    MorphOptions options;
    options.kernel = MorphKernel(state.range(0));
    options.threads = 1;
    if (!kernelAvailable(options.kernel)) {
        state.SkipWithError("not on this processor");
        return;
    }
    state.SetLabel(kernelName(options.kernel));
    runEngine(state, fullHdInput(),
              [&options](const MorphInput &input, QImage &picture, MeshPoints &intermediate,
                         MorphTrace *trace) {
                  return morphPicture(input, picture, intermediate, trace, options);
              });
}

// The dense mesh, on one thread, on two and on as many as the engine uses by default.
void BM_EngineDense(benchmark::State &state)
{
    MorphOptions options;
    options.kernel = benchKernel();
    options.threads = int(state.range(0));
    runEngine(state, denseInput(),
              [&options](const MorphInput &input, QImage &picture, MeshPoints &intermediate,
                         MorphTrace *trace) {
                  return morphPicture(input, picture, intermediate, trace, options);
              });
}

// The dense mesh and the 20 x 20 one, a picture of each in turn, in either order by turns; the
// time is that of both. The second argument 1 takes a phone's photo size rather than full HD, the
// third 1 the smooth rendering rather than the exact engine. On a shared machine slow and quiet
// spells last minutes, so two benchmarks run apart may each meet another; here each dense picture
// is timed beside a 20 x 20 one a few milliseconds away.
void BM_DenseBesideSparse(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    MorphOptions options;
    options.kernel = benchKernel();
    options.threads = int(state.range(0));
    QImage densePicture;
    QImage sparsePicture;
    MeshPoints denseMesh;
    MeshPoints sparseMesh;
    const bool phone = state.range(1) == 1;
    const MorphInput &denseOne = phone ? densePhoneInput() : denseInput();
    const MorphInput &sparseOne = phone ? phoneInput() : fullHdInput();
    const bool smooth = state.range(2) == 1;
    const auto render = [&](const MorphInput &input, QImage &picture, MeshPoints &mesh) {
        return smooth ? smoothMorphPicture(input, picture, nullptr, options)
                      : morphPicture(input, picture, mesh, nullptr, options);
    };
    const auto dense = [&] { render(denseOne, densePicture, denseMesh); };
    const auto sparse = [&] { render(sparseOne, sparsePicture, sparseMesh); };
    // A picture refused would time nothing.
    if (!render(denseOne, densePicture, denseMesh)
        || !render(sparseOne, sparsePicture, sparseMesh)) {
        state.SkipWithError("a picture was refused");
        return;
    }
    Clock::duration denseTime {};
    Clock::duration sparseTime {};
    bool denseFirst = true;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        if (denseFirst)
            dense();
        else
            sparse();
        const Clock::time_point between = Clock::now();
        if (denseFirst)
            sparse();
        else
            dense();
        const Clock::time_point end = Clock::now();
        denseTime += denseFirst ? between - start : end - between;
        sparseTime += denseFirst ? end - between : between - start;
        denseFirst = !denseFirst;
        benchmark::DoNotOptimize(densePicture.constBits());
        benchmark::DoNotOptimize(sparsePicture.constBits());
        benchmark::ClobberMemory();
    }
    state.counters["dense_over_sparse"]
        = std::chrono::duration<double>(denseTime) / std::chrono::duration<double>(sparseTime);
}

// The smooth rendering of the same frame; thread count 0 is the default.
void BM_Smooth(benchmark::State &state)
{
    MorphOptions options;
    options.threads = int(state.range(0));
    runEngine(
        state, fullHdInput(),
        [&options](const MorphInput &input, QImage &picture, MeshPoints &, MorphTrace *trace) {
            return smoothMorphPicture(input, picture, trace, options);
        });
}

void BM_SmoothDense(benchmark::State &state)
{
    MorphOptions options;
    options.threads = int(state.range(0));
    runEngine(
        state, denseInput(),
        [&options](const MorphInput &input, QImage &picture, MeshPoints &, MorphTrace *trace) {
            return smoothMorphPicture(input, picture, trace, options);
        });
}

// A 6000 x 4000 pair seen through the preview's reduction on a 1920 x 1080 screen, to 1470 x 980
// (every 4.08th pixel), computed only where it is seen, against a pair of the shown size computed
// whole.
const QSize photoSize(6000, 4000);
const QSize photoShown(1470, 980);

const PictureSamples &photoSamples()
{
    static const PictureSamples samples = [] {
        PictureSamples made;
        made.pictureSize = photoSize;
        const double scale = double(photoShown.height()) / photoSize.height();
        for (int x = 0; x < photoShown.width(); ++x)
            made.columns.push_back(std::min(photoSize.width() - 1, int(x / scale)));
        for (int y = 0; y < photoShown.height(); ++y)
            made.rows.push_back(std::min(photoSize.height() - 1, int(y / scale)));
        return made;
    }();
    return samples;
}

const MorphInput &photoInput()
{
    static const MorphInput input
        = jitteredInput(7, photoSize.width(), photoSize.height(), lines, lines);
    return input;
}

void BM_EngineSampledPhoto(benchmark::State &state)
{
    const PictureSamples &samples = photoSamples();
    runEngine(state, photoInput(),
              [&samples](const MorphInput &input, QImage &picture, MeshPoints &intermediate,
                         MorphTrace *trace) {
                  return morphSampledPicture(input, samples, picture, intermediate, trace);
              });
}

// What reading the view's samples costs alone: the very indices the engine reads, each pair
// of samples loaded and averaged in the plainest loop, on as many threads as the engine uses.
// The samples lie about four picture rows apart and follow the mesh across rows, so nearly
// each is a cache line of its own that the processor cannot stream ahead.
void BM_SampledReadsAlone(benchmark::State &state)
{
    const MorphInput &input = photoInput();
    const PictureSamples &samples = photoSamples();
    const int w = photoShown.width();
    const int h = photoShown.height();
    std::vector<int> startAt(size_t(w) * h);
    std::vector<int> endAt(size_t(w) * h);
    MorphOptions options;
    options.seeSamples = [&](int row, const int *start, const int *end, int count) {
        std::copy(start, start + count, startAt.begin() + qsizetype(row) * w);
        std::copy(end, end + count, endAt.begin() + qsizetype(row) * w);
    };
    QImage view;
    MeshPoints intermediate;
    morphSampledPicture(input, samples, view, intermediate, nullptr, options);
    const auto *startBits = reinterpret_cast<const QRgb *>(input.srcImage.constBits());
    const auto *endBits = reinterpret_cast<const QRgb *>(input.dstImage.constBits());
    auto *out = reinterpret_cast<QRgb *>(view.bits());
    const int threads = defaultMorphThreads();
    const auto rows = [&](int y0, int y1) {
        for (qsizetype k = qsizetype(y0) * w; k < qsizetype(y1) * w; ++k) {
            const QRgb a = startBits[startAt[size_t(k)]];
            const QRgb b = endBits[endAt[size_t(k)]];
            out[k] = ((a >> 1 & 0x7f7f7f7fu) + (b >> 1 & 0x7f7f7f7fu)) | 0xff000000u;
        }
    };
    for (auto _ : state) {
        std::vector<std::thread> helpers;
        for (int t = 1; t < threads; ++t)
            helpers.emplace_back(rows, h * t / threads, h * (t + 1) / threads);
        rows(0, h / threads);
        for (std::thread &helper : helpers)
            helper.join();
        benchmark::DoNotOptimize(view.constBits());
        benchmark::ClobberMemory();
    }
}

void BM_EngineShownSize(benchmark::State &state)
{
    static const MorphInput input
        = jitteredInput(7, photoShown.width(), photoShown.height(), lines, lines);
    runEngine(state, input,
              [](const MorphInput &input, QImage &picture, MeshPoints &intermediate,
                 MorphTrace *trace) { return morphPicture(input, picture, intermediate, trace); });
}

// An alfa whose blend the float lanes cannot give exactly: the double lanes blend instead.
void BM_EngineDoubleBlend(benchmark::State &state)
{
    MorphInput input = fullHdInput();
    input.alfa = 0.3;
    if (floatBlendExact(input.alfa)) {
        state.SkipWithError("the float lanes are exact at this alfa");
        return;
    }
    runEngine(state, input,
              [](const MorphInput &input, QImage &picture, MeshPoints &intermediate,
                 MorphTrace *trace) { return morphPicture(input, picture, intermediate, trace); });
}

// Identical meshes: every cell takes the shortcut for unmoved corners.
void BM_EngineIdenticalMeshes(benchmark::State &state)
{
    MorphInput input = fullHdInput();
    input.endMesh = input.startMesh;
    runEngine(state, input,
              [](const MorphInput &input, QImage &picture, MeshPoints &intermediate,
                 MorphTrace *trace) { return morphPicture(input, picture, intermediate, trace); });
}

// The plain route, pixel by pixel as the rules read, for scale.
void BM_PlainRoute(benchmark::State &state)
{
    runEngine(state, fullHdInput(), morphPictureReference);
}

// The yardstick: the plainest cross-dissolve of the same two pictures, one loop over contiguous
// pixels, blended in double and rounded as the engine rounds. The compiler vectorises it with the
// engine's flags only in this form: the rounding as a conditional increment, no aliasing, and a
// pixel count known at compile time.
void crossDissolve(const QRgb *__restrict src, const QRgb *__restrict dst, QRgb *__restrict out,
                   double alfa)
{
    const double beta = 1 - alfa;
    for (int k = 0; k < width * height; ++k) {
        const double r = double(dst[k] >> 16 & 0xff) * alfa + double(src[k] >> 16 & 0xff) * beta;
        const double g = double(dst[k] >> 8 & 0xff) * alfa + double(src[k] >> 8 & 0xff) * beta;
        const double b = double(dst[k] & 0xff) * alfa + double(src[k] & 0xff) * beta;
        int red = int(r);
        int green = int(g);
        int blue = int(b);
        if (r - red > 0.5)
            red += 1;
        if (g - green > 0.5)
            green += 1;
        if (b - blue > 0.5)
            blue += 1;
        out[k] = 0xff000000u | QRgb(red & 0xff) << 16 | QRgb(green & 0xff) << 8 | QRgb(blue & 0xff);
    }
}

void BM_CrossDissolve(benchmark::State &state)
{
    const MorphInput &input = fullHdInput();
    QImage picture(width, height, QImage::Format_ARGB32);
    const auto *src = reinterpret_cast<const QRgb *>(input.srcImage.constBits());
    const auto *dst = reinterpret_cast<const QRgb *>(input.dstImage.constBits());
    auto *out = reinterpret_cast<QRgb *>(picture.bits());
    const unsigned long long before = bytesAllocated.load();
    for (auto _ : state) {
        crossDissolve(src, dst, out, input.alfa);
        benchmark::DoNotOptimize(picture.constBits());
        benchmark::ClobberMemory();
    }
    reportAllocations(state, before);
}

// One picture's bytes copied, for the scale of memory traffic alone.
void BM_Memcpy(benchmark::State &state)
{
    const MorphInput &input = fullHdInput();
    QImage picture(width, height, QImage::Format_ARGB32);
    for (auto _ : state) {
        std::memcpy(picture.bits(), input.srcImage.constBits(), input.srcImage.sizeInBytes());
        benchmark::DoNotOptimize(picture.constBits());
        benchmark::ClobberMemory();
    }
}

constexpr int seriesCount = 22;

class NoProgress : public StepProgress
{
public:
    void begin(int) override { }
    void setValue(int) override { }
    bool wasAborted() override { return false; }
};

// The full-HD pair as a series' source, its pictures named as if loaded from `dir`.
MorphSeriesSource seriesSource(const QTemporaryDir &dir)
{
    const MorphInput &input = fullHdInput();
    MorphSeriesSource source;
    source.srcName = dir.filePath(QStringLiteral("a.bmp"));
    source.dstName = dir.filePath(QStringLiteral("b.bmp"));
    source.src = input.srcImage;
    source.dst = input.dstImage;
    source.puntiMeshSrc = input.startMesh;
    source.puntiMeshDst = input.endMesh;
    source.v = input.verLines;
    source.h = input.horLines;
    return source;
}

// A series of full-HD pictures as the snapshot command writes it, BMP files in a temporary
// folder; each picture's time is the series' time over its count.
void BM_Series(benchmark::State &state)
{
    QTemporaryDir dir;
    const SeriesJob job = morphSeriesJob(seriesSource(dir), seriesCount);
    NoProgress progress;
    for (auto _ : state)
        if (writeSeries(job, progress, nullptr) != SeriesResult::Written)
            state.SkipWithError("the series was not written");
}

// A long series, against its yardstick: the engine alone computing the same pictures, plus a
// plain copy (read and written, never synced) of the files the series wrote.
constexpr int longSeriesCount = 100;

void BM_LongSeries(benchmark::State &state)
{
    QTemporaryDir dir;
    const SeriesJob job = morphSeriesJob(seriesSource(dir), longSeriesCount);
    NoProgress progress;
    for (auto _ : state)
        if (writeSeries(job, progress, nullptr) != SeriesResult::Written)
            state.SkipWithError("the series was not written");
}

void BM_LongSeriesEngineAlone(benchmark::State &state)
{
    QTemporaryDir dir;
    const SeriesJob job = morphSeriesJob(seriesSource(dir), longSeriesCount);
    for (auto _ : state)
        for (int k = 1; k < longSeriesCount - 1; ++k)
            benchmark::DoNotOptimize(job.inBetween(k).constBits());
}

void BM_LongSeriesPlainCopy(benchmark::State &state)
{
    QTemporaryDir dir;
    const SeriesJob job = morphSeriesJob(seriesSource(dir), longSeriesCount);
    NoProgress progress;
    if (writeSeries(job, progress, nullptr) != SeriesResult::Written) {
        state.SkipWithError("the series was not written");
        return;
    }
    std::vector<char> buffer(1 << 20);
    for (auto _ : state) {
        for (int k = 0; k < longSeriesCount; ++k) {
            const QString from = job.names.framePath(k);
            FILE *in = std::fopen(QFile::encodeName(from).constData(), "rb");
            FILE *out
                = std::fopen(QFile::encodeName(from + QStringLiteral(".copy")).constData(), "wb");
            if (!in || !out) {
                state.SkipWithError("a file could not be opened");
                return;
            }
            size_t got = 0;
            while ((got = std::fread(buffer.data(), 1, buffer.size(), in)) > 0)
                std::fwrite(buffer.data(), 1, got, out);
            std::fclose(in);
            std::fclose(out);
        }
    }
}

// One full-HD picture written as a BMP file, as the series writes each.
void BM_BmpWrite(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("picture.bmp"));
    for (auto _ : state)
        if (!fullHdInput().srcImage.save(path, "BMP"))
            state.SkipWithError("the picture was not written");
}

BENCHMARK(BM_CrossDissolve)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EngineKernel)
    ->Arg(int(MorphKernel::Sse2))
    ->Arg(int(MorphKernel::Avx2))
    ->Arg(int(MorphKernel::Avx512))
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineDense)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DenseBesideSparse)
    ->Args({1, 0, 0})
    ->Args({2, 0, 0})
    ->Args({0, 0, 0})
    ->Args({1, 1, 0})
    ->Args({0, 1, 0})
    ->Args({1, 0, 1})
    ->Args({0, 0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Engine)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Smooth)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SmoothDense)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EngineSampledPhoto)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EngineShownSize)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SampledReadsAlone)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EngineDoubleBlend)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EngineIdenticalMeshes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainRoute)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BmpWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Series)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_LongSeries)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_LongSeriesEngineAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_LongSeriesPlainCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Prints, after the usual table, each route's time over the yardstick's from the same run.
class RatioReporter : public MedianReporter
{
public:
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto sampled = find("BM_EngineSampledPhoto");
        const auto shown = find("BM_EngineShownSize");
        const auto reads = find("BM_SampledReadsAlone");
        if (sampled && shown)
            std::printf("6000 x 4000 seen at 1470 x 980: %.2f x the shown size computed whole\n",
                        *sampled / *shown);
        if (reads && shown)
            std::printf("its samples' reads alone: %.2f x the shown size computed whole\n",
                        *reads / *shown);
        if (sampled && reads)
            std::printf("6000 x 4000 seen at 1470 x 980: %.2f x its samples' reads alone\n",
                        *sampled / *reads);
        // The dense mesh against the 20 x 20 one, thread for thread (0: the default threads).
        for (const char *threads : {"1", "2", "0"}) {
            const auto dense = find("BM_EngineDense", threads);
            const auto sparse = find("BM_Engine", threads);
            if (dense && sparse)
                std::printf("100 x 50 mesh, %s thread(s): %.2f x the 20 x 20 mesh\n", threads,
                            *dense / *sparse);
            const std::string beside = std::string(threads) + "/0/0";
            if (const auto r = counter("BM_DenseBesideSparse", beside, "dense_over_sparse"))
                std::printf("100 x 50 mesh, %s thread(s), a picture of each in turn: %.2f x the "
                            "20 x 20 mesh\n",
                            threads, *r);
            const std::string phone = std::string(threads) + "/1/0";
            if (const auto r = counter("BM_DenseBesideSparse", phone, "dense_over_sparse"))
                std::printf("100 x 50 mesh on a 4032 x 3024 pair, %s thread(s), a picture of each "
                            "in turn: %.2f x the 20 x 20 mesh\n",
                            threads, *r);
        }
        const auto yardstick = times.find("BM_CrossDissolve");
        if (yardstick == times.end())
            return;
        // Every route is timed in milliseconds; a series' time is shared by its pictures.
        for (auto &[name, time] : times) {
            if (name.rfind("BM_Series", 0) == 0)
                time /= seriesCount;
            else if (name.rfind("BM_LongSeries", 0) == 0)
                time /= longSeriesCount;
        }
        for (const auto &[name, time] : times)
            std::printf("%-36s %7.2f ms per picture %7.2f x the cross-dissolve\n", name.c_str(),
                        time, time / yardstick->second);
        // The smooth rendering against the exact engine, thread for thread; the default threads
        // against one.
        for (const char *threads : {"1", "2", "0"}) {
            const auto smooth = find("BM_Smooth", threads);
            const auto exact = find("BM_Engine", threads);
            if (smooth && exact)
                std::printf("smooth 1080p, %s thread(s) (0: default): %.2f x the exact engine\n",
                            threads, *smooth / *exact);
            const auto dense = find("BM_SmoothDense", threads);
            if (dense && smooth)
                std::printf("smooth 100 x 50 mesh, %s thread(s): %.2f x the 20 x 20 mesh\n",
                            threads, *dense / *smooth);
            const std::string beside = std::string(threads) + "/0/1";
            if (const auto r = counter("BM_DenseBesideSparse", beside, "dense_over_sparse"))
                std::printf("smooth 100 x 50 mesh, %s thread(s), a picture of each in turn: %.2f x "
                            "the 20 x 20 mesh\n",
                            threads, *r);
        }
        const auto one = find("BM_Engine", "1");
        const auto all = find("BM_Engine", "0");
        if (one && all) {
            // The cores this run may use (fewer under taskset).
            cpu_set_t set;
            CPU_ZERO(&set);
            const int cores = sched_getaffinity(0, sizeof(set), &set) == 0
                ? std::max(1, CPU_COUNT(&set))
                : std::max(1, int(std::thread::hardware_concurrency()));
            const int bound = std::min(cores, 8);
            std::printf("exact 1080p on the default %d threads (%d cores): %.3f x one thread; "
                        "1.3 / min(C, 8) = %.3f\n",
                        defaultMorphThreads(), cores, *all / *one, 1.3 / bound);
        }
        const auto series = find("BM_LongSeries");
        const auto alone = find("BM_LongSeriesEngineAlone");
        const auto copy = find("BM_LongSeriesPlainCopy");
        if (series && alone && copy)
            std::printf("series of %d: %.2f x (the engine alone + a plain copy of the files)\n",
                        longSeriesCount, *series / (*alone + *copy));
    }
};

} // namespace

// A pair of moved photographs and its meshes: `size` x `size`, from the astronaut scaled.
struct PhotoPair
{
    MorphInput input;
    bool ok = false;
};

PhotoPair photoPair(int size, double reach)
{
    PhotoPair pair;
    QImage photo = photos::astronaut();
    if (photo.isNull())
        return pair;
    if (photo.width() != size)
        photo = photo.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage moved = photos::movedCopy(photo, reach);
    const int v = 7;
    const MeshPoints grid = fixtures::regularGrid(size, size, v, v);
    pair.input = pairMorphInput(photo, moved, photos::photoMesh(grid, photo.size(), reach), grid, v,
                                v, MorphDirection::SrcToDst);
    pair.ok = true;
    return pair;
}

// The mean over pixels, channels and pictures of |f(k + 1) - 2 f(k) + f(k - 1)|: how unevenly
// a movie's pictures move.
double temporalSecondDifference(const std::vector<QImage> &movie)
{
    double sum = 0;
    qint64 count = 0;
    for (size_t k = 1; k + 1 < movie.size(); ++k) {
        for (int y = 0; y < movie[k].height(); ++y) {
            const auto *a = reinterpret_cast<const QRgb *>(movie[k - 1].constScanLine(y));
            const auto *b = reinterpret_cast<const QRgb *>(movie[k].constScanLine(y));
            const auto *c = reinterpret_cast<const QRgb *>(movie[k + 1].constScanLine(y));
            for (int x = 0; x < movie[k].width(); ++x)
                for (int ch = 0; ch < 3; ++ch) {
                    const int p = int(a[x] >> (8 * ch) & 0xff);
                    const int q = int(b[x] >> (8 * ch) & 0xff);
                    const int r = int(c[x] >> (8 * ch) & 0xff);
                    sum += std::abs(r - 2 * q + p);
                    ++count;
                }
        }
    }
    return count ? sum / double(count) : 0;
}

// The smooth rendering and the exact engine against the ideal of the same warp (bicubic samples,
// the plain route): PSNR of single pictures, and the unevenness of a 120-picture movie.
int qualityFigures()
{
    for (const int size : {512, 2048}) {
        const PhotoPair pair = photoPair(size, 9.0 * size / 512);
        if (!pair.ok) {
            std::printf("scikit-image's astronaut.png is missing (scripts/deps.sh installs it)\n");
            return 1;
        }
        const SmoothMorph smooth(pair.input);
        for (const double alfa : {0.25, 0.5}) {
            QImage ideal, smoothPicture, exactPicture;
            smoothMorphReference(smooth.prepared(), alfa, ideal, SmoothSampling::Bicubic);
            smooth.render(alfa, smoothPicture);
            MorphInput input = pair.input;
            input.alfa = alfa;
            MeshPoints intermediate;
            morphPicture(input, exactPicture, intermediate);
            std::printf("%d x %d astronaut, alfa %.2f: smooth %.1f dB, exact %.1f dB from the "
                        "ideal\n",
                        size, size, alfa, photos::psnr(ideal, smoothPicture),
                        photos::psnr(ideal, exactPicture));
        }
    }
    constexpr int pictures = 120;
    for (const double reach : {3.0, 9.0, 27.0}) {
        const PhotoPair pair = photoPair(512, reach);
        const SmoothMorph smooth(pair.input);
        std::vector<QImage> ideal(pictures), smoothMovie(pictures), exactMovie(pictures);
        // The ideal's pictures on every core: each is slow.
        runInParallel(defaultMorphThreads(), [&](int thread) {
            for (int k = thread; k < pictures; k += defaultMorphThreads())
                smoothMorphReference(smooth.prepared(), double(k) / (pictures - 1),
                                     ideal[size_t(k)], SmoothSampling::Bicubic);
        });
        for (int k = 0; k < pictures; ++k) {
            const double alfa = double(k) / (pictures - 1);
            smooth.render(alfa, smoothMovie[size_t(k)]);
            MorphInput input = pair.input;
            input.alfa = alfa;
            MeshPoints intermediate;
            morphPicture(input, exactMovie[size_t(k)], intermediate);
        }
        const double idealTsd = temporalSecondDifference(ideal);
        std::printf("120-picture movie, points moved up to %.0f px: temporal second difference "
                    "smooth %.2f x the ideal's, exact %.2f x (ideal %.3f)\n",
                    reach * std::sqrt(2.0), temporalSecondDifference(smoothMovie) / idealTsd,
                    temporalSecondDifference(exactMovie) / idealTsd, idealTsd);
    }
    return 0;
}

int main(int argc, char **argv)
{
    // The quality figures alone: they take a minute or so, most of it the ideal's plain route.
    if (argc == 2 && std::strcmp(argv[1], "--quality") == 0)
        return qualityFigures();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::printf("engine kernel: %s, threads: %d\n", kernelName(benchKernel()),
                defaultMorphThreads());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
