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

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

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
    // The mesh's and the colours' weights at a step, by the kind of morph and the colours' pace
    // read when the preview started; `before` where the pace gives no number.
    MorphWeights weightsAt(const PaceSetting &pace, double currentStepValue,
                           double totalStepsNumber, MorphWeights before) const
    {
        return timedWeights(pace, timing, currentStepValue, totalStepsNumber, before);
    }
    // The weights of the current step; with the plain timing, `alfa` alone as it always was.
    MorphWeights weights() const
    {
        return {param.alfa, timing.plain() ? param.alfa : param.colourAlfa};
    }
    void setTransitionPoint(const MeshPoints &startMeshP, const MeshPoints &endMeshP);
    // The start mesh first, as the direction `nome` says. The picture returned shares its pixels
    // with `imgTransitoria` and changes with the next call.
    QImage executeMorph(const MeshPoints &startingMeshPoints, const MeshPoints &endingMeshPoints);
    int matPointInPolygon(int Px, int Py, int V1x, int V1y, int V2x, int V2y, int V3x, int V3y,
                          int V4x, int V4y);
    QPoint trasformPoint(int Px, int Py, int Ax, int Ay, int Bx, int By, int Cx, int Cy, int destAx,
                         int destAy, int destBx, int destBy, int destCx, int destCy);

    void morph();

    // One step's picture as the canvas shows it, computed apart from what is shown.
    struct StepPicture
    {
        double alfa = 0;
        double colourAlfa = 0;
        bool computed = false; // false when the engine refused the pair: the shown one stays
        QImage picture; // as shown, or before the display's scaling where no sampling shows it
        MeshPoints mesh; // the intermediate mesh
        int triangle = -1; // the walk's last triangle, -1 when not traced
    };
    // Makes ready what every step is computed with: the display's scale, the pixels a reduced
    // view samples, the smooth rendering. Once it has run, `computeStep` only reads the canvas,
    // and may run on any thread while the canvas shows other steps.
    void prepareSteps();
    // The picture at `weights`, written into `into` where it is computed.
    StepPicture computeStep(MorphWeights weights, QImage &into) const;
    // Shows a step computed before, as `morph` shows the one it computes.
    void showStep(const StepPicture &step);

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

    // The picture the next step is computed into: of the two kept for the way it is shown, the
    // one the shown pixmap does not share.
    QImage &nextStepBuffer();

    // A reduced picture: which of its pixels the reduction shows, found once for the preview
    // (nothing when the reduction is not a plain sampling), and the step computed only there,
    // into two views taken in turns as the pictures above are.
    const PictureSamples *reducedSamples();
    const PictureSamples *shownSamples() const
    {
        return param.scale && samples ? &*samples : nullptr;
    }
    bool samplesProbed = false;
    std::optional<PictureSamples> samples;
    QImage reducedView;
    QImage spareReducedView;

    // "Smooth pictures" on when the preview started: every step from the smooth rendering, at
    // the size shown, from pictures reduced once for the whole preview with an area filter.
    bool smooth = false;
    // The kind of morph and the colours' pace, as velant.conf says when the preview started.
    MorphTiming timing;
    // -1 where the weights show the start picture itself, 1 the end picture, 0 a computed one.
    int endShown(MorphWeights at) const { return endPictureAt(timing.kind, at); }
    std::optional<SmoothMorph> smoothMorph;
    QImage smoothShown; // the picture of the current step, as shown
    QImage smoothPicture;
    QImage spareSmoothPicture;
};

// The pictures of a played movie computed ahead of the one shown, on a thread of their own that
// takes the kept threads for each picture as every other caller does. The player says which
// steps come next; at most that many wait, and a step no longer coming is let go.
class PicturesAhead
{
public:
    // Computes a step's picture into `into` where it is computed.
    using Compute = std::function<scrollingViewMorph::StepPicture(int step, QImage &into)>;

    PicturesAhead();
    ~PicturesAhead();
    PicturesAhead(const PicturesAhead &) = delete;
    PicturesAhead &operator=(const PicturesAhead &) = delete;

    // A new plan: every picture of the one before is let go, and steps are computed by
    // `compute` from now on.
    void begin(Compute compute);
    // The steps to come, in the order they will be shown.
    void want(const QList<int> &steps);
    // Step `step`'s picture when it is computed ahead, waiting while it is being computed;
    // nothing when it was not asked for.
    std::optional<scrollingViewMorph::StepPicture> take(int step);
    // Lets every picture go, waits for one being computed, and computes nothing until the next
    // plan: what the pictures were computed from may change after.
    void discard();
    // The pictures taken so far, computed ahead.
    int taken() const;

private:
    void run();
    int nextStep() const;

    mutable std::mutex mutex;
    std::condition_variable changed;
    Compute compute;
    std::uint64_t plan = 0;
    QList<int> wanted;
    std::map<int, scrollingViewMorph::StepPicture> ready;
    int computing = -1;
    int takenCount = 0;
    bool stopping = false;
    // The pictures computed into, kept to be computed into again once no one else holds them:
    // a full-HD picture newly made costs a tenth of its computing in page faults alone.
    std::vector<QImage> buffers;
    QImage &freeBuffer();
    std::thread thread;
};
