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
    const MorphWeights at
        = timedWeights(readPace(), timing, currentStepValue, totalStepsNumber, weights());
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
    if (endShown() < 0)
        return forward() ? dati.srcImage : dati.dstImage;
    if (endShown() > 0)
        return forward() ? dati.dstImage : dati.srcImage;
    return dati.imgTransitoria;
}

void scrollingViewMorph::morph()
{
    m.reset();
    // All pictures of one preview have one size, so once scaled the preview stays scaled.
    const DisplayScale reduction
        = chooseDisplayScale(currentPicture().size(), param.OkImageWidth, param.OkImageHeight);
    if (reduction.isScaled) {
        m.scale(reduction.scala, reduction.scala);
        param.scale = true;
    }
    if (smooth) {
        showSmooth();
    } else if (const PictureSamples *shown = param.scale ? reducedSamples() : nullptr) {
        showReduced(*shown);
    } else {
        if (endShown() < 0 || (endShown() > 0 && timing.kind == MorphKind::Dissolve))
            dati.puntiT = forward() ? dati.puntiSrc : dati.puntiDst;
        else if (endShown() > 0)
            dati.puntiT = forward() ? dati.puntiDst : dati.puntiSrc;
        else if (forward())
            executeMorph(dati.puntiSrc, dati.puntiDst);
        else
            executeMorph(dati.puntiDst, dati.puntiSrc);
        pic = QPixmap::fromImage(currentPicture());
        if (param.scale)
            pic = pic.transformed(m);
    }
    if (param.mesh)
        viewMesh(QStringLiteral("View mesh"));
    repaint();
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

void scrollingViewMorph::showReduced(const PictureSamples &shown)
{
    if (!reducedView.isDetached())
        std::swap(reducedView, spareReducedView);
    if (endShown() != 0) {
        const bool start = (endShown() < 0) == forward();
        // Unwarped, the mesh stays the start mesh.
        const bool startMesh = (endShown() < 0 || timing.kind == MorphKind::Dissolve) == forward();
        dati.puntiT = startMesh ? dati.puntiSrc : dati.puntiDst;
        samplePicture(start ? dati.srcImage : dati.dstImage, shown, reducedView);
    } else {
        MorphInput input = pairMorphInput(
            dati.srcImage, dati.dstImage, dati.puntiSrc, dati.puntiDst, dati.verLines,
            dati.horLines, forward() ? MorphDirection::SrcToDst : MorphDirection::DstToSrc);
        timeInput(input, timing.kind, weights());
        MorphTrace trace;
        if (morphSampledPicture(input, shown, reducedView, dati.puntiT, &trace))
            param.triangolo = trace.lastTriangle;
        else
            samplePicture(dati.imgTransitoria, shown, reducedView);
    }
    pic = QPixmap::fromImage(reducedView);
}

void scrollingViewMorph::showSmooth()
{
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
    const MeshPoints &start = forward() ? dati.puntiSrc : dati.puntiDst;
    const MeshPoints &end = timing.kind == MorphKind::Dissolve ? start
        : forward()                                            ? dati.puntiDst
                                                               : dati.puntiSrc;
    interpolateMesh(start, end, param.alfa, dati.puntiT);
    if (endShown() != 0) {
        // The start or end picture itself, at the size shown.
        const SmoothFrame &frame = smoothMorph->prepared();
        smoothShown = endShown() < 0 ? frame.start : frame.end;
        if (smoothShown.isNull())
            smoothShown = currentPicture();
    } else {
        if (!smoothPicture.isDetached())
            std::swap(smoothPicture, spareSmoothPicture);
        if (!smoothMorph->render(param.alfa, param.colourAlfa, smoothPicture)) {
            // Pictures the smooth rendering cannot take: the exact engine's, as without it.
            executeMorph(start, end);
            smoothPicture = param.scale ? dati.imgTransitoria.transformed(m) : dati.imgTransitoria;
        }
        smoothShown = smoothPicture;
    }
    pic = QPixmap::fromImage(smoothShown);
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
    } else if (const PictureSamples *shown = param.scale ? reducedSamples() : nullptr) {
        // The view of the current step, computed again only if a painted mesh replaced it.
        if (reducedView.size() != shown->viewSize())
            showReduced(*shown);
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
