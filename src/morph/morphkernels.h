#pragma once

#include "morphengine.h"

#include <QPoint>
#include <QRgb>

// The inner loops of the engine, compiled once per instruction set and chosen at run time. Each
// does in SIMD lanes exactly the double-precision operations of the plain route, in its order,
// so every kernel gives the same pixels.

// One triangle of the intermediate mesh and its images in the start and end meshes, with what
// does not depend on the pixel worked out once. The operations are those of `mapTriangle`.
struct TriangleMap
{
    int Ax = 0;
    int Ay = 0;
    double app1 = 0;
    double app3 = 0;
    double app4 = 0;
    double denominator = 0;
    // The rounded reciprocals of denominator and app1, for kernels that divide by correcting a
    // product.
    double byDenominator = 0;
    double byApp1 = 0;
    // Per coordinate (start x, start y, end x, end y): the values at A, B and C.
    double dest[4][3] = {};
};

TriangleMap makeTriangleMap(QPoint a, QPoint b, QPoint c, QPoint startA, QPoint startB,
                            QPoint startC, QPoint endA, QPoint endB, QPoint endC);

struct PictureGeometry
{
    int width = 0;
    int height = 0;
    int startStride = 0; // in pixels
    int endStride = 0;
};

struct BlendWeights
{
    double alfa = 0;
    double beta = 1;
    float floatAlfa = 0;
    float floatBeta = 1;
};

// Stage two of a row works on a row of sample indices: for pixel x, idxS[x] into the start
// picture and idxE[x] into the end picture. The samples are then loaded one by one into the
// same buffers (quicker, where measured, than the processors' gather instructions) and blended
// as plain rows. The index buffers must hold `indexPadding` entries beyond the picture's width,
// since whole vectors are written past a run's end.
constexpr int indexPadding = 64;

// Pixels x0 ... x1 of one row, mapped through the triangle map `map`, or sampled at their own
// position when `map` is -1 (a cell whose corners do not move, or no cell at all).
struct Run
{
    int x0;
    int x1;
    int map;
};

struct KernelOps
{
    // The `count` runs of row y, left to right, each through its map in `maps` (clamped into the
    // pictures) or at its own position. A row's many short runs are one call, and what does not
    // depend on the run is worked out once.
    void (*mapRow)(const TriangleMap *maps, const Run *runs, int count,
                   const PictureGeometry &geometry, int y, int *idxS, int *idxE);
    // The pixels xs[0] ... xs[count - 1] of row y mapped through `map`, as `mapRow` maps each:
    // their indices into idxS[0 ...] and idxE[0 ...].
    void (*mapPoints)(const TriangleMap &map, const PictureGeometry &geometry, int y, const int *xs,
                      int count, int *idxS, int *idxE);
    // a[k] / b for `count` values, as the mapping divides: the quotient correctly rounded.
    void (*divide)(const double *a, double b, double *quotient, int count);
    // `count` pixels blended from their samples in the start and end pictures, in float or
    // double lanes.
    void (*blendFloat)(const QRgb *start, const QRgb *end, QRgb *out, int count,
                       const BlendWeights &weights);
    void (*blendDouble)(const QRgb *start, const QRgb *end, QRgb *out, int count,
                        const BlendWeights &weights);
};

const KernelOps &kernelOps(MorphKernel kernel);
