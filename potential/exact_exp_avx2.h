// The exact exponential in AVX2 lanes (4 doubles), in glibc's two x86-64
// forms: exactExp4 and, for the tiles, exactExp4Above (exact_exp.h says
// what they reproduce).
#ifndef KORVANE_EXACT_EXP_AVX2_H
#define KORVANE_EXACT_EXP_AVX2_H

#include "exact_exp.h"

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

#endif
