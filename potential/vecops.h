// A small vector layer: five whole-array operations on doubles.  Each works
// element by element, so that element e of a result depends on element e of
// the operands only; arrays may have any length, aligned or not.
//
// The last argument names the code to run, chosen once per call by what the
// CPU has: the arithmetic gives the same bits in every form; the
// exponential is SLEEF's in each (within 1 ulp; NaN stays NaN, exp(-inf) is
// 0, subnormal results are kept).
#ifndef KORVANE_VECOPS_H
#define KORVANE_VECOPS_H

#include "simd.h"

enum VectorUnit {
    scalarUnit, // plain loops and SLEEF's scalar exp: any CPU
    sse2Unit,   // SLEEF's 2-lane exp: any x86-64 CPU
    avx2Unit,   // AVX2 code and SLEEF's 4-lane exp
};

// The unit of the whole arrays in these lanes (AVX2, SSE2, or plain loops
// for any other).
constexpr VectorUnit unitOfLanes(LaneSet lanes)
{
    return lanes == avx2Lanes ? avx2Unit : lanes == sse2Lanes ? sse2Unit : scalarUnit;
}

// Whether this CPU can run the unit's code.
bool vectorUnitRuns(VectorUnit unit);

// dst[e] = a[e] - b[e]
void nspdbSub3(const double *a, const double *b, double *dst, int length, VectorUnit unit);

// srcDst[e] = srcDst[e] * src[e]
void nspdbMpy2(const double *src, double *srcDst, int length, VectorUnit unit);

// dst[e] = src[e] * src[e]
void nspdbSqr2(const double *src, double *dst, int length, VectorUnit unit);

// srcDst[e] = srcDst[e] * factor
void nspdbMpy1(double factor, double *srcDst, int length, VectorUnit unit);

// srcDst[e] = exp(srcDst[e])
void nspdbExp1(double *srcDst, int length, VectorUnit unit);

#endif
