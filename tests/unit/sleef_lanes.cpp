/*
 * Picks the SLEEF exponential of a given vector width and wraps it as a plain function of one
 * double, so that a test can predict a vector unit's result element by element.
 */
#include "sleef_lanes.h"

#include "simd.h"

#include <sleef.h>

namespace {

double scalarExp(double x)
{
    return Sleef_exp_u10(x);
}

#if KORVANE_X86
double twoLaneExp(double x)
{
    return _mm_cvtsd_f64(Sleef_expd2_u10(_mm_set_sd(x)));
}

KORVANE_AVX2 double fourLaneExp(double x)
{
    return _mm256_cvtsd_f64(Sleef_expd4_u10(_mm256_set1_pd(x)));
}
#elif KORVANE_NEON
double advSimdExp(double x)
{
    return vgetq_lane_f64(Sleef_expd2_u10(vdupq_n_f64(x)), 0);
}
#endif

} // namespace

double (*sleefExpOfUnit(VectorUnit unit))(double)
{
#if KORVANE_X86
    if (unit == avx2Unit) {
        return fourLaneExp;
    }
    if (unit == sse2Unit) {
        return twoLaneExp;
    }
#endif
    (void)unit;
    // Reached on x86 for scalarUnit, and on other platforms for every unit.
    return scalarExp;
}

double (*sleefExpOfTiles())(double)
{
#if KORVANE_X86
    return fourLaneExp;
#elif KORVANE_NEON
    return advSimdExp;
#else
    return scalarExp;
#endif
}
