#pragma once

#include "mesh/meshpoints.h"
#include "morph/picturesamples.h"
#include "morph/workerpool.h"
#include "settings/settingsfile.h"

#include <QImage>
#include <QPoint>
#include <QString>

#include <functional>
#include <optional>

// The arithmetic of one in-between picture: the pace curve, the intermediate mesh, the cell walk,
// the triangle-to-triangle mapping and the blend. Every result is defined to the last bit by the
// order of the double-precision operations below, so any faster route must give identical pixels.

enum class MorphDirection { SrcToDst, DstToSrc };

// Where a coordinate or a colour channel becomes a whole number: truncate toward zero, then add
// one when the rest exceeds one half. So 2.5 gives 2 and a negative value is only truncated.
inline int roundHalfDown(double value)
{
    const int truncated = int(value);
    return truncated + (value - truncated > 0.5);
}

// The weight of the end picture at step `currentStepValue` of `totalStepsNumber` along the pace
// curve; a pace of no known kind (or a curve that gives no number) keeps `previousAlfa`.
double paceAlfa(const PaceSetting &pace, double currentStepValue, double totalStepsNumber,
                double previousAlfa);
// The same with the pace read from "settings.cfg" at this moment.
double paceAlfa(double currentStepValue, double totalStepsNumber, double previousAlfa);

// Point by point, the mesh `alfa` of the way from `start` to `end`, rounded.
void interpolateMesh(const MeshPoints &start, const MeshPoints &end, double alfa,
                     MeshPoints &intermediate);

// In which triangle of the cell V1 (top left) V2 (bottom left) V3 (bottom right) V4 (top right)
// the point P lies: 1 for V1 V2 V3 (the diagonal V1-V3 included), 2 for V1 V4 V3, 0 for neither.
// A triangle of zero area holds no point.
int pointInCell(int Px, int Py, int V1x, int V1y, int V2x, int V2y, int V3x, int V3y, int V4x,
                int V4y);

// Maps P from the triangle A B C to the triangle destA destB destC by its barycentric weights.
// The triangle A B C must not have zero area.
QPoint mapTriangle(int Px, int Py, int Ax, int Ay, int Bx, int By, int Cx, int Cy, int destAx,
                   int destAy, int destBx, int destBy, int destCx, int destCy);

// Everything one in-between picture is made of. The start mesh belongs to the start picture:
// the source for SrcToDst, the destination otherwise.
struct MorphInput
{
    QImage srcImage;
    QImage dstImage;
    MeshPoints startMesh;
    MeshPoints endMesh;
    int verLines = 0;
    int horLines = 0;
    MorphDirection direction = MorphDirection::SrcToDst;
    // The weight of the end mesh: where the points of the intermediate mesh lie.
    double alfa = 0;
    // The weight of the end picture's colours in the blend; none: the same as alfa.
    std::optional<double> colourAlfa;

    double blendAlfa() const { return colourAlfa.value_or(alfa); }
};

// The input for the morph of a picture pair over its two meshes, in `direction`: the start
// mesh is the source mesh for SrcToDst and the destination mesh otherwise.
MorphInput pairMorphInput(const QImage &src, const QImage &dst, const MeshPoints &srcMesh,
                          const MeshPoints &dstMesh, int verLines, int horLines,
                          MorphDirection direction, double alfa = 0);

// What the walk met on its way, for tests and measurements.
struct MorphTrace
{
    int lastTriangle = 0; // the triangle of the last pixel (0 when no cell held it)
    qint64 scans = 0; // pixels the walk could not reach and a scan of all cells placed
    qint64 unplaced = 0; // pixels no cell holds, sampled at their own position
    bool floatBlend = false; // the blend ran in float lanes, proved exact for this alfa
    // Rows walked only to learn which cell the next row starts from: their last pixel lies in
    // several cells. The threads then walk their rows from exact starts.
    qint64 startRowsWalked = 0;
};

// The instruction sets the engine has inner loops for. SSE2 runs on every x86-64 processor;
// the others are used where the processor has them.
enum class MorphKernel { Sse2, Avx2, Avx512 };

bool kernelAvailable(MorphKernel kernel);
// The widest kernel this processor runs.
MorphKernel bestKernel();
const char *kernelName(MorphKernel kernel);

// How the engine computes, for tests and measurements; the defaults are the fastest.
struct MorphOptions
{
    MorphKernel kernel = bestKernel(); // an unavailable kernel falls back to the best one
    int threads = 0; // 0: defaultMorphThreads()
    // For measurements: each row of a sampled view's indices into the start and the end
    // picture (row * stride + column), as they are read. Called on the engine's threads.
    std::function<void(int viewRow, const int *start, const int *end, int count)> seeSamples;
};

// True when blending in float lanes gives, for every pair of channel values, the same byte as
// the double formula at this alfa. The float weights are not the double ones, so a blend that
// lies close to a rounding step can land on its other side; many alfas have no such pair.
bool floatBlendExact(double alfa, MorphKernel kernel = bestKernel());

// Empty when the engine can work on `input`, otherwise a one-line reason: pictures of the same
// size with 32-bit pixels, two meshes of (v + 2) x (h + 2) points inside the pictures, and
// both weights between 0 and 1.
QString morphInputProblem(const MorphInput &input);

// Computes the in-between picture into `picture` (given the start picture's size and format
// when it has another; all its pixels are overwritten) and the intermediate mesh into
// `intermediate`. False, with both untouched, when `morphInputProblem` finds a problem.
bool morphPicture(const MorphInput &input, QImage &picture, MeshPoints &intermediate,
                  MorphTrace *trace = nullptr, const MorphOptions &options = MorphOptions());

// The pixels of the in-between picture that `samples` shows, into `view` (given the view's size
// and the start picture's format when it has another): each exactly the pixel morphPicture
// gives there, while the picture's other pixels are never computed. False, with both untouched,
// when `morphInputProblem` finds a problem or the samples are of another picture size. The
// trace is the walk's through the rows shown: the others are not walked.
bool morphSampledPicture(const MorphInput &input, const PictureSamples &samples, QImage &view,
                         MeshPoints &intermediate, MorphTrace *trace = nullptr,
                         const MorphOptions &options = MorphOptions());

// The same picture computed pixel by pixel as plainly as the rules read, through `pointInCell`
// and `mapTriangle`: slow, kept as the yardstick the fast route is tested against.
bool morphPictureReference(const MorphInput &input, QImage &picture, MeshPoints &intermediate,
                           MorphTrace *trace = nullptr);
