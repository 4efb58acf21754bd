#pragma once

#include "morph/morphengine.h"

#include <QImage>
#include <QPointF>
#include <QSize>
#include <QString>
#include <QVector>

// The smooth rendering of an in-between picture, beside the exact engine: the same meshes,
// cells and triangles (V1 V2 V3 and V1 V4 V3 of every cell), but the intermediate mesh kept in
// floating point, each pixel mapped into both pictures by floating-point barycentric weights,
// both pictures sampled bilinearly (clamped to the picture) and the two samples blended in
// floating point, rounded once. Its pictures do not crawl from cell to cell as the mesh moves
// and show no staircases at the triangles' edges.

enum class MorphRendering { Exact, Smooth };

// Mesh points in the pixels of the pictures they lie on, not rounded.
using MeshPointsF = QVector<QPointF>;

// The start and end pictures (32-bit pixels, one size) and their meshes, the start first.
struct SmoothFrame
{
    QImage start;
    QImage end;
    MeshPointsF startMesh;
    MeshPointsF endMesh;
    int verLines = 0;
    int horLines = 0;
};

// Empty when `frame` can be rendered, else a one-line reason.
QString smoothFrameProblem(const SmoothFrame &frame);

// The in-between picture at `alfa` (0 <= alfa <= 1; the weight of the end picture, of its mesh
// and of its colours) into `picture`, given the pictures' size and the start picture's format
// when it has another. Every pixel is written: a pixel no triangle holds (in an intermediate
// mesh that folds) is blended from both pictures at its own position, as the exact engine does.
// The picture is the same at every thread count. False, `picture` untouched, when the frame has
// a problem or alfa is outside 0 ... 1.
bool smoothMorphPicture(const SmoothFrame &frame, double alfa, QImage &picture,
                        MorphTrace *trace = nullptr, const MorphOptions &options = MorphOptions());
// The same with the mesh at `shape` of the way to the end mesh and the end picture's colours
// weighing `colour` in the blend (both 0 ... 1); one weight for both is the picture above.
bool smoothMorphPicture(const SmoothFrame &frame, double shape, double colour, QImage &picture,
                        MorphTrace *trace = nullptr, const MorphOptions &options = MorphOptions());

// How the plain route samples a picture: bilinearly, as the fast route does, or bicubically
// (Keys, a = -0.5), the ideal the smooth rendering is measured against.
enum class SmoothSampling { Bilinear, Bicubic };

// The same picture pixel by pixel as plainly as the rules read, in double precision: every
// triangle tested in order for each pixel. Slow: the yardstick of the fast route's tests and,
// with bicubic sampling, of its quality.
bool smoothMorphReference(const SmoothFrame &frame, double alfa, QImage &picture,
                          SmoothSampling sampling = SmoothSampling::Bilinear,
                          MorphTrace *trace = nullptr);
bool smoothMorphReference(const SmoothFrame &frame, double shape, double colour, QImage &picture,
                          SmoothSampling sampling = SmoothSampling::Bilinear,
                          MorphTrace *trace = nullptr);

// A morph's input made ready for the smooth rendering at `outSize` (the pictures' own size when
// not given): both pictures reduced once with an area filter when the output is smaller, and the
// meshes carried to the output's pixels without rounding. Then each picture of a series or a
// preview costs only its computation at the output's size.
class SmoothMorph
{
public:
    SmoothMorph() = default;
    explicit SmoothMorph(const MorphInput &input, QSize outSize = QSize());

    // Empty when the input can be rendered at the size asked for, else a one-line reason.
    const QString &problem() const { return why; }
    QSize size() const { return frame.start.size(); }
    const SmoothFrame &prepared() const { return frame; }

    bool render(double alfa, QImage &picture, MorphTrace *trace = nullptr,
                const MorphOptions &options = MorphOptions()) const;
    // The mesh at `shape`, the colours at `colour`.
    bool render(double shape, double colour, QImage &picture, MorphTrace *trace = nullptr,
                const MorphOptions &options = MorphOptions()) const;

private:
    SmoothFrame frame;
    QString why = QStringLiteral("nothing to render");
};

// One smooth picture of `input` at its own weights and at the pictures' size.
bool smoothMorphPicture(const MorphInput &input, QImage &picture, MorphTrace *trace = nullptr,
                        const MorphOptions &options = MorphOptions());

// A picture reduced to `size` with an area filter: each output pixel the mean of the pixels it
// covers. The picture itself when it has that size already.
QImage areaReduced(const QImage &picture, QSize size);
