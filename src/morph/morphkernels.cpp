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
#define KERNEL_GATHER 0
#include "morphkernel.inc"

#define KERNEL_NAMESPACE avx2
#define KERNEL_TARGET __attribute__((target("avx2")))
#define MAP_LANES 8
#define BLEND_LANES 8
#define KERNEL_GATHER 256
#include "morphkernel.inc"

#define KERNEL_NAMESPACE avx512
#define KERNEL_TARGET __attribute__((target("avx512f")))
#define MAP_LANES 8
#define BLEND_LANES 16
#define KERNEL_GATHER 512
#include "morphkernel.inc"

const KernelOps &kernelOps(MorphKernel kernel)
{
    switch (kernel) {
    case MorphKernel::Avx512:
        return avx512::ops;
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
    int index[pairPixels];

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
            index[k] = k;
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
        ops.blendFloat(pairs.start, pairs.end, pairs.index + k, pairs.index + k, inFloat, count,
                       weights);
        ops.blendDouble(pairs.start, pairs.end, pairs.index + k, pairs.index + k, inDouble, count,
                        weights);
        for (int j = 0; j < count; ++j)
            if (inFloat[j] != inDouble[j])
                return false;
    }
    return true;
}
