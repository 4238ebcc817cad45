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
// inline; a vector with any other lane also computes, in the registers,
// glibc's other cases: the scale
// applied in two steps for 512 <= |x| < 1024 (for negative x with the
// correction that keeps a subnormal result from being rounded twice), the
// product that underflows or overflows beyond, 1 + x for tiny x and NaN,
// 0 for -inf.  No lane goes to the library.  The operations whose result
// is subnormal or underflows, which may cost the CPU a microcode assist of
// a hundred cycles, are formed only where they are the result: a
// corrected subnormal result is exact, so its bits are formed as integers,
// and the underflow is +0 unless rounding upward.  (The tiles, tiles.h,
// form no term at all where it cannot change its sums: a far pair costs
// only its arithmetic.)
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

// The results of glibc's exp where it applies the scale in two steps,
// 512 <= |x| < 1024 (the scale 2^(k/128) alone would not be a double), in
// the lanes of band; tmp and scaleBits are the main path's polynomial and
// scale bits.
template <bool fused>
KORVANE_AVX2_FMA inline __m256d scaledTwice(__m256d x, __m256d tmp, __m256i scaleBits,
                                           __m256d band)
{
    const __m256d one = _mm256_set1_pd(1.0);
    // x <= -512: the scale taken 2^1022 too large, the result scaled back
    // at the end; a subnormal result first gets back the bits that the
    // last product would round away.  No operation here is fused in any
    // build.
    const __m256d low =
        _mm256_castsi256_pd(_mm256_add_epi64(scaleBits, _mm256_set1_epi64x(1022LL << 52)));
    const __m256d lowTmp = _mm256_mul_pd(low, tmp);
    __m256d y = _mm256_add_pd(low, lowTmp);
    const __m256d subnormal = _mm256_and_pd(_mm256_cmp_pd(y, one, _CMP_LT_OQ), band);
    const __m256d hi = _mm256_add_pd(y, one);
    __m256d lo = _mm256_add_pd(_mm256_sub_pd(low, y), lowTmp);
    lo = _mm256_add_pd(_mm256_add_pd(_mm256_sub_pd(one, hi), y), lo);
    const __m256d onePlusY = _mm256_add_pd(hi, lo);
    // Only the band's lanes that stay normal take the last product here:
    // a product with a subnormal result may cost the CPU a hundred cycles.
    y = _mm256_blendv_pd(one, y, _mm256_andnot_pd(subnormal, band));
    __m256d result = _mm256_mul_pd(y, constant(0x0010000000000000u)); // 2^-1022
    // The corrected y, (hi + lo) - 1, is a multiple of 2^-52 in [0, 1], so
    // its product with 2^-1022 is exact in every rounding mode: the bits of
    // hi + lo less those of 1.0 (a zero is +0, as glibc makes it).
    const __m256d small = _mm256_castsi256_pd(
        _mm256_sub_epi64(_mm256_castpd_si256(onePlusY), _mm256_castpd_si256(one)));
    result = _mm256_blendv_pd(result, small, subnormal);
    // Where subnormal results are flushed to zero (a caller's choice, rare),
    // the product itself, which then costs nothing more.
    const __m256d nonzero = _mm256_and_pd(subnormal, _mm256_cmp_pd(onePlusY, one, _CMP_NEQ_UQ));
    if (_mm256_movemask_pd(nonzero) != 0 && (_mm_getcsr() & 0x8000) != 0) {
        result = _mm256_blendv_pd(
            result, _mm256_mul_pd(_mm256_sub_pd(onePlusY, one), constant(0x0010000000000000u)),
            nonzero);
    }
    // x >= 512 (never passed by the kernel): the scale taken 2^1009 too
    // small; the FMA build fuses its product and sum.
    if (_mm256_movemask_pd(_mm256_andnot_pd(x, band)) != 0) {
        const __m256d high =
            _mm256_castsi256_pd(_mm256_sub_epi64(scaleBits, _mm256_set1_epi64x(1009LL << 52)));
        const __m256d positive =
            _mm256_mul_pd(constant(0x7f00000000000000u), multiplyAdd<fused>(high, tmp, high));
        result = _mm256_blendv_pd(positive, result, x);
    }
    return result;
}

// |x| >= 1024 and NaN: for finite x, glibc forms a product that underflows
// (2^-767 squared) or overflows (2^769 squared), whose value depends on the
// rounding mode; 1 + x for NaN and +inf; 0 for -inf.
KORVANE_AVX2_FMA inline __m256d beyondRange(__m256d x, __m256d magnitude)
{
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d finite = _mm256_cmp_pd(magnitude, constant(0x7ff0000000000000u), _CMP_LT_OQ);
    const __m256d minusInf = _mm256_cmp_pd(x, constant(0xfff0000000000000u), _CMP_EQ_OQ);
    // The underflow is +0 but when rounding upward, so that the product,
    // which may cost the CPU a hundred cycles, is formed only there, and
    // for positive x.
    __m256d flow = _mm256_setzero_pd();
    if (roundsUpward() || _mm256_movemask_pd(_mm256_andnot_pd(x, finite)) != 0) {
        // 2^-767 for negative x, 2^769 for positive.
        __m256d factor = _mm256_blendv_pd(constant(0x7000000000000000u),
                                          constant(0x1000000000000000u), x);
        __asm__("" : "+x"(factor));
        flow = _mm256_mul_pd(factor, factor);
    }
    const __m256d result = _mm256_blendv_pd(_mm256_add_pd(x, one), flow, finite);
    return _mm256_andnot_pd(minusInf, result);
}

// The lanes outside the main range, every case in the registers; main
// holds what the main path gave for every lane.
template <bool fused>
KORVANE_AVX2_FMA inline __attribute__((always_inline)) __m256d
outsideMain(__m256d x, __m256d magnitude, __m256d main, __m256d tmp, __m256i scaleBits)
{
    const __m256d band = _mm256_and_pd(_mm256_cmp_pd(magnitude, _mm256_set1_pd(512.0), _CMP_GE_OQ),
                                       _mm256_cmp_pd(magnitude, _mm256_set1_pd(1024.0), _CMP_LT_OQ));
    // |x| >= 1024 or NaN.
    const __m256d beyond = _mm256_cmp_pd(magnitude, _mm256_set1_pd(1024.0), _CMP_NLT_UQ);
    // |x| < 2^-54: 1 + x.
    const __m256d tiny = _mm256_cmp_pd(magnitude, constant(0x3c90000000000000u), _CMP_LT_OQ);
    __m256d result = main;
    // Far pairs of real data are often all beyond the band.
    if (_mm256_movemask_pd(band) != 0) {
        result = _mm256_blendv_pd(result, scaledTwice<fused>(x, tmp, scaleBits, band), band);
    }
    result = _mm256_blendv_pd(result, beyondRange(x, magnitude), beyond);
    return _mm256_blendv_pd(result, _mm256_add_pd(x, _mm256_set1_pd(1.0)), tiny);
}

// glibc's main path, for 2^-54 <= |x| < 512, in every lane (what it gives
// in other lanes is for outsideMain to replace); *tmp and *scaleBits get
// its polynomial and scale bits.
template <bool fused>
KORVANE_AVX2_FMA inline __attribute__((always_inline)) __m256d mainPath(__m256d x, __m256d *tmp,
                                                                        __m256i *scaleBits)
{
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
    *scaleBits = _mm256_add_epi64(_mm256_unpackhi_epi64(entries02, entries13),
                                  _mm256_slli_epi64(ki, 45));
    const __m256d r2 = _mm256_mul_pd(r, r);
    __m256d p = multiplyAdd<fused>(multiplyAdd<fused>(r, c3, c2), r2, _mm256_add_pd(tail, r));
    *tmp = multiplyAdd<fused>(_mm256_mul_pd(r2, r2), multiplyAdd<fused>(r, c5, c4), p);
    const __m256d scale = _mm256_castsi256_pd(*scaleBits);
    return multiplyAdd<fused>(scale, *tmp, scale);
}

} // namespace exactexp

// exp of each lane, bit for bit that of glibc's FMA build (fused) or of its
// SSE2 build (not fused).
template <bool fused>
KORVANE_AVX2_FMA inline __m256d exactExp4(__m256d x)
{
    __m256d tmp;
    __m256i scaleBits;
    const __m256d result = exactexp::mainPath<fused>(x, &tmp, &scaleBits);
    // 2^-54 <= |x| < 512 in every lane (false for NaN): done.
    const __m256d magnitude = _mm256_andnot_pd(_mm256_set1_pd(-0.0), x);
    const __m256d inMain =
        _mm256_and_pd(_mm256_cmp_pd(magnitude, exactexp::constant(0x3c90000000000000u), _CMP_GE_OQ),
                      _mm256_cmp_pd(magnitude, _mm256_set1_pd(512.0), _CMP_LT_OQ));
    if (_mm256_movemask_pd(inMain) == 0xf) {
        return result;
    }
    return exactexp::outsideMain<fused>(x, magnitude, result, tmp, scaleBits);
}

// For x <= 0 (and NaN), as the kernel's tiles pass it: exp(x) where x is at
// or above limit, +0 in the lanes below it, and no exponential at all when
// every lane is below (counted in *skipped).  Told by the lanes' values
// alone (x of the main range is negative here), so that the branches follow
// the data as predictably as exactExp4's own.
template <bool fused>
KORVANE_AVX2_FMA inline __m256d exactExp4Above(__m256d x, __m256d limit, int *skipped)
{
    const __m256d negligible = _mm256_cmp_pd(x, limit, _CMP_LT_OQ);
    if (_mm256_movemask_pd(negligible) == 0xf) {
        ++*skipped;
        return _mm256_setzero_pd();
    }
    __m256d tmp;
    __m256i scaleBits;
    const __m256d result = exactexp::mainPath<fused>(x, &tmp, &scaleBits);
    // -512 < x <= -2^-54 in every lane: done (no result of the main range
    // is subnormal, so the lanes below the limit may stay).
    const __m256d inMain = _mm256_and_pd(
        _mm256_cmp_pd(x, exactexp::constant(0xc07fffffffffffffu), _CMP_GE_OQ),
        _mm256_cmp_pd(x, exactexp::constant(0xbc90000000000000u), _CMP_LE_OQ));
    if (_mm256_movemask_pd(inMain) == 0xf) {
        return result;
    }
    const __m256d magnitude = _mm256_andnot_pd(_mm256_set1_pd(-0.0), x);
    return _mm256_andnot_pd(negligible,
                            exactexp::outsideMain<fused>(x, magnitude, result, tmp, scaleBits));
}

#endif

#if KORVANE_EXACT_EXP && KORVANE_NEON

namespace exactexp {

inline float64x2_t constant2(std::uint64_t bits)
{
    return vreinterpretq_f64_u64(vdupq_n_u64(bits));
}

inline float64x2_t one2()
{
    return vdupq_n_f64(1.0);
}

inline bool anyLane(uint64x2_t mask)
{
    return vmaxvq_u32(vreinterpretq_u32_u64(mask)) != 0;
}

// As scaledTwice on x86: glibc's results for 512 <= |x| < 1024.
inline float64x2_t scaledTwice2(float64x2_t x, float64x2_t tmp, uint64x2_t scaleBits,
                                uint64x2_t band)
{
    const float64x2_t one = vdupq_n_f64(1.0);
    // x <= -512: no operation here is fused.
    const float64x2_t low = vreinterpretq_f64_u64(vaddq_u64(scaleBits, vdupq_n_u64(1022ULL << 52)));
    const float64x2_t lowTmp = vmulq_f64(low, tmp);
    float64x2_t y = vaddq_f64(low, lowTmp);
    const uint64x2_t subnormal = vcltq_f64(y, one);
    if (anyLane(subnormal)) {
        const float64x2_t hi = vaddq_f64(one, y);
        float64x2_t lo = vaddq_f64(vsubq_f64(low, y), lowTmp);
        lo = vaddq_f64(vaddq_f64(vsubq_f64(one, hi), y), lo);
        float64x2_t corrected = vsubq_f64(vaddq_f64(hi, lo), one);
        // A zero becomes +0 whatever the rounding mode.
        corrected = vreinterpretq_f64_u64(
            vbicq_u64(vreinterpretq_u64_f64(corrected), vceqzq_f64(corrected)));
        y = vbslq_f64(subnormal, corrected, y);
    }
    float64x2_t result = vmulq_f64(y, constant2(0x0010000000000000u)); // 2^-1022
    // x >= 512: the product and sum fused.
    const uint64x2_t positive = vandq_u64(band, vcgezq_f64(x));
    if (anyLane(positive)) {
        const float64x2_t high =
            vreinterpretq_f64_u64(vsubq_u64(scaleBits, vdupq_n_u64(1009ULL << 52)));
        result = vbslq_f64(positive,
                           vmulq_f64(constant2(0x7f00000000000000u), vfmaq_f64(high, high, tmp)),
                           result);
    }
    return result;
}

// As beyondRange on x86: |x| >= 1024 and NaN.
inline float64x2_t beyondRange2(float64x2_t x, float64x2_t magnitude)
{
    float64x2_t factor =
        vbslq_f64(vcltzq_f64(x), constant2(0x1000000000000000u), constant2(0x7000000000000000u));
    __asm__("" : "+w"(factor));
    const uint64x2_t finite = vcltq_f64(magnitude, constant2(0x7ff0000000000000u));
    const float64x2_t result = vbslq_f64(finite, vmulq_f64(factor, factor), vaddq_f64(one2(), x));
    const uint64x2_t minusInf = vceqq_f64(x, constant2(0xfff0000000000000u));
    return vreinterpretq_f64_u64(vbicq_u64(vreinterpretq_u64_f64(result), minusInf));
}

// As outsideMain on x86.
__attribute__((always_inline)) inline float64x2_t outsideMain2(float64x2_t x,
                                                               float64x2_t magnitude,
                                                               float64x2_t main, float64x2_t tmp,
                                                               uint64x2_t scaleBits)
{
    float64x2_t result = main;
    const uint64x2_t band = vandq_u64(vcgeq_f64(magnitude, vdupq_n_f64(512.0)),
                                      vcltq_f64(magnitude, vdupq_n_f64(1024.0)));
    if (anyLane(band)) {
        result = vbslq_f64(band, scaledTwice2(x, tmp, scaleBits, band), result);
    }
    // |x| >= 1024 or NaN.
    const uint64x2_t beyond =
        vreinterpretq_u64_u32(vmvnq_u32(vreinterpretq_u32_u64(vcltq_f64(magnitude, vdupq_n_f64(1024.0)))));
    if (anyLane(beyond)) {
        result = vbslq_f64(beyond, beyondRange2(x, magnitude), result);
    }
    const uint64x2_t tiny = vcltq_f64(magnitude, constant2(0x3c90000000000000u));
    if (anyLane(tiny)) {
        result = vbslq_f64(tiny, vaddq_f64(one2(), x), result);
    }
    return result;
}

// As mainPath on x86: glibc's main path in both lanes.
__attribute__((always_inline)) inline float64x2_t mainPath2(float64x2_t x, float64x2_t *tmp,
                                                            uint64x2_t *scaleBits)
{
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
    *scaleBits = vaddq_u64(vzip2q_u64(pair0, pair1), vshlq_n_u64(ki, 45));
    const float64x2_t r2 = vmulq_f64(r, r);
    const float64x2_t p = vfmaq_f64(vaddq_f64(tail, r), r2, vfmaq_f64(c2, r, c3));
    *tmp = vfmaq_f64(p, vmulq_f64(r2, r2), vfmaq_f64(c4, r, c5));
    const float64x2_t scale = vreinterpretq_f64_u64(*scaleBits);
    return vfmaq_f64(scale, scale, *tmp);
}

} // namespace exactexp

// exp of each lane, bit for bit that of glibc on aarch64.
inline float64x2_t exactExp2(float64x2_t x)
{
    float64x2_t tmp;
    uint64x2_t scaleBits;
    const float64x2_t result = exactexp::mainPath2(x, &tmp, &scaleBits);
    // 2^-54 <= |x| < 512 in both lanes (false for NaN): done.
    const float64x2_t magnitude = vabsq_f64(x);
    const uint64x2_t inMain = vandq_u64(vcgeq_f64(magnitude, exactexp::constant2(0x3c90000000000000u)),
                                        vcltq_f64(magnitude, vdupq_n_f64(512.0)));
    if (vminvq_u32(vreinterpretq_u32_u64(inMain)) != 0) {
        return result;
    }
    return exactexp::outsideMain2(x, magnitude, result, tmp, scaleBits);
}

// As exactExp4Above on x86.
inline float64x2_t exactExp2Above(float64x2_t x, float64x2_t limit, int *skipped)
{
    const uint64x2_t negligible = vcltq_f64(x, limit);
    if (vminvq_u32(vreinterpretq_u32_u64(negligible)) != 0) {
        ++*skipped;
        return vdupq_n_f64(0.0);
    }
    float64x2_t tmp;
    uint64x2_t scaleBits;
    const float64x2_t result = exactexp::mainPath2(x, &tmp, &scaleBits);
    const uint64x2_t inMain = vandq_u64(vcgeq_f64(x, exactexp::constant2(0xc07fffffffffffffu)),
                                        vcleq_f64(x, exactexp::constant2(0xbc90000000000000u)));
    if (vminvq_u32(vreinterpretq_u32_u64(inMain)) != 0) {
        return result;
    }
    const float64x2_t other = exactexp::outsideMain2(x, vabsq_f64(x), result, tmp, scaleBits);
    return vreinterpretq_f64_u64(vbicq_u64(vreinterpretq_u64_f64(other), negligible));
}

#endif

#endif
