/*
 * Moves the inner points of a destination mesh to follow feature pairs, a motion function or a
 * drag, without letting cells fold. PairMap turns pairs into a smooth map of the plane; fitToPairs
 * and fitToMotion use one to propose a place for each source point, while dragWithNeighbours
 * proposes places around one dragged point. Proposals are real-valued and may lie outside the
 * picture or break the mesh. keepRule makes them usable: placeTargets brings them inside and
 * rounds them, then moves are shortened until the mesh holds. Meshes are flat lists of (v + 2) *
 * (h + 2) points, and border points never move.
 */
#include "meshfit.h"

#include "common/regularfile.h"
#include "common/workingdir.h"
#include "mesh/meshgrid.h"
#include "mesh/meshrules.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRectF>

#include <algorithm>
#include <cmath>

namespace {

// Solves a x = b in place by elimination with partial pivoting; false when the system is
// singular.
bool solve(QList<QList<double>> a, QList<double> &b)
{
    // The matrix is a copy, so a caller can solve for x and y with the same one. On failure b is
    // left half worked and must be thrown away.
    const int n = int(b.size());
    double largest = 0;
    for (const auto &row : a)
        for (double value : row)
            largest = std::max(largest, std::abs(value));
    // The threshold follows the largest entry, since kernel values and squared coordinates can be
    // very large and a fixed limit would mean nothing for them.
    const double tiny = 1e-12 * std::max(largest, 1.0);
    for (int c = 0; c < n; ++c) {
        // The spline matrix has zeros on its diagonal, because a point's kernel with itself is 0.
        // Without the row swap the first division would be by zero.
        int pivot = c;
        for (int r = c + 1; r < n; ++r)
            if (std::abs(a[r][c]) > std::abs(a[pivot][c]))
                pivot = r;
        if (std::abs(a[pivot][c]) <= tiny)
            return false;
        std::swap(a[c], a[pivot]);
        std::swap(b[c], b[pivot]);
        for (int r = c + 1; r < n; ++r) {
            const double f = a[r][c] / a[c][c];
            if (f == 0)
                continue;
            for (int k = c; k < n; ++k)
                a[r][k] -= f * a[c][k];
            b[r] -= f * b[c];
        }
    }
    // Back substitution runs from the last unknown upwards, because each row needs the unknowns to
    // its right already solved.
    for (int c = n - 1; c >= 0; --c) {
        double sum = b[c];
        for (int k = c + 1; k < n; ++k)
            sum -= a[c][k] * b[k];
        b[c] = sum / a[c][c];
    }
    return true;
}

double kernel(const QPointF &a, const QPointF &b)
{
    const double dx = a.x() - b.x();
    const double dy = a.y() - b.y();
    const double r2 = dx * dx + dy * dy;
    // The thin-plate kernel r² ln r². It tends to 0 with the distance, but computing it at 0 would
    // multiply 0 by minus infinity and give NaN. At distance 2 it is 4 ln 4, about 5.55.
    return r2 > 0 ? r2 * std::log(r2) : 0.0;
}

bool isInner(int i, int v, int h)
{
    // With v = 2 a row holds 4 points, so index 5 is row 1, column 1 and inner, while index 7 is
    // in column 3, the right border.
    const int row = v + 2;
    const int r = i / row;
    const int c = i % row;
    return r > 0 && r <= h && c > 0 && c <= v;
}

} // namespace

// Tries the most flexible map first and falls back as the pairs allow: a spline through every
// pair, an affine map, a similarity, a translation. Surplus entries of the longer list are
// ignored. With no pairs at all the coefficients keep their initial values.
PairMap::PairMap(const QList<QPointF> &from, const QList<QPointF> &to)
{
    const int n = int(std::min(from.size(), to.size()));
    if (n == 0)
        return;
    // The upper bound limits the work, as elimination grows with the cube of the number of pairs.
    // Above it the affine fit below is used, which no longer passes through each pair.
    if (n >= 4 && n <= maxFeaturePairs) {
        // [K P; P' 0] [w; a] = [target; 0], per axis.
        const int m = n + 3;
        QList<QList<double>> a(m, QList<double>(m, 0.0));
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j)
                a[i][j] = kernel(from[i], from[j]);
            const double p[3] = {1.0, from[i].x(), from[i].y()};
            for (int k = 0; k < 3; ++k) {
                // The three extra rows and columns carry the affine part. They also force the
                // kernel weights to sum to zero, alone and multiplied by x or y, so that the
                // spline adds no affine part of its own.
                a[i][n + k] = p[k];
                a[n + k][i] = p[k];
            }
        }
        QList<double> bx(m, 0.0);
        QList<double> by(m, 0.0);
        for (int i = 0; i < n; ++i) {
            bx[i] = to[i].x();
            by[i] = to[i].y();
        }
        // Members are set only once both axes are solved; a failure on either leaves centres
        // empty, and the fallbacks start from fresh lists.
        if (solve(a, bx) && solve(a, by)) {
            centres = from.mid(0, n);
            wx = bx.mid(0, n);
            wy = by.mid(0, n);
            std::copy(bx.begin() + n, bx.end(), ax);
            std::copy(by.begin() + n, by.end(), ay);
            return;
        }
        // Pairs on one line or doubled: no spline goes through them; the affine map will do.
    }
    if (n >= 3) {
        // Least squares over every pair: exact through three that span the plane.
        QList<QList<double>> normal(3, QList<double>(3, 0.0));
        QList<double> bx(3, 0.0);
        QList<double> by(3, 0.0);
        for (int i = 0; i < n; ++i) {
            const double p[3] = {1.0, from[i].x(), from[i].y()};
            for (int r = 0; r < 3; ++r) {
                for (int c = 0; c < 3; ++c)
                    normal[r][c] += p[r] * p[c];
                bx[r] += p[r] * to[i].x();
                by[r] += p[r] * to[i].y();
            }
        }
        // Fails when the source points lie on one line, as they then say nothing about the
        // direction across it.
        if (solve(normal, bx) && solve(normal, by)) {
            std::copy(bx.begin(), bx.end(), ax);
            std::copy(by.begin(), by.end(), ay);
            return;
        }
    }
    // The similarity through the first two distinct points, else the mean translation.
    for (int j = 1; j < n; ++j) {
        const QPointF dz = from[j] - from[0];
        const double d2 = dz.x() * dz.x() + dz.y() * dz.y();
        if (d2 == 0)
            continue;
        const QPointF dw = to[j] - to[0];
        // a = dw / dz as complex numbers; the map is z -> a (z - z0) + w0.
        const double re = (dw.x() * dz.x() + dw.y() * dz.y()) / d2;
        // For (0, 0) to (5, 5) and (10, 0) to (5, 25), dz is (10, 0) and dw is (0, 20), so re = 0
        // and im = 2: a quarter turn at double size. The second point then maps to x = 5 and y = 5
        // + 2 * 10 = 25.
        const double im = (dw.y() * dz.x() - dw.x() * dz.y()) / d2;
        ax[1] = re;
        ax[2] = -im;
        ay[1] = im;
        ay[2] = re;
        ax[0] = to[0].x() - re * from[0].x() + im * from[0].y();
        ay[0] = to[0].y() - im * from[0].x() - re * from[0].y();
        return;
    }
    // Reached when all source points coincide, a single pair included. Only the constant terms are
    // set, so the linear part keeps its initial values. Shifts of (4, 0) and (0, 2) average to (2,
    // 1).
    QPointF shift;
    for (int i = 0; i < n; ++i)
        shift += to[i] - from[i];
    ax[0] = shift.x() / n;
    ay[0] = shift.y() / n;
}

QPointF PairMap::operator()(const QPointF &p) const
{
    double x = ax[0] + ax[1] * p.x() + ax[2] * p.y();
    double y = ay[0] + ay[1] * p.x() + ay[2] * p.y();
    // centres is filled only by the spline, so for the simpler maps the affine part is the whole
    // result.
    for (int i = 0; i < centres.size(); ++i) {
        const double u = kernel(p, centres[i]);
        x += wx[i] * u;
        y += wy[i] * u;
    }
    return QPointF(x, y);
}

// Turns proposals into whole-pixel targets for the inner points; border points keep their place.
// Lists of the wrong length return the mesh unchanged. The picture must be at least 3 x 3, or the
// final clamp would have its bounds crossed.
MeshPoints placeTargets(const MeshPoints &before, const QList<QPointF> &proposed, int v, int h,
                        const QSize &size)
{
    const int row = v + 2;
    const int n = row * (h + 2);
    MeshPoints target = before;
    if (before.size() != n || proposed.size() != n)
        return target;
    // The last pixel column and row belong to the border, so inner points end one short of them:
    // at x = 99 in a picture 101 wide.
    const double right = size.width() - 2;
    const double bottom = size.height() - 2;
    QList<double> x(n);
    QList<double> y(n);
    for (int i = 0; i < n; ++i) {
        // A proposal that is infinite or not a number is replaced by the point's present position,
        // as rounding it would give no meaningful pixel.
        const bool usable
            = isInner(i, v, h) && std::isfinite(proposed[i].x()) && std::isfinite(proposed[i].y());
        x[i] = usable ? proposed[i].x() : before[i].x();
        y[i] = usable ? proposed[i].y() : before[i].y();
    }
    // A point sent out of the picture goes halfway between the edge and its neighbour on the way
    // in, which is placed first: points pushed out side by side keep their order and their
    // cells some room, instead of piling up on the edge.
    for (int r = 1; r <= h; ++r) {
        // Runs towards the left edge so that the neighbour at c + 1 is final. With x proposed as
        // -30 and -10 beside a point at 40, the second becomes 20 and then the first 10.
        for (int c = v; c >= 1; --c)
            if (x[r * row + c] < 1)
                x[r * row + c] = 0.5 * x[r * row + c + 1];
        // The same towards the right edge, now relying on c - 1: in a picture 101 wide, a point
        // beyond the edge beside one at 60 goes to 80.
        for (int c = 1; c <= v; ++c)
            if (x[r * row + c] > right)
                x[r * row + c] = 0.5 * (x[r * row + c - 1] + size.width() - 1);
    }
    for (int c = 1; c <= v; ++c) {
        for (int r = h; r >= 1; --r)
            if (y[r * row + c] < 1)
                y[r * row + c] = 0.5 * y[(r + 1) * row + c];
        for (int r = 1; r <= h; ++r)
            if (y[r * row + c] > bottom)
                y[r * row + c] = 0.5 * (y[(r - 1) * row + c] + size.height() - 1);
    }
    for (int i = 0; i < n; ++i)
        if (isInner(i, v, h))
            target[i] = QPoint(qRound(std::clamp(x[i], 1.0, right)),
                               qRound(std::clamp(y[i], 1.0, bottom)));
    return target;
}

// Starts with all inner points at their targets and shortens moves, pass by pass, until no test
// fails or nothing is left to shorten. Wrong list lengths or a picture under 3 x 3 give back the
// mesh as it was.
MeshFit keepRule(const MeshPoints &before, const QList<QPointF> &proposed, int v, int h,
                 const QSize &size)
{
    MeshFit fit;
    fit.mesh = before;
    const int row = v + 2;
    const int n = row * (h + 2);
    if (before.size() != n || proposed.size() != n || size.width() < 3 || size.height() < 3)
        return fit;

    const MeshPoints target = placeTargets(before, proposed, v, h, size);
    // The part of its move each point still makes: 1 puts it at the target, 0 leaves it where it
    // was. Border points stay at 0, so takeBack cannot touch them.
    QList<double> share(n, 0.0);
    for (int i = 0; i < n; ++i)
        if (isInner(i, v, h))
            share[i] = 1.0;
    auto place = [&] {
        for (int i = 0; i < n; ++i)
            fit.mesh[i] = share[i] == 1.0 ? target[i]
                : share[i] == 0.0
                ? before[i]
                : QPoint(qRound(before[i].x() + share[i] * (target[i].x() - before[i].x())),
                         qRound(before[i].y() + share[i] * (target[i].y() - before[i].y())));
    };
    place();
    auto takeBack = [&](int j) {
        if (share[j] == 0.0)
            return false;
        // A share goes 1, 1/2, 1/4, 1/8, 1/16 and then 0. Five steps at most per point are what
        // makes the loop below end.
        share[j] = share[j] > 1.0 / 16 ? share[j] / 2 : 0.0;
        return true;
    };
    for (;;) {
        bool changed = false;
        // Shares change during a pass but positions only at its end, so all tests of a pass see
        // the same mesh. A point involved in several failures can be halved more than once before
        // it is placed again.
        for (int i = row + 1; i < n - row - 1; ++i) {
            const QPoint p = fit.mesh[i];
            if (p.x() == 0 || p.x() == size.width() - 1)
                continue;
            if (matPointInPolygon(p, fit.mesh[i - 1], fit.mesh[i + row], fit.mesh[i + 1],
                                  fit.mesh[i - row]))
                continue;
            // The failing point goes back first; only once it is home are its neighbours, whose
            // moves then broke it, taken back too. So a fold is mended where it is.
            if (takeBack(i)) {
                changed = true;
                continue;
            }
            // takeBack comes before || so that it runs for each neighbour; the other way round,
            // the first success would skip the rest.
            for (int j : {i - 1, i + 1, i - row, i + row})
                changed = takeBack(j) || changed;
        }
        // The rule lets a point sit on a neighbour or on the line between two: a cell of no
        // area (or turned over) that the engine would pull its picture into. Its moved corners
        // go back together.
        for (int r = 0; r <= h; ++r) {
            for (int c = 0; c <= v; ++c) {
                const int i = r * row + c;
                if (cellKeepsArea(fit.mesh[i], fit.mesh[i + row], fit.mesh[i + row + 1],
                                  fit.mesh[i + 1]))
                    continue;
                // Here too the call stands before || changed, so all inner corners of the cell go
                // back and not just the first.
                for (int j : {i, i + row, i + row + 1, i + 1})
                    changed = (isInner(j, v, h) && takeBack(j)) || changed;
            }
        }
        // Nothing left to take back: the rule holds, or it was broken before the move.
        if (!changed)
            break;
        place();
    }
    // Counts the inner points that did not reach their target, comparing final pixels: a shortened
    // move that rounds to the target is not counted.
    for (int i = 0; i < n; ++i)
        if (isInner(i, v, h) && fit.mesh[i] != target[i])
            ++fit.heldBack;
    return fit;
}

// The corners are upper left, lower left, lower right and upper right. Both triangles on the
// diagonal V1 V3 must keep their turning sense, and a product of zero, meaning three corners on
// one line, is refused.
bool cellKeepsArea(const QPoint &v1, const QPoint &v2, const QPoint &v3, const QPoint &v4)
{
    const auto cross = [](const QPoint &o, const QPoint &a, const QPoint &b) {
        // One factor is widened first so that the products are computed in 64 bits. For a square
        // of side 10 the two results are -100 and 100.
        return qint64(a.x() - o.x()) * (b.y() - o.y()) - qint64(a.y() - o.y()) * (b.x() - o.x());
    };
    // On the screen, y downwards: V1 V2 V3 turns one way, V1 V4 V3 the other.
    return cross(v1, v2, v3) < 0 && cross(v1, v4, v3) > 0;
}

int firstFlatCell(const MeshPoints &mesh, int v, int h)
{
    const int row = v + 2;
    // A mesh whose length does not match its counts gives -1, the same answer as a mesh without
    // flat cells.
    if (v < 0 || h < 0 || mesh.size() != row * (h + 2))
        return -1;
    for (int r = 0; r <= h; ++r)
        for (int c = 0; c <= v; ++c) {
            const int i = r * row + c;
            if (!cellKeepsArea(mesh[i], mesh[i + row], mesh[i + row + 1], mesh[i + 1]))
                return r * (v + 1) + c;
        }
    return -1;
}

// Builds the map from the complete pairs, then adds border points, each going from its source to
// its destination place, so that the map stays tied to the frame. With no complete pair or
// mismatched meshes no border points are added.
PairMap pairsMap(const MeshPoints &src, const MeshPoints &dst, const FeaturePairs &pairs, int v,
                 int h)
{
    QList<QPointF> from;
    QList<QPointF> to;
    for (const FeaturePair &pair : pairs) {
        if (pair.complete()) {
            from << *pair.src;
            to << *pair.dst;
        }
    }
    const int row = v + 2;
    const int n = row * (h + 2);
    if (from.isEmpty() || src.size() != n || dst.size() != n)
        return PairMap(from, to);
    // Taken before border points join the list, so that they are measured against the pairs only
    // and not against each other.
    const int paired = int(from.size());
    const double cellW = double(src[row - 1].x() - src[0].x()) / (v + 1);
    const double cellH = double(src[n - 1].y() - src[0].y()) / (h + 1);
    // Half the shorter average cell side: with cells of 100 x 60, a border point closer than 30 to
    // a pair is left out, as it would pull against that pair over a short distance.
    const double room = 0.5 * std::min(cellW, cellH);
    for (int i = 0; i < n; ++i) {
        if (isInner(i, v, h))
            continue;
        const QPointF p(src[i]);
        const bool crowded
            = std::any_of(from.begin(), from.begin() + paired, [&](const QPointF &q) {
                  return std::hypot(p.x() - q.x(), p.y() - q.y()) < room;
              });
        if (!crowded) {
            from << p;
            to << QPointF(dst[i]);
        }
    }
    return PairMap(from, to);
}

MeshFit fitToPairs(const MeshPoints &src, const MeshPoints &dst, const FeaturePairs &pairs, int v,
                   int h, const QSize &size)
{
    if (src.size() != dst.size()
        || std::none_of(pairs.begin(), pairs.end(),
                        [](const FeaturePair &p) { return p.complete(); }))
        return {dst, 0};
    // The map is built from source to destination and applied to the source mesh, but keepRule
    // starts from dst, so a shortened move ends between the present destination and the proposal.
    const PairMap map = pairsMap(src, dst, pairs, v, h);
    QList<QPointF> proposed;
    proposed.reserve(src.size());
    for (const QPoint &p : src)
        proposed << map(QPointF(p));
    return keepRule(dst, proposed, v, h, size);
}

MeshFit fitToMotion(const MeshPoints &src, const MeshPoints &dst,
                    const std::function<QPointF(const QPointF &)> &motion,
                    const FeaturePairs &pairs, int v, int h, const QSize &size)
{
    if (src.size() != dst.size())
        return {dst, 0};
    QList<QPointF> anchors;
    QList<QPointF> corrected;
    for (const FeaturePair &pair : pairs) {
        if (pair.complete()) {
            anchors << *pair.src;
            // The target is the source point plus what the motion misses there. If the motion
            // takes x = 100 to 110 and the pair says 115, the corrected value is 105, so miss(p) -
            // p gives 5.
            corrected << *pair.src + (*pair.dst - (*pair.src + motion(*pair.src)));
        }
    }
    const PairMap miss(anchors, corrected);
    // The pairs' reach: a fifth of the picture's diagonal.
    const double reach = 0.2 * std::hypot(size.width(), size.height());
    QList<QPointF> proposed;
    proposed.reserve(src.size());
    for (const QPoint &point : src) {
        const QPointF p(point);
        QPointF to = p + motion(p);
        // Without pairs the motion stands alone, and the map built from no anchors is not used.
        if (!anchors.isEmpty()) {
            double nearest = std::numeric_limits<double>::max();
            for (const QPointF &a : anchors)
                nearest = std::min(nearest, std::hypot(p.x() - a.x(), p.y() - a.y()));
            // The correction is full at a pair and fades with the distance to the nearest one. In
            // a 300 x 400 picture the reach is 100, so at 100 pixels about 0.61 of it remains and
            // at 200 about 0.14.
            const double weight = std::exp(-0.5 * (nearest / reach) * (nearest / reach));
            to += weight * (miss(p) - p);
        }
        proposed << to;
    }
    return keepRule(dst, proposed, v, h, size);
}

// Returns proposals only: nothing here checks the edges or the rule, which is what keepRule does.
// An index off the mesh or a wrong length returns the present positions.
QList<QPointF> dragWithNeighbours(const MeshPoints &mesh, int point, const QPoint &to,
                                  double radius, int v, int h, const QSize &size)
{
    QList<QPointF> proposed;
    proposed.reserve(mesh.size());
    for (const QPoint &p : mesh)
        proposed << QPointF(p);
    if (point < 0 || point >= mesh.size() || mesh.size() != (v + 2) * (h + 2) || size.isEmpty())
        return proposed;
    const QPointF centre(mesh[point]);
    const QPointF shift = QPointF(to) - centre;
    for (int i = 0; i < mesh.size(); ++i) {
        if (!isInner(i, v, h))
            continue;
        const double d = std::hypot(mesh[i].x() - centre.x(), mesh[i].y() - centre.y());
        // A radius of zero or less moves the dragged point alone. Distances are taken in the mesh
        // before the drag, so the order of the loop does not matter.
        if (i != point && (radius <= 0 || d >= radius))
            continue;
        const double q = radius > 0 ? d / radius : 0.0;
        // Falls smoothly from 1 at the centre to 0 at the radius, so no step shows at the rim.
        // Halfway out it is 0.75 squared, about 0.56, and a drag of 40 pixels carries a neighbour
        // 22.5.
        const double falloff = (1 - q * q) * (1 - q * q);
        proposed[i] = QPointF(mesh[i]) + (i == point ? 1.0 : falloff) * shift;
    }
    return proposed;
}

bool readPairsFile(const QString &path, const QSize &size, FeaturePairs &pairs, QString *problem)
{
    auto refuse = [problem](const QString &reason) {
        if (problem)
            *problem = reason;
        return false;
    };
    // A path that does not exist passes this test and is reported by the failed read below.
    if (QFileInfo::exists(path) && !isRegularFile(path))
        return refuse(path + QStringLiteral(" is not a regular file"));
    // Hundreds of pairs are a lot; anything far larger is not a pairs file.
    std::optional<QByteArray> bytes = readBoundedFile(path, 4 << 20);
    if (!bytes)
        return refuse(
            QCoreApplication::translate("Mesh", "%1 cannot be read or is too large").arg(path));
    if (bytes->startsWith("\xEF\xBB\xBF"))
        bytes->remove(0, 3);
    FeaturePairs read;
    const QList<QByteArray> lines = bytes->split('\n');
    for (int n = 0; n < lines.size(); ++n) {
        const QByteArray line = lines[n].trimmed();
        // A # is recognised only at the start of a line; after the numbers it would count as a
        // fifth field and the line would be refused.
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> fields = line.simplified().split(' ');
        double value[4];
        bool ok = fields.size() == 4;
        for (int k = 0; ok && k < 4; ++k) {
            value[k] = fields[k].toDouble(&ok);
            ok = ok && std::isfinite(value[k]);
        }
        if (!ok)
            return refuse(QCoreApplication::translate(
                              "Mesh",
                              "line %1 of %2 is not four numbers: source x, source y, "
                              "destination x, destination y")
                              .arg(n + 1)
                              .arg(path));
        // Coordinates run to the centre of the last pixel: in a picture 400 wide, 399 is accepted
        // and 399.5 is not.
        const QRectF picture(0, 0, size.width() - 1, size.height() - 1);
        const QPointF src(value[0], value[1]);
        const QPointF dst(value[2], value[3]);
        if (!picture.contains(src) || !picture.contains(dst))
            return refuse(QCoreApplication::translate(
                              "Mesh", "line %1 of %2 lies outside the %3 x %4 pictures")
                              .arg(n + 1)
                              .arg(path)
                              .arg(size.width())
                              .arg(size.height()));
        read << FeaturePair {src, dst};
    }
    if (read.size() > maxFeaturePairs)
        return refuse(QCoreApplication::translate(
                          "Mesh", "%1 holds %2 pairs, more than the %3 a fit goes through")
                          .arg(path)
                          .arg(read.size())
                          .arg(maxFeaturePairs));
    if (read.isEmpty())
        return refuse(QCoreApplication::translate("Mesh", "no pairs in %1").arg(path));
    // Assigned only after the whole file has passed, so a refused file leaves the caller's pairs
    // untouched.
    pairs = read;
    return true;
}
