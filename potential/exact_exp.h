// The C library's exponential, several lanes at a time, bit for bit.
//
// glibc (2.29 and later) computes exp(x) = 2^(k/128) * exp(r): k is x *
// 128/ln2 rounded to an integer, r = x - k * ln2/128 with ln2/128 in two
// parts, exp(r) - 1 a degree-5 polynomial, and 2^(k/128) the table entry
// k mod 128 scaled by 2^(k div 128).  On x86-64 it is built twice: with
// FMA, where the compiler fused some products with the sum that follows,
// and without (SSE2 or AVX code); k is rounded by adding and subtracting
// 1.5 * 2^52.  Which one std::exp runs depends on the CPU (and on glibc's
// tunables).  On aarch64 it is built once, with every multiply-add of the
// main path fused and k rounded half away from zero (FRINTA).  exactExp4
// (AVX2, x86 forms) and exactExp2 (NEON, the aarch64 form) perform the very
// IEEE operations of a build, in its order, so each lane is what std::exp
// returns for it, when exactExpFormOfLibrary() says that form is the one
// this process runs.
//
// Lanes of the main range, 2^-54 <= |x| < 512, take the vector path
// inline; the rest (tiny, 512 <= -x, NaN, infinities) go through a path of
// their own (vectorised on x86, so that far pairs and subnormal terms cost
// no more than near ones).  Positive x beyond the tiny range, which the
// kernel never passes, are handed to std::exp.
#ifndef KORVANE_EXACT_EXP_H
#define KORVANE_EXACT_EXP_H

#include "simd.h"

#include <cmath>
#include <cstdint>

// Which of glibc's builds of exp a computation reproduces.
enum ExactExpForm {
    exactExpNone,    // none: std::exp is something else
    exactExpFused,   // glibc's FMA build on x86-64
    exactExpUnfused, // glibc's SSE2 and AVX builds on x86-64
    exactExpAarch64, // glibc on aarch64
};

// The form of exp that std::exp runs in this process, found by comparing
// the forms of this architecture with std::exp on a fixed set of inputs
// (where two builds differ, where each is not correctly rounded, where a
// single step done otherwise would change the result, the edges of every
// range, a spread of ordinary values).  exactExpNone where the exact
// exponential is not built (other than Linux x86-64 and aarch64 with glibc
// 2.29 or later), where an x86 CPU lacks AVX2 or FMA, or where no form
// matches.  Asked anew by every call: nothing of it is kept.
ExactExpForm exactExpFormOfLibrary();

// The same check against another exponential than std::exp (for the
// tests: a stand-in that differs on one input must be refused), and the
// inputs checked (none where the exact exponential is not built).
ExactExpForm exactExpFormMatching(double (*libraryExp)(double));
const double *exactExpCheckInputsOf(int *count);

// values[e] = exp(values[e]) with the exact exponential of the given form
// (not exactExpNone), one of this architecture's (on x86 for a CPU with
// AVX2 and FMA).
void exactExpOfArray(ExactExpForm form, double *values, int length);

#if KORVANE_EXACT_EXP
extern const std::uint64_t exactExpTable[256];
#endif

#if KORVANE_EXACT_EXP && KORVANE_X86

namespace exactexp {

// a * b + c, rounded once when fused, twice otherwise.
template <bool fused>
KORVANE_AVX2_FMA inline __m256d multiplyAdd(__m256d a, __m256d b, __m256d c)
{
    if (fused) {
        return _mm256_fmadd_pd(a, b, c);
    }
    return _mm256_add_pd(_mm256_mul_pd(a, b), c);
}

KORVANE_AVX2_FMA inline __m256d constant(std::uint64_t bits)
{
    return _mm256_castsi256_pd(_mm256_set1_epi64x(static_cast<long long>(bits)));
}

// The lanes outside the main range.  main holds what the main path gave
// for every lane; tmp and scaleBits are its polynomial and scale.
template <bool fused>
KORVANE_AVX2_FMA __attribute__((noinline)) __m256d otherLanes(__m256d x, __m256d main,
                                                               __m256d tmp, __m256i scaleBits)
{
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256i bits = _mm256_castpd_si256(x);
    const __m256i top = _mm256_and_si256(_mm256_srli_epi64(bits, 52), _mm256_set1_epi64x(0x7ff));
    const __m256i negative = _mm256_cmpgt_epi64(_mm256_setzero_si256(), bits);
    const __m256i tiny = _mm256_cmpgt_epi64(_mm256_set1_epi64x(0x3c9), top);
    const __m256i scaledTwice = _mm256_cmpeq_epi64(top, _mm256_set1_epi64x(0x408));
    const __m256i huge = _mm256_cmpgt_epi64(top, _mm256_set1_epi64x(0x408));
    const __m256i nonFinite = _mm256_cmpeq_epi64(top, _mm256_set1_epi64x(0x7ff));
    const __m256i minusInf =
        _mm256_cmpeq_epi64(bits, _mm256_set1_epi64x(static_cast<long long>(0xfff0000000000000u)));

    // 512 <= -x < 1024: the scale is 2^1022 too small to be a double, so it
    // is applied in two steps; a subnormal result gets back the bits the
    // last step would round away.  No operation here is fused in either
    // build.
    const __m256d scale =
        _mm256_castsi256_pd(_mm256_add_epi64(scaleBits, _mm256_set1_epi64x(1022LL << 52)));
    const __m256d scaledTmp = _mm256_mul_pd(scale, tmp);
    __m256d y = _mm256_add_pd(scale, scaledTmp);
    const __m256d hi = _mm256_add_pd(y, one);
    __m256d lo = _mm256_add_pd(_mm256_sub_pd(scale, y), scaledTmp);
    lo = _mm256_add_pd(_mm256_add_pd(_mm256_sub_pd(one, hi), y), lo);
    __m256d corrected = _mm256_sub_pd(_mm256_add_pd(hi, lo), one);
    // A zero becomes +0 whatever the rounding mode.
    corrected = _mm256_andnot_pd(_mm256_cmp_pd(corrected, _mm256_setzero_pd(), _CMP_EQ_OQ),
                                 corrected);
    y = _mm256_blendv_pd(y, corrected, _mm256_cmp_pd(y, one, _CMP_LT_OQ));
    const __m256d scaledResult = _mm256_mul_pd(y, constant(0x0010000000000000u));

    // -x >= 1024, finite: a product that underflows, as the library forms
    // it (its value depends on the rounding mode).
    __m256d small = constant(0x1000000000000000u); // 2^-767
    __asm__("" : "+x"(small));
    const __m256d underflow = _mm256_mul_pd(small, small);

    __m256d result = main;
    result = _mm256_blendv_pd(result, scaledResult,
                              _mm256_castsi256_pd(_mm256_and_si256(scaledTwice, negative)));
    result = _mm256_blendv_pd(
        result, underflow,
        _mm256_castsi256_pd(_mm256_andnot_si256(nonFinite, _mm256_and_si256(huge, negative))));
    result = _mm256_blendv_pd(result, _mm256_add_pd(x, one),
                              _mm256_castsi256_pd(_mm256_or_si256(tiny, nonFinite)));
    result = _mm256_andnot_pd(_mm256_castsi256_pd(minusInf), result);

    // Positive x past the tiny range: the library's own exp.
    const __m256i positive =
        _mm256_andnot_si256(_mm256_or_si256(negative, _mm256_or_si256(tiny, nonFinite)),
                            _mm256_set1_epi64x(-1));
    const int positiveLanes = _mm256_movemask_pd(_mm256_castsi256_pd(positive));
    if (positiveLanes != 0) {
        alignas(32) double in[4];
        alignas(32) double out[4];
        _mm256_store_pd(in, x);
        _mm256_store_pd(out, result);
        for (int lane = 0; lane < 4; ++lane) {
            if (positiveLanes & (1 << lane)) {
                out[lane] = std::exp(in[lane]);
            }
        }
        result = _mm256_load_pd(out);
    }
    return result;
}

} // namespace exactexp

// exp of each lane, bit for bit that of glibc's FMA build (fused) or of its
// SSE2 build (not fused).
template <bool fused>
KORVANE_AVX2_FMA inline __m256d exactExp4(__m256d x)
{
    using exactexp::constant;
    using exactexp::multiplyAdd;
    const __m256d invLn2N = constant(0x40671547652b82feu);   // 0x1.71547652b82fep7
    const __m256d shift = constant(0x4338000000000000u);     // 0x1.8p52
    const __m256d negLn2hiN = constant(0xbf762e42fefa0000u); // -0x1.62e42fefa0000p-8
    const __m256d negLn2loN = constant(0xbd0cf79abc9e3b3au); // -0x1.cf79abc9e3b3ap-47
    const __m256d c2 = constant(0x3fdffffffffffdbdu);        // 0x1.ffffffffffdbdp-2
    const __m256d c3 = constant(0x3fc555555555543cu);        // 0x1.555555555543cp-3
    const __m256d c4 = constant(0x3fa55555cf172b91u);        // 0x1.55555cf172b91p-5
    const __m256d c5 = constant(0x3f81111167a4d017u);        // 0x1.1111167a4d017p-7

    const __m256d shifted = multiplyAdd<fused>(x, invLn2N, shift);
    const __m256i ki = _mm256_castpd_si256(shifted);
    const __m256d kd = _mm256_sub_pd(shifted, shift);
    const __m256d r = multiplyAdd<fused>(kd, negLn2loN, multiplyAdd<fused>(kd, negLn2hiN, x));
    // Entries 2 * (k mod 128) and the one after it, always inside the
    // table: one 16-byte load a lane (faster than two gathers), then the
    // tails and the scales taken apart.
    alignas(32) std::uint64_t k[4];
    _mm256_store_si256(reinterpret_cast<__m256i *>(k), _mm256_and_si256(ki, _mm256_set1_epi64x(127)));
    const __m128i *pairs = reinterpret_cast<const __m128i *>(exactExpTable);
    const __m256i entries02 = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_load_si128(pairs + k[0])), _mm_load_si128(pairs + k[2]), 1);
    const __m256i entries13 = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_load_si128(pairs + k[1])), _mm_load_si128(pairs + k[3]), 1);
    const __m256d tail = _mm256_castsi256_pd(_mm256_unpacklo_epi64(entries02, entries13));
    const __m256i scaleBits = _mm256_add_epi64(_mm256_unpackhi_epi64(entries02, entries13),
                                               _mm256_slli_epi64(ki, 45));
    const __m256d r2 = _mm256_mul_pd(r, r);
    __m256d tmp = multiplyAdd<fused>(multiplyAdd<fused>(r, c3, c2), r2, _mm256_add_pd(tail, r));
    tmp = multiplyAdd<fused>(_mm256_mul_pd(r2, r2), multiplyAdd<fused>(r, c5, c4), tmp);
    const __m256d scale = _mm256_castsi256_pd(scaleBits);
    const __m256d result = multiplyAdd<fused>(scale, tmp, scale);

    // 2^-54 <= |x| < 512 in every lane (false for NaN): done.
    const __m256d magnitude = _mm256_andnot_pd(_mm256_set1_pd(-0.0), x);
    const __m256d inMain =
        _mm256_and_pd(_mm256_cmp_pd(magnitude, constant(0x3c90000000000000u), _CMP_GE_OQ),
                      _mm256_cmp_pd(magnitude, _mm256_set1_pd(512.0), _CMP_LT_OQ));
    if (_mm256_movemask_pd(inMain) == 0xf) {
        return result;
    }
    return exactexp::otherLanes<fused>(x, result, tmp, scaleBits);
}

#endif

#if KORVANE_EXACT_EXP && KORVANE_NEON

namespace exactexp {

inline float64x2_t constant2(std::uint64_t bits)
{
    return vreinterpretq_f64_u64(vdupq_n_u64(bits));
}

// A lane outside the main range, as glibc computes it: every step of the
// two-step scaling separate.  tmp and scaleBits are the main path's
// polynomial and scale for it.
__attribute__((noinline)) inline double otherLane(double x, double main, double tmp,
                                                  std::uint64_t scaleBits)
{
    std::uint64_t bits;
    __builtin_memcpy(&bits, &x, sizeof bits);
    const unsigned top = static_cast<unsigned>(bits >> 52) & 0x7ff;
    const bool negative = (bits >> 63) != 0;
    if (top < 0x3c9 || top == 0x7ff) {
        // Tiny, NaN or an infinity (exp(-inf) is 0, exp(+inf) +inf).
        return bits == 0xfff0000000000000u ? 0.0 : 1.0 + x;
    }
    if (!negative) {
        return std::exp(x);
    }
    if (top > 0x408) {
        // A product that underflows, as the library forms it (its value
        // depends on the rounding mode).
        volatile double small = 0x1p-767;
        return small * small;
    }
    if (top < 0x408) {
        return main;
    }
    // 512 <= -x < 1024: the scale is 2^1022 too small to be a double, so it
    // is applied in two steps; a subnormal result gets back the bits the
    // last step would round away.
    const std::uint64_t shifted = scaleBits + (1022ULL << 52);
    double scale;
    __builtin_memcpy(&scale, &shifted, sizeof scale);
    double y = scale + scale * tmp;
    if (y < 1.0) {
        double lo = scale - y + scale * tmp;
        const double hi = 1.0 + y;
        lo = 1.0 - hi + y + lo;
        y = (hi + lo) - 1.0;
        if (y == 0.0) {
            y = 0.0;
        }
    }
    return y * 0x1p-1022;
}

} // namespace exactexp

// exp of each lane, bit for bit that of glibc on aarch64.
inline float64x2_t exactExp2(float64x2_t x)
{
    using exactexp::constant2;
    const float64x2_t invLn2N = constant2(0x40671547652b82feu);   // 0x1.71547652b82fep7
    const float64x2_t negLn2hiN = constant2(0xbf762e42fefa0000u); // -0x1.62e42fefa0000p-8
    const float64x2_t negLn2loN = constant2(0xbd0cf79abc9e3b3au); // -0x1.cf79abc9e3b3ap-47
    const float64x2_t c2 = constant2(0x3fdffffffffffdbdu);        // 0x1.ffffffffffdbdp-2
    const float64x2_t c3 = constant2(0x3fc555555555543cu);        // 0x1.555555555543cp-3
    const float64x2_t c4 = constant2(0x3fa55555cf172b91u);        // 0x1.55555cf172b91p-5
    const float64x2_t c5 = constant2(0x3f81111167a4d017u);        // 0x1.1111167a4d017p-7

    // k = x * 128/ln2 rounded, then rounded to an integer half away from
    // zero (FRINTA, FCVTAS).
    const float64x2_t z = vmulq_f64(invLn2N, x);
    const float64x2_t kd = vrndaq_f64(z);
    const uint64x2_t ki = vreinterpretq_u64_s64(vcvtaq_s64_f64(z));
    const float64x2_t r = vfmaq_f64(vfmaq_f64(x, kd, negLn2hiN), kd, negLn2loN);
    // Entries 2 * (k mod 128) and the one after it of each lane.
    const uint64x2_t k = vandq_u64(ki, vdupq_n_u64(127));
    const uint64x2_t pair0 = vld1q_u64(exactExpTable + 2 * vgetq_lane_u64(k, 0));
    const uint64x2_t pair1 = vld1q_u64(exactExpTable + 2 * vgetq_lane_u64(k, 1));
    const float64x2_t tail = vreinterpretq_f64_u64(vzip1q_u64(pair0, pair1));
    const uint64x2_t scaleBits = vaddq_u64(vzip2q_u64(pair0, pair1), vshlq_n_u64(ki, 45));
    const float64x2_t r2 = vmulq_f64(r, r);
    float64x2_t tmp = vfmaq_f64(vaddq_f64(tail, r), r2, vfmaq_f64(c2, r, c3));
    tmp = vfmaq_f64(tmp, vmulq_f64(r2, r2), vfmaq_f64(c4, r, c5));
    const float64x2_t scale = vreinterpretq_f64_u64(scaleBits);
    float64x2_t result = vfmaq_f64(scale, scale, tmp);

    // 2^-54 <= |x| < 512 in both lanes (false for NaN): done.
    const float64x2_t magnitude = vabsq_f64(x);
    const uint64x2_t inMain = vandq_u64(vcgeq_f64(magnitude, constant2(0x3c90000000000000u)),
                                        vcltq_f64(magnitude, vdupq_n_f64(512.0)));
    if (vminvq_u32(vreinterpretq_u32_u64(inMain)) != 0) {
        return result;
    }
    result = vsetq_lane_f64(exactexp::otherLane(vgetq_lane_f64(x, 0), vgetq_lane_f64(result, 0),
                                                vgetq_lane_f64(tmp, 0), vgetq_lane_u64(scaleBits, 0)),
                            result, 0);
    result = vsetq_lane_f64(exactexp::otherLane(vgetq_lane_f64(x, 1), vgetq_lane_f64(result, 1),
                                                vgetq_lane_f64(tmp, 1), vgetq_lane_u64(scaleBits, 1)),
                            result, 1);
    return result;
}

#endif

#endif
