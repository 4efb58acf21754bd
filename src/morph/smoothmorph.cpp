#include "smoothmorph.h"

#include "morph/morphcells.h"
#include "morph/workerpool.h"

#include <immintrin.h>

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

// Both pictures are sampled in fixed point: coordinates with 32 fractional bits, stepped along
// a run by one addition per pixel, and bilinear weights of 14 bits, so that every product fits
// the 16-bit lanes of a multiply-add. Against sampling in floating point this moves a sample by
// less than 1 / 16384 of a pixel and a value by well under a tenth of a level.
constexpr int weightBits = 14;
constexpr int weightOne = 1 << weightBits;
constexpr int fractionBits = 32;
// The sample's scale: the horizontal weights times the vertical ones, less the 7 bits dropped
// between them to keep the rows in 16 bits.
constexpr double sampleScale = double(1 << (2 * weightBits - 7));

struct Sampler
{
    const QRgb *bits;
    qsizetype stride;
    // The largest coordinate sampled: just short of the last column (row), so that the four
    // pixels never pass it and the weight of the last one is all but 1.
    qint64 lastX;
    qint64 lastY;

    Sampler(const QImage &picture)
        : bits(reinterpret_cast<const QRgb *>(picture.constBits()))
        , stride(picture.bytesPerLine() / 4)
        , lastX((qint64(picture.width() - 1) << fractionBits) - 1)
        , lastY((qint64(picture.height() - 1) << fractionBits) - 1)
    { }

    bool holds(qint64 u, qint64 v) const { return u >= 0 && u <= lastX && v >= 0 && v <= lastY; }

    // The channels at (u, v), fixed-point coordinates clamped into the picture, bilinearly, as
    // four 32-bit lanes at `sampleScale`.
    __m128i at(qint64 u, qint64 v) const
    {
        return inside(u < 0 ? 0 : (u > lastX ? lastX : u), v < 0 ? 0 : (v > lastY ? lastY : v));
    }

    // Where the four pixels of (u, v) are, and their weights: the left (top) one's in the low
    // 16 bits, the right (bottom) one's in the high.
    struct Corner
    {
        const QRgb *p;
        int wx;
        int wy;
    };

    Corner corner(qint64 u, qint64 v) const
    {
        const int fx = int(u >> (fractionBits - weightBits)) & (weightOne - 1);
        const int fy = int(v >> (fractionBits - weightBits)) & (weightOne - 1);
        return {bits + (v >> fractionBits) * stride + (u >> fractionBits),
                fx << 16 | (weightOne - fx), fy << 16 | (weightOne - fy)};
    }

    // The four pixels: top left, top right, bottom left, bottom right.
    __m128i four(const QRgb *p) const
    {
        return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)),
                                  _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p + stride)));
    }

    // The same for coordinates that `holds` accepts.
    __m128i inside(qint64 u, qint64 v) const
    {
        const Corner at = corner(u, v);
        const __m128i zero = _mm_setzero_si128();
        // The two of each row paired channel by channel: t0 t1 of each channel in the low
        // half, b0 b1 in the high one.
        const __m128i crossed = _mm_shuffle_epi32(four(at.p), _MM_SHUFFLE(3, 1, 2, 0));
        const __m128i pairs = _mm_unpacklo_epi8(crossed, _mm_srli_si128(crossed, 8));
        const __m128i wx = _mm_set1_epi32(at.wx);
        const __m128i top = _mm_madd_epi16(_mm_unpacklo_epi8(pairs, zero), wx);
        const __m128i bottom = _mm_madd_epi16(_mm_unpackhi_epi8(pairs, zero), wx);
        const __m128i rows = _mm_packs_epi32(_mm_srai_epi32(top, 7), _mm_srai_epi32(bottom, 7));
        const __m128i wy = _mm_set1_epi32(at.wy);
        return _mm_madd_epi16(_mm_unpacklo_epi16(rows, _mm_srli_si128(rows, 8)), wy);
    }
};

// The blend, the one place the weights of both pictures meet their samples: rounded once, with
// an opaque alpha. `beta` and `alfa` are the weights of the start and the end picture.
struct Blend
{
    __m128 beta;
    __m128 alfa;

    explicit Blend(double alfaWeight)
        : beta(_mm_set1_ps(float(1 - alfaWeight)))
        , alfa(_mm_set1_ps(float(alfaWeight)))
        , betaSampled(_mm_set1_ps(float((1 - alfaWeight) / sampleScale)))
        , alfaSampled(_mm_set1_ps(float(alfaWeight / sampleScale)))
    { }

    // Two pixels as they are: the plain cross-dissolve in floats.
    QRgb pixels(QRgb s, QRgb e) const
    {
        const __m128i zero = _mm_setzero_si128();
        const __m128i both = _mm_unpacklo_epi8(
            _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(s)), _mm_cvtsi32_si128(int(e))), zero);
        return rounded(_mm_cvtepi32_ps(_mm_unpacklo_epi16(both, zero)),
                       _mm_cvtepi32_ps(_mm_unpackhi_epi16(both, zero)), beta, alfa);
    }

    // Two samples of Sampler::at.
    QRgb samples(__m128i s, __m128i e) const
    {
        return rounded(_mm_cvtepi32_ps(s), _mm_cvtepi32_ps(e), betaSampled, alfaSampled);
    }

    // The weights of samples, for the wider lanes' copy of `samples`.
    __m128 betaSampled;
    __m128 alfaSampled;

private:
    static QRgb rounded(__m128 s, __m128 e, __m128 byS, __m128 byE)
    {
        const __m128 value
            = _mm_add_ps(_mm_add_ps(_mm_mul_ps(s, byS), _mm_mul_ps(e, byE)), _mm_set1_ps(0.5f));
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

    void step()
    {
        su += dsu;
        sv += dsv;
        eu += deu;
        ev += dev;
    }
};

// `count` pixels of a run whose samples all lie inside both pictures.
void insideRun(const Sampler &start, const Sampler &end, const Blend &blend, RunSteps &run,
               QRgb *out, int count)
{
    for (int k = 0; k < count; ++k) {
        out[k] = blend.samples(start.inside(run.su, run.sv), end.inside(run.eu, run.ev));
        run.step();
    }
}

// The same four pixels at a time in AVX2 registers: their coordinates side by side, their
// pixels gathered, and then the very operations of Sampler::inside and Blend::samples, two
// pixels to a register, one in each half, so the pixels are the same.
#define AVX2_TARGET __attribute__((target("avx2")))
#define AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

// Sampler::inside for two pixels, one in each half: their four pixels and weights.
AVX2_INLINE __m256i pairBilinear(__m256i four, __m256i wx, __m256i wy)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i crossed = _mm256_shuffle_epi32(four, _MM_SHUFFLE(3, 1, 2, 0));
    const __m256i pairs = _mm256_unpacklo_epi8(crossed, _mm256_bsrli_epi128(crossed, 8));
    const __m256i top = _mm256_madd_epi16(_mm256_unpacklo_epi8(pairs, zero), wx);
    const __m256i bottom = _mm256_madd_epi16(_mm256_unpackhi_epi8(pairs, zero), wx);
    const __m256i rows
        = _mm256_packs_epi32(_mm256_srai_epi32(top, 7), _mm256_srai_epi32(bottom, 7));
    return _mm256_madd_epi16(_mm256_unpacklo_epi16(rows, _mm256_bsrli_epi128(rows, 8)), wy);
}

// Blend::samples for two pixels, one in each half; each one's bytes in the low word of its half.
AVX2_INLINE __m256i pairBlend(__m256i s, __m256i e, __m256 byS, __m256 byE)
{
    const __m256 value = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(s), byS),
                                                     _mm256_mul_ps(_mm256_cvtepi32_ps(e), byE)),
                                       _mm256_set1_ps(0.5f));
    const __m256i whole = _mm256_cvttps_epi32(value);
    const __m256i words = _mm256_packs_epi32(whole, whole);
    return _mm256_packus_epi16(words, words);
}

// The four pixels at index a in the low half, at b in the high one.
AVX2_INLINE __m256i twoFours(const Sampler &picture, qint64 a, qint64 b)
{
    return _mm256_inserti128_si256(_mm256_castsi128_si256(picture.four(picture.bits + a)),
                                   picture.four(picture.bits + b), 1);
}

// Four pixels' samples from their fixed-point coordinates u and v, as two registers: pixels 0
// and 2 in the first, 1 and 3 in the second.
AVX2_INLINE void fourSamples(const Sampler &picture, __m256i u, __m256i v, __m256i &even,
                             __m256i &odd)
{
    const __m256i fraction = _mm256_set1_epi64x(weightOne - 1);
    const __m256i one = _mm256_set1_epi64x(weightOne);
    const __m256i fx = _mm256_and_si256(_mm256_srli_epi64(u, fractionBits - weightBits), fraction);
    const __m256i fy = _mm256_and_si256(_mm256_srli_epi64(v, fractionBits - weightBits), fraction);
    const __m256i wx4 = _mm256_or_si256(_mm256_slli_epi64(fx, 16), _mm256_sub_epi64(one, fx));
    const __m256i wy4 = _mm256_or_si256(_mm256_slli_epi64(fy, 16), _mm256_sub_epi64(one, fy));
    const __m256i at = _mm256_add_epi64(
        _mm256_mul_epu32(_mm256_srli_epi64(v, fractionBits), _mm256_set1_epi64x(picture.stride)),
        _mm256_srli_epi64(u, fractionBits));
    // The pixels loaded one pair at a time: where measured, faster than gathering them.
    alignas(32) qint64 index[4];
    _mm256_store_si256(reinterpret_cast<__m256i *>(index), at);
    const __m256i evenLanes = _mm256_setr_epi32(0, 0, 0, 0, 4, 4, 4, 4);
    const __m256i oddLanes = _mm256_setr_epi32(2, 2, 2, 2, 6, 6, 6, 6);
    even = pairBilinear(twoFours(picture, index[0], index[2]),
                        _mm256_permutevar8x32_epi32(wx4, evenLanes),
                        _mm256_permutevar8x32_epi32(wy4, evenLanes));
    odd = pairBilinear(twoFours(picture, index[1], index[3]),
                       _mm256_permutevar8x32_epi32(wx4, oddLanes),
                       _mm256_permutevar8x32_epi32(wy4, oddLanes));
}

// A coordinate at four pixels in a row.
AVX2_INLINE __m256i lanes(qint64 first, qint64 step)
{
    return _mm256_setr_epi64x(first, first + step, first + 2 * step, first + 3 * step);
}

AVX2_TARGET void insideRunAvx2(const Sampler &start, const Sampler &end, const Blend &blend,
                               RunSteps &run, QRgb *out, int count)
{
    const __m256 byS = _mm256_set_m128(blend.betaSampled, blend.betaSampled);
    const __m256 byE = _mm256_set_m128(blend.alfaSampled, blend.alfaSampled);
    __m256i su = lanes(run.su, run.dsu);
    __m256i sv = lanes(run.sv, run.dsv);
    __m256i eu = lanes(run.eu, run.deu);
    __m256i ev = lanes(run.ev, run.dev);
    const __m256i dsu = _mm256_set1_epi64x(4 * run.dsu);
    const __m256i dsv = _mm256_set1_epi64x(4 * run.dsv);
    const __m256i deu = _mm256_set1_epi64x(4 * run.deu);
    const __m256i dev = _mm256_set1_epi64x(4 * run.dev);
    const __m128i opaque = _mm_set1_epi32(int(0xff000000u));
    int k = 0;
    for (; k + 4 <= count; k += 4) {
        __m256i sEven, sOdd, eEven, eOdd;
        fourSamples(start, su, sv, sEven, sOdd);
        fourSamples(end, eu, ev, eEven, eOdd);
        // Pixel 0 and 2 in the halves of one, 1 and 3 in the other: side by side again.
        const __m256i mixed = _mm256_unpacklo_epi32(pairBlend(sEven, eEven, byS, byE),
                                                    pairBlend(sOdd, eOdd, byS, byE));
        const __m256i four = _mm256_permute4x64_epi64(mixed, _MM_SHUFFLE(3, 1, 2, 0));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + k),
                         _mm_or_si128(_mm256_castsi256_si128(four), opaque));
        su = _mm256_add_epi64(su, dsu);
        sv = _mm256_add_epi64(sv, dsv);
        eu = _mm256_add_epi64(eu, deu);
        ev = _mm256_add_epi64(ev, dev);
        run.step();
        run.step();
        run.step();
        run.step();
    }
    if (k < count)
        insideRun(start, end, blend, run, out + k, count - k);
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

    const Sampler startPicture(frame.start);
    const Sampler endPicture(frame.end);
    const auto *startBits = reinterpret_cast<const QRgb *>(frame.start.constBits());
    const auto *endBits = reinterpret_cast<const QRgb *>(frame.end.constBits());
    const qsizetype startStride = frame.start.bytesPerLine() / 4;
    const qsizetype endStride = frame.end.bytesPerLine() / 4;
    QRgb *outBits = reinterpret_cast<QRgb *>(picture.bits());
    const qsizetype outStride = picture.bytesPerLine() / 4;
    const Blend blend(colour);
    // Two pixels at a time where the processor has AVX2 and the options allow it.
    const MorphKernel kernel = kernelAvailable(options.kernel) ? options.kernel : bestKernel();
    const bool wide = kernel != MorphKernel::Sse2;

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
                // Painted in reverse cell order, so that the first triangle holding a pixel is
                // the one left on it.
                std::fill(owner.begin(), owner.end(), -1);
                for (auto k = candidates.rbegin(); k != candidates.rend(); ++k) {
                    const Triangle &tri = triangles[size_t(*k)];
                    if (y < tri.firstRow || y > tri.lastRow)
                        continue;
                    int x0, x1;
                    rowSpan(tri, y, width, x0, x1);
                    if (x0 <= x1)
                        std::fill(owner.begin() + x0, owner.begin() + x1 + 1, *k);
                }
                QRgb *out = outBits + y * outStride;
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
                    if (!steppable(tri, x, end - 1, y)) {
                        for (; x < end; ++x)
                            out[x]
                                = blend.samples(startPicture.at(clampedFixed(tri.startX.at(x, y)),
                                                                clampedFixed(tri.startY.at(x, y))),
                                                endPicture.at(clampedFixed(tri.endX.at(x, y)),
                                                              clampedFixed(tri.endY.at(x, y))));
                        continue;
                    }
                    qint64 su = fixedPoint(tri.startX.at(x, y));
                    qint64 sv = fixedPoint(tri.startY.at(x, y));
                    qint64 eu = fixedPoint(tri.endX.at(x, y));
                    qint64 ev = fixedPoint(tri.endY.at(x, y));
                    const qint64 dsu = fixedPoint(tri.startX.a);
                    const qint64 dsv = fixedPoint(tri.startY.a);
                    const qint64 deu = fixedPoint(tri.endX.a);
                    const qint64 dev = fixedPoint(tri.endY.a);
                    // Stepped exactly, each coordinate lies between its first and last value:
                    // when both are inside, no pixel of the run needs a clamp.
                    const qint64 n = end - 1 - x;
                    if (startPicture.holds(su, sv) && startPicture.holds(su + n * dsu, sv + n * dsv)
                        && endPicture.holds(eu, ev)
                        && endPicture.holds(eu + n * deu, ev + n * dev)) {
                        RunSteps run {su, sv, eu, ev, dsu, dsv, deu, dev};
                        (wide ? insideRunAvx2 : insideRun)(startPicture, endPicture, blend, run,
                                                           out + x, end - x);
                        x = end;
                        continue;
                    }
                    for (; x < end; ++x) {
                        out[x] = blend.samples(startPicture.at(su, sv), endPicture.at(eu, ev));
                        su += dsu;
                        sv += dsv;
                        eu += deu;
                        ev += dev;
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
