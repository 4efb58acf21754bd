/*
 * Times the face search and the motion estimate on the same synthetic pair, then prints how many
 * times longer one takes than the other. Both benchmarks fetch the pair through one function,
 * before their timed loops. The program loads the face model first, reports that time separately,
 * and exits with status 1 if loading fails, before any benchmark runs. The closing ratio finds its
 * two times by the benchmarks' function names, so renaming either function means changing the
 * reporter's strings too.
 */
#include "faces/facelandmarks.h"
#include "flow/motionfield.h"
#include "mesh/meshfit.h"
#include "mesh/meshgrid.h"

#include "medianreporter.h"

#include <QGuiApplication>
#include <QPainter>
#include <QTransform>

#include <chrono>
#include <cstdio>
#include <cstdlib>

// Find faces on a phone-size pair (4032 x 3024: the portrait enlarged to the picture's height,
// and a copy turned 5 degrees and reduced 0.9 times), after the model is loaded, against the
// automatic fit's motion on the same pair, the yardstick of a fit people already wait for.
namespace {

const QSize phone(4032, 3024);

struct Pair
{
    QImage src;
    QImage dst;
};

const Pair &pair()
{
    // Built on the first call and kept for the whole process, so that neither benchmark's loop
    // pays for loading, scaling or painting.
    static const Pair made = [] {
        const QImage portrait(QStringLiteral(VELANT_SKIMAGE_DATA "/astronaut.png"));
        if (portrait.isNull())
            std::abort();
        Pair p;
        p.src = QImage(phone, QImage::Format_RGB32);
        p.src.fill(Qt::darkGray);
        {
            QPainter painter(&p.src);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            // A centred square of the full height: (4032 - 3024) / 2 = 504 leaves a gray band 504
            // pixels wide on each side.
            painter.drawImage(QRect(504, 0, 3024, 3024), portrait);
        }
        const QPointF c(phone.width() / 2.0, phone.height() / 2.0);
        QTransform moved;
        // Qt applies the last call first: a point is shifted so that the centre is the origin,
        // scaled, rotated, then shifted back. The centre (2016, 1512) therefore stays where it is.
        moved.translate(c.x(), c.y());
        moved.rotate(5);
        moved.scale(0.9, 0.9);
        moved.translate(-c.x(), -c.y());
        p.dst = QImage(phone, QImage::Format_RGB32);
        p.dst.fill(Qt::black);
        QPainter painter(&p.dst);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setTransform(moved);
        painter.drawImage(0, 0, p.src);
        return p;
    }();
    return made;
}

void BM_FindFacesPair(benchmark::State &state)
{
    const Pair &p = pair();
    int found = 0;
    for (auto _ : state) {
        const std::array<FaceSearch, 2> search = findFacesInPair(p.src, p.dst);
        // Summed over both pictures, so one face found in each gives 2; the counter shows the last
        // iteration's sum.
        found = search[0].count + search[1].count;
        benchmark::DoNotOptimize(found);
    }
    state.counters["faces"] = found;
}
// Wall-clock time, so that any work done on other threads counts as well.
BENCHMARK(BM_FindFacesPair)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MotionPair(benchmark::State &state)
{
    const Pair &p = pair();
    for (auto _ : state) {
        const MotionField field = MotionField::between(p.src, p.dst);
        benchmark::DoNotOptimize(field.isEmpty());
    }
}
BENCHMARK(BM_MotionPair)->Unit(benchmark::kMillisecond)->UseRealTime();

class RatioReporter : public MedianReporter
{
public:
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto faces = find("BM_FindFacesPair");
        const auto motion = find("BM_MotionPair");
        // The ratio needs both times; without either one the line is left out.
        if (faces && motion)
            std::printf("Find faces on a 4032 x 3024 pair: %.0f ms, %.2f x the motion of the "
                        "automatic fit (%.0f ms)\n",
                        *faces, *faces / *motion, *motion);
    }
};

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Loaded once per process, before any timing.
    const auto start = std::chrono::steady_clock::now();
    QString problem;
    if (!loadFaceModel(&problem)) {
        std::fprintf(stderr, "%s\n", qPrintable(problem));
        return 1;
    }
    std::printf("model loaded in %.0f ms\n",
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
