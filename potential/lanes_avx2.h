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
// A copy of the tiles' terms for the windows that test and one for those
// that do not (tiles.h: windowTerms), in the plain tiles as in the
// symmetric ones: the 16 registers hold the sums of either.
const bool tilesCopiedForWindows = true;
const bool symmetricTilesCopiedForWindows = true;
// How the steps of a tile (tiles.h, exact_exp_lanes.h: from the loops over
// a panel's points down to the exponential) are inlined into its loop:
// here always.  GCC's own limits (a step's size, and the stack it reckons
// for the copies' arrays of sums before they become registers) left
// steps out of line with two copies of the plain tiles' terms, and a call
// there saves and restores every vector register: 1.25 times the time at
// 80 columns.  Inlined, with the pair sums below, the calls took 0.94-0.98
// of the time with varied factors on Zen 5 (uniform, 3 to 80 columns) and
// 0.77-1.00 on Gaussian clusters.
#define KORVANE_TILE_STEP __attribute__((always_inline)) inline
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

#if defined(__x86_64__)
// The plain tiles' pair sums (tiles.h: pairSums) of 4 points against the 2
// vectors of a tile's rows, the loop over the coordinates in assembly: for
// each j, point p and vector v, d = (x - xk) · sk and sums[p][v] += d · d,
// the same operations on the same operands as the intrinsics, in the same
// order, so the same bits.  Written out because GCC, given the loop, kept
// 2 to 5 of the 8 sums in memory across it in one of the two copies
// (which one changed with unrelated code), an addition through memory a
// step with half the registers free in the loop: the exponentials after
// it need more registers than there are, and the sums were spilled for
// all of it.  That copy took 1.13-1.29 times the time at 40 and 80
// columns.  Here the sums are the asm's register operands, in registers
// for the whole loop.
#define KORVANE_LANES_PAIR_SUMS 1
static_assert(laneTileRows == 8 && copyGroup == 4 && lanesPerVector == 4,
              "the loop's strides: 8 doubles of rows, 4 of points, a coordinate");

KORVANE_LANES_TARGET inline void lanesPairSums(const double *const *rows,
                                               const double *const *point,
                                               const double *const *factors, int numParams,
                                               Lanes (*sums)[2])
{
    // Row coordinates advance 8 doubles a j, the points' and factors' 4
    // (their groups of copyGroup): the offset goes 32 bytes a j, the rows'
    // twice that.
    std::intptr_t offset = 0;
    const std::intptr_t end = static_cast<std::intptr_t>(numParams) * 32;
    Lanes s00, s01, s10, s11, s20, s21, s30, s31, x0, x1, t, d0, d1;
    __asm__("vxorpd %[s00], %[s00], %[s00]\n\t"
            "vxorpd %[s01], %[s01], %[s01]\n\t"
            "vxorpd %[s10], %[s10], %[s10]\n\t"
            "vxorpd %[s11], %[s11], %[s11]\n\t"
            "vxorpd %[s20], %[s20], %[s20]\n\t"
            "vxorpd %[s21], %[s21], %[s21]\n\t"
            "vxorpd %[s30], %[s30], %[s30]\n\t"
            "vxorpd %[s31], %[s31], %[s31]\n\t"
            "cmp %[end], %[off]\n\t"
            "je 2f\n\t"
            "1:\n\t"
            "vmovupd (%[r0],%[off],2), %[x0]\n\t"
            "vmovupd (%[r1],%[off],2), %[x1]\n\t"
#define KORVANE_PAIR_STEP(P, F, S0, S1)                                                            \
    "vbroadcastsd (%[" P "],%[off]), %[t]\n\t"                                                     \
    "vsubpd %[t], %[x0], %[d0]\n\t"                                                                \
    "vsubpd %[t], %[x1], %[d1]\n\t"                                                                \
    "vbroadcastsd (%[" F "],%[off]), %[t]\n\t"                                                     \
    "vmulpd %[t], %[d0], %[d0]\n\t"                                                                \
    "vmulpd %[t], %[d1], %[d1]\n\t"                                                                \
    "vmulpd %[d0], %[d0], %[d0]\n\t"                                                               \
    "vmulpd %[d1], %[d1], %[d1]\n\t"                                                               \
    "vaddpd %[d0], %[" S0 "], %[" S0 "]\n\t"                                                       \
    "vaddpd %[d1], %[" S1 "], %[" S1 "]\n\t"
            KORVANE_PAIR_STEP("p0", "f0", "s00", "s01")
            KORVANE_PAIR_STEP("p1", "f1", "s10", "s11")
            KORVANE_PAIR_STEP("p2", "f2", "s20", "s21")
            KORVANE_PAIR_STEP("p3", "f3", "s30", "s31")
#undef KORVANE_PAIR_STEP
            "add $32, %[off]\n\t"
            "cmp %[end], %[off]\n\t"
            "jne 1b\n\t"
            "2:"
            : [s00] "=&x"(s00), [s01] "=&x"(s01), [s10] "=&x"(s10), [s11] "=&x"(s11),
              [s20] "=&x"(s20), [s21] "=&x"(s21), [s30] "=&x"(s30), [s31] "=&x"(s31),
              [x0] "=&x"(x0), [x1] "=&x"(x1), [t] "=&x"(t), [d0] "=&x"(d0), [d1] "=&x"(d1),
              [off] "+r"(offset)
            : [r0] "r"(rows[0]), [r1] "r"(rows[1]), [p0] "r"(point[0]), [p1] "r"(point[1]),
              [p2] "r"(point[2]), [p3] "r"(point[3]), [f0] "r"(factors[0]),
              [f1] "r"(factors[1]), [f2] "r"(factors[2]), [f3] "r"(factors[3]), [end] "r"(end)
            : "cc", "memory");
    sums[0][0] = s00;
    sums[0][1] = s01;
    sums[1][0] = s10;
    sums[1][1] = s11;
    sums[2][0] = s20;
    sums[2][1] = s21;
    sums[3][0] = s30;
    sums[3][1] = s31;
}
#endif

#endif

#endif
