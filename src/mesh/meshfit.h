#pragma once

#include "mesh/meshpoints.h"

#include <QList>
#include <QPointF>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

// Moving the destination mesh so that it follows the pictures' features: through matching point
// pairs, by a motion field, or by one point dragged with its neighbours. Whatever the proposal,
// the mesh that comes out keeps the convexity rule.

// A feature in the source picture and its match in the destination, in picture pixels. A pair
// being made has one end only.
struct FeaturePair
{
    std::optional<QPointF> src;
    std::optional<QPointF> dst;
    bool complete() const { return src && dst; }
    bool operator==(const FeaturePair &other) const { return src == other.src && dst == other.dst; }
};
using FeaturePairs = QList<FeaturePair>;

// A smooth map of the plane through point pairs: a thin-plate spline, exact at every pair, with
// four pairs or more; below that the affine map through three, the similarity through two, the
// translation of one, or the identity.
class PairMap
{
public:
    PairMap() = default;
    PairMap(const QList<QPointF> &from, const QList<QPointF> &to);
    QPointF operator()(const QPointF &p) const;

private:
    QList<QPointF> centres;
    // Per axis: one weight per centre, then the affine terms a0 + a1 x + a2 y.
    QList<double> wx;
    QList<double> wy;
    double ax[3] = {0, 1, 0};
    double ay[3] = {0, 0, 1};
};

struct MeshFit
{
    MeshPoints mesh;
    // Points held back from where the proposal put them, so that the rule holds.
    int heldBack = 0;
};

// Where the inner points of a mesh go for a proposal, before the rule is looked at: on whole
// pixels inside the picture's inner area (one pixel from every edge), each where proposed, but a
// point proposed beyond an edge halfway between that edge and its neighbour on the way in.
MeshPoints placeTargets(const MeshPoints &before, const QList<QPointF> &proposed, int v, int h,
                        const QSize &size);

// Whether the cell V1 (top left) V2 (bottom left) V3 (bottom right) V4 (top right) keeps an area
// in both of the engine's triangles, V1 V2 V3 and V1 V4 V3, each turned as in a regular grid.
bool cellKeepsArea(const QPoint &v1, const QPoint &v2, const QPoint &v3, const QPoint &v4);

// The first cell, numbered row by row, that does not keep its area; -1 when every cell does.
int firstFlatCell(const MeshPoints &mesh, int v, int h);

// Moves every inner point of `before` towards `proposed` as far as the rule allows: each point is
// placed by placeTargets; then, while
// some inner point breaks the rule, that point goes back halfway to where it was, and after a few
// halvings all the way; a point that breaks the rule at its old place takes its four neighbours
// back the same way. A cell that loses its area (see cellKeepsArea) takes its moved corners back
// the same way. The border stays as it is. `before` must keep the rule and every cell's area;
// the result then does too.
MeshFit keepRule(const MeshPoints &before, const QList<QPointF> &proposed, int v, int h,
                 const QSize &size);

// The map the pairs fit samples: through the complete pairs and through the border points of
// the meshes, which never move. Anchored on that outer ring, the map fades from the pairs' motion
// to none at the border, so that the cells between keep their shape instead of being stretched
// into slivers against the fixed edge; a border point closer to a pair than half a cell is left
// out, so that it does not bend the map hard beside the pair.
PairMap pairsMap(const MeshPoints &src, const MeshPoints &dst, const FeaturePairs &pairs, int v,
                 int h);

// The destination mesh moved by pairsMap, sampled at the source mesh's points.
MeshFit fitToPairs(const MeshPoints &src, const MeshPoints &dst, const FeaturePairs &pairs, int v,
                   int h, const QSize &size);

// The destination mesh moved by a motion field from the source to the destination picture,
// sampled at the source mesh's points. Near complete pairs the pairs win: the field's miss at
// each pair is corrected by a map through the misses, fading with the distance from the pairs.
MeshFit fitToMotion(const MeshPoints &src, const MeshPoints &dst,
                    const std::function<QPointF(const QPointF &)> &motion,
                    const FeaturePairs &pairs, int v, int h, const QSize &size);

// Point `point` dragged to `to` with its neighbours: every inner point within `radius` of where
// the dragged point was moves the same way, less with the distance ((1 - (d / r)^2)^2).
QList<QPointF> dragWithNeighbours(const MeshPoints &mesh, int point, const QPoint &to,
                                  double radius, int v, int h, const QSize &size);

// The most pairs a fit goes through: the map's solve grows with the cube of their number, and a
// fit at this bound takes about a second. A map given more falls back to the affine one.
constexpr int maxFeaturePairs = 600;

// Pairs as text, one a line: source x, source y, destination x, destination y, in picture pixels,
// decimals allowed; blank lines and lines starting with '#' are skipped, and so is a UTF-8 byte
// order mark. Refuses, with a one-line reason, a file that is not a regular file, one with no
// pair or more than maxFeaturePairs, a line that is not four numbers and a point outside a
// picture of `size`.
bool readPairsFile(const QString &path, const QSize &size, FeaturePairs &pairs,
                   QString *problem = nullptr);
