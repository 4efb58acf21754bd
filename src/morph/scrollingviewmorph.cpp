#include "scrollingviewmorph.h"

#include "common/displaylayout.h"
#include "common/imagefiles.h"
#include "mesh/meshdrawing.h"
#include "mesh/pairwindow.h"
#include "morph/logoplacement.h"
#include "morph/morphengine.h"
#include "settings/preferences.h"
#include "settings/settingsfile.h"

#include <QColor>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <utility>

scrollingViewMorph::scrollingViewMorph(const MeshPoints &puntiS, const MeshPoints &puntiD, int v,
                                       int h, const QImage &src, const QImage &dst,
                                       const QString &gridColor, bool viewWin, PairWindow *parent,
                                       const char *name)
    : QWidget(parent ? parent->widget() : nullptr)
{
    setObjectName(QString::fromLatin1(name));
    // paintEvent covers every pixel with the picture.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);

    param.nome = QString::fromLatin1(name);
    dati.genitore = parent;
    dati.horLines = h;
    dati.verLines = v;
    dati.srcImage = src;
    dati.dstImage = dst;
    dati.puntiSrc = puntiS;
    dati.puntiDst = puntiD;
    dati.gridColor = gridColor;

    param.alfa = 0;
    param.scale = false;
    param.mesh = false;

    dati.puntiT.resize(dati.puntiSrc.size());

    const QSize desktop = QGuiApplication::primaryScreen()->size();
    param.OkImageWidth = desktop.width() - 20;
    param.OkImageHeight = desktop.height() - 100;

    dati.imgTransitoria = forward() ? src.copy() : dst.copy();
    // Read as the preview starts, as the settings are.
    smooth = Preferences::smoothPictures();
    timing = readMorphTiming();
    param.colourAlfa = firstWeights(timing).colour;

    if (viewWin) {
        morph();
        resize(pic.size());
    }
}

scrollingViewMorph::~scrollingViewMorph() = default;

void scrollingViewMorph::setAlfa(double currentStepValue, double totalStepsNumber)
{
    const MorphWeights at = weightsAt(readPace(), currentStepValue, totalStepsNumber, weights());
    param.alfa = at.shape;
    param.colourAlfa = at.colour;
}

void scrollingViewMorph::setTransitionPoint(const MeshPoints &startMeshP,
                                            const MeshPoints &endMeshP)
{
    interpolateMesh(startMeshP, endMeshP, param.alfa, dati.puntiT);
}

QImage scrollingViewMorph::executeMorph(const MeshPoints &startingMeshPoints,
                                        const MeshPoints &endingMeshPoints)
{
    MorphInput input;
    input.srcImage = dati.srcImage;
    input.dstImage = dati.dstImage;
    input.startMesh = startingMeshPoints;
    input.endMesh = endingMeshPoints;
    input.verLines = dati.verLines;
    input.horLines = dati.horLines;
    input.direction = forward() ? MorphDirection::SrcToDst : MorphDirection::DstToSrc;
    timeInput(input, timing.kind, weights());
    if (!dati.imgTransitoria.isDetached())
        std::swap(dati.imgTransitoria, spareTransitoria);
    // The engine interpolates the mesh into puntiT itself, as setTransitionPoint would.
    MorphTrace trace;
    if (morphPicture(input, dati.imgTransitoria, dati.puntiT, &trace))
        param.triangolo = trace.lastTriangle;
    return dati.imgTransitoria;
}

int scrollingViewMorph::matPointInPolygon(int Px, int Py, int V1x, int V1y, int V2x, int V2y,
                                          int V3x, int V3y, int V4x, int V4y)
{
    param.triangolo = pointInCell(Px, Py, V1x, V1y, V2x, V2y, V3x, V3y, V4x, V4y);
    return param.triangolo;
}

QPoint scrollingViewMorph::trasformPoint(int Px, int Py, int Ax, int Ay, int Bx, int By, int Cx,
                                         int Cy, int destAx, int destAy, int destBx, int destBy,
                                         int destCx, int destCy)
{
    return mapTriangle(Px, Py, Ax, Ay, Bx, By, Cx, Cy, destAx, destAy, destBx, destBy, destCx,
                       destCy);
}

const QImage &scrollingViewMorph::currentPicture() const
{
    if (endShown(weights()) < 0)
        return forward() ? dati.srcImage : dati.dstImage;
    if (endShown(weights()) > 0)
        return forward() ? dati.dstImage : dati.srcImage;
    return dati.imgTransitoria;
}

void scrollingViewMorph::prepareSteps()
{
    // All pictures of one preview have one size, so once scaled the preview stays scaled.
    const DisplayScale reduction
        = chooseDisplayScale(currentPicture().size(), param.OkImageWidth, param.OkImageHeight);
    QTransform scale;
    if (reduction.isScaled)
        scale.scale(reduction.scala, reduction.scala);
    // Assigned only when they change: a step computed elsewhere may be reading them.
    if (reduction.isScaled && !param.scale)
        param.scale = true;
    if (scale != m)
        m = scale;
    if (smooth) {
        const QSize full = dati.srcImage.size();
        const QSize shown = param.scale ? QSize(std::max(1, qRound(full.width() * m.m11())),
                                                std::max(1, qRound(full.height() * m.m22())))
                                        : full;
        if (!smoothMorph || smoothMorph->size() != shown) {
            MorphInput input = pairMorphInput(
                dati.srcImage, dati.dstImage, dati.puntiSrc, dati.puntiDst, dati.verLines,
                dati.horLines, forward() ? MorphDirection::SrcToDst : MorphDirection::DstToSrc);
            unwarpForKind(input, timing.kind);
            smoothMorph.emplace(input, shown);
        }
    } else if (param.scale) {
        reducedSamples();
    }
}

scrollingViewMorph::StepPicture scrollingViewMorph::computeStep(MorphWeights weights,
                                                                QImage &into) const
{
    StepPicture step;
    const double alfa = weights.shape;
    step.alfa = alfa;
    step.colourAlfa = weights.colour;
    const MeshPoints &start = forward() ? dati.puntiSrc : dati.puntiDst;
    // Unwarped, "Dissolve only" keeps the start mesh.
    const MeshPoints &end = timing.kind == MorphKind::Dissolve ? start
        : forward()                                            ? dati.puntiDst
                                                               : dati.puntiSrc;
    const QImage &startPicture = forward() ? dati.srcImage : dati.dstImage;
    const QImage &endPicture = forward() ? dati.dstImage : dati.srcImage;
    MorphInput input = pairMorphInput(
        dati.srcImage, dati.dstImage, dati.puntiSrc, dati.puntiDst, dati.verLines, dati.horLines,
        forward() ? MorphDirection::SrcToDst : MorphDirection::DstToSrc);
    timeInput(input, timing.kind, weights);
    // The start or end picture itself where the weights are those of one of them.
    const int own = endShown(weights);
    MorphTrace trace;
    if (smooth && smoothMorph) {
        interpolateMesh(start, end, alfa, step.mesh);
        step.computed = true;
        if (own != 0) {
            // The start or end picture itself, at the size shown.
            const SmoothFrame &frame = smoothMorph->prepared();
            step.picture = own < 0 ? frame.start : frame.end;
            if (step.picture.isNull())
                step.picture = own < 0 ? startPicture : endPicture;
        } else if (smoothMorph->render(alfa, weights.colour, into)) {
            step.picture = into;
        } else {
            // Pictures the smooth rendering cannot take: the exact engine's, as without it.
            QImage exact;
            step.computed = morphPicture(input, exact, step.mesh, &trace);
            if (step.computed) {
                step.picture = param.scale ? exact.transformed(m) : exact;
                step.triangle = trace.lastTriangle;
            }
        }
    } else if (const PictureSamples *shown = shownSamples()) {
        if (own != 0) {
            step.mesh = own < 0 ? start : end;
            samplePicture(own < 0 ? startPicture : endPicture, *shown, into);
            step.computed = true;
        } else {
            step.computed = morphSampledPicture(input, *shown, into, step.mesh, &trace);
            step.triangle = step.computed ? trace.lastTriangle : -1;
        }
        if (step.computed)
            step.picture = into;
    } else if (own != 0) {
        step.mesh = own < 0 ? start : end;
        step.picture = own < 0 ? startPicture : endPicture;
        step.computed = true;
    } else {
        step.computed = morphPicture(input, into, step.mesh, &trace);
        if (step.computed) {
            step.picture = into;
            step.triangle = trace.lastTriangle;
        }
    }
    return step;
}

void scrollingViewMorph::showStep(const StepPicture &step)
{
    param.alfa = step.alfa;
    param.colourAlfa = step.colourAlfa;
    if (step.computed)
        dati.puntiT = step.mesh;
    if (step.triangle >= 0)
        param.triangolo = step.triangle;
    if (smooth && smoothMorph) {
        if (step.computed)
            smoothShown = step.picture;
        else
            smoothShown = param.scale ? dati.imgTransitoria.transformed(m) : dati.imgTransitoria;
        pic = QPixmap::fromImage(smoothShown);
    } else if (const PictureSamples *shown = shownSamples()) {
        if (step.computed)
            reducedView = step.picture;
        else
            samplePicture(dati.imgTransitoria, *shown, reducedView);
        pic = QPixmap::fromImage(reducedView);
    } else {
        if (step.computed && endShown({step.alfa, step.colourAlfa}) == 0)
            dati.imgTransitoria = step.picture;
        pic = QPixmap::fromImage(currentPicture());
        if (param.scale)
            pic = pic.transformed(m);
    }
    if (param.mesh)
        viewMesh(QStringLiteral("View mesh"));
    repaint();
}

QImage &scrollingViewMorph::nextStepBuffer()
{
    QImage *shown = &dati.imgTransitoria;
    QImage *spare = &spareTransitoria;
    if (smooth && smoothMorph) {
        shown = &smoothPicture;
        spare = &spareSmoothPicture;
    } else if (shownSamples()) {
        shown = &reducedView;
        spare = &spareReducedView;
    }
    if (!shown->isDetached())
        std::swap(*shown, *spare);
    return *shown;
}

void scrollingViewMorph::morph()
{
    prepareSteps();
    showStep(computeStep(weights(), nextStepBuffer()));
}

const PictureSamples *scrollingViewMorph::reducedSamples()
{
    if (!samplesProbed) {
        samplesProbed = true;
        // The pixels the pixmap's own reduction shows, so the view is the one it would give.
        samples = probeSamples(dati.imgTransitoria.size(), dati.imgTransitoria.format(),
                               [this](const QImage &probe) {
                                   return QPixmap::fromImage(probe).transformed(m).toImage();
                               });
    }
    return samples ? &*samples : nullptr;
}

void scrollingViewMorph::viewMesh(const QString &s)
{
    if (s == QLatin1String("View mesh")) {
        if (dati.puntiT.size() == (dati.verLines + 2) * (dati.horLines + 2)) {
            const MeshPoints shown = param.scale ? m.map(dati.puntiT) : dati.puntiT;
            QPainter painter(&pic);
            painter.setPen(QColor(dati.gridColor));
            drawInnerLines(painter, shown, dati.verLines, dati.horLines);
        }
    } else if (smooth) {
        pic = QPixmap::fromImage(smoothShown);
    } else if (const PictureSamples *shown = shownSamples()) {
        // The view of the current step, computed again only if a painted mesh replaced it.
        if (reducedView.size() != shown->viewSize())
            showStep(computeStep(weights(), nextStepBuffer()));
        pic = QPixmap::fromImage(reducedView);
    } else {
        pic = QPixmap::fromImage(currentPicture());
        if (param.scale)
            pic = pic.transformed(m);
    }
    repaint();
}

void scrollingViewMorph::setViewMesh()
{
    param.mesh = !param.mesh;
}

void scrollingViewMorph::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, pic);
    // Read at every paint, so that a logo chosen in the settings shows at the next repaint. It
    // is drawn over the pixmap, not into it, which would copy the picture the pixmap shares.
    const LogoSetting logo = readPreviewLogo();
    QImage logoPicture;
    if (logo.insertLogo == 1 && loadPicture(logo.logoName, logoPicture)) {
        if (const auto at = logoPlacement(pic.size(), logoPicture.size(), logo.logoPosition)) {
            // Copied opaquely, as the snapshots do: an alpha channel of the logo file is ignored.
            painter.drawImage(*at, logoPicture.convertToFormat(QImage::Format_RGB32));
        }
    }
}

PicturesAhead::PicturesAhead()
    : thread([this] { run(); })
{ }

PicturesAhead::~PicturesAhead()
{
    {
        const std::lock_guard lock(mutex);
        stopping = true;
    }
    changed.notify_all();
    thread.join();
}

void PicturesAhead::begin(Compute how)
{
    discard();
    {
        const std::lock_guard lock(mutex);
        compute = std::move(how);
    }
    changed.notify_all();
}

void PicturesAhead::want(const QList<int> &steps)
{
    {
        const std::lock_guard lock(mutex);
        wanted = steps;
        for (auto it = ready.begin(); it != ready.end();)
            it = wanted.contains(it->first) ? std::next(it) : ready.erase(it);
    }
    changed.notify_all();
}

std::optional<scrollingViewMorph::StepPicture> PicturesAhead::take(int step)
{
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return computing != step || ready.count(step); });
    const auto it = ready.find(step);
    if (it == ready.end())
        return std::nullopt;
    std::optional<scrollingViewMorph::StepPicture> picture(std::move(it->second));
    ready.erase(it);
    ++takenCount;
    return picture;
}

void PicturesAhead::discard()
{
    std::unique_lock lock(mutex);
    ++plan;
    compute = nullptr;
    wanted.clear();
    ready.clear();
    changed.wait(lock, [&] { return computing < 0; });
}

int PicturesAhead::taken() const
{
    const std::lock_guard lock(mutex);
    return takenCount;
}

QImage &PicturesAhead::freeBuffer()
{
    for (QImage &buffer : buffers)
        if (buffer.isDetached())
            return buffer;
    // As many as wait, are shown and are kept by the canvas for the next step: the oldest
    // still held by someone is let go to them when there are more.
    constexpr size_t most = 8;
    if (buffers.size() >= most)
        buffers.erase(buffers.begin());
    buffers.emplace_back();
    return buffers.back();
}

// The first step to come that is neither computed nor being computed.
int PicturesAhead::nextStep() const
{
    if (!compute)
        return -1;
    for (const int step : wanted)
        if (!ready.count(step) && step != computing)
            return step;
    return -1;
}

void PicturesAhead::run()
{
    std::unique_lock lock(mutex);
    for (;;) {
        changed.wait(lock, [&] { return stopping || (computing < 0 && nextStep() >= 0); });
        if (stopping)
            return;
        const int step = nextStep();
        const std::uint64_t computedFor = plan;
        const Compute how = compute;
        computing = step;
        QImage &into = freeBuffer();
        lock.unlock();
        scrollingViewMorph::StepPicture picture = how(step, into);
        lock.lock();
        computing = -1;
        if (computedFor == plan && wanted.contains(step))
            ready[step] = std::move(picture);
        changed.notify_all();
    }
}
