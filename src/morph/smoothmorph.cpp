#include "smoothmorph.h"

#include "morph/morphcells.h"
#include "morph/workerpool.h"

#include <emmintrin.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <vector>

namespace {

// A pixel closer than this to a triangle's edge (in pixels) belongs to the triangle: the two
// triangles of a shared edge both take the pixels on it, whatever their rounding, so no pixel
// falls between them. The first one in cell order keeps it.
constexpr double edgeTolerance = 1e-6;
// Twice the area below which a triangle holds no pixel.
constexpr double noArea = 1e-9;
constexpr int bandRows = 8;

bool insideOrNear(double ax, double ay, double bx, double by, double cx, double cy, double px,
                  double py)
{
    // Far outside the triangle's box: no need to look closer.
    if (px < std::min({ax, bx, cx}) - 1 || px > std::max({ax, bx, cx}) + 1
        || py < std::min({ay, by, cy}) - 1 || py > std::max({ay, by, cy}) + 1)
        return false;
    const double area = (bx - ax) * (cy - ay) - (cx - ax) * (by - ay);
    if (std::abs(area) < noArea)
        return false;
    const double sign = area > 0 ? 1 : -1;
    const double x[3] = {ax, bx, cx};
    const double y[3] = {ay, by, cy};
    for (int k = 0; k < 3; ++k) {
        const int j = (k + 1) % 3;
        const double ex = x[j] - x[k];
        const double ey = y[j] - y[k];
        const double cross = ex * (py - y[k]) - ey * (px - x[k]);
        if (sign * cross < -edgeTolerance * std::hypot(ex, ey))
            return false;
    }
    return true;
}

// The affine map that takes a triangle's corners p[k] to the values f[k]: f = a x + b y + c.
struct Affine
{
    double a = 0;
    double b = 0;
    double c = 0;

    double at(double x, double y) const { return a * x + b * y + c; }
};

Affine affineThrough(const QPointF p[3], const double f[3])
{
    const double d = (p[1].x() - p[0].x()) * (p[2].y() - p[0].y())
        - (p[2].x() - p[0].x()) * (p[1].y() - p[0].y());
    Affine m;
    m.a = ((f[1] - f[0]) * (p[2].y() - p[0].y()) - (f[2] - f[0]) * (p[1].y() - p[0].y())) / d;
    m.b = ((p[1].x() - p[0].x()) * (f[2] - f[0]) - (p[2].x() - p[0].x()) * (f[1] - f[0])) / d;
    m.c = f[0] - m.a * p[0].x() - m.b * p[0].y();
    return m;
}

// One edge as a bound on x in each row: x >= (or <=) slope * y + offset.
struct EdgeBound
{
    double slope = 0;
    double offset = 0;
    bool lower = true;
};

// A triangle of the intermediate mesh, ready for the rows it covers.
struct Triangle
{
    int firstRow = 0;
    int lastRow = -1;
    int bounds = 0;
    EdgeBound bound[3];
    bool still = false; // sampled at each pixel's own position
    Affine startX, startY, endX, endY;
};

// The triangle p[0] p[1] p[2], its corners in the start and end meshes s[] and e[].
Triangle makeTriangle(const QPointF p[3], const QPointF s[3], const QPointF e[3], bool still,
                      int height)
{
    Triangle t;
    const double area = (p[1].x() - p[0].x()) * (p[2].y() - p[0].y())
        - (p[2].x() - p[0].x()) * (p[1].y() - p[0].y());
    if (!(std::abs(area) >= noArea))
        return t; // no rows
    const double sign = area > 0 ? 1 : -1;
    double top = p[0].y();
    double bottom = p[0].y();
    for (int k = 0; k < 3; ++k) {
        top = std::min(top, p[k].y());
        bottom = std::max(bottom, p[k].y());
        const QPointF a = p[k];
        const QPointF b = p[(k + 1) % 3];
        const double ex = b.x() - a.x();
        const double ey = b.y() - a.y();
        // A level edge bounds only the rows, as the triangle's top or bottom does.
        if (std::abs(ey) < noArea)
            continue;
        // Inside: sign * (ex (Y - ay) - ey (X - ax)) >= -tolerance * |e|, solved for X.
        EdgeBound &bound = t.bound[t.bounds++];
        bound.slope = ex / ey;
        bound.offset = a.x() - a.y() * ex / ey + edgeTolerance * std::hypot(ex, ey) / (sign * ey);
        bound.lower = sign * ey < 0;
    }
    t.firstRow = int(std::max(0.0, std::ceil(top - edgeTolerance)));
    t.lastRow = int(std::min(double(height - 1), std::floor(bottom + edgeTolerance)));
    t.still = still;
    double f[3];
    for (int k = 0; k < 3; ++k)
        f[k] = s[k].x();
    t.startX = affineThrough(p, f);
    for (int k = 0; k < 3; ++k)
        f[k] = s[k].y();
    t.startY = affineThrough(p, f);
    for (int k = 0; k < 3; ++k)
        f[k] = e[k].x();
    t.endX = affineThrough(p, f);
    for (int k = 0; k < 3; ++k)
        f[k] = e[k].y();
    t.endY = affineThrough(p, f);
    return t;
}

// The pixels x0 ... x1 of row y that the triangle holds (empty when x0 > x1).
void rowSpan(const Triangle &t, int y, int width, int &x0, int &x1)
{
    double lo = 0;
    double hi = width - 1;
    for (int k = 0; k < t.bounds; ++k) {
        const double at = t.bound[k].slope * y + t.bound[k].offset;
        if (t.bound[k].lower)
            lo = std::max(lo, std::ceil(at));
        else
            hi = std::min(hi, std::floor(at));
    }
    // Also a bound that is not a number ends here, as an empty span.
    if (!(lo <= hi)) {
        x0 = 1;
        x1 = 0;
        return;
    }
    x0 = int(lo);
    x1 = int(hi);
}

void interpolate(const MeshPointsF &start, const MeshPointsF &end, double alfa,
                 MeshPointsF &intermediate)
{
    intermediate.resize(start.size());
    for (int i = 0; i < start.size(); ++i)
        intermediate[i] = QPointF(start[i].x() * (1 - alfa) + end[i].x() * alfa,
                                  start[i].y() * (1 - alfa) + end[i].y() * alfa);
}

// Cell c's triangle k (1: V1 V2 V3, 2: V1 V4 V3) in the mesh `m`.
void corners(const QPointF *m, int c, int stride, int k, QPointF out[3])
{
    out[0] = m[c];
    out[1] = k == 1 ? m[c + stride] : m[c + 1];
    out[2] = m[c + stride + 1];
}

bool stillCell(const SmoothFrame &frame, int c, int stride)
{
    const QPointF *s = frame.startMesh.constData();
    const QPointF *e = frame.endMesh.constData();
    for (const int i : {c, c + 1, c + stride, c + stride + 1})
        if (s[i] != e[i])
            return false;
    return true;
}

struct Sampler
{
    const QRgb *bits;
    qsizetype stride;
    int width;
    int height;

    // Bilinear at (u, v), both already inside the picture of at least two columns and rows.
    // At the last column or row the four pixels move one back and the weight becomes 1, so
    // that the two pixels of each row are one load.
    __m128 at(double u, double v) const
    {
        int x0 = int(u);
        int y0 = int(v);
        float wx = float(u - x0);
        float wy = float(v - y0);
        if (x0 >= width - 1) {
            x0 = width - 2;
            wx = 1;
        }
        if (y0 >= height - 1) {
            y0 = height - 2;
            wy = 1;
        }
        const QRgb *p = bits + y0 * stride + x0;
        const __m128i zero = _mm_setzero_si128();
        const __m128i four
            = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)),
                                 _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p + stride)));
        const __m128i upper = _mm_unpacklo_epi8(four, zero);
        const __m128i lower = _mm_unpackhi_epi8(four, zero);
        const __m128 p00 = _mm_cvtepi32_ps(_mm_unpacklo_epi16(upper, zero));
        const __m128 p01 = _mm_cvtepi32_ps(_mm_unpackhi_epi16(upper, zero));
        const __m128 p10 = _mm_cvtepi32_ps(_mm_unpacklo_epi16(lower, zero));
        const __m128 p11 = _mm_cvtepi32_ps(_mm_unpackhi_epi16(lower, zero));
        const __m128 fx = _mm_set1_ps(wx);
        const __m128 fy = _mm_set1_ps(wy);
        const __m128 top = _mm_add_ps(p00, _mm_mul_ps(_mm_sub_ps(p01, p00), fx));
        const __m128 bottom = _mm_add_ps(p10, _mm_mul_ps(_mm_sub_ps(p11, p10), fx));
        return _mm_add_ps(top, _mm_mul_ps(_mm_sub_ps(bottom, top), fy));
    }
};

// The blend of both samples, rounded once, with an opaque alpha.
inline QRgb blended(__m128 s, __m128 e, __m128 beta, __m128 alfa)
{
    const __m128 value
        = _mm_add_ps(_mm_add_ps(_mm_mul_ps(s, beta), _mm_mul_ps(e, alfa)), _mm_set1_ps(0.5f));
    const __m128i whole = _mm_cvttps_epi32(value);
    const __m128i words = _mm_packs_epi32(whole, whole);
    return QRgb(_mm_cvtsi128_si32(_mm_packus_epi16(words, words))) | 0xff000000u;
}

double clampTo(double value, double high)
{
    return value >= 0 ? (value <= high ? value : high) : 0;
}

} // namespace

QString smoothFrameProblem(const SmoothFrame &frame)
{
    if (frame.start.isNull() || frame.end.isNull())
        return QStringLiteral("a picture is missing");
    if (frame.start.size() != frame.end.size())
        return QStringLiteral("the pictures differ in size");
    if (!isWordPicture(frame.start) || !isWordPicture(frame.end))
        return QStringLiteral("the pictures must have 32-bit pixels");
    if (frame.verLines < 0 || frame.horLines < 0)
        return QStringLiteral("a number of mesh lines is negative");
    const qint64 points = qint64(frame.verLines + 2) * (frame.horLines + 2);
    if (frame.startMesh.size() != points || frame.endMesh.size() != points)
        return QStringLiteral("a mesh has the wrong number of points");
    const double right = frame.start.width() - 1;
    const double bottom = frame.start.height() - 1;
    for (const MeshPointsF *mesh : {&frame.startMesh, &frame.endMesh}) {
        for (const QPointF &p : *mesh) {
            if (!(p.x() >= 0 && p.x() <= right && p.y() >= 0 && p.y() <= bottom))
                return QStringLiteral("a mesh point lies outside the pictures");
        }
    }
    return QString();
}

bool smoothMorphPicture(const SmoothFrame &frame, double alfa, QImage &picture, MorphTrace *trace,
                        const MorphOptions &options)
{
    return smoothMorphPicture(frame, alfa, alfa, picture, trace, options);
}

// `alfa` is the shape's weight, `colour` the blend's.
bool smoothMorphPicture(const SmoothFrame &frame, double alfa, double colour, QImage &picture,
                        MorphTrace *trace, const MorphOptions &options)
{
    if (!smoothFrameProblem(frame).isEmpty() || !(alfa >= 0 && alfa <= 1)
        || !(colour >= 0 && colour <= 1))
        return false;
    const int width = frame.start.width();
    const int height = frame.start.height();
    if (picture.size() != frame.start.size() || !isWordPicture(picture))
        picture = QImage(frame.start.size(), frame.start.format());
    MorphTrace seen;
    // The ends of the morph are its pictures themselves.
    if ((alfa == 0 || alfa == 1) && colour == alfa) {
        const QImage &end = alfa == 0 ? frame.start : frame.end;
        for (int y = 0; y < height; ++y) {
            const auto *from = reinterpret_cast<const QRgb *>(end.constScanLine(y));
            auto *to = reinterpret_cast<QRgb *>(picture.scanLine(y));
            for (int x = 0; x < width; ++x)
                to[x] = from[x] | 0xff000000u;
        }
        if (trace)
            *trace = seen;
        return true;
    }

    // A picture of one column or one row has no four pixels to sample between.
    if (width < 2 || height < 2)
        return smoothMorphReference(frame, alfa, colour, picture, SmoothSampling::Bilinear, trace);

    MeshPointsF between;
    interpolate(frame.startMesh, frame.endMesh, alfa, between);
    const int stride = frame.verLines + 2;
    const QPointF *t = between.constData();
    const QPointF *s = frame.startMesh.constData();
    const QPointF *e = frame.endMesh.constData();

    // Every triangle in cell order, and for each band of rows the triangles that reach it.
    std::vector<Triangle> triangles;
    triangles.reserve(size_t(2 * (frame.verLines + 1) * (frame.horLines + 1)));
    for (int r = 0; r <= frame.horLines; ++r) {
        for (int col = 0; col <= frame.verLines; ++col) {
            const int c = r * stride + col;
            const bool still = stillCell(frame, c, stride);
            for (int k = 1; k <= 2; ++k) {
                QPointF p[3], ps[3], pe[3];
                corners(t, c, stride, k, p);
                corners(s, c, stride, k, ps);
                corners(e, c, stride, k, pe);
                triangles.push_back(makeTriangle(p, ps, pe, still, height));
            }
        }
    }
    const int bands = (height + bandRows - 1) / bandRows;
    std::vector<std::vector<int>> reaching(static_cast<size_t>(bands));
    for (int k = 0; k < int(triangles.size()); ++k) {
        const Triangle &tri = triangles[size_t(k)];
        if (tri.firstRow > tri.lastRow)
            continue;
        for (int b = tri.firstRow / bandRows; b <= tri.lastRow / bandRows; ++b)
            reaching[size_t(b)].push_back(k);
    }

    const Sampler startPicture {reinterpret_cast<const QRgb *>(frame.start.constBits()),
                                frame.start.bytesPerLine() / 4, width, height};
    const Sampler endPicture {reinterpret_cast<const QRgb *>(frame.end.constBits()),
                              frame.end.bytesPerLine() / 4, width, height};
    QRgb *outBits = reinterpret_cast<QRgb *>(picture.bits());
    const qsizetype outStride = picture.bytesPerLine() / 4;
    const __m128 alfaLanes = _mm_set1_ps(float(colour));
    const __m128 betaLanes = _mm_set1_ps(float(1 - colour));
    const double right = width - 1;
    const double bottom = height - 1;

    const int threads = std::max(
        1, std::min(options.threads > 0 ? options.threads : defaultMorphThreads(), bands));
    std::atomic<int> nextBand {0};
    std::mutex merging;
    runInParallel(threads, [&](int) {
        std::vector<int> owner(static_cast<size_t>(width));
        qint64 unplaced = 0;
        for (int b = nextBand.fetch_add(1); b < bands; b = nextBand.fetch_add(1)) {
            const std::vector<int> &candidates = reaching[size_t(b)];
            const int rowEnd = std::min(height, (b + 1) * bandRows);
            for (int y = b * bandRows; y < rowEnd; ++y) {
                std::fill(owner.begin(), owner.end(), -1);
                for (const int k : candidates) {
                    const Triangle &tri = triangles[size_t(k)];
                    if (y < tri.firstRow || y > tri.lastRow)
                        continue;
                    int x0, x1;
                    rowSpan(tri, y, width, x0, x1);
                    for (int x = x0; x <= x1; ++x) {
                        if (owner[size_t(x)] < 0)
                            owner[size_t(x)] = k;
                    }
                }
                QRgb *out = outBits + y * outStride;
                for (int x = 0; x < width;) {
                    const int k = owner[size_t(x)];
                    int end = x + 1;
                    while (end < width && owner[size_t(end)] == k)
                        ++end;
                    if (k < 0 || triangles[size_t(k)].still) {
                        unplaced += k < 0 ? end - x : 0;
                        for (; x < end; ++x)
                            out[x] = blended(startPicture.at(x, y), endPicture.at(x, y), betaLanes,
                                             alfaLanes);
                        continue;
                    }
                    const Triangle &tri = triangles[size_t(k)];
                    const double sx = tri.startX.b * y + tri.startX.c;
                    const double sy = tri.startY.b * y + tri.startY.c;
                    const double ex = tri.endX.b * y + tri.endX.c;
                    const double ey = tri.endY.b * y + tri.endY.c;
                    for (; x < end; ++x) {
                        const __m128 fromStart
                            = startPicture.at(clampTo(tri.startX.a * x + sx, right),
                                              clampTo(tri.startY.a * x + sy, bottom));
                        const __m128 fromEnd = endPicture.at(clampTo(tri.endX.a * x + ex, right),
                                                             clampTo(tri.endY.a * x + ey, bottom));
                        out[x] = blended(fromStart, fromEnd, betaLanes, alfaLanes);
                    }
                }
            }
        }
        std::lock_guard lock(merging);
        seen.unplaced += unplaced;
    });
    if (trace)
        *trace = seen;
    return true;
}

namespace {

double channel(QRgb pixel, int c)
{
    return double(pixel >> (8 * c) & 0xff);
}

double bilinear(const QImage &picture, double u, double v, int c)
{
    const int x0 = int(std::floor(u));
    const int y0 = int(std::floor(v));
    const int x1 = std::min(x0 + 1, picture.width() - 1);
    const int y1 = std::min(y0 + 1, picture.height() - 1);
    const double fx = u - x0;
    const double fy = v - y0;
    const double p00 = channel(picture.pixel(x0, y0), c);
    const double p01 = channel(picture.pixel(x1, y0), c);
    const double p10 = channel(picture.pixel(x0, y1), c);
    const double p11 = channel(picture.pixel(x1, y1), c);
    return (p00 * (1 - fx) + p01 * fx) * (1 - fy) + (p10 * (1 - fx) + p11 * fx) * fy;
}

double keys(double t)
{
    t = std::abs(t);
    if (t < 1)
        return 1.5 * t * t * t - 2.5 * t * t + 1;
    if (t < 2)
        return -0.5 * t * t * t + 2.5 * t * t - 4 * t + 2;
    return 0;
}

double bicubic(const QImage &picture, double u, double v, int c)
{
    const int x0 = int(std::floor(u));
    const int y0 = int(std::floor(v));
    double sum = 0;
    for (int j = -1; j <= 2; ++j) {
        const int y = std::clamp(y0 + j, 0, picture.height() - 1);
        for (int i = -1; i <= 2; ++i) {
            const int x = std::clamp(x0 + i, 0, picture.width() - 1);
            sum += keys(u - (x0 + i)) * keys(v - (y0 + j)) * channel(picture.pixel(x, y), c);
        }
    }
    return std::clamp(sum, 0.0, 255.0);
}

} // namespace

bool smoothMorphReference(const SmoothFrame &frame, double alfa, QImage &picture,
                          SmoothSampling sampling, MorphTrace *trace)
{
    return smoothMorphReference(frame, alfa, alfa, picture, sampling, trace);
}

bool smoothMorphReference(const SmoothFrame &frame, double alfa, double colour, QImage &picture,
                          SmoothSampling sampling, MorphTrace *trace)
{
    if (!smoothFrameProblem(frame).isEmpty() || !(alfa >= 0 && alfa <= 1)
        || !(colour >= 0 && colour <= 1))
        return false;
    const int width = frame.start.width();
    const int height = frame.start.height();
    picture = QImage(frame.start.size(), frame.start.format());
    MeshPointsF between;
    interpolate(frame.startMesh, frame.endMesh, alfa, between);
    const int stride = frame.verLines + 2;
    const auto sample = [&](const QImage &from, double u, double v, int c) {
        u = std::clamp(u, 0.0, double(width - 1));
        v = std::clamp(v, 0.0, double(height - 1));
        return sampling == SmoothSampling::Bilinear ? bilinear(from, u, v, c)
                                                    : bicubic(from, u, v, c);
    };
    MorphTrace seen;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // By default the pixel's own position in both pictures.
            double su = x, sv = y, eu = x, ev = y;
            bool placed = false;
            for (int r = 0; r <= frame.horLines && !placed; ++r) {
                for (int col = 0; col <= frame.verLines && !placed; ++col) {
                    const int c = r * stride + col;
                    for (int k = 1; k <= 2 && !placed; ++k) {
                        QPointF p[3], ps[3], pe[3];
                        corners(between.constData(), c, stride, k, p);
                        if (!insideOrNear(p[0].x(), p[0].y(), p[1].x(), p[1].y(), p[2].x(),
                                          p[2].y(), x, y))
                            continue;
                        placed = true;
                        if (stillCell(frame, c, stride))
                            break;
                        corners(frame.startMesh.constData(), c, stride, k, ps);
                        corners(frame.endMesh.constData(), c, stride, k, pe);
                        // Barycentric weights of (x, y) in p[0] p[1] p[2].
                        const double d = (p[1].x() - p[0].x()) * (p[2].y() - p[0].y())
                            - (p[2].x() - p[0].x()) * (p[1].y() - p[0].y());
                        const double l1 = ((x - p[0].x()) * (p[2].y() - p[0].y())
                                           - (p[2].x() - p[0].x()) * (y - p[0].y()))
                            / d;
                        const double l2 = ((p[1].x() - p[0].x()) * (y - p[0].y())
                                           - (x - p[0].x()) * (p[1].y() - p[0].y()))
                            / d;
                        const double l0 = 1 - l1 - l2;
                        su = l0 * ps[0].x() + l1 * ps[1].x() + l2 * ps[2].x();
                        sv = l0 * ps[0].y() + l1 * ps[1].y() + l2 * ps[2].y();
                        eu = l0 * pe[0].x() + l1 * pe[1].x() + l2 * pe[2].x();
                        ev = l0 * pe[0].y() + l1 * pe[1].y() + l2 * pe[2].y();
                    }
                }
            }
            if (!placed)
                ++seen.unplaced;
            QRgb out = 0xff000000u;
            for (int c = 0; c < 3; ++c) {
                const double value = sample(frame.start, su, sv, c) * (1 - colour)
                    + sample(frame.end, eu, ev, c) * colour;
                out |= QRgb(std::clamp(int(value + 0.5), 0, 255)) << (8 * c);
            }
            picture.setPixel(x, y, out);
        }
    }
    if (trace)
        *trace = seen;
    return true;
}

QImage areaReduced(const QImage &picture, QSize size)
{
    if (picture.size() == size)
        return picture;
    // Qt's smooth reduction weighs every source pixel by the area of it each output pixel
    // covers.
    return picture.convertToFormat(QImage::Format_RGB32)
        .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGB32);
}

namespace {

// A coordinate of the pictures carried to a side of `to` pixels from one of `from`: pixel
// centres to pixel centres, the border to the border.
double carried(double value, int from, int to)
{
    if (value <= 0)
        return 0;
    if (value >= from - 1)
        return to - 1;
    return std::clamp((value + 0.5) * to / from - 0.5, 0.0, double(to - 1));
}

MeshPointsF carriedMesh(const MeshPoints &mesh, QSize from, QSize to)
{
    MeshPointsF points(mesh.size());
    for (int i = 0; i < mesh.size(); ++i)
        points[i] = QPointF(carried(mesh[i].x(), from.width(), to.width()),
                            carried(mesh[i].y(), from.height(), to.height()));
    return points;
}

} // namespace

SmoothMorph::SmoothMorph(const MorphInput &input, QSize outSize)
{
    why = morphInputProblem(input);
    if (!why.isEmpty())
        return;
    const QSize size = input.srcImage.size();
    if (!outSize.isValid())
        outSize = size;
    if (outSize.isEmpty() || outSize.width() > size.width() || outSize.height() > size.height()) {
        why = QStringLiteral("the output must be no larger than the pictures");
        return;
    }
    const bool forward = input.direction == MorphDirection::SrcToDst;
    const QImage &start = forward ? input.srcImage : input.dstImage;
    const QImage &end = forward ? input.dstImage : input.srcImage;
    frame.start = areaReduced(start, outSize);
    frame.end = areaReduced(end, outSize);
    frame.startMesh = carriedMesh(input.startMesh, size, outSize);
    frame.endMesh = carriedMesh(input.endMesh, size, outSize);
    frame.verLines = input.verLines;
    frame.horLines = input.horLines;
    why = smoothFrameProblem(frame);
}

bool SmoothMorph::render(double alfa, QImage &picture, MorphTrace *trace,
                         const MorphOptions &options) const
{
    return render(alfa, alfa, picture, trace, options);
}

bool SmoothMorph::render(double shape, double colour, QImage &picture, MorphTrace *trace,
                         const MorphOptions &options) const
{
    return why.isEmpty() && smoothMorphPicture(frame, shape, colour, picture, trace, options);
}

bool smoothMorphPicture(const MorphInput &input, QImage &picture, MorphTrace *trace,
                        const MorphOptions &options)
{
    const SmoothMorph prepared(input);
    return prepared.render(input.alfa, input.blendAlfa(), picture, trace, options);
}
