/*
 * Adds or removes one inner grid line in two meshes together, so that both keep the same row and
 * column counts. Insertion finds the clicked cell in the searched mesh, checks that both meshes
 * have room along the whole strip, then builds grown copies of both and tests them. Deletion picks
 * the nearest inner line within reach and tests reduced copies in the same way. The input meshes
 * are never modified, and a refusal leaves the result's meshes empty, so callers must look at the
 * outcome first. Points lie row by row, v + 2 to a row, borders included.
 */
#include "meshinsertion.h"

#include "mesh/meshrules.h"

#include <QCoreApplication>
#include <QPointF>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

QPoint midpoint(const QPoint &a, const QPoint &b)
{
    // Integer division drops the half: 4 and 7 give 5. With a gap of at least 2 the result still
    // lies strictly between both ends.
    return QPoint((a.x() + b.x()) / 2, (a.y() + b.y()) / 2);
}

bool breaksRule(const MeshPoints &mesh, int p, int row)
{
    // The polygon runs through the left, lower, right and upper neighbours. All four are read, so
    // p must be an inner point.
    return !matPointInPolygon(mesh.at(p), mesh.at(p - 1), mesh.at(p + row), mesh.at(p + 1),
                              mesh.at(p - row));
}

// Both candidates, point by point over every inner point: the first failing index and which
// candidate failed there (the first wins a tie), or -1. The first candidate's x decides which
// points lie on the left and right borders, for both.
int firstFailingOfPair(const MeshPoints &first, const MeshPoints &second, int v, int h, int width,
                       int &failedMesh)
{
    const int row = v + 2;
    const int end = row * (h + 2) - v - 3;
    // The bounds leave out the top and bottom rows, but the side columns between them stay in the
    // range. With v = 2 and h = 2, p runs from 5 to 10, and 7 and 8 are dropped by the x test
    // below.
    for (int p = v + 3; p < end; ++p) {
        const int x = first.at(p).x();
        if (x == 0 || x == width - 1)
            continue;
        for (int mesh : {0, 1}) {
            if (breaksRule(mesh == 0 ? first : second, p, row)) {
                failedMesh = mesh;
                return p;
            }
        }
    }
    return -1;
}

// The new row lands at index riga + 1, between old rows riga and riga + 1; later rows shift down
// by one. Riga may be 0 to h, since it names the row above the gap.
MeshPoints withNewRow(const MeshPoints &mesh, int v, int riga)
{
    const int row = v + 2;
    MeshPoints grown;
    grown.reserve(mesh.size() + row);
    grown << mesh.mid(0, (riga + 1) * row);
    for (int c = 0; c < row; ++c)
        grown << midpoint(mesh.at(riga * row + c), mesh.at((riga + 1) * row + c));
    grown << mesh.mid((riga + 1) * row);
    return grown;
}

// Every row gains one point after its first colonna + 1 points, so the rows widen from v + 2 to v
// + 3 and old indices no longer apply.
MeshPoints withNewColumn(const MeshPoints &mesh, int v, int h, int colonna)
{
    const int row = v + 2;
    MeshPoints grown;
    grown.reserve(mesh.size() + h + 2);
    for (int r = 0; r <= h + 1; ++r) {
        const int start = r * row;
        grown << mesh.mid(start, colonna + 1);
        grown << midpoint(mesh.at(start + colonna), mesh.at(start + colonna + 1));
        grown << mesh.mid(start + colonna + 1, row - colonna - 1);
    }
    return grown;
}

} // namespace

// The result holds the column in x and the row in y, which is how insertLine reads it. Both name
// the cell's top left point.
QPoint findCell(const MeshPoints &mesh, int v, int h, const QPoint &click)
{
    const int row = v + 2;
    for (int r = 0; r <= h; ++r)
        for (int c = 0; c <= v; ++c) {
            const int i = r * row + c;
            if (matPointInPolygon(click, mesh.at(i), mesh.at(i + row), mesh.at(i + row + 1),
                                  mesh.at(i + 1)))
                return QPoint(c, r);
        }
    return QPoint(-1, -1);
}

LineInsertion insertLine(GridLine line, const MeshPoints &first, const MeshPoints &second,
                         const MeshPoints &searched, int v, int h, const QSize &size,
                         const QPoint &click)
{
    LineInsertion result;
    const QPoint cell = findCell(searched, v, h, click);
    if (cell.x() < 0) {
        result.outcome = LineInsertion::Outcome::NoCell;
        return result;
    }
    const int row = v + 2;
    const bool horizontal = line == GridLine::Horizontal;
    // The pairs of points the new line passes between: down each column, or along each row.
    const int pairs = horizontal ? row : h + 2;
    for (int k = 0; k < pairs; ++k) {
        // Here a is the point above or left of the new line and b the one across the gap from it.
        const int a = horizontal ? cell.y() * row + k : k * row + cell.x();
        const int b = horizontal ? a + row : a + 1;
        for (const MeshPoints *mesh : {&first, &second}) {
            const int gap = horizontal ? std::abs(mesh->at(a).y() - mesh->at(b).y())
                                       : std::abs(mesh->at(a).x() - mesh->at(b).x());
            // A narrower gap has no whole pixel strictly inside: between 4 and 5 the midpoint
            // would be 4, on the old line. One tight pair in either mesh refuses the whole line.
            if (gap < 2) {
                result.outcome = LineInsertion::Outcome::NoSpace;
                return result;
            }
        }
    }

    const MeshPoints firstGrown
        = horizontal ? withNewRow(first, v, cell.y()) : withNewColumn(first, v, h, cell.x());
    const MeshPoints secondGrown
        = horizontal ? withNewRow(second, v, cell.y()) : withNewColumn(second, v, h, cell.x());
    // The grown meshes must be tested with their own counts, because the row width used for
    // finding neighbours comes from v.
    const int newV = horizontal ? v : v + 1;
    const int newH = horizontal ? h + 1 : h;
    int failedMesh = 0;
    const int failing
        = firstFailingOfPair(firstGrown, secondGrown, newV, newH, size.width(), failedMesh);
    if (failing >= 0) {
        result.outcome = LineInsertion::Outcome::RuleBroken;
        // A vertical line makes the grown rows v + 3 wide, so one index per preceding row is taken
        // off. With v = 2, failing point 11 is row 2, column 1, which becomes 11 - 2 = 9 in the
        // current rows of 4.
        result.mesh = failedMesh;
        // The current mesh's point at the failing point's row and column.
        result.point = horizontal ? failing : failing - failing / (v + 3);
        return result;
    }
    result.outcome = LineInsertion::Outcome::Inserted;
    result.first = firstGrown;
    result.second = secondGrown;
    return result;
}

QString noSpaceMessage(GridLine line)
{
    return line == GridLine::Horizontal
        ? QCoreApplication::translate(
            "Mesh", "Error: not enough space for a\nnew horizontal line in this sector.")
        : QCoreApplication::translate(
            "Mesh", "Error: not enough space for a\nnew vertical line in this sector.");
}

QString illuminatedPointMessage(bool sourceMesh, int point)
{
    // The number is joined between two separately translated pieces, so a translation has to read
    // correctly around it.
    return (sourceMesh ? QCoreApplication::translate(
                "Mesh",
                "Error: non-convex polygon would be created in source mesh!\nTry to change the "
                "illuminated point (")
                       : QCoreApplication::translate(
                           "Mesh",
                           "Error: non-convex polygon would be created in destination mesh!\nTry "
                           "to change the illuminated point ("))
        + QString::number(point)
        + QCoreApplication::translate("Mesh", ") or an adjacent one before");
}

namespace {

// Projects p onto the line and clamps t, so a point past an end is measured to that end. For p (5,
// 3) and a segment from (0, 0) to (4, 0), t is 1.25, clamped to 1, and the distance is hypot(1,
// 3). A segment of zero length takes t = 0, which avoids dividing by zero.
double distanceToSegment(const QPointF &p, const QPointF &a, const QPointF &b)
{
    const QPointF ab = b - a;
    const double length2 = QPointF::dotProduct(ab, ab);
    const double t
        = length2 > 0 ? std::clamp(QPointF::dotProduct(p - a, ab) / length2, 0.0, 1.0) : 0.0;
    const QPointF nearest = a + t * ab;
    return std::hypot(p.x() - nearest.x(), p.y() - nearest.y());
}

// The mesh without inner row `row` (horizontal) or column `column` (vertical).
MeshPoints withoutLine(const MeshPoints &mesh, GridLine line, int index, int v, int h)
{
    // Copying in the old order keeps the row by row layout; lines after the removed one move down
    // by one index.
    MeshPoints out;
    const int row = v + 2;
    out.reserve(line == GridLine::Horizontal ? row * (h + 1) : (v + 1) * (h + 2));
    for (int r = 0; r < h + 2; ++r)
        for (int c = 0; c < row; ++c)
            if (!(line == GridLine::Horizontal ? r == index : c == index))
                out << mesh.at(r * row + c);
    return out;
}

} // namespace

LineDeletion deleteLine(GridLine line, const MeshPoints &first, const MeshPoints &second,
                        const MeshPoints &searched, int v, int h, const QSize &size,
                        const QPoint &click, double reach)
{
    LineDeletion result;
    const int row = v + 2;
    const bool horizontal = line == GridLine::Horizontal;
    const int lines = horizontal ? h : v;
    // The loops below index all three meshes with the same numbers, so differing sizes end here as
    // NoLine, as does a grid with no inner line of this kind.
    if (lines < 1 || searched.size() != row * (h + 2) || first.size() != searched.size()
        || second.size() != searched.size())
        return result;
    // Starting from reach makes it the cut-off, and a distance equal to it still counts. On a tie
    // the later line wins.
    double best = reach;
    for (int k = 1; k <= lines; ++k) {
        const int along = horizontal ? row : h + 2;
        for (int i = 0; i + 1 < along; ++i) {
            const int a = horizontal ? k * row + i : i * row + k;
            const int b = horizontal ? a + 1 : a + row;
            const double d = distanceToSegment(click, searched.at(a), searched.at(b));
            if (d <= best) {
                best = d;
                result.index = k;
            }
        }
    }
    if (result.index < 0)
        return result;
    const int nv = horizontal ? v : v - 1;
    const int nh = horizontal ? h - 1 : h;
    const MeshPoints candidates[2] = {withoutLine(first, line, result.index, v, h),
                                      withoutLine(second, line, result.index, v, h)};
    // The first mesh is tested completely before the second, unlike in insertion, so a failure
    // there is reported even if the second fails at a lower index.
    for (int m : {0, 1}) {
        const int failing = firstFailingPoint(candidates[m], nv, nh, size);
        if (failing < 0)
            continue;
        // Named as the user sees it, in the meshes that still hold the line.
        int r = failing / (nv + 2);
        // Row and column are found in the reduced width, then stepped past the removed line. With
        // v = 2 and column 1 removed, failing point 4 is row 1, column 1 of rows of 3; the column
        // becomes 2 and the reported point 1 * 4 + 2 = 6.
        int c = failing % (nv + 2);
        if (horizontal && r >= result.index)
            ++r;
        if (!horizontal && c >= result.index)
            ++c;
        result.outcome = LineDeletion::Outcome::RuleBroken;
        result.mesh = m;
        result.point = r * row + c;
        return result;
    }
    result.outcome = LineDeletion::Outcome::Deleted;
    result.first = candidates[0];
    result.second = candidates[1];
    return result;
}
