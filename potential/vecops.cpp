// The five operations.  The AVX2 forms of the arithmetic are written with
// intrinsics; the other units' arithmetic is the plain loop (which the
// compiler may vectorise with SSE2).  Each element is one IEEE operation, so
// every form gives the same bits.
#include "vecops.h"

#include "simd.h"

#include <sleef.h>

namespace {

#if KORVANE_X86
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

void exp1Sse2(double *srcDst, int length)
{
    int e = 0;
    for (; e + 2 <= length; e += 2) {
        _mm_storeu_pd(srcDst + e, Sleef_expd2_u10(_mm_loadu_pd(srcDst + e)));
    }
    if (e < length) {
        srcDst[e] = _mm_cvtsd_f64(Sleef_expd2_u10(_mm_set_pd(0.0, srcDst[e])));
    }
}
#endif

} // namespace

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
        sub3Avx2(a, b, dst, length);
        return;
    }
#endif
    (void)unit;
    for (int e = 0; e < length; ++e) {
        dst[e] = a[e] - b[e];
    }
}

void nspdbMpy2(const double *src, double *srcDst, int length, VectorUnit unit)
{
#if KORVANE_X86
    if (unit == avx2Unit) {
        mpy2Avx2(src, srcDst, length);
        return;
    }
#endif
    (void)unit;
    for (int e = 0; e < length; ++e) {
        srcDst[e] = srcDst[e] * src[e];
    }
}

void nspdbSqr2(const double *src, double *dst, int length, VectorUnit unit)
{
#if KORVANE_X86
    if (unit == avx2Unit) {
        sqr2Avx2(src, dst, length);
        return;
    }
#endif
    (void)unit;
    for (int e = 0; e < length; ++e) {
        dst[e] = src[e] * src[e];
    }
}

void nspdbMpy1(double factor, double *srcDst, int length, VectorUnit unit)
{
#if KORVANE_X86
    if (unit == avx2Unit) {
        mpy1Avx2(factor, srcDst, length);
        return;
    }
#endif
    (void)unit;
    for (int e = 0; e < length; ++e) {
        srcDst[e] = srcDst[e] * factor;
    }
}

void nspdbExp1(double *srcDst, int length, VectorUnit unit)
{
    switch (unit) {
#if KORVANE_X86
    case avx2Unit:
        exp1Avx2(srcDst, length);
        return;
    case sse2Unit:
        exp1Sse2(srcDst, length);
        return;
#else
    case avx2Unit:
    case sse2Unit:
#endif
    case scalarUnit:
        break;
    }
    for (int e = 0; e < length; ++e) {
        srcDst[e] = Sleef_exp_u10(srcDst[e]);
    }
}
