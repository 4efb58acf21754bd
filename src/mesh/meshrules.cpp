/*
 * Decides whether mesh points stay inside their four neighbours and which point a click takes. A
 * drop is tested against the picture's border first, then the whole mesh is scanned point by point
 * with the polygon test. Nothing is stored between calls.
 */
#include "meshrules.h"

#include "const/const.h"
#include "mesh/meshgrid.h"

#include <QRect>

bool matPointInPolygon(const QPoint &p, const QPoint &v1, const QPoint &v2, const QPoint &v3,
                       const QPoint &v4)
{
    const QPoint corners[4] = {v1, v2, v3, v4};
    int rcross = 0;
    int lcross = 0;
    for (int i = 0; i < 4; ++i) {
        const QPoint &pi = corners[i];
        const QPoint &pj = corners[(i + 1) % 4];
        if (pi == p)
            return true;
        // A horizontal side straddles in neither sense, so the division below never has a zero
        // divisor.
        const bool rstrad = (pi.y() > p.y()) != (pj.y() > p.y());
        const bool lstrad = (pi.y() < p.y()) != (pj.y() < p.y());
        if (rstrad || lstrad) {
            const double slope = double(pi.x() - pj.x()) / double(pi.y() - pj.y());
            const double x = pi.x() + slope * p.y() - slope * pi.y();
            if (rstrad && x > p.x())
                ++rcross;
            if (lstrad && x < p.x())
                ++lcross;
        }
    }
    // Unequal parity means p lies on a side. In the square from (0, 0) to (10, 10), point (10, 5)
    // counts 0 right and 1 left.
    if ((rcross % 2) != (lcross % 2))
        return false;
    return rcross % 2 == 1;
}

int maxValue(int a, int b)
{
    return a > b ? a : b;
}

int firstFailingPoint(const MeshPoints &mesh, int rowLength, int begin, int end, int width)
{
    for (int i = begin; i < end; ++i) {
        const int x = mesh.at(i).x();
        if (x == width - 1 || x == 0)
            continue;
        // Left, lower, right, upper: the order walks round the quadrilateral.
        if (!matPointInPolygon(mesh.at(i), mesh.at(i - 1), mesh.at(i + rowLength), mesh.at(i + 1),
                               mesh.at(i - rowLength)))
            return i;
    }
    return -1;
}

int firstFailingPoint(const MeshPoints &mesh, int v, int h, const QSize &size)
{
    const int rowLength = v + 2;
    // Leaves out the top and bottom rows. With v = 2 and h = 2 it covers indices 5 to 10.
    return firstFailingPoint(mesh, rowLength, v + 3, rowLength * (h + 2) - v - 3, size.width());
}

int pickMeshPoint(const MeshPoints &mesh, const QSize &size, const QPoint &at, PickOrder order,
                  int square)
{
    int picked = -1;
    for (int i = 0; i < mesh.size(); ++i) {
        const QPoint p = mesh.at(i);
        if (isBorderPoint(p, size))
            continue;
        const QRect pickSquare(p.x() - square / 2, p.y() - square / 2, square, square);
        if (!pickSquare.contains(at))
            continue;
        // Without the break, later hits overwrite earlier ones.
        picked = i;
        if (order == PickOrder::LowestIndexWins)
            break;
    }
    return picked;
}

int refusedDropPoint(const MeshPoints &mesh, int punto, int v, int h, const QSize &size)
{
    // Must come first: the scan skips points at x = 0 or width - 1.
    if (!QRect(1, 1, size.width() - 2, size.height() - 2).contains(mesh.at(punto)))
        return punto;
    return firstFailingPoint(mesh, v, h, size);
}
