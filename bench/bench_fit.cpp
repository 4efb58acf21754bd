#include "allocationcount.h"
#include "common/imagefiles.h"
#include "flow/motionfield.h"
#include "mesh/meshfit.h"
#include "mesh/meshgrid.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <random>

// The automatic fit on a phone-size pair (4032 x 3024): a photograph and a copy turned 3 degrees
// and enlarged 1.1 times, the flow computed on copies reduced to a longer side of `workSide`, and
// the mesh fitted. Besides the time, each row reports how far the inner points land from where
// the transform sends them (median and 90th percentile, in full-size pixels).
namespace {

const QSize phone(4032, 3024);

struct Pair
{
    QImage src;
    QImage dst;
    QTransform moved;
};

const Pair &pair()
{
    static const Pair made = [] {
        Pair p;
        const QImage photo(QStringLiteral(VELANT_TEST_DATA "/tulips.jpg"));
        if (photo.isNull())
            std::abort();
        p.src = photo.scaled(phone, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                    .convertToFormat(QImage::Format_RGB32);
        const QPointF c(phone.width() / 2.0, phone.height() / 2.0);
        p.moved.translate(c.x(), c.y());
        p.moved.rotate(3);
        p.moved.scale(1.1, 1.1);
        p.moved.translate(-c.x(), -c.y());
        p.dst = QImage(phone, QImage::Format_RGB32);
        p.dst.fill(Qt::black);
        QPainter painter(&p.dst);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setTransform(p.moved);
        painter.drawImage(0, 0, p.src);
        return p;
    }();
    return made;
}

void BM_AutomaticFit(benchmark::State &state)
{
    const Pair &p = pair();
    const int workSide = int(state.range(0));
    const int v = 30;
    const int h = 22;
    const MeshPoints mesh = regularGrid(phone, v, h);
    MeshFit fit;
    for (auto _ : state) {
        const MotionField field = MotionField::between(p.src, p.dst, workSide);
        fit = fitToMotion(
            mesh, mesh, [&](const QPointF &q) { return field.at(q); }, {}, v, h, phone);
        benchmark::DoNotOptimize(fit.mesh.data());
    }
    // Over every inner point the transform keeps in the picture, and over those three cells or
    // more from the edges, out of reach of the points the enlargement pushes out of the frame.
    QList<double> errors;
    QList<double> core;
    for (int i = 0; i < mesh.size(); ++i) {
        const int r = i / (v + 2);
        const int c = i % (v + 2);
        const QPointF expected = p.moved.map(QPointF(mesh[i]));
        if (r == 0 || r > h || c == 0 || c > v
            || !QRectF(1, 1, phone.width() - 3, phone.height() - 3).contains(expected))
            continue;
        errors << std::hypot(fit.mesh[i].x() - expected.x(), fit.mesh[i].y() - expected.y());
        if (r > 3 && r <= h - 3 && c > 3 && c <= v - 3)
            core << errors.last();
    }
    std::sort(errors.begin(), errors.end());
    std::sort(core.begin(), core.end());
    state.counters["median_px"] = errors.isEmpty() ? -1 : errors[errors.size() / 2];
    state.counters["p90_px"] = errors.isEmpty() ? -1 : errors[errors.size() * 9 / 10];
    state.counters["core_p90_px"] = core.isEmpty() ? -1 : core[core.size() * 9 / 10];
    state.counters["held_back"] = fit.heldBack;
}
BENCHMARK(BM_AutomaticFit)->Arg(512)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond);

// The fit through N pairs on a 1024 x 768 pair with a 30 x 22 mesh, the pairs spread over the
// picture and each moved a little. The row of 100 pairs is the yardstick of the rest; the pairs
// file takes at most maxFeaturePairs, whose row should stay within about a second.
void BM_FitToPairs(benchmark::State &state)
{
    const QSize size(1024, 768);
    const int v = 30;
    const int h = 22;
    const MeshPoints mesh = regularGrid(size, v, h);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> x(1, size.width() - 2);
    std::uniform_real_distribution<double> y(1, size.height() - 2);
    std::uniform_real_distribution<double> jitter(-6, 6);
    FeaturePairs pairs;
    for (int i = 0; i < state.range(0); ++i) {
        const QPointF from(x(random), y(random));
        pairs << FeaturePair {from, from + QPointF(jitter(random), jitter(random))};
    }
    MeshFit fit;
    for (auto _ : state) {
        fit = fitToPairs(mesh, mesh, pairs, v, h, size);
        benchmark::DoNotOptimize(fit.mesh.data());
    }
    state.counters["held_back"] = fit.heldBack;
}
BENCHMARK(BM_FitToPairs)
    ->Arg(100)
    ->Arg(maxFeaturePairs / 2)
    ->Arg(maxFeaturePairs)
    ->Unit(benchmark::kMillisecond);

// A crop of a thin picture (1 x N or N x 1) to a 1024 x 768 partner: the bytes asked of the
// allocator during the fit, as a ratio to the bytes of the fitted picture itself.
void BM_CropThinPicture(benchmark::State &state)
{
    const int n = int(state.range(0));
    const bool tall = state.range(1) != 0;
    QImage thin(tall ? 1 : n, tall ? n : 1, QImage::Format_RGB32);
    for (int i = 0; i < n; ++i)
        thin.setPixel(tall ? 0 : i, tall ? i : 0, qRgb(i % 256, 128, 255 - i % 256));
    const QSize size(1024, 768);
    unsigned long long most = 0;
    for (auto _ : state) {
        const unsigned long long before = bytesAllocated.load();
        const QImage fitted = fitPicture(thin, size, PictureFit::Crop);
        most = std::max(most, bytesAllocated.load() - before);
        benchmark::DoNotOptimize(fitted.constBits());
    }
    state.counters["alloc_per_output"] = double(most) / (qint64(size.width()) * size.height() * 4);
}
BENCHMARK(BM_CropThinPicture)
    ->Args({8000, 1})
    ->Args({8000, 0})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
