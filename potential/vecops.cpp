// The five operations, each dispatched to the code of its unit: the AVX2
// forms of the arithmetic are written with intrinsics; the other units'
// arithmetic is the plain loop (which the compiler may vectorise with
// SSE2).  Each element is one IEEE operation, so every form gives the same
// bits.
#include "vecops.h"

#include "simd.h"
#include "vecops_units.h"

bool vectorUnitRuns(VectorUnit unit)
{
    switch (unit) {
    case scalarUnit:
        return true;
    case sse2Unit:
        return KORVANE_X86;
    case avx2Unit:
#if KORVANE_X86
        return cpuHasAvx2();
#else
        return false;
#endif
    }
    return false;
}

void nspdbSub3(const double *a, const double *b, double *dst, int length, VectorUnit unit)
{
#if KORVANE_X86
    if (unit == avx2Unit) {
        return sub3Avx2(a, b, dst, length);
    }
#endif
    (void)unit;
    sub3Scalar(a, b, dst, length);
}

void nspdbMpy2(const double *src, double *srcDst, int length, VectorUnit unit)
{
#if KORVANE_X86
    if (unit == avx2Unit) {
        return mpy2Avx2(src, srcDst, length);
    }
#endif
    (void)unit;
    mpy2Scalar(src, srcDst, length);
}

void nspdbSqr2(const double *src, double *dst, int length, VectorUnit unit)
{
#if KORVANE_X86
    if (unit == avx2Unit) {
        return sqr2Avx2(src, dst, length);
    }
#endif
    (void)unit;
    sqr2Scalar(src, dst, length);
}

void nspdbMpy1(double factor, double *srcDst, int length, VectorUnit unit)
{
#if KORVANE_X86
    if (unit == avx2Unit) {
        return mpy1Avx2(factor, srcDst, length);
    }
#endif
    (void)unit;
    mpy1Scalar(factor, srcDst, length);
}

void nspdbExp1(double *srcDst, int length, VectorUnit unit)
{
#if KORVANE_X86
    if (unit == avx2Unit) {
        return exp1Avx2(srcDst, length);
    }
    if (unit == sse2Unit) {
        return exp1Sse2(srcDst, length);
    }
#endif
    (void)unit;
    exp1Scalar(srcDst, length);
}
