#include "morphkernels.h"

#include <algorithm>

#include <immintrin.h>
#include <utility>

TriangleMap makeTriangleMap(QPoint a, QPoint b, QPoint c, QPoint startA, QPoint startB,
                            QPoint startC, QPoint endA, QPoint endB, QPoint endC)
{
    // A vertical edge A-B would make the divisor of lamda1 zero; C then takes A's place.
    if (a.x() == b.x()) {
        std::swap(a, c);
        std::swap(startA, startC);
        std::swap(endA, endC);
    }
    TriangleMap map;
    map.Ax = a.x();
    map.Ay = a.y();
    map.app1 = b.x() - a.x();
    map.app3 = c.x() - a.x();
    map.app4 = b.y() - a.y();
    map.denominator = (c.y() - a.y()) * map.app1 - map.app3 * map.app4;
    map.byDenominator = 1 / map.denominator;
    map.byApp1 = 1 / map.app1;
    const QPoint corners[2][3] = {{startA, startB, startC}, {endA, endB, endC}};
    for (int m = 0; m < 2; ++m) {
        for (int k = 0; k < 3; ++k) {
            map.dest[2 * m][k] = corners[m][k].x();
            map.dest[2 * m + 1][k] = corners[m][k].y();
        }
    }
    return map;
}

#define KERNEL_NAMESPACE sse2
#define KERNEL_TARGET
#define MAP_LANES 4
#define BLEND_LANES 4
#include "morphkernel.inc"

#define KERNEL_NAMESPACE avx2
#define KERNEL_TARGET __attribute__((target("avx2")))
#define MAP_LANES 8
#define BLEND_LANES 8
#include "morphkernel.inc"

#define KERNEL_TARGET_AVX512 __attribute__((target("avx512f")))
#define KERNEL_NAMESPACE avx512
#define KERNEL_TARGET KERNEL_TARGET_AVX512
#define MAP_LANES 8
#define BLEND_LANES 16
#include "morphkernel.inc"

namespace avx512 {

// a / b rounded once, as the division rounds it, from the rounded reciprocal of b: the product
// is within two units in the last place of a / b, so the remainder the fused multiply-add gives
// is exact, and one correction step lands on the correctly rounded quotient. This holds for any
// integer b below 2^50 and quotients far from the subnormal range, which the mapping's are.
KERNEL_TARGET_AVX512 inline __m512d exactQuotient(__m512d a, __m512d b, __m512d reciprocal)
{
    const __m512d estimate = _mm512_mul_pd(a, reciprocal);
    const __m512d remainder = _mm512_fnmadd_pd(estimate, b, a);
    return _mm512_fmadd_pd(remainder, reciprocal, estimate);
}

// The mapping again in whole registers of eight doubles. A pixel inside its triangle maps
// within the picture's range, far below 2^31, so each coordinate is rounded as it is converted to
// an int; the clamp and the sample index are worked out in ints.
KERNEL_TARGET_AVX512 void mapRunWide(const TriangleMap &map, const PictureGeometry &geometry, int y,
                                     int x0, int x1, int *idxS, int *idxE)
{
    // The masked forms with every lane on: GCC 12 warns about the plain ones' undefined source.
    const __mmask8 all = 0xff;
    const __m512d lane = _mm512_set_pd(7, 6, 5, 4, 3, 2, 1, 0);
    const __m512d rowTerm = _mm512_set1_pd((y - map.Ay) * map.app1);
    const __m512d app1 = _mm512_set1_pd(map.app1);
    const __m512d app3 = _mm512_set1_pd(map.app3);
    const __m512d app4 = _mm512_set1_pd(map.app4);
    const __m512d denominator = _mm512_set1_pd(map.denominator);
    const __m512d byDenominator = _mm512_set1_pd(map.byDenominator);
    const __m512d byApp1 = _mm512_set1_pd(map.byApp1);
    const __m512d one = _mm512_set1_pd(1);
    const __m512d half = _mm512_set1_pd(0.5);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i last[2]
        = {_mm256_set1_epi32(geometry.width - 1), _mm256_set1_epi32(geometry.height - 1)};
    const __m256i startStride = _mm256_set1_epi32(geometry.startStride);
    const __m256i endStride = _mm256_set1_epi32(geometry.endStride);
    __m512d w[4][3];
    for (int c = 0; c < 4; ++c)
        for (int k = 0; k < 3; ++k)
            w[c][k] = _mm512_set1_pd(map.dest[c][k]);
    for (int x = x0; x <= x1; x += 8) {
        const __m512d app2 = _mm512_add_pd(_mm512_set1_pd(double(x - map.Ax)), lane);
        const __m512d lamda2 = exactQuotient(_mm512_sub_pd(rowTerm, _mm512_mul_pd(app2, app4)),
                                             denominator, byDenominator);
        const __m512d lamda1
            = exactQuotient(_mm512_sub_pd(app2, _mm512_mul_pd(app3, lamda2)), app1, byApp1);
        const __m512d mu1 = _mm512_sub_pd(_mm512_sub_pd(one, lamda1), lamda2);
        __m256i at[4];
#pragma GCC unroll 4
        for (int c = 0; c < 4; ++c) {
            const __m512d v = _mm512_add_pd(
                _mm512_add_pd(_mm512_mul_pd(w[c][0], mu1), _mm512_mul_pd(w[c][1], lamda1)),
                _mm512_mul_pd(w[c][2], lamda2));
            // Rounded half down: for v >= 0.5, v - 0.5 is exact, and below that both forms give at
            // most zero, which the clamp makes zero.
            const __m256i rounded = _mm512_maskz_cvt_roundpd_epi32(
                all, _mm512_sub_pd(v, half), _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC);
            at[c] = _mm256_min_epi32(_mm256_max_epi32(rounded, zero), last[c % 2]);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(idxS + x),
                            _mm256_add_epi32(_mm256_mullo_epi32(at[1], startStride), at[0]));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(idxE + x),
                            _mm256_add_epi32(_mm256_mullo_epi32(at[3], endStride), at[2]));
    }
}

// The float blend in whole registers. Each channel's value is at least zero, so rounding half
// down is rounding v - 0.5 up, which the conversion does in one step; a mask covers the tail.
KERNEL_TARGET_AVX512 inline void blendFloatWideBlock(const QRgb *start, const QRgb *end, QRgb *out,
                                                     __mmask16 lanes, const BlendWeights &weights)
{
    const __mmask16 all = 0xffff;
    const __m512i byte = _mm512_set1_epi32(0xff);
    const __m512 alfa = _mm512_set1_ps(weights.floatAlfa);
    const __m512 beta = _mm512_set1_ps(weights.floatBeta);
    const __m512 half = _mm512_set1_ps(0.5f);
    const __m512i s = _mm512_maskz_loadu_epi32(lanes, start);
    const __m512i e = _mm512_maskz_loadu_epi32(lanes, end);
    __m512i result = _mm512_set1_epi32(int(0xff000000u));
    for (unsigned shift = 0; shift <= 16; shift += 8) {
        const __m512i from = _mm512_and_si512(_mm512_maskz_srli_epi32(all, s, shift), byte);
        const __m512i to = _mm512_and_si512(_mm512_maskz_srli_epi32(all, e, shift), byte);
        const __m512 v = _mm512_add_ps(_mm512_mul_ps(_mm512_maskz_cvtepi32_ps(all, to), alfa),
                                       _mm512_mul_ps(_mm512_maskz_cvtepi32_ps(all, from), beta));
        const __m512i rounded = _mm512_maskz_cvt_roundps_epi32(
            all, _mm512_sub_ps(v, half), _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC);
        result = _mm512_or_si512(
            result, _mm512_maskz_slli_epi32(all, _mm512_and_si512(rounded, byte), shift));
    }
    _mm512_mask_storeu_epi32(out, lanes, result);
}

KERNEL_TARGET_AVX512 void blendFloatWide(const QRgb *start, const QRgb *end, QRgb *out, int count,
                                         const BlendWeights &weights)
{
    int x = 0;
    for (; x + 16 <= count; x += 16)
        blendFloatWideBlock(start + x, end + x, out + x, 0xffff, weights);
    if (x < count)
        blendFloatWideBlock(start + x, end + x, out + x, __mmask16((1u << (count - x)) - 1),
                            weights);
}

const KernelOps wideOps = {mapRunWide, ownPositionRun, blendFloatWide, blendDouble};

} // namespace avx512

const KernelOps &kernelOps(MorphKernel kernel)
{
    switch (kernel) {
    case MorphKernel::Avx512:
        return avx512::wideOps;
    case MorphKernel::Avx2:
        return avx2::ops;
    case MorphKernel::Sse2:
        break;
    }
    return sse2::ops;
}

bool kernelAvailable(MorphKernel kernel)
{
    switch (kernel) {
    case MorphKernel::Avx512:
        return __builtin_cpu_supports("avx512f");
    case MorphKernel::Avx2:
        return __builtin_cpu_supports("avx2");
    case MorphKernel::Sse2:
        break;
    }
    return true;
}

MorphKernel bestKernel()
{
    static const MorphKernel best = kernelAvailable(MorphKernel::Avx512)
        ? MorphKernel::Avx512
        : (kernelAvailable(MorphKernel::Avx2) ? MorphKernel::Avx2 : MorphKernel::Sse2);
    return best;
}

const char *kernelName(MorphKernel kernel)
{
    switch (kernel) {
    case MorphKernel::Avx512:
        return "AVX-512";
    case MorphKernel::Avx2:
        return "AVX2";
    case MorphKernel::Sse2:
        break;
    }
    return "SSE2";
}

namespace {

// Every pair of channel values once: pixel k carries the pairs 3k, 3k + 1 and 3k + 2 in its red,
// green and blue, the start value in the high byte of the pair's number.
constexpr int pairPixels = (65536 + 2) / 3;

struct PairPictures
{
    QRgb start[pairPixels];
    QRgb end[pairPixels];

    PairPictures()
    {
        for (int k = 0; k < pairPixels; ++k) {
            start[k] = 0;
            end[k] = 0;
            for (int c = 0; c < 3; ++c) {
                const int pair = (3 * k + c) & 0xffff;
                start[k] |= QRgb(pair >> 8) << (16 - 8 * c);
                end[k] |= QRgb(pair & 0xff) << (16 - 8 * c);
            }
        }
    }
};

} // namespace

bool floatBlendExact(double alfa, MorphKernel kernel)
{
    static const PairPictures pairs;
    const KernelOps &ops = kernelOps(kernel);
    BlendWeights weights;
    weights.alfa = alfa;
    weights.beta = 1 - alfa;
    weights.floatAlfa = float(weights.alfa);
    weights.floatBeta = float(weights.beta);
    constexpr int chunk = 512;
    QRgb inFloat[chunk];
    QRgb inDouble[chunk];
    for (int k = 0; k < pairPixels; k += chunk) {
        const int count = std::min(chunk, pairPixels - k);
        ops.blendFloat(pairs.start + k, pairs.end + k, inFloat, count, weights);
        ops.blendDouble(pairs.start + k, pairs.end + k, inDouble, count, weights);
        for (int j = 0; j < count; ++j)
            if (inFloat[j] != inDouble[j])
                return false;
    }
    return true;
}
