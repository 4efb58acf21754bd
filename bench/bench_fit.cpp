#include "flow/motionfield.h"
#include "mesh/meshfit.h"
#include "mesh/meshgrid.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdio>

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

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
