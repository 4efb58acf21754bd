// The full-size editor on a phone's 4032 x 3024 pair: the time from a drop to the screen showing
// it (the release handled and the touched cells painted), against painting the whole picture with
// its mesh as the editor did before it repainted only what changed.

#include "app/velantwindow.h"
#include "mesh/fullsizemesh.h"
#include "mesh/meshdrawing.h"
#include "mesh/meshgrid.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollArea>

#include <benchmark/benchmark.h>

namespace {

struct Editor
{
    VelantWindow window;
    std::unique_ptr<fullSizeMesh> editor;

    Editor()
    {
        QImage picture(4032, 3024, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        window.dati.src = window.dati.dst = picture;
        window.dati.v = window.dati.h = 12;
        window.calcolaPunti(12, 12);
        editor = std::make_unique<fullSizeMesh>(&window, "mesh1", false);
        editor->resize(1900, 1000);
        editor->show();
        // Exposed, so that a repaint paints.
        for (int i = 0; i < 20 && !editor->win.scrollImg->visibleRegion().isEmpty() == false; ++i)
            QApplication::processEvents();
        QApplication::processEvents();
    }
    scrollingArea *canvas() { return editor->win.scrollImg; }
};

void send(QWidget *to, QEvent::Type type, const QPoint &at)
{
    QMouseEvent event(type, QPointF(at), to->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, {});
    QApplication::sendEvent(to, &event);
}

void BM_DropToScreen(benchmark::State &state)
{
    Editor e;
    scrollingArea *c = e.canvas();
    const int point = 2 * 14 + 2;
    bool there = false;
    for (auto _ : state) {
        state.PauseTiming();
        const QPoint from = c->dati.puntiThis.at(point);
        const QPoint to = from + (there ? QPoint(-6, -5) : QPoint(6, 5));
        there = !there;
        send(c, QEvent::MouseButtonPress, from);
        send(c, QEvent::MouseMove, to);
        state.ResumeTiming();
        send(c, QEvent::MouseButtonRelease, to);
    }
}
BENCHMARK(BM_DropToScreen)->Unit(benchmark::kMillisecond);

// The whole picture with its mesh made again and painted, as every drop cost before.
void BM_WholePictureRepaint(benchmark::State &state)
{
    Editor e;
    scrollingArea *c = e.canvas();
    for (auto _ : state) {
        const QPixmap all = paintMesh(c->dati.img, c->dati.puntiThis, 12, 12, "blue", "yellow");
        benchmark::DoNotOptimize(all);
        c->repaint();
    }
}
BENCHMARK(BM_WholePictureRepaint)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
