#pragma once

#include "mesh/meshpoints.h"

class QPainter;
class QPoint;

// The inner lines of a mesh, from border to border, with the painter's pen; the border lines
// themselves are not drawn. The points are where they lie on the picture drawn into.
void drawInnerLines(QPainter &painter, const MeshPoints &points, int v, int h);

// The segments from point `punto` to its right, left, lower and upper neighbours, with the
// painter's pen: the mark of a grabbed point.
void drawSelection(QPainter &painter, const MeshPoints &points, int punto, int v);

// A red ring filled green, 6 x 6 pixels around a point: a point to look at.
void drawMarker(QPainter &painter, const QPoint &at);
