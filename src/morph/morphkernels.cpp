/*
 * Works out the per-triangle constants of the mapping, builds one table of inner loops per
 * instruction set and chooses among them at run time. The SSE2 loops come from morphkernel.inc.
 * The AVX2 and AVX-512 loops both come from morphwide.inc, included once in each namespace and
 * written against that namespace's Lanes. kernelOps hands out a table without asking the
 * processor, so kernelAvailable or bestKernel has to come first. floatBlendExact uses such a table
 * itself: it runs the float and the double blend over every pair of channel values and keeps its
 * last answer per thread.
 */
#include "morphkernels.h"

#include <algorithm>
#include <limits>

#include <immintrin.h>
#include <utility>

TriangleMap makeTriangleMap(QPoint a, QPoint b, QPoint c, QPoint startA, QPoint startB,
                            QPoint startC, QPoint endA, QPoint endB, QPoint endC)
{
    // A vertical edge A-B would make the divisor of lamda1 zero; C then takes A's place.
    if (a.x() == b.x()) {
        // The corners of both image triangles change places along with a and c, or the weights
        // would be applied to the wrong corners. After the swap a and b can share an x only if all
        // three corners do, and then the area is zero.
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
    // Twice the signed area. For a (0,0), b (0,4), c (4,4) the swap gives A (4,4), B (0,4), C
    // (0,0), so app1 = -4, app3 = -4, app4 = 0 and the denominator is (-4)(-4) - 0 = 16.
    map.denominator = (c.y() - a.y()) * map.app1 - map.app3 * map.app4;
    // A triangle without area holds no pixel, and its map is never used.
    if (map.denominator != 0) {
        // A denominator other than zero also means app1 is not zero, so this one test covers both
        // divisions. Otherwise both reciprocals keep their default of 0.
        map.byDenominator = 1 / map.denominator;
        map.byApp1 = 1 / map.app1;
    }
    const QPoint corners[2][3] = {{startA, startB, startC}, {endA, endB, endC}};
    for (int m = 0; m < 2; ++m) {
        for (int k = 0; k < 3; ++k) {
            map.dest[2 * m][k] = corners[m][k].x();
            map.dest[2 * m + 1][k] = corners[m][k].y();
        }
    }
    return map;
}

// The target is left empty because SSE2 belongs to the x86-64 baseline and needs no special code
// generation.
#define KERNEL_NAMESPACE sse2
#define KERNEL_TARGET
#define MAP_LANES 4
#define BLEND_LANES 4
#include "morphkernel.inc"

// Each kernel's vector operations, as the wide mapping and blend of morphwide.inc use them.
#define LANE_OP static __attribute__((always_inline)) KERNEL_TARGET inline
#define ROUND_UP (_MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC)

namespace avx2 {

// LANE_OP expands this where it is used, so it has to be defined before Lanes. The operations can
// only be inlined into functions whose target allows the same instructions.
#define KERNEL_TARGET __attribute__((target("avx2,fma")))

// The operations are overloads told apart by vector type, which lets one shared body name them
// alike for both widths. Ints has as many lanes as Doubles, one index per mapped pixel, while
// Words fills a whole register with pixels.
struct Lanes
{
    using Doubles = __m256d;
    using Ints = __m128i;
    using Words = __m256i;
    using Floats = __m256;
    // Four doubles or eight 32-bit pixels fill 256 bits. Both constants must agree with the vector
    // types above.
    static constexpr int mapLanes = 4;
    static constexpr int blendLanes = 8;

    LANE_OP Doubles setD(double v) { return _mm256_set1_pd(v); }
    // The intrinsic takes the highest lane first, so lane k ends up holding k.
    LANE_OP Doubles ramp() { return _mm256_set_pd(3, 2, 1, 0); }
    LANE_OP Doubles load(const double *from) { return _mm256_loadu_pd(from); }
    LANE_OP void store(double *to, Doubles v) { _mm256_storeu_pd(to, v); }
    LANE_OP Doubles add(Doubles a, Doubles b) { return _mm256_add_pd(a, b); }
    LANE_OP Doubles sub(Doubles a, Doubles b) { return _mm256_sub_pd(a, b); }
    LANE_OP Doubles mul(Doubles a, Doubles b) { return _mm256_mul_pd(a, b); }
    // Computes a * b + c with a single rounding at the end, and fnmadd likewise c - a * b. A
    // separate mul and add would round twice and could differ in the last bit.
    LANE_OP Doubles fmadd(Doubles a, Doubles b, Doubles c) { return _mm256_fmadd_pd(a, b, c); }
    LANE_OP Doubles fnmadd(Doubles a, Doubles b, Doubles c) { return _mm256_fnmadd_pd(a, b, c); }
    // The conversion truncates, so the value is rounded up first; what it then receives is already
    // whole and truncation changes nothing.
    LANE_OP Ints roundUp(Doubles v) { return _mm256_cvttpd_epi32(_mm256_round_pd(v, ROUND_UP)); }
    LANE_OP Ints setI(int v) { return _mm_set1_epi32(v); }
    LANE_OP Ints add(Ints a, Ints b) { return _mm_add_epi32(a, b); }
    LANE_OP Ints mullo(Ints a, Ints b) { return _mm_mullo_epi32(a, b); }
    // The comparison is signed, so a negative coordinate counts as below zero and can be clamped
    // to it.
    LANE_OP Ints max(Ints a, Ints b) { return _mm_max_epi32(a, b); }
    LANE_OP Ints min(Ints a, Ints b) { return _mm_min_epi32(a, b); }
    LANE_OP void store(int *to, Ints v) { _mm_storeu_si128(reinterpret_cast<__m128i *>(to), v); }
    // Has its own name because load already takes a QRgb pointer and returns Words, and overloads
    // cannot differ by return type alone.
    LANE_OP Ints loadInts(const QRgb *from)
    {
        return _mm_loadu_si128(reinterpret_cast<const __m128i *>(from));
    }
    LANE_OP void store(QRgb *to, Ints v) { _mm_storeu_si128(reinterpret_cast<__m128i *>(to), v); }
    // A logical shift: zeros come in from the left even when the top byte of the pixel is 0xff.
    LANE_OP Ints shiftRight(Ints v, unsigned n) { return _mm_srli_epi32(v, int(n)); }
    LANE_OP Ints shiftLeft(Ints v, unsigned n) { return _mm_slli_epi32(v, int(n)); }
    LANE_OP Ints bitAnd(Ints a, Ints b) { return _mm_and_si128(a, b); }
    LANE_OP Ints bitOr(Ints a, Ints b) { return _mm_or_si128(a, b); }
    LANE_OP Doubles toDoubles(Ints v) { return _mm256_cvtepi32_pd(v); }
    LANE_OP Words setW(unsigned v) { return _mm256_set1_epi32(int(v)); }
    LANE_OP Words load(const QRgb *from)
    {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(from));
    }
    LANE_OP void store(QRgb *to, Words v)
    {
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(to), v);
    }
    LANE_OP Words shiftRight(Words v, unsigned n) { return _mm256_srli_epi32(v, int(n)); }
    LANE_OP Words shiftLeft(Words v, unsigned n) { return _mm256_slli_epi32(v, int(n)); }
    LANE_OP Words bitAnd(Words a, Words b) { return _mm256_and_si256(a, b); }
    LANE_OP Words bitOr(Words a, Words b) { return _mm256_or_si256(a, b); }
    LANE_OP Floats setF(float v) { return _mm256_set1_ps(v); }
    // The lanes are read as signed integers. Channel values from 0 to 255 convert without
    // rounding.
    LANE_OP Floats toFloats(Words v) { return _mm256_cvtepi32_ps(v); }
    LANE_OP Floats add(Floats a, Floats b) { return _mm256_add_ps(a, b); }
    LANE_OP Floats sub(Floats a, Floats b) { return _mm256_sub_ps(a, b); }
    LANE_OP Floats mul(Floats a, Floats b) { return _mm256_mul_ps(a, b); }
    LANE_OP Words roundUp(Floats v) { return _mm256_cvttps_epi32(_mm256_round_ps(v, ROUND_UP)); }
};

#include "morphwide.inc"
#undef KERNEL_TARGET

} // namespace avx2

namespace avx512 {

#define KERNEL_TARGET __attribute__((target("avx512f")))

// The masked forms with every lane on: GCC 12 warns about the plain ones' undefined source.
struct Lanes
{
    using Doubles = __m512d;
    using Ints = __m256i;
    using Words = __m512i;
    using Floats = __m512;
    // Eight doubles or sixteen 32-bit pixels fill 512 bits; the eight indices that go with the
    // doubles take a 256-bit register.
    static constexpr int mapLanes = 8;
    static constexpr int blendLanes = 16;
    // A zero-masking form clears the lanes whose bit is off. With all bits set, the result is that
    // of the plain form.
    static constexpr __mmask8 eight = 0xff;
    static constexpr __mmask16 sixteen = 0xffff;

    LANE_OP Doubles setD(double v) { return _mm512_set1_pd(v); }
    LANE_OP Doubles ramp() { return _mm512_set_pd(7, 6, 5, 4, 3, 2, 1, 0); }
    LANE_OP Doubles load(const double *from) { return _mm512_loadu_pd(from); }
    LANE_OP void store(double *to, Doubles v) { _mm512_storeu_pd(to, v); }
    LANE_OP Doubles add(Doubles a, Doubles b) { return _mm512_add_pd(a, b); }
    LANE_OP Doubles sub(Doubles a, Doubles b) { return _mm512_sub_pd(a, b); }
    LANE_OP Doubles mul(Doubles a, Doubles b) { return _mm512_mul_pd(a, b); }
    LANE_OP Doubles fmadd(Doubles a, Doubles b, Doubles c) { return _mm512_fmadd_pd(a, b, c); }
    LANE_OP Doubles fnmadd(Doubles a, Doubles b, Doubles c) { return _mm512_fnmadd_pd(a, b, c); }
    // Here the rounding mode is part of the conversion, so the separate rounding step of the AVX2
    // version is not needed.
    LANE_OP Ints roundUp(Doubles v) { return _mm512_maskz_cvt_roundpd_epi32(eight, v, ROUND_UP); }
    LANE_OP Ints setI(int v) { return _mm256_set1_epi32(v); }
    LANE_OP Ints add(Ints a, Ints b) { return _mm256_add_epi32(a, b); }
    LANE_OP Ints mullo(Ints a, Ints b) { return _mm256_mullo_epi32(a, b); }
    LANE_OP Ints max(Ints a, Ints b) { return _mm256_max_epi32(a, b); }
    LANE_OP Ints min(Ints a, Ints b) { return _mm256_min_epi32(a, b); }
    LANE_OP void store(int *to, Ints v) { _mm256_storeu_si256(reinterpret_cast<__m256i *>(to), v); }
    LANE_OP Ints loadInts(const QRgb *from)
    {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(from));
    }
    LANE_OP void store(QRgb *to, Ints v)
    {
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(to), v);
    }
    LANE_OP Ints shiftRight(Ints v, unsigned n) { return _mm256_srli_epi32(v, int(n)); }
    LANE_OP Ints shiftLeft(Ints v, unsigned n) { return _mm256_slli_epi32(v, int(n)); }
    LANE_OP Ints bitAnd(Ints a, Ints b) { return _mm256_and_si256(a, b); }
    LANE_OP Ints bitOr(Ints a, Ints b) { return _mm256_or_si256(a, b); }
    LANE_OP Doubles toDoubles(Ints v) { return _mm512_maskz_cvtepi32_pd(eight, v); }
    LANE_OP Words setW(unsigned v) { return _mm512_set1_epi32(int(v)); }
    LANE_OP Words load(const QRgb *from) { return _mm512_loadu_si512(from); }
    LANE_OP void store(QRgb *to, Words v) { _mm512_storeu_si512(to, v); }
    LANE_OP Words shiftRight(Words v, unsigned n) { return _mm512_maskz_srli_epi32(sixteen, v, n); }
    LANE_OP Words shiftLeft(Words v, unsigned n) { return _mm512_maskz_slli_epi32(sixteen, v, n); }
    LANE_OP Words bitAnd(Words a, Words b) { return _mm512_and_si512(a, b); }
    LANE_OP Words bitOr(Words a, Words b) { return _mm512_or_si512(a, b); }
    LANE_OP Floats setF(float v) { return _mm512_set1_ps(v); }
    LANE_OP Floats toFloats(Words v) { return _mm512_maskz_cvtepi32_ps(sixteen, v); }
    LANE_OP Floats add(Floats a, Floats b) { return _mm512_add_ps(a, b); }
    LANE_OP Floats sub(Floats a, Floats b) { return _mm512_sub_ps(a, b); }
    LANE_OP Floats mul(Floats a, Floats b) { return _mm512_mul_ps(a, b); }
    LANE_OP Words roundUp(Floats v) { return _mm512_maskz_cvt_roundps_epi32(sixteen, v, ROUND_UP); }
};

#include "morphwide.inc"
#undef KERNEL_TARGET

} // namespace avx512

// A table whose instructions the processor lacks would stop the program with an illegal
// instruction when called, so the caller must pass an available kernel.
const KernelOps &kernelOps(MorphKernel kernel)
{
    switch (kernel) {
    case MorphKernel::Avx512:
        return avx512::wideOps;
    case MorphKernel::Avx2:
        return avx2::wideOps;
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
        // Both are asked for because the AVX2 loops are compiled for avx2 and fma together, and
        // Lanes uses fused operations.
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    case MorphKernel::Sse2:
        break;
    }
    return true;
}

MorphKernel bestKernel()
{
    // Tried from the widest down, once per process; the initialisation of a local static is also
    // guarded against threads arriving together.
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

// A blended channel depends only on its two input values and the weights, so these 65536 pairs
// cover every case a real picture can bring.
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
                // Pixel 100 carries pairs 300, 301 and 302: start value 1 with end values 44, 45
                // and 46. The last pixel, 21845, would run to 65537, so the mask wraps its green
                // and blue back to pairs 0 and 1.
                const int pair = (3 * k + c) & 0xffff;
                start[k] |= QRgb(pair >> 8) << (16 - 8 * c);
                end[k] |= QRgb(pair & 0xff) << (16 - 8 * c);
            }
        }
    }
};

} // namespace

// The check itself: every pair of channel values blended both ways.
static bool floatBlendChecked(double alfa, MorphKernel kernel)
{
    // Static because the two arrays take about 170 KB, too much to rebuild on each call or to put
    // on a thread's stack. It is only read after construction, so threads can share it.
    static const PairPictures pairs;
    const KernelOps &ops = kernelOps(kernel);
    BlendWeights weights;
    weights.alfa = alfa;
    // Taken in double and only then narrowed to float, so the double blend gets the same 1 - alfa
    // as the reference route.
    weights.beta = 1 - alfa;
    weights.floatAlfa = float(weights.alfa);
    weights.floatBeta = float(weights.beta);
    constexpr int chunk = 512;
    QRgb inFloat[chunk];
    QRgb inDouble[chunk];
    // Blocks of 512 keep the buffers small and let a mismatch end the check early. The last block
    // has 21846 - 42 * 512 = 342 pixels, no multiple of the lane counts, so row ends are tested as
    // well.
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

bool floatBlendExact(double alfa, MorphKernel kernel)
{
    // A preview or a series asks again and again for the same weight; the answer is settled
    // once, on the thread that asks, rather than before every picture.
    struct Answer
    {
        double alfa;
        MorphKernel kernel;
        bool exact;
    };
    // NaN equals nothing, so the first call on a thread never matches. Being per thread, the
    // answer needs no lock, but it holds one weight only: alternating between two weights repeats
    // the full check each time.
    thread_local Answer last {std::numeric_limits<double>::quiet_NaN(), MorphKernel::Sse2, false};
    if (last.alfa == alfa && last.kernel == kernel)
        return last.exact;
    last = {alfa, kernel, floatBlendChecked(alfa, kernel)};
    return last.exact;
}
