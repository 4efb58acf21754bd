#include "morphcells.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

namespace {

// Division rounding toward minus infinity, for b > 0. Below 2^52 the quotient of the doubles
// errs by less than 1 / b, the least distance from a / b to a whole number it is not, so it has
// the same floor; truncated, it is that floor or one above, which a product tells apart. The
// walk divides for every cell it meets in every row, and an integer division is far slower.
__attribute__((always_inline)) inline qint64 floorDiv(qint64 a, qint64 b)
{
    constexpr qint64 exact = qint64(1) << 52;
    if (a > -exact && a < exact && b < exact) {
        const qint64 q = qint64(double(a) / double(b));
        return q * b > a ? q - 1 : q;
    }
    const qint64 q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

// The floor of a / b for b > 0, and its remainder, from byB, the rounded reciprocal of b: below
// 2^50 the product errs by less than a half, which the remainder settles. A triangle's bounds
// divide twice by the same b, and a division costs several multiplications.
__attribute__((always_inline)) inline qint64 floorDivBy(qint64 a, qint64 b, double byB,
                                                        qint64 &remainder)
{
    constexpr qint64 near = qint64(1) << 50;
    qint64 q;
    if (a > -near && a < near && b < near) {
        q = qint64(double(a) * byB);
        qint64 r = a - q * b;
        // Settled without branches, which would go either way at random: one below or above,
        // or, truncated toward zero, a negative estimate two above.
        for (int k = 0; k < 2; ++k) {
            const qint64 below = r >> 63;
            q += below;
            r += b & below;
        }
        const qint64 above = -qint64(r >= b);
        q -= above;
        r -= b & above;
        remainder = r;
        return q;
    }
    q = floorDiv(a, b);
    remainder = a - q * b;
    return q;
}

// The walk's copy of triangleSpan, inlined into the cell test.
__attribute__((always_inline)) inline Span spanOf(QPoint p1, QPoint p2, QPoint p3, int y, int width)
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

} // namespace

Span triangleSpan(QPoint p1, QPoint p2, QPoint p3, int y, int width)
{
    return spanOf(p1, p2, p3, y, width);
}

void SpanRows::start(QPoint p1, QPoint p2, QPoint p3, int y, int width)
{
    // Bounds that never bind: a lower one at 0, an upper one far right of any column.
    constexpr qint64 farRight = std::numeric_limits<qint64>::max() / 4;
    constexpr quint32 never = std::numeric_limits<quint32>::max();
    store(quotients, Pair {0, 0});
    store(quotients + 2, Pair {farRight, farRight});
    store(rests, Words {});
    store(divisors, Words {never, never, never, never});
    store(restSteps, Words {});
    quotientSteps[0] = quotientSteps[1] = Pair {};
    lastColumn = width - 1;
    level = 0;
    levelStep = 0;
    const qint64 b0
        = qint64(p2.x() - p1.x()) * (p3.y() - p1.y()) - qint64(p3.x() - p1.x()) * (p2.y() - p1.y());
    const qint64 sign = b0 > 0 ? 1 : -1;
    const qint64 a = p3.y() - y;
    const qint64 b = p2.y() - y;
    const qint64 c = p1.y() - y;
    // Each numerator A + B x, as spanOf keeps it, and the change of A from row y to y + 1.
    const qint64 A[3] = {p2.x() * a - p3.x() * b, p3.x() * c - p1.x() * a, p1.x() * b - p2.x() * c};
    const qint64 B[3] = {b - a, a - c, c - b};
    const qint64 dA[3]
        = {qint64(p3.x()) - p2.x(), qint64(p1.x()) - p3.x(), qint64(p2.x()) - p1.x()};
    int lowers = 0;
    int uppers = 2;
    for (int k = 0; k < 3; ++k) {
        const qint64 s = sign * B[k];
        const qint64 numerator = sign * A[k];
        const qint64 step = sign * dA[k];
        if (s == 0) {
            level = numerator;
            levelStep = step;
            continue;
        }
        const qint64 divisor = s > 0 ? s : -s;
        const double byDivisor = 1 / double(divisor);
        qint64 rest = 0;
        qint64 stepRest = 0;
        const qint64 q = floorDivBy(numerator, divisor, byDivisor, rest);
        const qint64 stepQ = floorDivBy(step, divisor, byDivisor, stepRest);
        // By selection: a branch on the bound's kind would go either way at random.
        const int at = s > 0 ? lowers : uppers;
        lowers += s > 0;
        uppers += s < 0;
        quotients[at] = q;
        rests[at] = quint32(rest);
        divisors[at] = quint32(divisor);
        restSteps[at] = quint32(stepRest);
        quotientSteps[at / 2][at % 2] = stepQ;
    }
    // A triangle without area holds no pixel, in any row.
    if (b0 == 0) {
        level = -1;
        levelStep = 0;
    }
}

void SpanRows::advance(qint64 rows)
{
    for (int k = 0; k < 4; ++k) {
        const qint64 rest = qint64(rests[k]) + rows * qint64(restSteps[k]);
        const qint64 carry = floorDiv(rest, divisors[k]);
        quotients[k] += rows * quotientSteps[k / 2][k % 2] + carry;
        rests[k] = quint32(rest - carry * divisors[k]);
    }
    level += rows * levelStep;
}

// Each cell's two spans as the walk last stepped them on this thread, for the grid `generation`
// names: the walk meets every cell of a cell row again one pixel row down.
struct CellGrid::CellRows
{
    quint64 generation;
    int y;
    SpanRows first;
    SpanRows second;
};

namespace {

// Kept from picture to picture; a grid of another generation finds nothing of its own here. A
// table outgrown stays until the thread ends, since a grid still in use may point into it.
CellGrid::CellRows *cellRowsTable(int cells)
{
    thread_local std::vector<std::unique_ptr<CellGrid::CellRows[]>> tables;
    thread_local int size = 0;
    if (size < cells) {
        tables.emplace_back(new CellGrid::CellRows[size_t(cells)]());
        size = cells;
    }
    return tables.back().get();
}

quint64 nextGeneration()
{
    static std::atomic<quint64> last {0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

} // namespace

CellGrid::CellGrid(const MeshPoints &mesh, int verLines, int horLines, int width)
    : points(mesh.constData())
    , stride(verLines + 2)
    , cellEnd((verLines + 2) * (horLines + 1))
    , width(width)
    , generation(nextGeneration())
    // The column of a cell index as a multiplication, exact for every 32-bit index: the walk
    // asks for it at every run, and an integer division is slow.
    , strideMagic(~quint64(0) / quint64(verLines + 2) + 1)
    , cellRows(cellRowsTable(cellEnd))
{ }

namespace {

__extension__ typedef unsigned __int128 Wide;

// i % d for d >= 2, from magic = 2^64 / d rounded up.
inline int remainderOf(int i, quint64 magic, int d)
{
    const quint64 low = magic * quint32(i);
    return int((Wide(low) * quint32(d)) >> 64);
}

} // namespace

namespace {

// Whether triangleSpan(p1, p2, p3, y, width) holds x, without working out the span: each
// weight's numerator A + B x evaluated at x rather than solved for its bound.
bool spanHolds(QPoint p1, QPoint p2, QPoint p3, int x, int y, int width)
{
    if (x < 0 || x >= width)
        return false;
    const qint64 b0
        = qint64(p2.x() - p1.x()) * (p3.y() - p1.y()) - qint64(p3.x() - p1.x()) * (p2.y() - p1.y());
    if (b0 == 0)
        return false;
    const qint64 sign = b0 > 0 ? 1 : -1;
    const qint64 a = p3.y() - y;
    const qint64 b = p2.y() - y;
    const qint64 c = p1.y() - y;
    const auto keeps = [&](qint64 A, qint64 B) { return sign * (A + B * x) >= 0; };
    return keeps(p2.x() * a - p3.x() * b, b - a) && keeps(p3.x() * c - p1.x() * a, a - c)
        && keeps(p1.x() * b - p2.x() * c, c - b);
}

} // namespace

bool CellGrid::holds(int cell, int x, int y) const
{
    // V4's own pixel lies in both spans whenever it counts, so the two spans decide.
    const QPoint v1 = points[cell];
    const QPoint v3 = points[cell + stride + 1];
    return spanHolds(v1, points[cell + stride], v3, x, y, width)
        || spanHolds(v1, points[cell + 1], v3, x, y, width);
}

int CellGrid::walkRow(int i, int y, const int *runMaps, Run *runs, int &runCount,
                      MorphTrace &trace) const
{
    // The cell whose spans in this row are at hand, kept in registers: the walk tests each run's
    // cell again at the next pixel, where the cell's second triangle usually begins.
    int held = -1;
    Span first;
    Span second;
    int corner = -1;
    const auto load = [&](int cell) __attribute__((always_inline))
    {
        CellRows &rows = cellRows[cell];
        if (rows.generation != generation) {
            const QPoint v1 = points[cell];
            const QPoint v3 = points[cell + stride + 1];
            rows.first.start(v1, points[cell + stride], v3, y, width);
            rows.second.start(v1, points[cell + 1], v3, y, width);
            rows.generation = generation;
        } else if (rows.y == y - 1) {
            rows.first.next();
            rows.second.next();
        } else if (rows.y == y + 1) {
            rows.first.previous();
            rows.second.previous();
        } else if (rows.y != y) {
            rows.first.advance(y - rows.y);
            rows.second.advance(y - rows.y);
        }
        rows.y = y;
        first = rows.first.span();
        second = rows.second.span();
        // V4 can equal only V2 of the first triangle's corners while the second has area.
        const QPoint v2 = points[cell + stride];
        const QPoint v4 = points[cell + 1];
        corner
            = y == v4.y() && v4 != v2 && first.holds(v4.x()) && second.holds(v4.x()) ? v4.x() : -1;
        held = cell;
    };
    const auto triangleAt = [&](int x) __attribute__((always_inline))
    {
        if (x == corner)
            return 2;
        if (first.holds(x))
            return 1;
        return second.holds(x) ? 2 : 0;
    };

    Run *out = runs;
    int lastCell = -1;
    int x = 0;
    while (x < width) {
        int cell = i;
        // The held cell, tested here, is not tested again as the walk's first step.
        bool tested = cell == held;
        int triangle = tested ? triangleAt(x) : 0;
        if (triangle == 0) {
            // The walk ends: within a column of cells a move down needs y below the corner that
            // a move back up needs y above, so it never turns back, and it never moves left.
            // The column is followed as the walk moves, rather than divided out at every step.
            int column = cell >= 0 ? remainderOf(cell, strideMagic, stride) : 0;
            for (; cell >= 0 && cell < cellEnd && column != stride - 1; tested = false) {
                if (!tested) {
                    if (cell != held)
                        load(cell);
                    if ((triangle = triangleAt(x)) != 0)
                        break;
                }
                if (y > points[cell + stride + 1].y()) {
                    cell += stride;
                } else if (y < points[cell + 1].y()) {
                    cell -= stride;
                } else {
                    cell += 1;
                    column += 1;
                }
            }
            if (triangle == 0) {
                ++trace.scans;
                for (cell = 0; cell < cellEnd; ++cell) {
                    if (!isCell(cell))
                        continue;
                    if (cell != held)
                        load(cell);
                    if ((triangle = triangleAt(x)) != 0)
                        break;
                }
            }
        }
        if (triangle == 0) {
            ++trace.unplaced;
            *out++ = Run {x, x, -1};
            trace.lastTriangle = 0;
            i = 0;
            lastCell = -1;
            ++x;
            continue;
        }
        int end = triangle == 1 ? first.hi : second.hi;
        if (triangle == 2 && !first.empty() && first.lo > x)
            end = std::min(end, first.lo - 1);
        if (corner == x)
            end = x;
        else if (triangle == 1 && corner > x)
            end = std::min(end, corner - 1);
        *out++ = Run {x, end, runMaps ? runMaps[2 * cell + triangle - 1] : -1};
        trace.lastTriangle = triangle;
        i = end == width - 1 ? cell + 1 : cell;
        lastCell = cell;
        x = end + 1;
    }
    runCount = int(out - runs);
    return lastCell >= 0 ? nextRowStart(i, lastCell, y) : i;
}
