// The exact exponential over the lanes of an instruction set (exact_exp.h
// says what it reproduces): exactExpOfLanes and, for the tiles,
// exactExpOfMinusFour, in glibc's x86-64 forms (fused and unfused) and its
// aarch64 form.  Written once over the lanes' operations, each one IEEE
// operation per lane, so every lanes file computes the same bits.  Included
// after a lanes file by the file of that instruction set's tiles
// (tiles_target.h); everything here is local to that file.
#ifndef KORVANE_EXACT_EXP_LANES_H
#define KORVANE_EXACT_EXP_LANES_H

#ifndef KORVANE_LANES_TARGET
#error "include a lanes file before exact_exp_lanes.h"
#endif

#include "exact_exp.h"

#include <cstdint>
#include <cstring>

#if KORVANE_EXACT_EXP

namespace exactexp {
namespace {

// a * b + c, rounded once in the fused forms, twice otherwise.
template <TermExp form>
KORVANE_LANES_TARGET inline Lanes multiplyAdd(Lanes a, Lanes b, Lanes c)
{
    if (form != expExactUnfused) {
        return lanesFusedMulAdd(a, b, c);
    }
    return lanesAdd(lanesMul(a, b), c);
}

// a * b - c, rounded as multiplyAdd rounds.
template <TermExp form>
KORVANE_LANES_TARGET inline Lanes multiplySub(Lanes a, Lanes b, Lanes c)
{
    if (form != expExactUnfused) {
        return lanesFusedMulSub(a, b, c);
    }
    return lanesSub(lanesMul(a, b), c);
}

KORVANE_LANES_TARGET inline Lanes constant(std::uint64_t bits)
{
    return lanesOfBits(bitsConstant(bits));
}

KORVANE_LANES_TARGET inline LaneMask negative(Lanes x)
{
    return lanesLess(x, lanesZero());
}

// The results of glibc's exp where it applies the scale in two steps,
// 512 <= |x| < 1024 (the scale 2^(k/128) alone would not be a double), in
// the lanes of band; tmp and scaleBits are the main path's polynomial and
// scale bits.
template <TermExp form>
KORVANE_LANES_TARGET inline Lanes scaledTwice(Lanes x, Lanes tmp, LaneBits scaleBits, LaneMask band)
{
    const Lanes one = lanesOf(1.0);
    // x <= -512: the scale taken 2^1022 too large, the result scaled back
    // at the end; a subnormal result first gets back the bits that the
    // last product would round away.  No operation here is fused in any
    // form.
    const Lanes low = lanesOfBits(bitsAdd(scaleBits, bitsConstant(1022ull << 52)));
    const Lanes lowTmp = lanesMul(low, tmp);
    Lanes y = lanesAdd(low, lowTmp);
    const LaneMask subnormal = masksAnd(lanesLess(y, one), band);
    const Lanes hi = lanesAdd(y, one);
    Lanes lo = lanesAdd(lanesSub(low, y), lowTmp);
    lo = lanesAdd(lanesAdd(lanesSub(one, hi), y), lo);
    const Lanes onePlusY = lanesAdd(hi, lo);
    // Only the band's lanes that stay normal take the last product here:
    // a product with a subnormal result may cost the CPU a hundred cycles.
    y = lanesSelect(masksAndNot(band, subnormal), y, one);
    Lanes result = lanesMul(y, constant(0x0010000000000000u)); // 2^-1022
    // The corrected y, (hi + lo) - 1, is a multiple of 2^-52 in [0, 1], so
    // its product with 2^-1022 is exact in every rounding mode: the bits of
    // hi + lo less those of 1.0 (a zero is +0, as glibc makes it).
    const Lanes small = lanesOfBits(bitsSub(bitsOf(onePlusY), bitsOf(one)));
    result = lanesSelect(subnormal, small, result);
    // Where subnormal results are flushed to zero (a caller's choice, rare),
    // the product itself, which then costs nothing more.
    const LaneMask nonzero = masksAnd(subnormal, lanesNotEqual(onePlusY, one));
    if (lanesAny(nonzero) && flushesSubnormalResults()) {
        result = lanesSelect(nonzero,
                             lanesMul(lanesSub(onePlusY, one), constant(0x0010000000000000u)),
                             result);
    }
    // x >= 512 (never passed by the kernel): the scale taken 2^1009 too
    // small; the fused forms fuse its product and sum.
    const LaneMask positive = masksAndNot(band, negative(x));
    if (lanesAny(positive)) {
        const Lanes high = lanesOfBits(bitsSub(scaleBits, bitsConstant(1009ull << 52)));
        result = lanesSelect(
            positive, lanesMul(constant(0x7f00000000000000u), multiplyAdd<form>(high, tmp, high)),
            result);
    }
    return result;
}

// |x| >= 1024 and NaN: for finite x, glibc forms a product that underflows
// (2^-767 squared) or overflows (2^769 squared), whose value depends on the
// rounding mode; 1 + x for NaN and +inf; 0 for -inf.
KORVANE_LANES_TARGET inline Lanes beyondRange(Lanes x, Lanes magnitude)
{
    const LaneMask finite = lanesLess(magnitude, constant(0x7ff0000000000000u));
    const LaneMask below = negative(x);
    // The underflow is +0 but when rounding upward, so that the product,
    // which may cost the CPU a hundred cycles, is formed only there, and
    // for positive x.
    Lanes flow = lanesZero();
    if (roundsUpward() || lanesAny(masksAndNot(finite, below))) {
        // 2^-767 for negative x, 2^769 for positive.
        const Lanes factor = lanesOpaque(
            lanesSelect(below, constant(0x1000000000000000u), constant(0x7000000000000000u)));
        flow = lanesMul(factor, factor);
    }
    const Lanes result = lanesSelect(finite, flow, lanesAdd(x, lanesOf(1.0)));
    return lanesClear(lanesEqual(x, constant(0xfff0000000000000u)), result);
}

// The lanes outside the main range, every case in the registers; main
// holds what the main path gave for every lane.
template <TermExp form>
KORVANE_LANES_TARGET inline __attribute__((always_inline)) Lanes
outsideMain(Lanes x, Lanes magnitude, Lanes main, Lanes tmp, LaneBits scaleBits)
{
    const LaneMask band = masksAnd(lanesLessOrEqual(lanesOf(512.0), magnitude),
                                   lanesLess(magnitude, lanesOf(1024.0)));
    Lanes result = main;
    // Far pairs of real data are often all beyond the band.
    if (lanesAny(band)) {
        result = lanesSelect(band, scaledTwice<form>(x, tmp, scaleBits, band), result);
    }
    // |x| >= 1024 or NaN: no branch, since such lanes come mixed with
    // others in the far pairs of real data.
    result = lanesSelect(lanesNotLess(magnitude, lanesOf(1024.0)), beyondRange(x, magnitude), result);
    // |x| < 2^-54: 1 + x.
    const LaneMask tiny = lanesLess(magnitude, constant(0x3c90000000000000u));
    return lanesSelect(tiny, lanesAdd(x, lanesOf(1.0)), result);
}

// A constant given by its bits, times a power of two (so exactly); made
// of its bits as the other constants are, which GCC then does not hold in
// registers across the tiles' sums.
KORVANE_LANES_TARGET inline Lanes scaledConstant(std::uint64_t bits, double scale)
{
    double value;
    std::memcpy(&value, &bits, sizeof value);
    value *= scale;
    std::memcpy(&bits, &value, sizeof bits);
    return constant(bits);
}

// glibc's main path, for 2^-54 <= |x| < 512, in every lane (what it gives
// in other lanes is for outsideMain to replace); *tmp and *scaleBits get
// its polynomial and scale bits.  Of x itself, or (ofSums) of the tiles'
// sums s, x = -4 s: then the -4 is taken into the constants.  The product
// x * 128/ln2 is s times -4 * 128/ln2, the same value; after it, each
// operation rounds the value of x's path times a positive power of two
// (a negative factor would turn rounding downward into upward), which
// leaves its bits apart from the exponent: the reduction subtracts s from
// k times the constants / 4, so the reduced argument comes out as q r,
// q = 1/4, its square and fourth power as q^2 r^2 and q^4 r^4, and the
// polynomial's coefficient of r^i is divided by q^i, so that each of its
// products is the one of x.  No value here comes near the subnormals (r is
// 0 or |r| >= 2^-106, x and k times the reduction's constants being
// multiples of it), so no scaling rounds; the results are those of x, bit
// for bit, in every rounding mode.
template <TermExp form, bool ofSums>
KORVANE_LANES_TARGET inline __attribute__((always_inline)) Lanes mainPath(Lanes input, Lanes *tmp,
                                                                          LaneBits *scaleBits)
{
    const double q = ofSums ? 0.25 : 1.0;
    const double q2 = q * q;
    // 0x1.71547652b82fep7, -0x1.62e42fefa0000p-8, -0x1.cf79abc9e3b3ap-47
    const Lanes invLn2N = scaledConstant(0x40671547652b82feu, ofSums ? -4.0 : 1.0);
    const Lanes negLn2hiN = scaledConstant(0xbf762e42fefa0000u, q);
    const Lanes negLn2loN = scaledConstant(0xbd0cf79abc9e3b3au, q);
    // 0x1.ffffffffffdbdp-2, 0x1.555555555543cp-3, 0x1.55555cf172b91p-5,
    // 0x1.1111167a4d017p-7
    const Lanes c2 = scaledConstant(0x3fdffffffffffdbdu, 1 / q2);
    const Lanes c3 = scaledConstant(0x3fc555555555543cu, 1 / (q2 * q));
    const Lanes c4 = scaledConstant(0x3fa55555cf172b91u, 1 / (q2 * q2));
    const Lanes c5 = scaledConstant(0x3f81111167a4d017u, 1 / (q2 * q2 * q));

    // k = x * 128/ln2 rounded to an integer: on x86-64 by adding and
    // subtracting 1.5 * 2^52 (k then in the low bits of the sum, whose
    // high bits the shift by 45 below drops); on aarch64 half away from
    // zero.
    Lanes kd;
    LaneBits ki;
#if KORVANE_NEON
    static_assert(form == expExactAarch64, "the aarch64 lanes compute the aarch64 form");
    kd = lanesRoundedHalfAway(lanesMul(invLn2N, input), &ki);
#else
    static_assert(form != expExactAarch64, "the x86 lanes compute the x86-64 forms");
    const Lanes shift = constant(0x4338000000000000u); // 0x1.8p52
    const Lanes shifted = multiplyAdd<form>(input, invLn2N, shift);
    ki = bitsOf(shifted);
    kd = lanesSub(shifted, shift);
#endif
    // q r: k times the high part of -ln2/128 plus x, or for sums k times a
    // quarter of it less s (q times x's value); then k times the low part,
    // scaled alike, added.
    const Lanes high = ofSums ? multiplySub<form>(kd, negLn2hiN, input)
                              : multiplyAdd<form>(kd, negLn2hiN, input);
    const Lanes r = multiplyAdd<form>(kd, negLn2loN, high);
    // Entries 2 * (k mod 128) and the one after it: the tail and the scale's
    // bits, to which k shifted adds its exponent.
    Lanes tail;
    LaneBits entryBits;
    lanesTablePairs(exactExpTable, ki, &tail, &entryBits);
    *scaleBits = bitsAdd(entryBits, bitsShiftLeft<45>(ki));
    const Lanes r2 = lanesMul(r, r);
    // tail + r: the product by 1/q is exact, so the one rounding is the sum's.
    const Lanes tailPlusR =
        ofSums ? multiplyAdd<form>(r, lanesOf(1 / q), tail) : lanesAdd(tail, r);
    const Lanes p = multiplyAdd<form>(multiplyAdd<form>(r, c3, c2), r2, tailPlusR);
    *tmp = multiplyAdd<form>(lanesMul(r2, r2), multiplyAdd<form>(r, c5, c4), p);
    const Lanes scale = lanesOfBits(*scaleBits);
    return multiplyAdd<form>(scale, *tmp, scale);
}

// exp of each lane, bit for bit that of glibc's build of the form.
template <TermExp form>
KORVANE_LANES_TARGET inline Lanes exactExpOfLanes(Lanes x)
{
    Lanes tmp;
    LaneBits scaleBits;
    const Lanes result = mainPath<form, false>(x, &tmp, &scaleBits);
    // 2^-54 <= |x| < 512 in every lane (false for NaN): done.
    const Lanes magnitude = lanesAbs(x);
    const LaneMask inMain = masksAnd(lanesLessOrEqual(constant(0x3c90000000000000u), magnitude),
                                     lanesLess(magnitude, lanesOf(512.0)));
    if (lanesAll(inMain)) {
        return result;
    }
    return outsideMain<form>(x, magnitude, result, tmp, scaleBits);
}

// exp(-4 s) of each lane for the tiles' sums s >= 0 (and NaN; tiles.h:
// termsOf, an exponential there), +0 in the lanes of negligible but where
// every lane is in the main range, whose results are never subnormal.
// The same bits as exactExpOfLanes of x = -4 s, its main range told by the
// sums alone (2^-56 <= s < 128), so that the branches follow the data as
// predictably.
template <TermExp form>
KORVANE_LANES_TARGET KORVANE_TILE_STEP Lanes exactExpOfMinusFour(Lanes s, LaneMask negligible)
{
    Lanes tmp;
    LaneBits scaleBits;
    const Lanes result = mainPath<form, true>(s, &tmp, &scaleBits);
    // 2^-56 <= s <= 128 - 2^-46, so -512 < x <= -2^-54, in every lane: done.
    const LaneMask inMain = masksAnd(lanesLessOrEqual(constant(0x3c70000000000000u), s),
                                     lanesLessOrEqual(s, constant(0x405fffffffffffffu)));
    if (lanesAll(inMain)) {
        return result;
    }
    // Every other lane negligible (far pairs among near ones): their terms
    // are +0 whatever the main path gave them, so the other cases need not
    // be formed.
    if (lanesAll(masksOr(inMain, negligible))) {
        return lanesClear(negligible, result);
    }
    const Lanes x = lanesMul(s, lanesOf(-4.0));
    return lanesClear(negligible, outsideMain<form>(x, lanesAbs(x), result, tmp, scaleBits));
}

// values[e] = exp(values[e]) in these lanes, the last vector filled out.
template <TermExp form>
KORVANE_LANES_TARGET void exactExpOfArrayInLanes(double *values, int length)
{
    int e = 0;
    for (; e + lanesPerVector <= length; e += lanesPerVector) {
        lanesStore(values + e, exactExpOfLanes<form>(lanesLoad(values + e)));
    }
    if (e < length) {
        double rest[lanesPerVector] = {};
        for (int l = 0; e + l < length; ++l) {
            rest[l] = values[e + l];
        }
        lanesStore(rest, exactExpOfLanes<form>(lanesLoad(rest)));
        for (int l = 0; e + l < length; ++l) {
            values[e + l] = rest[l];
        }
    }
}

} // namespace
} // namespace exactexp

#endif

#endif
