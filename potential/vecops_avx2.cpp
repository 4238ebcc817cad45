// The five operations in AVX2 code (functions built for AVX2, called only
// where the CPU has it), the exponential SLEEF's 4-lane one.
#include "vecops_units.h"

#include "simd.h"

#if KORVANE_X86
#include <sleef.h>

KORVANE_AVX2 void sub3Avx2(const double *a, const double *b, double *dst, int length)
{
    int e = 0;
    for (; e + 4 <= length; e += 4) {
        _mm256_storeu_pd(dst + e, _mm256_sub_pd(_mm256_loadu_pd(a + e), _mm256_loadu_pd(b + e)));
    }
    for (; e < length; ++e) {
        dst[e] = a[e] - b[e];
    }
}

KORVANE_AVX2 void mpy2Avx2(const double *src, double *srcDst, int length)
{
    int e = 0;
    for (; e + 4 <= length; e += 4) {
        _mm256_storeu_pd(srcDst + e,
                         _mm256_mul_pd(_mm256_loadu_pd(srcDst + e), _mm256_loadu_pd(src + e)));
    }
    for (; e < length; ++e) {
        srcDst[e] = srcDst[e] * src[e];
    }
}

KORVANE_AVX2 void sqr2Avx2(const double *src, double *dst, int length)
{
    int e = 0;
    for (; e + 4 <= length; e += 4) {
        const __m256d v = _mm256_loadu_pd(src + e);
        _mm256_storeu_pd(dst + e, _mm256_mul_pd(v, v));
    }
    for (; e < length; ++e) {
        dst[e] = src[e] * src[e];
    }
}

KORVANE_AVX2 void mpy1Avx2(double factor, double *srcDst, int length)
{
    const __m256d f = _mm256_set1_pd(factor);
    int e = 0;
    for (; e + 4 <= length; e += 4) {
        _mm256_storeu_pd(srcDst + e, _mm256_mul_pd(_mm256_loadu_pd(srcDst + e), f));
    }
    for (; e < length; ++e) {
        srcDst[e] = srcDst[e] * factor;
    }
}

// The last, partial vector goes through the same vector function, padded,
// so that every element gets the same rounding wherever it lies.
KORVANE_AVX2 void exp1Avx2(double *srcDst, int length)
{
    int e = 0;
    for (; e + 4 <= length; e += 4) {
        _mm256_storeu_pd(srcDst + e, Sleef_expd4_u10(_mm256_loadu_pd(srcDst + e)));
    }
    if (e < length) {
        double tail[4] = {0.0, 0.0, 0.0, 0.0};
        for (int t = 0; t < length - e; ++t) {
            tail[t] = srcDst[e + t];
        }
        _mm256_storeu_pd(tail, Sleef_expd4_u10(_mm256_loadu_pd(tail)));
        for (int t = 0; t < length - e; ++t) {
            srcDst[e + t] = tail[t];
        }
    }
}

#endif
