// The five operations as plain loops, the exponential SLEEF's scalar one.
#include "vecops_units.h"

#include <sleef.h>

// Each loop finishes element e before it touches the next, reading the operands before the write,
// so dst may be the same array as an operand. A length of zero or less changes nothing.
void sub3Scalar(const double *a, const double *b, double *dst, int length)
{
    for (int e = 0; e < length; ++e) {
        dst[e] = a[e] - b[e];
    }
}

void mpy2Scalar(const double *src, double *srcDst, int length)
{
    for (int e = 0; e < length; ++e) {
        srcDst[e] = srcDst[e] * src[e];
    }
}

void sqr2Scalar(const double *src, double *dst, int length)
{
    for (int e = 0; e < length; ++e) {
        dst[e] = src[e] * src[e];
    }
}

void mpy1Scalar(double factor, double *srcDst, int length)
{
    for (int e = 0; e < length; ++e) {
        srcDst[e] = srcDst[e] * factor;
    }
}

void exp1Scalar(double *srcDst, int length)
{
    for (int e = 0; e < length; ++e) {
        // One value per call, so no tail needs padding.
        srcDst[e] = Sleef_exp_u10(srcDst[e]);
    }
}
