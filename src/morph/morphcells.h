#pragma once

#include "morphengine.h"
#include "morphkernels.h"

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
        // The four bounds at once, without branches: whether a remainder carries is as good as
        // random.
        const Words d = load<Words>(divisors);
        const Words stepped = load<Words>(rests) + load<Words>(restSteps);
        const Ints carry = Ints(stepped >= d);
        store(rests, stepped - (d & Words(carry)));
        addToQuotients(carry, 1);
        level += levelStep;
    }

    // One row back: the walk takes some bands of rows from the bottom up.
    void previous()
    {
        const Words r = load<Words>(rests);
        const Words dr = load<Words>(restSteps);
        const Ints borrow = Ints(r < dr);
        store(rests, r - dr + (load<Words>(divisors) & Words(borrow)));
        addToQuotients(borrow, -1);
        level -= levelStep;
    }

    // `rows` rows on (or back, for a negative count) from the row reached: one division a bound
    // rather than the two of `start`.
    void advance(qint64 rows);

    Span span() const
    {
        const qint64 lo = std::max({qint64(0), -quotients[0], -quotients[1]});
        const qint64 hi
            = level < 0 ? -1 : std::min({qint64(lastColumn), quotients[2], quotients[3]});
        if (lo > hi)
            return Span();
        return Span {int(lo), int(hi)};
    }

private:
    typedef quint32 Words __attribute__((vector_size(16)));
    typedef qint32 Ints __attribute__((vector_size(16)));
    typedef qint64 Pair __attribute__((vector_size(16)));

    template<typename V, typename T> static V load(const T *from)
    {
        V v;
        __builtin_memcpy(&v, from, sizeof v);
        return v;
    }
    template<typename V, typename T> static void store(T *to, V v)
    {
        __builtin_memcpy(to, &v, sizeof v);
    }

    // Each quotient one row on (`way` 1) or back (-1): its step, and one more where `carries`
    // (-1 or 0 a bound) says the remainder went over. Each 32-bit mask doubled is the 64-bit one.
    void addToQuotients(Ints carries, int way)
    {
        const Pair low = Pair(__builtin_shufflevector(carries, carries, 0, 0, 1, 1));
        const Pair high = Pair(__builtin_shufflevector(carries, carries, 2, 2, 3, 3));
        const Pair *steps = quotientSteps;
        if (way > 0) {
            store(quotients, load<Pair>(quotients) + steps[0] - low);
            store(quotients + 2, load<Pair>(quotients + 2) + steps[1] - high);
        } else {
            store(quotients, load<Pair>(quotients) - steps[0] + low);
            store(quotients + 2, load<Pair>(quotients + 2) - steps[1] + high);
        }
    }

    // Per bound, the numerator's floor quotient q and remainder r by d, stepped by dq and dr a
    // row. The remainders fit 32 bits: d is a difference of the points' rows, for points less
    // than 2^31 apart (a picture's), so r + dr < 2d stays below 2^32; the quotients and their
    // steps are kept in 64, which the quotients need.
    // A triangle with area has one or two lower bounds (-q, bounds 0 and 1), one or two upper
    // ones (q, bounds 2 and 3), and at most one numerator without x, which only says whether the
    // row is in (`level` >= 0). Two of each, a missing one standing still where it cannot bind,
    // make the span a few maxima and minima rather than selections by kind, and the four bounds
    // step as one: the walk reads a span at every cell it meets. Plain arrays, so that `start`
    // writes each bound in its place, where putting vectors together would wait on its stores.
    alignas(16) qint64 quotients[4];
    quint32 rests[4];
    quint32 divisors[4];
    quint32 restSteps[4];
    Pair quotientSteps[2];
    qint64 level;
    qint64 levelStep;
    int lastColumn;
};

// Each thread keeps the spans of every cell it tested and steps them to the next row, so the mesh
// must not change while a grid made on it is in use, and a grid is used on the thread that made
// it.
class CellGrid
{
public:
    struct CellRows;

    CellGrid(const MeshPoints &mesh, int verLines, int horLines, int width);

    // The runs of row y, left to right, written from `runs` on (room for `width` of them), as
    // the walk from cell `i` places each pixel: it tests the cell of the pixel before (`i` for
    // the first), else moves one cell down, up or right by the pixel's y; a walk that leaves the
    // cells falls back to a scan of all cells in index order, and a pixel no cell holds is a run
    // of its own at its own position. A run lasts while the triangle holds the pixels: to the
    // end of its span, short of the first triangle's span when it lies further right in the
    // second, and short of V4's pixel, which belongs to the second triangle however the first
    // one's span holds it. Each run's map is runMaps[2 c + t - 1] for triangle t of cell c (-1
    // without `runMaps`). Returns the cell the next row starts from; `trace` counts the scans
    // and unplaced pixels and takes the triangle of the row's last pixel.
    int walkRow(int i, int y, const int *runMaps, Run *runs, int &runCount,
                MorphTrace &trace) const;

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
    const int cellEnd;
    const int width;
    // This grid's mark in the thread's table of each cell's spans stepped row by row.
    const quint64 generation;
    quint64 strideMagic;
    // Each cell's two spans as the walk last stepped them on this thread.
    CellRows *const cellRows;
};
