/*
 * Paints a mesh, its grabbed point and the marks around it over a picture. paintMesh turns the
 * picture into a pixmap of the wanted size and hands it to paintMeshOn, which brings the full-size
 * points to the same scale before drawing the lines. The other functions add marks with a painter
 * the caller has already opened. Points lie row by row, v + 2 to a row, so the neighbours above
 * and below are a whole row away in the index.
 */
#include "meshdrawing.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QTransform>

void drawInnerLines(QPainter &painter, const MeshPoints &points, int v, int h)
{
    // The border columns count too: with v = 2 and h = 1 a row holds 4 points, so the horizontal
    // runs 4-5-6-7 and the first vertical 1-5-9.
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
    // punto must be an inner point, or a neighbour's index leaves the array or wraps into another
    // row. With v = 2, point 5 is joined to 6, 4, 9 and 1.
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

QPixmap paintMesh(const QImage &picture, const MeshPoints &points, int v, int h,
                  const QString &gridColour, const QString &selectedColour, int selected,
                  double scale)
{
    QPixmap pixmap = QPixmap::fromImage(picture);
    if (scale != 1.0)
        pixmap = pixmap.transformed(QTransform::fromScale(scale, scale));
    return paintMeshOn(pixmap, points, v, h, gridColour, selectedColour, selected, scale);
}

QPixmap paintMeshOn(QPixmap pixmap, const MeshPoints &points, int v, int h,
                    const QString &gridColour, const QString &selectedColour, int selected,
                    double scale)
{
    // Counts and points that disagree are no mesh: the picture alone is shown.
    if (v < 0 || h < 0 || points.size() != (v + 2) * (h + 2))
        return pixmap;
    MeshPoints shown = points;
    if (scale != 1.0)
        for (QPoint &p : shown)
            p = QPoint(qRound(p.x() * scale), qRound(p.y() * scale));
    QPainter painter(&pixmap);
    painter.setPen(QColor(gridColour));
    drawInnerLines(painter, shown, v, h);
    const int row = v + 2;
    // Leaves out the top and bottom rows, so that the indexes one row up and down stay inside the
    // array; the default of -1 fails here too.
    if (selected >= row && selected + row < shown.size()) {
        painter.setPen(QColor(selectedColour));
        drawSelection(painter, shown, selected, v);
    }
    return pixmap;
}

void drawMovedPoints(QPainter &painter, const MeshPoints &before, const MeshPoints &now,
                     double scale)
{
    if (before.size() != now.size())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(QColor(255, 200, 0));
    // Positions are compared at full size, so a move too small to show at this scale still gets
    // its dot.
    for (int i = 0; i < now.size(); ++i)
        if (now.at(i) != before.at(i))
            painter.drawEllipse(QPointF(now.at(i)) * scale, 2.5, 2.5);
    painter.restore();
}

void drawPairMarkers(QPainter &painter, const FeaturePairs &pairs, int end, double scale)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    QFont font = painter.font();
    font.setPixelSize(11);
    font.setBold(true);
    painter.setFont(font);
    for (int i = 0; i < pairs.size(); ++i) {
        // A pair without this end is skipped but keeps its number, so a number means the same pair
        // on both pictures.
        const std::optional<QPointF> &at = end == 0 ? pairs[i].src : pairs[i].dst;
        if (!at)
            continue;
        const QPointF p = *at * scale;
        const QString number = QString::number(i + 1);
        // Dark under light, so that the marker shows on any picture.
        painter.setPen(QPen(Qt::black, 3));
        painter.drawEllipse(p, 4, 4);
        painter.drawText(p + QPointF(6, -5), number);
        painter.setPen(QPen(pairs[i].complete() ? Qt::cyan : Qt::white, 1));
        painter.drawEllipse(p, 4, 4);
        painter.drawText(p + QPointF(5, -6), number);
    }
    painter.restore();
}

void drawReach(QPainter &painter, const QPoint &centre, double radius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 1, Qt::DashLine));
    painter.drawEllipse(QPointF(centre), radius, radius);
    painter.restore();
}
