#pragma once

#include "mesh/meshpoints.h"

class QPainter;

// The inner lines of a mesh, from border to border, with the painter's pen; the border lines
// themselves are not drawn. The points are where they lie on the picture drawn into.
void drawInnerLines(QPainter &painter, const MeshPoints &points, int v, int h);
