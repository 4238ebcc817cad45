// A stand-in for SLEEF's DLL, whose Windows build Debian does not have: the
// four entry points korvane_fp calls, each lane the C library's exp.  So
// under it korvane_fp's pipeline gives exactly the plain loop's potentials,
// and the tests of the SLEEF computations check the pipeline's steps, not
// SLEEF's rounding.
#include <cmath>
#include <immintrin.h>

extern "C" {

__declspec(dllexport) double Sleef_exp_u10(double x)
{
    return std::exp(x);
}

__declspec(dllexport) __m128d Sleef_expd2_u10(__m128d x)
{
    alignas(16) double lanes[2];
    _mm_store_pd(lanes, x);
    return _mm_set_pd(std::exp(lanes[1]), std::exp(lanes[0]));
}

__attribute__((target("avx2"))) __declspec(dllexport) __m256d Sleef_expd4_u10(__m256d x)
{
    alignas(32) double lanes[4];
    _mm256_store_pd(lanes, x);
    for (double &lane : lanes) {
        lane = std::exp(lane);
    }
    return _mm256_load_pd(lanes);
}

__attribute__((target("avx512f"))) __declspec(dllexport) __m512d Sleef_expd8_u10(__m512d x)
{
    double lanes[8];
    _mm512_storeu_pd(lanes, x);
    for (double &lane : lanes) {
        lane = std::exp(lane);
    }
    return _mm512_loadu_pd(lanes);
}
}
