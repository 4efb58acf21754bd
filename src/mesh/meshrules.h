#pragma once

#include "mesh/meshpoints.h"

#include <QSize>

// The rule every mesh keeps while it is edited: each inner point lies inside the quadrilateral
// of its left, lower, right and upper neighbours. One implementation, shared by the main window
// and the full-size editor.

// Crossing test along the horizontal through p, counted separately to the right and to the
// left so that a point on a side (outside) is told from one on a corner (inside).
bool matPointInPolygon(const QPoint &p, const QPoint &v1, const QPoint &v2, const QPoint &v3,
                       const QPoint &v4);

// The larger of a and b; b when they are equal.
int maxValue(int a, int b);

// The first point, in index order within [begin, end), that breaks the rule in a mesh whose rows
// are `rowLength` points long; points of the left and right border columns are skipped.
// -1 when every tested point keeps the rule.
int firstFailingPoint(const MeshPoints &mesh, int rowLength, int begin, int end, int width);

// The same over every inner point of a mesh with v inner vertical and h inner horizontal lines.
int firstFailingPoint(const MeshPoints &mesh, int v, int h, const QSize &size);
