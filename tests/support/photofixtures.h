#pragma once

#include "mesh/meshpoints.h"

#include <QFile>
#include <QImage>

#include <algorithm>
#include <cmath>

// Real photographs for the smooth rendering's quality: a photo, a copy of it moved by a known
// smooth map, and the meshes that follow the map.
namespace photos {

// scikit-image's astronaut (public domain), 512 x 512, as Debian installs it; null without it.
inline QImage astronaut()
{
    const QString path
        = QStringLiteral("/usr/lib/python3/dist-packages/skimage/data/astronaut.png");
    QImage picture;
    if (!QFile::exists(path) || !picture.load(path))
        return QImage();
    return picture.convertToFormat(QImage::Format_RGB32);
}

// Where the moved copy's pixel q shows the photo: q moved by a smooth swirl of `reach` pixels
// at most, nothing at the borders.
inline QPointF movedFrom(QPointF q, QSize size, double reach)
{
    const double u = q.x() / (size.width() - 1);
    const double v = q.y() / (size.height() - 1);
    const double envelope = std::sin(M_PI * u) * std::sin(M_PI * v);
    return q
        + reach * envelope
        * QPointF(std::sin(2 * M_PI * (1.5 * v + 0.2)), std::cos(2 * M_PI * (1.2 * u + 0.1)));
}

inline double keys(double t)
{
    t = std::abs(t);
    return t < 1 ? 1.5 * t * t * t - 2.5 * t * t + 1
        : t < 2  ? -0.5 * t * t * t + 2.5 * t * t - 4 * t + 2
                 : 0;
}

// The photo moved by `movedFrom`, sampled bicubically.
inline QImage movedCopy(const QImage &photo, double reach)
{
    QImage moved(photo.size(), QImage::Format_RGB32);
    const int w = photo.width();
    const int h = photo.height();
    for (int y = 0; y < h; ++y) {
        auto *out = reinterpret_cast<QRgb *>(moved.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const QPointF from = movedFrom(QPointF(x, y), photo.size(), reach);
            const int x0 = int(std::floor(from.x()));
            const int y0 = int(std::floor(from.y()));
            double sum[3] = {0, 0, 0};
            for (int j = -1; j <= 2; ++j) {
                const auto *row = reinterpret_cast<const QRgb *>(
                    photo.constScanLine(std::clamp(y0 + j, 0, h - 1)));
                const double wy = keys(from.y() - (y0 + j));
                for (int i = -1; i <= 2; ++i) {
                    const QRgb p = row[std::clamp(x0 + i, 0, w - 1)];
                    const double weight = wy * keys(from.x() - (x0 + i));
                    sum[0] += weight * qRed(p);
                    sum[1] += weight * qGreen(p);
                    sum[2] += weight * qBlue(p);
                }
            }
            const auto level = [](double value) { return std::clamp(int(value + 0.5), 0, 255); };
            out[x] = qRgb(level(sum[0]), level(sum[1]), level(sum[2]));
        }
    }
    return moved;
}

// The moved copy's mesh is `grid`; the photo's mesh holds, for each of its points, where the
// map takes it from, rounded to the pixel as a mesh file keeps it.
inline MeshPoints photoMesh(const MeshPoints &grid, QSize size, double reach)
{
    MeshPoints points(grid.size());
    for (int i = 0; i < grid.size(); ++i) {
        const QPointF from = movedFrom(QPointF(grid[i]), size, reach);
        points[i] = QPoint(std::clamp(int(std::lround(from.x())), 0, size.width() - 1),
                           std::clamp(int(std::lround(from.y())), 0, size.height() - 1));
    }
    return points;
}

// Peak signal-to-noise ratio of b against a over the three colour channels, in dB.
inline double psnr(const QImage &a, const QImage &b)
{
    double squares = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *ra = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *rb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            for (int c = 0; c < 3; ++c) {
                const double d = double(ra[x] >> (8 * c) & 0xff) - double(rb[x] >> (8 * c) & 0xff);
                squares += d * d;
            }
        }
    }
    const double mean = squares / (3.0 * a.width() * a.height());
    return mean == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mean);
}

} // namespace photos
