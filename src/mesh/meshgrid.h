#pragma once

#include "mesh/meshpoints.h"

#include <QSize>

// The regular grid of v inner vertical and h inner horizontal lines over a picture of `size`:
// the inner gaps are equal, and the remainder is split between the first and the last gap.
// Needs innerLinesFit for both counts.
MeshPoints regularGrid(const QSize &size, int v, int h);

// Whether `count` inner lines can be laid regularly across a picture side of `extent` pixels,
// each on a pixel of its own: 0 <= count <= extent - 2. Line insertion reaches that far.
bool innerLinesFit(int extent, int count);

// The most inner lines the grid dialog offers across a picture side of `extent` pixels: 100 on
// sides longer than 500 pixels, else 50, and never more than leave every gap 2 pixels wide.
int maxInnerLines(int extent);

// True when a point lies on the border of a picture of `size`; such points never move.
inline bool isBorderPoint(const QPoint &p, const QSize &size)
{
    return p.x() == 0 || p.x() == size.width() - 1 || p.y() == 0 || p.y() == size.height() - 1;
}
