#pragma once

#include "morphengine.h"

#include <algorithm>
#include <limits>

// The cells of an intermediate mesh and the walk that finds the cell of a pixel, answered for
// stretches of a row at once: within one pixel row, the pixels a triangle's test accepts form
// one span, which integer arithmetic gives exactly.

struct Span
{
    int lo = 1;
    int hi = 0;
    bool empty() const { return lo > hi; }
    bool holds(int x) const { return lo <= x && x <= hi; }
};

// Pictures whose pixels are 32-bit words with red, green and blue in the low three bytes.
bool isWordPicture(const QImage &image);

// Empty when two pictures and their meshes' point counts fit together (the same size, 32-bit
// pixels, (v + 2) x (h + 2) points in each mesh), otherwise a one-line reason; both renderings
// check their inputs by it first.
QString pairLayoutProblem(const QImage &start, const QImage &end, int verLines, int horLines,
                          qsizetype startPoints, qsizetype endPoints);

// The pixels x (0 <= x < width) of row y that pass the cell test for the triangle p1 p2 p3:
// none of its three weights negative. Empty for a triangle of zero area.
Span triangleSpan(QPoint p1, QPoint p2, QPoint p3, int y, int width);

// The bounds triangleSpan finds for one triangle, row after row: each weight's numerator
// changes by a constant from one row to the next, so its bound is stepped as a quotient and a
// remainder instead of divided out again. `span()` is triangleSpan(p1, p2, p3, y, width) for the
// row `start` or the last step reached, for corners less than 2^31 apart.
class SpanRows
{
public:
    void start(QPoint p1, QPoint p2, QPoint p3, int y, int width);

    void next()
    {
        if (lastColumn < 0)
            return;
        // Without branches: whether a remainder carries is as good as random.
        for (Bound &bound : bounds) {
            const quint32 r = bound.r + bound.dr;
            const quint32 carry = r >= bound.d;
            bound.q += bound.dq + qint64(carry);
            bound.r = r - (-carry & bound.d);
        }
    }

    // One row back: the walk takes some bands of rows from the bottom up.
    void previous()
    {
        if (lastColumn < 0)
            return;
        for (Bound &bound : bounds) {
            const quint32 borrow = bound.r < bound.dr;
            bound.q -= bound.dq + qint64(borrow);
            bound.r = bound.r - bound.dr + (-borrow & bound.d);
        }
    }

    // `rows` rows on (or back, for a negative count) from the row reached: one division a bound
    // rather than the two of `start`.
    void advance(qint64 rows);

    Span span() const
    {
        if (lastColumn < 0)
            return Span();
        qint64 lo = 0;
        qint64 hi = lastColumn;
        // As selections rather than branches: which kind a bound is differs from cell to cell,
        // and a branch on it would be mispredicted often.
        for (int k = 0; k < 3; ++k) {
            const qint64 q = bounds[k].q;
            const qint64 low = kinds[k] == Lower ? -q : 0;
            const qint64 whole = q < 0 ? -1 : hi;
            const qint64 high = kinds[k] == Upper ? q : (kinds[k] == Whole ? whole : hi);
            lo = std::max(lo, low);
            hi = std::min(hi, high);
        }
        if (lo > hi)
            return Span();
        return Span {int(lo), int(hi)};
    }

private:
    enum Kind : qint8 { Lower, Upper, Whole };
    // The numerator's floor quotient q and remainder r by d, stepped by dq and dr a row. A
    // numerator without x (Whole) is q itself, with a d no remainder reaches. Only q needs 64
    // bits: d is a difference of the points' rows, dq one of their columns divided, for points
    // less than 2^31 apart (a picture's), so r + dr < 2d stays below 2^32. Small, the spans of
    // a dense mesh's row of cells stay in the nearest cache.
    struct Bound
    {
        qint64 q;
        quint32 r;
        quint32 d;
        quint32 dr;
        qint32 dq;
    };
    Bound bounds[3];
    Kind kinds[3];
    int lastColumn = -1; // width - 1; -1 for a triangle without area
};

// Each thread keeps the spans of every cell it tested and steps them to the next row, so the mesh
// must not change while a grid made on it is in use, and a grid is used on the thread that made
// it.
class CellGrid
{
public:
    struct CellRows;

    CellGrid(const MeshPoints &mesh, int verLines, int horLines, int width);

    struct Found
    {
        int cell = -1; // -1: no cell holds the pixel
        int triangle = 0;
        // The last pixel of the row, from x on, that the walk finds in the same triangle of the
        // same cell at its first test: the end of the triangle's span in the row, short of the
        // first triangle's span when it lies further right in the second, and short of V4's
        // pixel, which belongs to the second triangle however the first one's span holds it.
        int end = -1;
    };

    // The cell of pixel (x, y) as the walk from cell `i` finds it: test the cell, else move one
    // cell down, up or right by the pixel's y; a walk that leaves the cells falls back to a scan
    // of all cells in index order.
    // Written into `found`, field by field: a small struct returned by value is put together in
    // memory and read back whole, which stalls the processor at every run of the walk.
    void find(int i, int x, int y, MorphTrace &trace, Found &found) const;

    // What `find` answers when the cell `i` it tests first is the cell tested last, in this row,
    // and holds (x, y): the walk meets each cell's second triangle so. False otherwise.
    bool findInTested(int i, int x, int y, Found &out) const
    {
        if (i != cachedCell || y != cachedY)
            return false;
        const int triangle = testedTriangle(x);
        if (triangle == 0)
            return false;
        found(i, triangle, x, out);
        return true;
    }

    // Where the walk starts the next row, after the last pixel of row y was found in `lastCell`
    // and `i` moved one point to the right of it.
    int nextRowStart(int i, int lastCell, int y) const
    {
        return y == points[lastCell + stride + 1].y() ? i + 1 : i - (stride - 1);
    }

    // Whether `cell`'s cell test puts pixel (x, y) in one of its triangles.
    bool holds(int cell, int x, int y) const;

    // Top-left corners of cells only: the right border column and the bottom row are not.
    bool isCell(int i) const { return i >= 0 && i < cellEnd && i % stride != stride - 1; }

    const QPoint *points;
    const int stride;

private:
    // The triangle of `cell` that holds (x, y), 0 for none; the cell's spans in row y are then
    // the cached ones.
    int test(int cell, int x, int y) const;

    // The triangle of the cell tested last that holds pixel x of its row, 0 for none.
    int testedTriangle(int x) const
    {
        if (x == cachedCorner)
            return 2;
        if (cachedFirst.holds(x))
            return 1;
        if (cachedSecond.holds(x))
            return 2;
        return 0;
    }

    void found(int cell, int triangle, int x, Found &out) const
    {
        int end = triangle == 1 ? cachedFirst.hi : cachedSecond.hi;
        if (triangle == 2 && !cachedFirst.empty() && cachedFirst.lo > x)
            end = std::min(end, cachedFirst.lo - 1);
        if (cachedCorner == x)
            end = x;
        else if (triangle == 1 && cachedCorner > x)
            end = std::min(end, cachedCorner - 1);
        out.cell = cell;
        out.triangle = triangle;
        out.end = end;
    }

    const int cellEnd;
    const int width;
    // This grid's mark in the thread's table of each cell's spans stepped row by row.
    const quint64 generation;
    quint64 strideMagic;
    // Each cell's two spans as the walk last stepped them on this thread.
    CellRows *const cellRows;
    // The spans of the cell tested last: the walk tests each run's cell again at the next run.
    mutable int cachedCell = -1;
    mutable int cachedY = -1;
    mutable Span cachedFirst;
    mutable Span cachedSecond;
    mutable int cachedCorner = -1;
};
