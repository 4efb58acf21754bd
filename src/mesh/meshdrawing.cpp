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

void drawSelection(QPainter &painter, const MeshPoints &points, int punto, int v)
{
    const int row = v + 2;
    for (int neighbour : {punto + 1, punto - 1, punto + row, punto - row})
        painter.drawLine(points.at(punto), points.at(neighbour));
}

void drawMarker(QPainter &painter, const QPoint &at)
{
    painter.setPen(QColor(QStringLiteral("red")));
    painter.setBrush(QColor(QStringLiteral("green")));
    // The outline adds a pixel on the right and bottom: 5 + 1 pixels across.
    painter.drawEllipse(at.x() - 3, at.y() - 3, 5, 5);
}
