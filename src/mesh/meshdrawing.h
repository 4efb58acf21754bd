#pragma once

#include "mesh/meshfit.h"
#include "mesh/meshpoints.h"

#include <QPixmap>

class QImage;
class QPainter;
class QPoint;
class QString;

// The inner lines of a mesh, from border to border, with the painter's pen; the border lines
// themselves are not drawn. The points are where they lie on the picture drawn into.
void drawInnerLines(QPainter &painter, const MeshPoints &points, int v, int h);

// The segments from point `punto` to its right, left, lower and upper neighbours, with the
// painter's pen: the mark of a grabbed point.
void drawSelection(QPainter &painter, const MeshPoints &points, int punto, int v);

// A red ring filled green, 6 x 6 pixels around a point: a point to look at.
void drawMarker(QPainter &painter, const QPoint &at);

// A picture with its mesh, as every window shows it: the picture reduced by `scale` (1 for full
// size) with the inner lines in `gridColour` and, when `selected` names an inner point, its four
// segments in `selectedColour`. The points are in full-size picture coordinates.
QPixmap paintMesh(const QImage &picture, const MeshPoints &points, int v, int h,
                  const QString &gridColour, const QString &selectedColour, int selected = -1,
                  double scale = 1.0);

// The same over a picture already reduced by `scale`: what a window that keeps its reduced
// picture paints on each move of a point.
QPixmap paintMeshOn(QPixmap shown, const MeshPoints &points, int v, int h,
                    const QString &gridColour, const QString &selectedColour, int selected = -1,
                    double scale = 1.0);

// A dot on every point of `now` that is not where `before` has it: the neighbours a drag carries.
void drawMovedPoints(QPainter &painter, const MeshPoints &before, const MeshPoints &now,
                     double scale = 1.0);

// The ends `end` (0 source, 1 destination) of the matching pairs, on a picture reduced by `scale`:
// a ring around each with the pair's number beside it, counted from 1.
void drawPairMarkers(QPainter &painter, const FeaturePairs &pairs, int end, double scale = 1.0);

// The reach of a drag with neighbours around the dragged point.
void drawReach(QPainter &painter, const QPoint &centre, double radius);
