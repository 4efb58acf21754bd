#include "meshdrawing.h"

#include <QPainter>

void drawInnerLines(QPainter &painter, const MeshPoints &points, int v, int h)
{
    const int row = v + 2;
    for (int r = 1; r <= h; ++r)
        for (int c = 0; c <= v; ++c)
            painter.drawLine(points.at(r * row + c), points.at(r * row + c + 1));
    for (int c = 1; c <= v; ++c)
        for (int r = 0; r <= h; ++r)
            painter.drawLine(points.at(r * row + c), points.at((r + 1) * row + c));
}
