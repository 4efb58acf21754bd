#pragma once

#include "const/const.h"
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

// Among overlapping pick squares the main window grabs the point of the lowest index and the
// full-size editor the one of the highest.
enum class PickOrder { LowestIndexWins, HighestIndexWins };

// The inner point whose pick square (6 x 6 pixels from x - 3, y - 3, edges included) holds `at`,
// or -1. Border points are never picked. A picture shown reduced gets a larger square in its own
// pixels (`square` across), so that a point is as easy to take on the screen.
int pickMeshPoint(const MeshPoints &mesh, const QSize &size, const QPoint &at, PickOrder order,
                  int square = SENSIBLE_GRID_POINT_AREA_WIDTH);

// Whether a mesh in which point `punto` has just been dropped may stand: -1 when it may, else
// the number the refusal names: `punto` itself when it lies on the picture's outermost pixels,
// otherwise the first inner point in index order that breaks the rule.
int refusedDropPoint(const MeshPoints &mesh, int punto, int v, int h, const QSize &size);
