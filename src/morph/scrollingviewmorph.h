#pragma once

#include "mesh/meshpoints.h"
#include "morph/morphtiming.h"
#include "morph/picturesamples.h"
#include "morph/smoothmorph.h"

#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QTransform>
#include <QWidget>

#include <optional>

class PairWindow;

// The preview's canvas, and the object that computes the in-between pictures: it holds both
// pictures and meshes, turns a step into the weight `alfa` of the end picture, has the engine
// compute the picture and shows it, reduced when it is larger than the screen allows, with the
// intermediate mesh on demand and the logo on top. The snapshot series keeps one unshown, only
// to compute.
class scrollingViewMorph : public QWidget
{
    Q_OBJECT

public:
    scrollingViewMorph(const MeshPoints &puntiS, const MeshPoints &puntiD, int v, int h,
                       const QImage &src, const QImage &dst, const QString &gridColor, bool viewWin,
                       PairWindow *parent, const char *name);
    ~scrollingViewMorph() override;

    // Reads the pace from "settings.cfg" at every call.
    void setAlfa(double currentStepValue, double totalStepsNumber);
    void setTransitionPoint(const MeshPoints &startMeshP, const MeshPoints &endMeshP);
    // The start mesh first, as the direction `nome` says. The picture returned shares its pixels
    // with `imgTransitoria` and changes with the next call.
    QImage executeMorph(const MeshPoints &startingMeshPoints, const MeshPoints &endingMeshPoints);
    int matPointInPolygon(int Px, int Py, int V1x, int V1y, int V2x, int V2y, int V3x, int V3y,
                          int V4x, int V4y);
    QPoint trasformPoint(int Px, int Py, int Ax, int Ay, int Bx, int By, int Cx, int Cy, int destAx,
                         int destAy, int destBx, int destBy, int destCx, int destCy);

    void morph();
    // "View mesh" draws the intermediate mesh over the shown picture; any other text shows the
    // picture of the current step again without it.
    void viewMesh(const QString &s);
    void setViewMesh();

    struct datiPrincipali
    {
        PairWindow *genitore = nullptr;
        MeshPoints puntiSrc;
        MeshPoints puntiDst;
        MeshPoints puntiT;
        int verLines = 0;
        int horLines = 0;
        QImage srcImage;
        QImage dstImage;
        QImage imgTransitoria;
        QString gridColor;
    };

    struct parametriDiControllo
    {
        int OkImageWidth = 0;
        int OkImageHeight = 0;
        int triangolo = 0;
        double alfa = 0; // the mesh's weight
        double colourAlfa = 0; // the colours'
        bool scale = false;
        bool mesh = false;
        QString nome;
    };

    datiPrincipali dati;
    parametriDiControllo param;
    QPixmap pic;
    QTransform m;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool forward() const { return param.nome == QLatin1String("SrcToDst"); }
    // The picture of the current step before scaling: the start or end picture itself at
    // exactly 0 or 1, otherwise the computed one.
    const QImage &currentPicture() const;

    // The shown pixmap shares the pixels of the picture it was made from; the engine writes the
    // next step into this other picture instead of detaching (copying) the shared one.
    QImage spareTransitoria;

    // A reduced picture: which of its pixels the reduction shows, found once for the preview
    // (nothing when the reduction is not a plain sampling), and the step computed only there,
    // into two views taken in turns as the pictures above are.
    const PictureSamples *reducedSamples();
    void showReduced(const PictureSamples &samples);
    bool samplesProbed = false;
    std::optional<PictureSamples> samples;
    QImage reducedView;
    QImage spareReducedView;

    // "Smooth pictures" on when the preview started: every step from the smooth rendering, at
    // the size shown, from pictures reduced once for the whole preview with an area filter.
    bool smooth = false;
    // The kind of morph and the colours' pace, as velant.conf says when the preview started.
    MorphTiming timing;
    MorphWeights weights() const { return {param.alfa, param.colourAlfa}; }
    // -1 while the step shows the start picture itself, 1 the end picture, 0 a computed one.
    int endShown() const { return endPictureAt(timing.kind, weights()); }
    void showSmooth();
    std::optional<SmoothMorph> smoothMorph;
    QImage smoothShown; // the picture of the current step, as shown
    QImage smoothPicture;
    QImage spareSmoothPicture;
};
