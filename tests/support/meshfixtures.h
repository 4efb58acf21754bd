#pragma once

#include "mesh/meshpoints.h"

#include <QImage>
#include <QRandomGenerator>

#include <algorithm>
#include <initializer_list>

// Meshes and pictures for the engine's tests and benchmarks.
namespace fixtures {

inline MeshPoints mesh(std::initializer_list<int> coordinates)
{
    MeshPoints points;
    for (auto it = coordinates.begin(); it != coordinates.end(); it += 2)
        points << QPoint(*it, *(it + 1));
    return points;
}

// The regular grid a new mesh starts from: equal inner gaps, the remainder split around them.
inline MeshPoints regularGrid(int width, int height, int v, int h)
{
    const int lcol = (width - 1) / (v + 1);
    const int lriga = (height - 1) / (h + 1);
    const int restoCol = (width - (v + 1) * lcol - 1) / 2;
    const int restoRiga = (height - (h + 1) * lriga - 1) / 2;
    MeshPoints points((v + 2) * (h + 2));
    for (int r = 0; r < h + 2; ++r) {
        for (int c = 0; c < v + 2; ++c) {
            const int x = c == 0 ? 0 : (c == v + 1 ? width - 1 : c * lcol + restoCol);
            const int y = r == 0 ? 0 : (r == h + 1 ? height - 1 : r * lriga + restoRiga);
            points[r * (v + 2) + c] = QPoint(x, y);
        }
    }
    return points;
}

inline bool onSegment(QPoint p, QPoint a, QPoint b)
{
    const qint64 cross
        = qint64(b.x() - a.x()) * (p.y() - a.y()) - qint64(b.y() - a.y()) * (p.x() - a.x());
    return cross == 0 && std::min(a.x(), b.x()) <= p.x() && p.x() <= std::max(a.x(), b.x())
        && std::min(a.y(), b.y()) <= p.y() && p.y() <= std::max(a.y(), b.y());
}

// Strictly inside the polygon (edges excluded), by counting crossings of a ray to the right.
inline bool strictlyInside(QPoint p, const QPoint *polygon, int n)
{
    bool inside = false;
    for (int i = 0, j = n - 1; i < n; j = i++) {
        const QPoint a = polygon[i];
        const QPoint b = polygon[j];
        if (onSegment(p, a, b))
            return false;
        if ((a.y() > p.y()) != (b.y() > p.y())
            && p.x() < double(b.x() - a.x()) * (p.y() - a.y()) / (b.y() - a.y()) + a.x())
            inside = !inside;
    }
    return inside;
}

// Every inner point inside the quadrilateral of its left, lower, right and upper neighbours.
inline bool followsConvexityRule(const MeshPoints &points, int v, int h)
{
    const int s = v + 2;
    for (int r = 1; r <= h; ++r) {
        for (int c = 1; c <= v; ++c) {
            const int i = r * s + c;
            const QPoint quad[4] = {points[i - 1], points[i + s], points[i + 1], points[i - s]};
            if (!strictlyInside(points[i], quad, 4))
                return false;
        }
    }
    return true;
}

// The regular grid with every inner point moved at random, each move kept only while the mesh
// still follows the convexity rule: meshes as the editor lets a user make them.
inline MeshPoints jitteredGrid(QRandomGenerator &random, int width, int height, int v, int h,
                               int reachX, int reachY)
{
    MeshPoints points = regularGrid(width, height, v, h);
    for (int r = 1; r <= h; ++r) {
        for (int c = 1; c <= v; ++c) {
            const int i = r * (v + 2) + c;
            const QPoint home = points[i];
            for (int attempt = 0; attempt < 20; ++attempt) {
                const int x = home.x() + random.bounded(2 * reachX + 1) - reachX;
                const int y = home.y() + random.bounded(2 * reachY + 1) - reachY;
                points[i] = QPoint(std::clamp(x, 1, width - 2), std::clamp(y, 1, height - 2));
                if (followsConvexityRule(points, v, h))
                    break;
                points[i] = home;
            }
        }
    }
    return points;
}

// A picture of random colours; the top byte is left at 0 so that a pixel the engine forgot to
// write stands out (the engine writes 255 there).
inline QImage noisePicture(QRandomGenerator &random, int width, int height)
{
    QImage picture(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        auto *row = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] = random.generate() & 0x00ffffffu;
    }
    return picture;
}

} // namespace fixtures
