// The exact exponential in AVX-512 lanes (8 doubles), in glibc's two
// x86-64 forms: exactExp8 and, for the tiles, exactExp8Above.  The same
// IEEE operations in the same order as exact_exp_avx2.h's, lane for lane:
// k rounded by the 1.5 · 2^52 shift, the scale built from the table's bits
// plus k shifted, the cases of a lane told by compares into masks and
// blends; only the table read differs (eight 16-byte loads).
#ifndef KORVANE_EXACT_EXP_AVX512_H
#define KORVANE_EXACT_EXP_AVX512_H

#include "exact_exp.h"

// GCC 12's AVX-512 intrinsics hand their instructions an undefined merge
// operand that the inliner then reports as maybe uninitialized (GCC bug
// 105593): a false warning, silenced for the files that use these lanes.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ < 13
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

#if KORVANE_EXACT_EXP && KORVANE_X86

namespace exactexp {

// a * b + c, rounded once when fused, twice otherwise.
template <bool fused>
KORVANE_AVX512 inline __m512d multiplyAdd8(__m512d a, __m512d b, __m512d c)
{
    if (fused) {
        return _mm512_fmadd_pd(a, b, c);
    }
    return _mm512_add_pd(_mm512_mul_pd(a, b), c);
}

KORVANE_AVX512 inline __m512d constant8(std::uint64_t bits)
{
    return _mm512_castsi512_pd(_mm512_set1_epi64(static_cast<long long>(bits)));
}

// The lanes whose sign bit is set.
KORVANE_AVX512 inline __mmask8 signBits8(__m512d x)
{
    return _mm512_movepi64_mask(_mm512_castpd_si512(x));
}

// As scaledTwice (exact_exp_avx2.h), in the lanes of band.
template <bool fused>
KORVANE_AVX512 inline __m512d scaledTwice8(__m512d x, __m512d tmp, __m512i scaleBits, __mmask8 band)
{
    const __m512d one = _mm512_set1_pd(1.0);
    const __m512d low =
        _mm512_castsi512_pd(_mm512_add_epi64(scaleBits, _mm512_set1_epi64(1022LL << 52)));
    const __m512d lowTmp = _mm512_mul_pd(low, tmp);
    __m512d y = _mm512_add_pd(low, lowTmp);
    const __mmask8 subnormal = _mm512_mask_cmp_pd_mask(band, y, one, _CMP_LT_OQ);
    const __m512d hi = _mm512_add_pd(y, one);
    __m512d lo = _mm512_add_pd(_mm512_sub_pd(low, y), lowTmp);
    lo = _mm512_add_pd(_mm512_add_pd(_mm512_sub_pd(one, hi), y), lo);
    const __m512d onePlusY = _mm512_add_pd(hi, lo);
    y = _mm512_mask_blend_pd(band & static_cast<__mmask8>(~subnormal), one, y);
    __m512d result = _mm512_mul_pd(y, constant8(0x0010000000000000u)); // 2^-1022
    const __m512d small = _mm512_castsi512_pd(
        _mm512_sub_epi64(_mm512_castpd_si512(onePlusY), _mm512_castpd_si512(one)));
    result = _mm512_mask_blend_pd(subnormal, result, small);
    const __mmask8 nonzero = _mm512_mask_cmp_pd_mask(subnormal, onePlusY, one, _CMP_NEQ_UQ);
    if (nonzero != 0 && (_mm_getcsr() & 0x8000) != 0) {
        result = _mm512_mask_blend_pd(
            nonzero, result,
            _mm512_mul_pd(_mm512_sub_pd(onePlusY, one), constant8(0x0010000000000000u)));
    }
    const __mmask8 negative = signBits8(x);
    if ((band & static_cast<__mmask8>(~negative)) != 0) {
        const __m512d high =
            _mm512_castsi512_pd(_mm512_sub_epi64(scaleBits, _mm512_set1_epi64(1009LL << 52)));
        const __m512d positive =
            _mm512_mul_pd(constant8(0x7f00000000000000u), multiplyAdd8<fused>(high, tmp, high));
        result = _mm512_mask_blend_pd(negative, positive, result);
    }
    return result;
}

// As beyondRange: |x| >= 1024 and NaN.
KORVANE_AVX512 inline __m512d beyondRange8(__m512d x, __m512d magnitude)
{
    const __m512d one = _mm512_set1_pd(1.0);
    const __mmask8 finite = _mm512_cmp_pd_mask(magnitude, constant8(0x7ff0000000000000u), _CMP_LT_OQ);
    const __mmask8 minusInf = _mm512_cmp_pd_mask(x, constant8(0xfff0000000000000u), _CMP_EQ_OQ);
    const __mmask8 negative = signBits8(x);
    __m512d flow = _mm512_setzero_pd();
    if (roundsUpward() || (finite & static_cast<__mmask8>(~negative)) != 0) {
        __m512d factor = _mm512_mask_blend_pd(negative, constant8(0x7000000000000000u),
                                              constant8(0x1000000000000000u));
        __asm__("" : "+v"(factor));
        flow = _mm512_mul_pd(factor, factor);
    }
    const __m512d result = _mm512_mask_blend_pd(finite, _mm512_add_pd(x, one), flow);
    return _mm512_mask_blend_pd(minusInf, result, _mm512_setzero_pd());
}

// As outsideMain.
template <bool fused>
KORVANE_AVX512 inline __attribute__((always_inline)) __m512d
outsideMain8(__m512d x, __m512d magnitude, __m512d main, __m512d tmp, __m512i scaleBits)
{
    const __mmask8 band = _mm512_cmp_pd_mask(magnitude, _mm512_set1_pd(512.0), _CMP_GE_OQ) &
                          _mm512_cmp_pd_mask(magnitude, _mm512_set1_pd(1024.0), _CMP_LT_OQ);
    const __mmask8 beyond = _mm512_cmp_pd_mask(magnitude, _mm512_set1_pd(1024.0), _CMP_NLT_UQ);
    const __mmask8 tiny = _mm512_cmp_pd_mask(magnitude, constant8(0x3c90000000000000u), _CMP_LT_OQ);
    __m512d result = main;
    if (band != 0) {
        result = _mm512_mask_blend_pd(band, result, scaledTwice8<fused>(x, tmp, scaleBits, band));
    }
    result = _mm512_mask_blend_pd(beyond, result, beyondRange8(x, magnitude));
    return _mm512_mask_blend_pd(tiny, result, _mm512_add_pd(x, _mm512_set1_pd(1.0)));
}

// As mainPath, in 8 lanes; the table's entries read as one 16-byte load a
// lane.
template <bool fused>
KORVANE_AVX512 inline __attribute__((always_inline)) __m512d mainPath8(__m512d x, __m512d *tmp,
                                                                      __m512i *scaleBits)
{
    const __m512d invLn2N = constant8(0x40671547652b82feu);
    const __m512d shift = constant8(0x4338000000000000u);
    const __m512d negLn2hiN = constant8(0xbf762e42fefa0000u);
    const __m512d negLn2loN = constant8(0xbd0cf79abc9e3b3au);
    const __m512d c2 = constant8(0x3fdffffffffffdbdu);
    const __m512d c3 = constant8(0x3fc555555555543cu);
    const __m512d c4 = constant8(0x3fa55555cf172b91u);
    const __m512d c5 = constant8(0x3f81111167a4d017u);

    const __m512d shifted = multiplyAdd8<fused>(x, invLn2N, shift);
    const __m512i ki = _mm512_castpd_si512(shifted);
    const __m512d kd = _mm512_sub_pd(shifted, shift);
    const __m512d r = multiplyAdd8<fused>(kd, negLn2loN, multiplyAdd8<fused>(kd, negLn2hiN, x));
    alignas(64) std::uint64_t k[8];
    _mm512_store_si512(k, _mm512_and_si512(ki, _mm512_set1_epi64(127)));
    const __m128i *pairs = reinterpret_cast<const __m128i *>(exactExpTable);
    __m512i even = _mm512_castsi128_si512(_mm_load_si128(pairs + k[0]));
    __m512i odd = _mm512_castsi128_si512(_mm_load_si128(pairs + k[1]));
    even = _mm512_inserti64x2(even, _mm_load_si128(pairs + k[2]), 1);
    odd = _mm512_inserti64x2(odd, _mm_load_si128(pairs + k[3]), 1);
    even = _mm512_inserti64x2(even, _mm_load_si128(pairs + k[4]), 2);
    odd = _mm512_inserti64x2(odd, _mm_load_si128(pairs + k[5]), 2);
    even = _mm512_inserti64x2(even, _mm_load_si128(pairs + k[6]), 3);
    odd = _mm512_inserti64x2(odd, _mm_load_si128(pairs + k[7]), 3);
    const __m512d tail = _mm512_castsi512_pd(_mm512_unpacklo_epi64(even, odd));
    *scaleBits = _mm512_add_epi64(_mm512_unpackhi_epi64(even, odd), _mm512_slli_epi64(ki, 45));
    const __m512d r2 = _mm512_mul_pd(r, r);
    __m512d p = multiplyAdd8<fused>(multiplyAdd8<fused>(r, c3, c2), r2, _mm512_add_pd(tail, r));
    *tmp = multiplyAdd8<fused>(_mm512_mul_pd(r2, r2), multiplyAdd8<fused>(r, c5, c4), p);
    const __m512d scale = _mm512_castsi512_pd(*scaleBits);
    return multiplyAdd8<fused>(scale, *tmp, scale);
}

} // namespace exactexp

// exp of each lane, bit for bit that of glibc's FMA build (fused) or of its
// SSE2 build (not fused).
template <bool fused>
KORVANE_AVX512 inline __m512d exactExp8(__m512d x)
{
    __m512d tmp;
    __m512i scaleBits;
    const __m512d result = exactexp::mainPath8<fused>(x, &tmp, &scaleBits);
    const __m512d magnitude = _mm512_abs_pd(x);
    const __mmask8 inMain =
        _mm512_cmp_pd_mask(magnitude, exactexp::constant8(0x3c90000000000000u), _CMP_GE_OQ) &
        _mm512_cmp_pd_mask(magnitude, _mm512_set1_pd(512.0), _CMP_LT_OQ);
    if (inMain == 0xff) {
        return result;
    }
    return exactexp::outsideMain8<fused>(x, magnitude, result, tmp, scaleBits);
}

// As exactExp4Above, in 8 lanes.
template <bool fused>
KORVANE_AVX512 inline __m512d exactExp8Above(__m512d x, __m512d limit, int *skipped)
{
    const __mmask8 negligible = _mm512_cmp_pd_mask(x, limit, _CMP_LT_OQ);
    if (negligible == 0xff) {
        ++*skipped;
        return _mm512_setzero_pd();
    }
    __m512d tmp;
    __m512i scaleBits;
    const __m512d result = exactexp::mainPath8<fused>(x, &tmp, &scaleBits);
    const __mmask8 inMain =
        _mm512_cmp_pd_mask(x, exactexp::constant8(0xc07fffffffffffffu), _CMP_GE_OQ) &
        _mm512_cmp_pd_mask(x, exactexp::constant8(0xbc90000000000000u), _CMP_LE_OQ);
    if (inMain == 0xff) {
        return result;
    }
    const __m512d other =
        exactexp::outsideMain8<fused>(x, _mm512_abs_pd(x), result, tmp, scaleBits);
    return _mm512_maskz_mov_pd(static_cast<__mmask8>(~negligible), other);
}

#endif

#endif
