// The SSE2 unit's exponential: SLEEF's 2-lane one (its arithmetic is the
// scalar unit's loops, which the compiler may vectorise with SSE2).
#include "vecops_units.h"

#include "simd.h"

#if KORVANE_X86
#include <sleef.h>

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
