// A small vector layer: five whole-array operations on doubles.  Each works
// element by element, so that element e of a result depends on element e of
// the operands only; arrays may have any length, aligned or not.
#ifndef KORVANE_VECOPS_H
#define KORVANE_VECOPS_H

// dst[e] = a[e] - b[e]
void nspdbSub3(const double *a, const double *b, double *dst, int length);

// srcDst[e] = srcDst[e] * src[e]
void nspdbMpy2(const double *src, double *srcDst, int length);

// dst[e] = src[e] * src[e]
void nspdbSqr2(const double *src, double *dst, int length);

// srcDst[e] = srcDst[e] * factor
void nspdbMpy1(double factor, double *srcDst, int length);

// srcDst[e] = exp(srcDst[e]), with SLEEF's vector exponential (within 1 ulp;
// NaN stays NaN, exp(-inf) is 0, subnormal results are kept).
void nspdbExp1(double *srcDst, int length);

#endif
