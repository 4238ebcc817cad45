// The SIMD lanes of the register tiles on x86: AVX2 (4 doubles a vector),
// with FMA for the exact exponential's fused form.  Nothing is built for
// AVX2 as a whole file: every function here is marked KORVANE_LANES_TARGET,
// and so is every function of the tiles (tiles.h) built over these lanes,
// which run only where the CPU has AVX2 and FMA (cpuHasAvx2AndFma).  Each
// operation is one IEEE operation per lane, as in every lanes file, so the
// tiles compute the same bits in any.  One lanes file per source file.
#ifndef KORVANE_LANES_AVX2_H
#define KORVANE_LANES_AVX2_H

#ifdef KORVANE_LANES_TARGET
#error "one lanes file per source file"
#endif

#include "simd.h"

#include <cstdint>

#if KORVANE_X86

#define KORVANE_LANES_TARGET KORVANE_AVX2_FMA

typedef __m256d Lanes;
const int lanesPerVector = 4;

// The register tile of these lanes (tiles.h): laneTileRows rows in
// tileVectors vectors; the symmetric tiles' packed rows and points in
// groups of copyGroup (simd.h: tileRowsOf, copyGroupOf).  A compare gives
// a LaneMask.
const int laneTileRows = 8;
const int tileVectors = laneTileRows / lanesPerVector;
const int copyGroup = 4;
// One copy of the tiles' terms for the windows that test and those that
// do not, a branch a vector (tiles.h: windowTerms): with two, the 16
// registers no longer held the sums of either (1.25 times the time at 80
// columns on Zen 5).
const bool tilesCopiedForWindows = false;
// The symmetric tiles, whose points share their factors (one register for
// all four), hold the sums of both: 1-5 % faster at 3 to 80 columns on
// Zen 5, uniform and clustered.
const bool symmetricTilesCopiedForWindows = true;
typedef Lanes LaneMask;

KORVANE_LANES_TARGET inline Lanes lanesZero()
{
    return _mm256_setzero_pd();
}

KORVANE_LANES_TARGET inline Lanes lanesOf(double value)
{
    return _mm256_set1_pd(value);
}

// *p in every lane.
KORVANE_LANES_TARGET inline Lanes lanesBroadcast(const double *p)
{
    return _mm256_broadcast_sd(p);
}

KORVANE_LANES_TARGET inline Lanes lanesLoad(const double *p)
{
    return _mm256_loadu_pd(p);
}

KORVANE_LANES_TARGET inline void lanesStore(double *p, Lanes v)
{
    _mm256_storeu_pd(p, v);
}

KORVANE_LANES_TARGET inline Lanes lanesAdd(Lanes a, Lanes b)
{
    return _mm256_add_pd(a, b);
}

KORVANE_LANES_TARGET inline Lanes lanesSub(Lanes a, Lanes b)
{
    return _mm256_sub_pd(a, b);
}

KORVANE_LANES_TARGET inline Lanes lanesMul(Lanes a, Lanes b)
{
    return _mm256_mul_pd(a, b);
}

// The pair sum above which a term exp(-4 s) cannot change the sums, lane
// by lane.  A sum of at least 2^e gains nothing from a term below
// 2^(e-54), less than half its ulp, so from s > -(e-54)·ln 2 / 4 on (e the
// sum's binary exponent; for e = 0, 9.36); and none from the +0 that every
// exponential here gives above 186.5 (e^-746 is a fifth of the least
// subnormal), the limit of a sum below 2^-1022 or of zero.  Under rounding
// to nearest, downward or toward zero the sum then stays as it is, bit for
// bit, so the term need not be formed; upward any positive term makes it
// grow (limit +inf).  Sums only grow, so a limit taken before a tile holds
// to its end.  A NaN or infinite sum stays as it is whatever is added.
KORVANE_LANES_TARGET inline Lanes lanesNegligibleAbove(Lanes sums)
{
    if (roundsUpward()) {
        return _mm256_set1_pd(HUGE_VAL);
    }
    // The biased exponent of each sum as a double: its bits placed in the
    // mantissa of 2^52, less 2^52.
    const __m256i biased = _mm256_srli_epi64(_mm256_castpd_si256(sums), 52);
    const Lanes twoTo52 = _mm256_set1_pd(0x1p52);
    const Lanes exponent = _mm256_sub_pd(
        _mm256_castsi256_pd(_mm256_or_si256(biased, _mm256_castpd_si256(twoTo52))), twoTo52);
    return _mm256_min_pd(_mm256_mul_pd(_mm256_sub_pd(exponent, _mm256_set1_pd(1023.0 + 54.0)),
                                       _mm256_set1_pd(-0.6931471805599453 / 4)),
                         _mm256_set1_pd(746.0 / 4));
}

KORVANE_LANES_TARGET inline Lanes lanesMax(Lanes a, Lanes b)
{
    return _mm256_max_pd(a, b);
}

// All bits set in the lanes where a < b, none elsewhere (nor for NaN).
KORVANE_LANES_TARGET inline LaneMask lanesLess(Lanes a, Lanes b)
{
    return _mm256_cmp_pd(a, b, _CMP_LT_OQ);
}

KORVANE_LANES_TARGET inline bool lanesAll(LaneMask mask)
{
    return _mm256_movemask_pd(mask) == 0xf;
}

// v, with +0 in the lanes of mask.
KORVANE_LANES_TARGET inline Lanes lanesClear(LaneMask mask, Lanes v)
{
    return _mm256_andnot_pd(mask, v);
}

// What the exact exponential (exact_exp_lanes.h) needs besides: a
// multiply-add and a multiply-subtract rounded once, the lanes as 64-bit
// integers, compares and their masks, blends and the table's entries.  In
// AVX2 a mask is a vector of all ones or zeros per lane.
typedef __m256i LaneBits;

KORVANE_LANES_TARGET inline Lanes lanesFusedMulAdd(Lanes a, Lanes b, Lanes c)
{
    return _mm256_fmadd_pd(a, b, c);
}

// a * b - c, rounded once.
KORVANE_LANES_TARGET inline Lanes lanesFusedMulSub(Lanes a, Lanes b, Lanes c)
{
    return _mm256_fmsub_pd(a, b, c);
}

KORVANE_LANES_TARGET inline Lanes lanesAbs(Lanes x)
{
    return _mm256_andnot_pd(_mm256_set1_pd(-0.0), x);
}

KORVANE_LANES_TARGET inline LaneBits bitsOf(Lanes x)
{
    return _mm256_castpd_si256(x);
}

KORVANE_LANES_TARGET inline Lanes lanesOfBits(LaneBits b)
{
    return _mm256_castsi256_pd(b);
}

KORVANE_LANES_TARGET inline LaneBits bitsConstant(std::uint64_t bits)
{
    return _mm256_set1_epi64x(static_cast<long long>(bits));
}

KORVANE_LANES_TARGET inline LaneBits bitsAdd(LaneBits a, LaneBits b)
{
    return _mm256_add_epi64(a, b);
}

KORVANE_LANES_TARGET inline LaneBits bitsSub(LaneBits a, LaneBits b)
{
    return _mm256_sub_epi64(a, b);
}

KORVANE_LANES_TARGET inline LaneBits bitsAnd(LaneBits a, LaneBits b)
{
    return _mm256_and_si256(a, b);
}

template <int count>
KORVANE_LANES_TARGET inline LaneBits bitsShiftLeft(LaneBits a)
{
    return _mm256_slli_epi64(a, count);
}

// a <= b, a == b (both false for NaN); a != b (true for NaN).
KORVANE_LANES_TARGET inline LaneMask lanesLessOrEqual(Lanes a, Lanes b)
{
    return _mm256_cmp_pd(a, b, _CMP_LE_OQ);
}

KORVANE_LANES_TARGET inline LaneMask lanesEqual(Lanes a, Lanes b)
{
    return _mm256_cmp_pd(a, b, _CMP_EQ_OQ);
}

KORVANE_LANES_TARGET inline LaneMask lanesNotEqual(Lanes a, Lanes b)
{
    return _mm256_cmp_pd(a, b, _CMP_NEQ_UQ);
}

// Not a < b: a >= b, or either NaN.
KORVANE_LANES_TARGET inline LaneMask lanesNotLess(Lanes a, Lanes b)
{
    return _mm256_cmp_pd(a, b, _CMP_NLT_UQ);
}

// No lane, through an empty asm: the compiler cannot tell it from the
// result of a compare, so that it copies no code that takes it (GCC
// copied the whole exponential of the tiles for the windows that do not
// test, which then held fewer of their sums in registers).
KORVANE_LANES_TARGET inline LaneMask masksNone()
{
    LaneMask none = _mm256_setzero_pd();
    __asm__("" : "+x"(none));
    return none;
}

KORVANE_LANES_TARGET inline LaneMask masksOr(LaneMask a, LaneMask b)
{
    return _mm256_or_pd(a, b);
}

KORVANE_LANES_TARGET inline LaneMask masksAnd(LaneMask a, LaneMask b)
{
    return _mm256_and_pd(a, b);
}

// The lanes of a that are not in b.
KORVANE_LANES_TARGET inline LaneMask masksAndNot(LaneMask a, LaneMask b)
{
    return _mm256_andnot_pd(b, a);
}

KORVANE_LANES_TARGET inline bool lanesAny(LaneMask mask)
{
    return _mm256_movemask_pd(mask) != 0;
}

// Bit l set where lane l of mask is.
KORVANE_LANES_TARGET inline unsigned lanesBits(LaneMask mask)
{
    return static_cast<unsigned>(_mm256_movemask_pd(mask));
}

// ifTrue in the lanes of mask, ifFalse elsewhere.
KORVANE_LANES_TARGET inline Lanes lanesSelect(LaneMask mask, Lanes ifTrue, Lanes ifFalse)
{
    return _mm256_blendv_pd(ifFalse, ifTrue, mask);
}

// v, through an empty asm: the compiler cannot fold what is computed of it.
KORVANE_LANES_TARGET inline Lanes lanesOpaque(Lanes v)
{
    __asm__("" : "+x"(v));
    return v;
}

// Entries 2j and 2j + 1 of table (16-byte aligned), j = k mod 128, for
// each lane's k: *first the one, *second the other.  One 16-byte load a
// lane, faster than two gathers.
KORVANE_LANES_TARGET inline void lanesTablePairs(const std::uint64_t *table, LaneBits k,
                                                 Lanes *first, LaneBits *second)
{
    alignas(32) std::uint64_t index[4];
    _mm256_store_si256(reinterpret_cast<__m256i *>(index), k);
    const __m128i *pairs = reinterpret_cast<const __m128i *>(table);
    const __m256i entries02 = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_load_si128(pairs + (index[0] & 127))),
        _mm_load_si128(pairs + (index[2] & 127)), 1);
    const __m256i entries13 = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_load_si128(pairs + (index[1] & 127))),
        _mm_load_si128(pairs + (index[3] & 127)), 1);
    *first = _mm256_castsi256_pd(_mm256_unpacklo_epi64(entries02, entries13));
    *second = _mm256_unpackhi_epi64(entries02, entries13);
}

// Four points' terms of a tile of 8 rows (t[p][0]: rows 0-3 of point p,
// t[p][1]: rows 4-7) as 8 vectors, one a row, each holding the row's terms
// for the four points.
KORVANE_LANES_TARGET inline void termsByRow(const Lanes (*t)[2], Lanes *rowTerms)
{
    for (int h = 0; h < 2; ++h) {
        const Lanes lo01 = _mm256_unpacklo_pd(t[0][h], t[1][h]);
        const Lanes hi01 = _mm256_unpackhi_pd(t[0][h], t[1][h]);
        const Lanes lo23 = _mm256_unpacklo_pd(t[2][h], t[3][h]);
        const Lanes hi23 = _mm256_unpackhi_pd(t[2][h], t[3][h]);
        rowTerms[4 * h + 0] = _mm256_permute2f128_pd(lo01, lo23, 0x20);
        rowTerms[4 * h + 1] = _mm256_permute2f128_pd(hi01, hi23, 0x20);
        rowTerms[4 * h + 2] = _mm256_permute2f128_pd(lo01, lo23, 0x31);
        rowTerms[4 * h + 3] = _mm256_permute2f128_pd(hi01, hi23, 0x31);
    }
}

// Adds the 8 terms of a tile's rows for each of four points to the points'
// sums, in the order of the rows.
KORVANE_LANES_TARGET inline void addToFourPointSums(const Lanes (*t)[2], double *pointSums)
{
    Lanes rowTerms[8];
    termsByRow(t, rowTerms);
    Lanes sums = lanesLoad(pointSums);
    for (int r = 0; r < 8; ++r) {
        sums = lanesAdd(sums, rowTerms[r]);
    }
    lanesStore(pointSums, sums);
}

#endif

#endif
