// The exact exponential in NEON lanes (2 doubles), in glibc's aarch64
// form: exactExp2 and, for the tiles, exactExp2Above (exact_exp.h says what
// they reproduce).
#ifndef KORVANE_EXACT_EXP_NEON_H
#define KORVANE_EXACT_EXP_NEON_H

#include "exact_exp.h"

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
