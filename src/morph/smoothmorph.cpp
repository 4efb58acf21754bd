#include "smoothmorph.h"

#include "morph/morphcells.h"
#include "morph/workerpool.h"

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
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

// Coordinates in the pictures are stepped along a run in fixed point, with this many fractional
// bits.
constexpr int fractionBits = 32;

// A coordinate in fixed point; |value| well below 2^31.
qint64 fixedPoint(double value)
{
    // Truncated: a 2^-32 of a pixel is of no account, and a call to round is, once per run.
    return qint64(value * double(qint64(1) << fractionBits));
}

// Coordinates far outside any picture, as a sliver of a triangle can map a pixel, are stepped
// no further than this: only the clamp to the picture's border is left of them.
constexpr double farOut = double(1 << 24);

// A coordinate that may lie far outside, brought near the picture first.
qint64 clampedFixed(double value)
{
    return fixedPoint(value >= -farOut ? (value <= farOut ? value : farOut) : -farOut);
}

// The affine map that takes a triangle's corners p[k] to the values f[k]: f = a x + b y + c.
struct Affine
{
    double a = 0;
    double b = 0;
    double c = 0;

    double at(double x, double y) const { return a * x + b * y + c; }
};

// `inverse`: 1 over twice the triangle's signed area, as triangleArea gives it.
Affine affineThrough(const QPointF p[3], const double f[3], double inverse)
{
    Affine m;
    m.a = ((f[1] - f[0]) * (p[2].y() - p[0].y()) - (f[2] - f[0]) * (p[1].y() - p[0].y())) * inverse;
    m.b = ((p[1].x() - p[0].x()) * (f[2] - f[0]) - (p[2].x() - p[0].x()) * (f[1] - f[0])) * inverse;
    m.c = f[0] - m.a * p[0].x() - m.b * p[0].y();
    return m;
}

// Twice the signed area of p[0] p[1] p[2].
double triangleArea(const QPointF p[3])
{
    return (p[1].x() - p[0].x()) * (p[2].y() - p[0].y())
        - (p[2].x() - p[0].x()) * (p[1].y() - p[0].y());
}

// The rows of a picture `height` high that hold pixels of the triangle p[0] p[1] p[2]: none
// (first > last) when it has no area.
void triangleRows(const QPointF p[3], int height, int &first, int &last)
{
    if (!(std::abs(triangleArea(p)) >= noArea)) {
        first = 0;
        last = -1;
        return;
    }
    const double top = std::min({p[0].y(), p[1].y(), p[2].y()});
    const double bottom = std::max({p[0].y(), p[1].y(), p[2].y()});
    first = int(std::max(0.0, std::ceil(top - edgeTolerance)));
    last = int(std::min(double(height - 1), std::floor(bottom + edgeTolerance)));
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
    // Every pixel of the pictures maps to coordinates near them: a run needs no check before
    // its coordinates are stepped in fixed point.
    bool tame = false;
    Affine startX, startY, endX, endY;
    // The steps of the four along a row, in fixed point.
    qint64 dsu = 0, dsv = 0, deu = 0, dev = 0;
};

// The triangle p[0] p[1] p[2], its corners in the start and end meshes s[] and e[], in pictures
// of `size`.
Triangle makeTriangle(const QPointF p[3], const QPointF s[3], const QPointF e[3], bool still,
                      QSize size)
{
    Triangle t;
    triangleRows(p, size.height(), t.firstRow, t.lastRow);
    if (t.firstRow > t.lastRow)
        return t;
    const double area = triangleArea(p);
    const double sign = area > 0 ? 1 : -1;
    for (int k = 0; k < 3; ++k) {
        const QPointF a = p[k];
        const QPointF b = p[(k + 1) % 3];
        const double ex = b.x() - a.x();
        const double ey = b.y() - a.y();
        // A level edge bounds only the rows, as the triangle's top or bottom does.
        if (std::abs(ey) < noArea)
            continue;
        // Inside: sign * (ex (Y - ay) - ey (X - ax)) >= -tolerance * |e|, solved for X.
        const double inverse = 1 / ey;
        EdgeBound &bound = t.bound[t.bounds++];
        bound.slope = ex * inverse;
        bound.offset = a.x() - a.y() * bound.slope
            + sign * edgeTolerance * std::sqrt(ex * ex + ey * ey) * inverse;
        bound.lower = sign * ey < 0;
    }
    t.still = still;
    const double inverse = 1 / area;
    double f[3];
    for (int k = 0; k < 3; ++k)
        f[k] = s[k].x();
    t.startX = affineThrough(p, f, inverse);
    for (int k = 0; k < 3; ++k)
        f[k] = s[k].y();
    t.startY = affineThrough(p, f, inverse);
    for (int k = 0; k < 3; ++k)
        f[k] = e[k].x();
    t.endX = affineThrough(p, f, inverse);
    for (int k = 0; k < 3; ++k)
        f[k] = e[k].y();
    t.endY = affineThrough(p, f, inverse);
    // Within the pictures, no map moves more than half of farOut from a corner, which lies in
    // them.
    const double reach = farOut / (2 * (size.width() + size.height()));
    t.tame = true;
    for (const Affine *m : {&t.startX, &t.startY, &t.endX, &t.endY})
        t.tame = t.tame && std::abs(m->a) + std::abs(m->b) < reach;
    if (t.tame) {
        t.dsu = fixedPoint(t.startX.a);
        t.dsv = fixedPoint(t.startY.a);
        t.deu = fixedPoint(t.endX.a);
        t.dev = fixedPoint(t.endY.a);
    }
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
            lo = std::max(lo, at);
        else
            hi = std::min(hi, at);
    }
    if (!(lo <= hi)) {
        x0 = 1;
        x1 = 0;
        return;
    }
    // Both within 0 ... width - 1 now: rounded up and down by conversion.
    x0 = int(lo);
    x0 += x0 < lo;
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

// Both pictures are sampled in fixed point: coordinates with fractionBits fractional bits, stepped
// along a run by one addition per pixel, the top 16 bits of a fraction weighing a sample's two
// columns (rows). Every channel is carried in a 16-bit lane at 256 times its level and each
// weighting is the high half of an unsigned 16 x 16-bit product, so that no lane is ever widened
// or shuffled. Against sampling in floating point this moves a value by a few hundredths of a
// level.
struct Sampler
{
    const QRgb *bits;
    const QRgb *below; // the row under bits
    qsizetype stride;
    qsizetype ahead; // bytes from a sample's lower row to the one read a few rows later
    // The largest coordinate sampled: just short of the last column (row), so that the four
    // pixels never pass it and the weight of the last one is all but 1.
    qint64 lastX;
    qint64 lastY;

    explicit Sampler(const QImage &picture)
        : bits(reinterpret_cast<const QRgb *>(picture.constBits()))
        , below(bits + picture.bytesPerLine() / 4)
        , stride(picture.bytesPerLine() / 4)
        , ahead(4 * picture.bytesPerLine())
        , lastX((qint64(picture.width() - 1) << fractionBits) - 1)
        , lastY((qint64(picture.height() - 1) << fractionBits) - 1)
    { }

    bool holds(qint64 u, qint64 v) const { return u >= 0 && u <= lastX && v >= 0 && v <= lastY; }
    qint64 clampedX(qint64 u) const { return u < 0 ? 0 : (u > lastX ? lastX : u); }
    qint64 clampedY(qint64 v) const { return v < 0 ? 0 : (v > lastY ? lastY : v); }
};

// The blend, the one place the weights of both pictures meet their samples: rounded once, with
// an opaque alpha.
struct Blend
{
    __m128 beta;
    __m128 alfa;
    // The same weights of the start and the end picture as 16-bit fractions summing to 65535,
    // for the samples.
    int beta16;
    int alfa16;

    explicit Blend(double alfaWeight)
        : beta(_mm_set1_ps(float(1 - alfaWeight)))
        , alfa(_mm_set1_ps(float(alfaWeight)))
        , beta16(65535 - int(std::lround(alfaWeight * 65535)))
        , alfa16(int(std::lround(alfaWeight * 65535)))
    { }

    // Two pixels as they are: the plain cross-dissolve in floats.
    QRgb pixels(QRgb s, QRgb e) const
    {
        const __m128i zero = _mm_setzero_si128();
        const __m128i both = _mm_unpacklo_epi8(
            _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(s)), _mm_cvtsi32_si128(int(e))), zero);
        const __m128 value = _mm_add_ps(
            _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(both, zero)), beta),
                       _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(both, zero)), alfa)),
            _mm_set1_ps(0.5f));
        const __m128i whole = _mm_cvttps_epi32(value);
        const __m128i words = _mm_packs_epi32(whole, whole);
        return QRgb(_mm_cvtsi128_si32(_mm_packus_epi16(words, words))) | 0xff000000u;
    }
};

// The steps of a run's four coordinates, in fixed point.
struct RunSteps
{
    qint64 su, sv, eu, ev;
    qint64 dsu, dsv, deu, dev;

    void step(qint64 n)
    {
        su += n * dsu;
        sv += n * dsv;
        eu += n * deu;
        ev += n * dev;
    }
};

// A run of `count` pixels from `out` on whose samples all lie inside both pictures.
struct InsideRun
{
    QRgb *out;
    int count;
    RunSteps steps;
};

// The sampling in whole registers, one pixel to each 64-bit lane, once with SSE2 and once with
// AVX2: the arithmetic of a lane is the same in both, and so are the pixels.
namespace sse2 {

struct Lanes
{
    using V = __m128i;
    static constexpr int count = 2;

    static V set16(int w) { return _mm_set1_epi16(short(w)); }
    static V set64(qint64 q) { return _mm_set1_epi64x(q); }
    static V steps(qint64 first, qint64 step) { return _mm_set_epi64x(first + step, first); }
    // The same for the first `count` lanes (1 ... count - 1), the others as the last of them.
    static V steps(qint64 first, qint64 step, int count)
    {
        return _mm_set_epi64x(first + (count > 1 ? step : 0), first);
    }
    static V add16(V a, V b) { return _mm_add_epi16(a, b); }
    static V add64(V a, V b) { return _mm_add_epi64(a, b); }
    static V mulhi(V a, V b) { return _mm_mulhi_epu16(a, b); }
    static V mul32(V a, V b) { return _mm_mul_epu32(a, b); }
    static V andBits(V a, V b) { return _mm_and_si128(a, b); }
    static V orBits(V a, V b) { return _mm_or_si128(a, b); }
    static V xorBits(V a, V b) { return _mm_xor_si128(a, b); }
    static V slli16(V a, int n) { return _mm_slli_epi16(a, n); }
    static V srli16(V a, int n) { return _mm_srli_epi16(a, n); }
    static V srli64(V a, int n) { return _mm_srli_epi64(a, n); }
    static void store(qint64 *to, V a) { _mm_store_si128(reinterpret_cast<V *>(to), a); }
    // The two pixels at bits + at[k] and beside them, one lane each.
    static V pairs(const QRgb *bits, const qint64 *at)
    {
        return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const V *>(bits + at[0])),
                                  _mm_loadl_epi64(reinterpret_cast<const V *>(bits + at[1])));
    }
    // The top 16 bits of each lane's fraction in all its four words.
    static V fraction(V a) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(a, 0x55), 0x55); }
    // The low 32 bits of each lane, side by side; of the first `count` lanes.
    static void storePixels(QRgb *out, V a)
    {
        _mm_storel_epi64(reinterpret_cast<V *>(out), _mm_shuffle_epi32(a, _MM_SHUFFLE(2, 0, 2, 0)));
    }
    static void storePixels(QRgb *out, V a, int count)
    {
        if (count > 1)
            storePixels(out, a);
        else
            *out = QRgb(_mm_cvtsi128_si32(a));
    }
};

#define LANES_INLINE inline
#define LANES_TARGET
#include "smoothlanes.inc"
#undef LANES_INLINE
#undef LANES_TARGET

// One pixel, in the low lane.
void onePixel(const Sampler &start, const Sampler &end, const Blend &blend, qint64 su, qint64 sv,
              qint64 eu, qint64 ev, QRgb *out)
{
    const __m128i pixel
        = pixelsAt(start, end, _mm_set1_epi64x(su), _mm_set1_epi64x(sv), _mm_set1_epi64x(eu),
                   _mm_set1_epi64x(ev), Lanes::set16(blend.beta16), Lanes::set16(blend.alfa16));
    *out = QRgb(_mm_cvtsi128_si32(pixel));
}

} // namespace sse2

#define AVX2_TARGET __attribute__((target("avx2")))
#define AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

namespace avx2 {

struct Lanes
{
    using V = __m256i;
    static constexpr int count = 4;

    AVX2_INLINE static V set16(int w) { return _mm256_set1_epi16(short(w)); }
    AVX2_INLINE static V set64(qint64 q) { return _mm256_set1_epi64x(q); }
    AVX2_INLINE static V steps(qint64 first, qint64 step)
    {
        return _mm256_setr_epi64x(first, first + step, first + 2 * step, first + 3 * step);
    }
    AVX2_INLINE static V steps(qint64 first, qint64 step, int count)
    {
        return _mm256_setr_epi64x(first, first + std::min(1, count - 1) * step,
                                  first + std::min(2, count - 1) * step,
                                  first + (count - 1) * step);
    }
    AVX2_INLINE static V add16(V a, V b) { return _mm256_add_epi16(a, b); }
    AVX2_INLINE static V add64(V a, V b) { return _mm256_add_epi64(a, b); }
    AVX2_INLINE static V mulhi(V a, V b) { return _mm256_mulhi_epu16(a, b); }
    AVX2_INLINE static V mul32(V a, V b) { return _mm256_mul_epu32(a, b); }
    AVX2_INLINE static V andBits(V a, V b) { return _mm256_and_si256(a, b); }
    AVX2_INLINE static V orBits(V a, V b) { return _mm256_or_si256(a, b); }
    AVX2_INLINE static V xorBits(V a, V b) { return _mm256_xor_si256(a, b); }
    AVX2_INLINE static V slli16(V a, int n) { return _mm256_slli_epi16(a, n); }
    AVX2_INLINE static V srli16(V a, int n) { return _mm256_srli_epi16(a, n); }
    AVX2_INLINE static V srli64(V a, int n) { return _mm256_srli_epi64(a, n); }
    AVX2_INLINE static void store(qint64 *to, V a)
    {
        _mm256_store_si256(reinterpret_cast<V *>(to), a);
    }
    // A lane at a time, each broadcast and blended into place: where measured, faster than
    // gathering them or inserting them.
    AVX2_INLINE static V pair(const QRgb *p)
    {
        return _mm256_castpd_si256(_mm256_broadcast_sd(reinterpret_cast<const double *>(p)));
    }
    AVX2_INLINE static V pairs(const QRgb *bits, const qint64 *at)
    {
        return _mm256_blend_epi32(_mm256_blend_epi32(pair(bits + at[0]), pair(bits + at[1]), 0x0c),
                                  _mm256_blend_epi32(pair(bits + at[2]), pair(bits + at[3]), 0xc0),
                                  0xf0);
    }
    AVX2_INLINE static V fraction(V a)
    {
        const V words = _mm256_setr_epi8(2, 3, 2, 3, 2, 3, 2, 3, 10, 11, 10, 11, 10, 11, 10, 11, 2,
                                         3, 2, 3, 2, 3, 2, 3, 10, 11, 10, 11, 10, 11, 10, 11);
        return _mm256_shuffle_epi8(a, words);
    }
    AVX2_INLINE static __m128i packed(V a)
    {
        return _mm256_castsi256_si128(
            _mm256_permutevar8x32_epi32(a, _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6)));
    }
    AVX2_INLINE static void storePixels(QRgb *out, V a)
    {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), packed(a));
    }
    AVX2_INLINE static void storePixels(QRgb *out, V a, int count)
    {
        const __m128i lanes = _mm_setr_epi32(0, 1, 2, 3);
        _mm_maskstore_epi32(reinterpret_cast<int *>(out),
                            _mm_cmpgt_epi32(_mm_set1_epi32(count), lanes), packed(a));
    }
};

#define LANES_INLINE AVX2_INLINE
#define LANES_TARGET AVX2_TARGET
#include "smoothlanes.inc"
#undef LANES_INLINE
#undef LANES_TARGET

} // namespace avx2

// A row's runs whose samples all lie inside both pictures.
void insideRuns(const Sampler &start, const Sampler &end, const Blend &blend, const InsideRun *runs,
                int count)
{
    sse2::insideRuns(start, end, blend, runs, count);
}

// The same four pixels at a time.
AVX2_TARGET void insideRunsAvx2(const Sampler &start, const Sampler &end, const Blend &blend,
                                const InsideRun *runs, int count)
{
    avx2::insideRuns(start, end, blend, runs, count);
}

// owner[x0] ... owner[x1] set to k (none when x0 > x1), four at a time.
void fillOwner(int *owner, int x0, int x1, int k)
{
    const __m128i four = _mm_set1_epi32(k);
    int x = x0;
    for (; x + 3 <= x1; x += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i *>(owner + x), four);
    for (; x <= x1; ++x)
        owner[x] = k;
}

// One past the last pixel from x on with x's owner, four at a time.
int runEnd(const int *owner, int x, int width)
{
    const __m128i k = _mm_set1_epi32(owner[x]);
    int end = x + 1;
    for (; end + 4 <= width; end += 4) {
        const int same = _mm_movemask_ps(_mm_castsi128_ps(
            _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(owner + end)), k)));
        if (same != 0xf)
            return end + __builtin_ctz(~unsigned(same));
    }
    while (end < width && owner[end] == owner[x])
        ++end;
    return end;
}

// Whether all four coordinates stay near the pictures from pixel x0 to x1 of row y, so that
// stepping them in fixed point cannot overflow: affine, each lies between its ends, and so
// does its step past the last.
bool steppable(const Triangle &t, int x0, int x1, int y)
{
    for (const Affine *m : {&t.startX, &t.startY, &t.endX, &t.endY}) {
        const double a = m->at(x0, y);
        const double b = m->at(x1, y);
        if (!(std::abs(a) < farOut && std::abs(b) < farOut && std::abs(m->a) < farOut))
            return false;
    }
    return true;
}

} // namespace

QString smoothFrameProblem(const SmoothFrame &frame)
{
    const QString layout = pairLayoutProblem(frame.start, frame.end, frame.verLines, frame.horLines,
                                             frame.startMesh.size(), frame.endMesh.size());
    if (!layout.isEmpty())
        return layout;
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
    const int cellColumns = frame.verLines + 1;
    const int triangleCount = 2 * cellColumns * (frame.horLines + 1);
    const QPointF *t = between.constData();
    const QPointF *s = frame.startMesh.constData();
    const QPointF *e = frame.endMesh.constData();
    // Triangle k: cell k / 2's first (V1 V2 V3) or second (V1 V4 V3).
    const auto cornersOf = [&](const QPointF *m, int k, QPointF out[3]) {
        const int cell = k / 2;
        corners(m, cell / cellColumns * stride + cell % cellColumns, stride, k % 2 + 1, out);
    };

    // For each band of rows the triangles that reach it, in cell order, from their corners'
    // rows alone: the rest of each triangle is made where a band first needs it, on whichever
    // thread that is.
    const int bands = (height + bandRows - 1) / bandRows;
    std::vector<int> firstRow(static_cast<size_t>(triangleCount));
    std::vector<int> lastRow(static_cast<size_t>(triangleCount));
    std::vector<int> bandStart(size_t(bands) + 1, 0);
    for (int k = 0; k < triangleCount; ++k) {
        QPointF p[3];
        cornersOf(t, k, p);
        triangleRows(p, height, firstRow[size_t(k)], lastRow[size_t(k)]);
        if (firstRow[size_t(k)] <= lastRow[size_t(k)])
            for (int b = firstRow[size_t(k)] / bandRows; b <= lastRow[size_t(k)] / bandRows; ++b)
                ++bandStart[size_t(b) + 1];
    }
    for (int b = 0; b < bands; ++b)
        bandStart[size_t(b) + 1] += bandStart[size_t(b)];
    std::vector<int> reaching(static_cast<size_t>(bandStart[size_t(bands)]));
    {
        std::vector<int> filled(bandStart.begin(), bandStart.end() - 1);
        for (int k = 0; k < triangleCount; ++k)
            if (firstRow[size_t(k)] <= lastRow[size_t(k)])
                for (int b = firstRow[size_t(k)] / bandRows; b <= lastRow[size_t(k)] / bandRows;
                     ++b)
                    reaching[size_t(filled[size_t(b)]++)] = k;
    }
    std::vector<Triangle> triangles(static_cast<size_t>(triangleCount));
    // 0: not made, 1: being made, 2: made.
    const std::unique_ptr<std::atomic<int>[]> made(new std::atomic<int>[size_t(triangleCount)]());
    const QSize size = frame.start.size();
    const auto triangle = [&](int k) -> const Triangle & {
        std::atomic<int> &state = made[size_t(k)];
        if (state.load(std::memory_order_acquire) == 2)
            return triangles[size_t(k)];
        int expected = 0;
        if (state.compare_exchange_strong(expected, 1, std::memory_order_acquire)) {
            QPointF p[3], ps[3], pe[3];
            cornersOf(t, k, p);
            cornersOf(s, k, ps);
            cornersOf(e, k, pe);
            const int cell = k / 2;
            triangles[size_t(k)] = makeTriangle(
                p, ps, pe,
                stillCell(frame, cell / cellColumns * stride + cell % cellColumns, stride), size);
            state.store(2, std::memory_order_release);
        } else {
            // Another thread is making it, a matter of a microsecond.
            while (state.load(std::memory_order_acquire) != 2)
                std::this_thread::yield();
        }
        return triangles[size_t(k)];
    };

    const Sampler startPicture(frame.start);
    const Sampler endPicture(frame.end);
    const auto *startBits = reinterpret_cast<const QRgb *>(frame.start.constBits());
    const auto *endBits = reinterpret_cast<const QRgb *>(frame.end.constBits());
    const qsizetype startStride = frame.start.bytesPerLine() / 4;
    const qsizetype endStride = frame.end.bytesPerLine() / 4;
    QRgb *outBits = reinterpret_cast<QRgb *>(picture.bits());
    const qsizetype outStride = picture.bytesPerLine() / 4;
    const Blend blend(colour);
    // Four pixels at a time where the processor has AVX2 and the options allow it.
    const MorphKernel kernel = kernelAvailable(options.kernel) ? options.kernel : bestKernel();
    const bool wide = kernel != MorphKernel::Sse2;

    const int threads = std::max(
        1, std::min(options.threads > 0 ? options.threads : defaultMorphThreads(), bands));
    // Each thread takes bands a few at a time, fewer as they run out: the rows of one thread
    // follow each other, so that what it fetches ahead is its own.
    std::atomic<int> nextBand {0};
    const auto takeBands = [&](int &first, int &last) {
        int from = nextBand.load(std::memory_order_relaxed);
        for (;;) {
            if (from >= bands)
                return false;
            const int count = std::max(1, (bands - from) / (2 * threads));
            if (nextBand.compare_exchange_weak(from, from + count, std::memory_order_relaxed)) {
                first = from;
                last = from + count;
                return true;
            }
        }
    };
    std::mutex merging;
    runInParallel(threads, [&](int) {
        std::vector<int> owner(static_cast<size_t>(width));
        std::vector<InsideRun> inside;
        qint64 unplaced = 0;
        int firstBand = 0, lastBand = 0;
        while (takeBands(firstBand, lastBand)) {
            for (int y = firstBand * bandRows; y < std::min(height, lastBand * bandRows); ++y) {
                const int *candidates = reaching.data() + bandStart[size_t(y / bandRows)];
                const int *candidatesEnd = reaching.data() + bandStart[size_t(y / bandRows) + 1];
                // Painted in reverse cell order, so that the first triangle holding a pixel is
                // the one left on it.
                fillOwner(owner.data(), 0, width - 1, -1);
                for (const int *k = candidatesEnd; k-- != candidates;) {
                    if (y < firstRow[size_t(*k)] || y > lastRow[size_t(*k)])
                        continue;
                    int x0, x1;
                    rowSpan(triangle(*k), y, width, x0, x1);
                    fillOwner(owner.data(), x0, x1, *k);
                }
                QRgb *out = outBits + y * outStride;
                inside.clear();
                const QRgb *startRow = startBits + y * startStride;
                const QRgb *endRow = endBits + y * endStride;
                for (int x = 0; x < width;) {
                    const int k = owner[size_t(x)];
                    const int end = runEnd(owner.data(), x, width);
                    if (k < 0 || triangles[size_t(k)].still) {
                        unplaced += k < 0 ? end - x : 0;
                        for (; x < end; ++x)
                            out[x] = blend.pixels(startRow[x], endRow[x]);
                        continue;
                    }
                    // Each coordinate is affine along the row: one step per pixel, from its
                    // exact value at the run's first pixel.
                    const Triangle &tri = triangles[size_t(k)];
                    if (!tri.tame && !steppable(tri, x, end - 1, y)) {
                        for (; x < end; ++x)
                            sse2::onePixel(startPicture, endPicture, blend,
                                           startPicture.clampedX(clampedFixed(tri.startX.at(x, y))),
                                           startPicture.clampedY(clampedFixed(tri.startY.at(x, y))),
                                           endPicture.clampedX(clampedFixed(tri.endX.at(x, y))),
                                           endPicture.clampedY(clampedFixed(tri.endY.at(x, y))),
                                           out + x);
                        continue;
                    }
                    RunSteps run {fixedPoint(tri.startX.at(x, y)),
                                  fixedPoint(tri.startY.at(x, y)),
                                  fixedPoint(tri.endX.at(x, y)),
                                  fixedPoint(tri.endY.at(x, y)),
                                  tri.tame ? tri.dsu : fixedPoint(tri.startX.a),
                                  tri.tame ? tri.dsv : fixedPoint(tri.startY.a),
                                  tri.tame ? tri.deu : fixedPoint(tri.endX.a),
                                  tri.tame ? tri.dev : fixedPoint(tri.endY.a)};
                    // Stepped exactly, each coordinate lies between its first and last value:
                    // when both are inside, no pixel of the run needs a clamp.
                    const qint64 n = end - 1 - x;
                    if (startPicture.holds(run.su, run.sv)
                        && startPicture.holds(run.su + n * run.dsu, run.sv + n * run.dsv)
                        && endPicture.holds(run.eu, run.ev)
                        && endPicture.holds(run.eu + n * run.deu, run.ev + n * run.dev)) {
                        inside.push_back({out + x, end - x, run});
                        x = end;
                        continue;
                    }
                    for (; x < end; ++x) {
                        sse2::onePixel(startPicture, endPicture, blend,
                                       startPicture.clampedX(run.su), startPicture.clampedY(run.sv),
                                       endPicture.clampedX(run.eu), endPicture.clampedY(run.ev),
                                       out + x);
                        run.step(1);
                    }
                }
                (wide ? insideRunsAvx2 : insideRuns)(startPicture, endPicture, blend, inside.data(),
                                                     int(inside.size()));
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
