#include "morphcells.h"

#include <algorithm>

namespace {

// Division rounding toward minus infinity, for b > 0.
qint64 floorDiv(qint64 a, qint64 b)
{
    const qint64 q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

} // namespace

Span triangleSpan(QPoint p1, QPoint p2, QPoint p3, int y, int width)
{
    const qint64 b0
        = qint64(p2.x() - p1.x()) * (p3.y() - p1.y()) - qint64(p3.x() - p1.x()) * (p2.y() - p1.y());
    if (b0 == 0)
        return Span();
    // Each weight's numerator is A + B x in the pixel's x; it must have b0's sign or be zero.
    const qint64 sign = b0 > 0 ? 1 : -1;
    qint64 lo = 0;
    qint64 hi = width - 1;
    auto keep = [&](qint64 A, qint64 B) {
        A *= sign;
        B *= sign;
        if (B > 0)
            lo = std::max(lo, -floorDiv(A, B));
        else if (B < 0)
            hi = std::min(hi, floorDiv(A, -B));
        else if (A < 0)
            hi = -1;
    };
    const qint64 a = p3.y() - y;
    const qint64 b = p2.y() - y;
    const qint64 c = p1.y() - y;
    keep(p2.x() * a - p3.x() * b, b - a);
    keep(p3.x() * c - p1.x() * a, a - c);
    keep(p1.x() * b - p2.x() * c, c - b);
    if (lo > hi)
        return Span();
    return Span {int(lo), int(hi)};
}

CellGrid::CellGrid(const MeshPoints &mesh, int verLines, int horLines, int width)
    : points(mesh.constData())
    , stride(verLines + 2)
    , cellEnd((verLines + 2) * (horLines + 1))
    , width(width)
{ }

CellGrid::Found CellGrid::test(int cell, int x, int y) const
{
    Found found;
    if (cell == cachedCell && y == cachedY) {
        found.first = cachedFirst;
        found.second = cachedSecond;
        found.corner = cachedCorner;
    } else {
        const QPoint v1 = points[cell];
        const QPoint v2 = points[cell + stride];
        const QPoint v3 = points[cell + stride + 1];
        const QPoint v4 = points[cell + 1];
        found.first = triangleSpan(v1, v2, v3, y, width);
        found.second = triangleSpan(v1, v4, v3, y, width);
        // V4 can equal only V2 of the first triangle's corners while the second has area.
        if (y == v4.y() && v4 != v2 && found.first.holds(v4.x()) && found.second.holds(v4.x()))
            found.corner = v4.x();
        cachedCell = cell;
        cachedY = y;
        cachedFirst = found.first;
        cachedSecond = found.second;
        cachedCorner = found.corner;
    }
    if (x == found.corner)
        found.triangle = 2;
    else if (found.first.holds(x))
        found.triangle = 1;
    else if (found.second.holds(x))
        found.triangle = 2;
    if (found.triangle)
        found.cell = cell;
    return found;
}

CellGrid::Found CellGrid::find(int i, int x, int y, MorphTrace &trace) const
{
    // The walk ends: within a column of cells a move down needs y below the corner that a move
    // back up needs y above, so it never turns back, and it never moves left.
    for (int j = i; isCell(j);) {
        const Found found = test(j, x, y);
        if (found.cell >= 0)
            return found;
        if (y > points[j + stride + 1].y())
            j += stride;
        else if (y < points[j + 1].y())
            j -= stride;
        else
            j += 1;
    }
    ++trace.scans;
    for (int j = 0; j < cellEnd; ++j) {
        if (!isCell(j))
            continue;
        const Found found = test(j, x, y);
        if (found.cell >= 0)
            return found;
    }
    ++trace.unplaced;
    return Found();
}
