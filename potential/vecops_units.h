// The vector operations of each unit, one file a unit (vecops_scalar.cpp,
// vecops_sse2.cpp, vecops_avx2.cpp), for vecops.cpp to dispatch.
#ifndef KORVANE_VECOPS_UNITS_H
#define KORVANE_VECOPS_UNITS_H

#include "simd.h"

void sub3Scalar(const double *a, const double *b, double *dst, int length);
void mpy2Scalar(const double *src, double *srcDst, int length);
void sqr2Scalar(const double *src, double *dst, int length);
void mpy1Scalar(double factor, double *srcDst, int length);
void exp1Scalar(double *srcDst, int length);

#if KORVANE_X86
void exp1Sse2(double *srcDst, int length);

KORVANE_AVX2 void sub3Avx2(const double *a, const double *b, double *dst, int length);
KORVANE_AVX2 void mpy2Avx2(const double *src, double *srcDst, int length);
KORVANE_AVX2 void sqr2Avx2(const double *src, double *dst, int length);
KORVANE_AVX2 void mpy1Avx2(double factor, double *srcDst, int length);
KORVANE_AVX2 void exp1Avx2(double *srcDst, int length);
#endif

#endif
