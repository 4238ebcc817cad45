// The SIMD lanes of the register tiles on x86 CPUs with AVX-512: 8 doubles
// a vector, compares into mask registers.  As lanes_avx2.h, operation for
// operation; every function here and of the tiles built over these lanes
// is marked KORVANE_LANES_TARGET (AVX-512 F and DQ, AVX2, FMA) and runs
// only where cpuHasAvx512().  A tile is 32 rows (four vectors) against 4
// points: one vector of 8 rows would leave the tile bound by its loads.
// One lanes file per source file.
#ifndef KORVANE_LANES_AVX512_H
#define KORVANE_LANES_AVX512_H

#ifdef KORVANE_LANES_TARGET
#error "one lanes file per source file"
#endif

#include "simd.h"

#include <cstdint>

// GCC 12's AVX-512 intrinsics hand their instructions an undefined merge
// operand that the inliner then reports as maybe uninitialized (GCC bug
// 105593): a false warning, silenced for the files that use these lanes.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ < 13
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

#if KORVANE_X86

#define KORVANE_LANES_TARGET KORVANE_AVX512

typedef __m512d Lanes;
const int lanesPerVector = 8;

// The register tile of these lanes (lanes_avx2.h says what each is).
const int laneTileRows = 32;
const int tileVectors = laneTileRows / lanesPerVector;
const int copyGroup = 8;
// The plain tiles take a copy of their terms for the windows that test
// and one for those that do not (tiles.h: windowTerms): the 32 registers
// hold the sums of either.
const bool tilesCopiedForWindows = true;
// So do the symmetric tiles (5 % faster at 3 and 10 columns on Zen 5).
const bool symmetricTilesCopiedForWindows = true;
// The tiles' steps inlined as GCC chooses: it leaves the exponential out
// of line in the plain tiles' copy that tests, where most vectors are left
// out, and 8 Gaussian clusters at 3 and 5 columns took up to 1.07 times the
// time with every step inlined.
#define KORVANE_TILE_STEP inline
typedef __mmask8 LaneMask;

KORVANE_LANES_TARGET inline Lanes lanesZero()
{
    return _mm512_setzero_pd();
}

KORVANE_LANES_TARGET inline Lanes lanesOf(double value)
{
    return _mm512_set1_pd(value);
}

KORVANE_LANES_TARGET inline Lanes lanesBroadcast(const double *p)
{
    return _mm512_set1_pd(*p);
}

KORVANE_LANES_TARGET inline Lanes lanesLoad(const double *p)
{
    return _mm512_loadu_pd(p);
}

KORVANE_LANES_TARGET inline void lanesStore(double *p, Lanes v)
{
    _mm512_storeu_pd(p, v);
}

KORVANE_LANES_TARGET inline Lanes lanesAdd(Lanes a, Lanes b)
{
    return _mm512_add_pd(a, b);
}

KORVANE_LANES_TARGET inline Lanes lanesSub(Lanes a, Lanes b)
{
    return _mm512_sub_pd(a, b);
}

KORVANE_LANES_TARGET inline Lanes lanesMul(Lanes a, Lanes b)
{
    return _mm512_mul_pd(a, b);
}

// As lanes_avx2.h.
KORVANE_LANES_TARGET inline Lanes lanesNegligibleAbove(Lanes sums)
{
    if (roundsUpward()) {
        return _mm512_set1_pd(HUGE_VAL);
    }
    const __m512i biased = _mm512_srli_epi64(_mm512_castpd_si512(sums), 52);
    const Lanes twoTo52 = _mm512_set1_pd(0x1p52);
    const Lanes exponent = _mm512_sub_pd(
        _mm512_castsi512_pd(_mm512_or_si512(biased, _mm512_castpd_si512(twoTo52))), twoTo52);
    return _mm512_min_pd(_mm512_mul_pd(_mm512_sub_pd(exponent, _mm512_set1_pd(1023.0 + 54.0)),
                                       _mm512_set1_pd(-0.6931471805599453 / 4)),
                         _mm512_set1_pd(746.0 / 4));
}

KORVANE_LANES_TARGET inline Lanes lanesMax(Lanes a, Lanes b)
{
    return _mm512_max_pd(a, b);
}

// The lanes where a < b (none for NaN).
KORVANE_LANES_TARGET inline LaneMask lanesLess(Lanes a, Lanes b)
{
    return _mm512_cmp_pd_mask(a, b, _CMP_LT_OQ);
}

KORVANE_LANES_TARGET inline bool lanesAll(LaneMask mask)
{
    return mask == 0xff;
}

// v, with +0 in the lanes of mask.
KORVANE_LANES_TARGET inline Lanes lanesClear(LaneMask mask, Lanes v)
{
    return _mm512_maskz_mov_pd(static_cast<__mmask8>(~mask), v);
}

// What the exact exponential needs besides (lanes_avx2.h says what each
// is); a mask is a mask register, a bit a lane.
typedef __m512i LaneBits;

KORVANE_LANES_TARGET inline Lanes lanesFusedMulAdd(Lanes a, Lanes b, Lanes c)
{
    return _mm512_fmadd_pd(a, b, c);
}

KORVANE_LANES_TARGET inline Lanes lanesFusedMulSub(Lanes a, Lanes b, Lanes c)
{
    return _mm512_fmsub_pd(a, b, c);
}

KORVANE_LANES_TARGET inline Lanes lanesAbs(Lanes x)
{
    return _mm512_abs_pd(x);
}

KORVANE_LANES_TARGET inline LaneBits bitsOf(Lanes x)
{
    return _mm512_castpd_si512(x);
}

KORVANE_LANES_TARGET inline Lanes lanesOfBits(LaneBits b)
{
    return _mm512_castsi512_pd(b);
}

KORVANE_LANES_TARGET inline LaneBits bitsConstant(std::uint64_t bits)
{
    return _mm512_set1_epi64(static_cast<long long>(bits));
}

KORVANE_LANES_TARGET inline LaneBits bitsAdd(LaneBits a, LaneBits b)
{
    return _mm512_add_epi64(a, b);
}

KORVANE_LANES_TARGET inline LaneBits bitsSub(LaneBits a, LaneBits b)
{
    return _mm512_sub_epi64(a, b);
}

KORVANE_LANES_TARGET inline LaneBits bitsAnd(LaneBits a, LaneBits b)
{
    return _mm512_and_si512(a, b);
}

template <int count>
KORVANE_LANES_TARGET inline LaneBits bitsShiftLeft(LaneBits a)
{
    return _mm512_slli_epi64(a, count);
}

KORVANE_LANES_TARGET inline LaneMask lanesLessOrEqual(Lanes a, Lanes b)
{
    return _mm512_cmp_pd_mask(a, b, _CMP_LE_OQ);
}

KORVANE_LANES_TARGET inline LaneMask lanesEqual(Lanes a, Lanes b)
{
    return _mm512_cmp_pd_mask(a, b, _CMP_EQ_OQ);
}

KORVANE_LANES_TARGET inline LaneMask lanesNotEqual(Lanes a, Lanes b)
{
    return _mm512_cmp_pd_mask(a, b, _CMP_NEQ_UQ);
}

KORVANE_LANES_TARGET inline LaneMask lanesNotLess(Lanes a, Lanes b)
{
    return _mm512_cmp_pd_mask(a, b, _CMP_NLT_UQ);
}

// As lanes_avx2.h: through an empty asm.
KORVANE_LANES_TARGET inline LaneMask masksNone()
{
    LaneMask none = 0;
    __asm__("" : "+k"(none));
    return none;
}

KORVANE_LANES_TARGET inline LaneMask masksOr(LaneMask a, LaneMask b)
{
    return a | b;
}

KORVANE_LANES_TARGET inline LaneMask masksAnd(LaneMask a, LaneMask b)
{
    return a & b;
}

KORVANE_LANES_TARGET inline LaneMask masksAndNot(LaneMask a, LaneMask b)
{
    return static_cast<LaneMask>(a & ~b);
}

KORVANE_LANES_TARGET inline bool lanesAny(LaneMask mask)
{
    return mask != 0;
}

// Bit l set where lane l of mask is.
KORVANE_LANES_TARGET inline unsigned lanesBits(LaneMask mask)
{
    return mask;
}

KORVANE_LANES_TARGET inline Lanes lanesSelect(LaneMask mask, Lanes ifTrue, Lanes ifFalse)
{
    return _mm512_mask_blend_pd(mask, ifFalse, ifTrue);
}

KORVANE_LANES_TARGET inline Lanes lanesOpaque(Lanes v)
{
    __asm__("" : "+v"(v));
    return v;
}

// The exact exponential's table (built where it reproduces glibc's exp,
// on x86-64 Linux: simd.h).
#if KORVANE_EXACT_EXP

// The 16-byte entry pair of a table for the l-th of the four 16-bit
// fields packed in `fields`, the low bits of a lane's k.
KORVANE_LANES_TARGET inline __m128i tablePair(const char *pairs, std::uint64_t fields, int l)
{
    const std::uint64_t offset = ((fields >> (16 * l)) & 127) << 4;
    return _mm_load_si128(reinterpret_cast<const __m128i *>(pairs + offset));
}

// Entries 2j and 2j + 1 of table (16-byte aligned), j = k mod 128, for
// each lane's k: *first the one, *second the other.  Eight 16-byte loads,
// the even lanes' and the odd lanes' entries gathered apart and
// interleaved.  The low 16 bits of each k are narrowed into one vector and
// leave it in two moves, the integer unit taking out j and its byte offset:
// taking the eight 64-bit lanes out one by one cost eleven vector
// operations, on the pipes that the exponential's arithmetic needs
// (AVX-512 tiles 5 % faster at M = 3 on Zen 5), and the vector shift and
// mask before the narrowing two more (4 % at M = 3).
KORVANE_LANES_TARGET inline void lanesTablePairs(const std::uint64_t *table, LaneBits k,
                                                 Lanes *first, LaneBits *second)
{
    const __m128i fields = _mm512_cvtepi64_epi16(k);
    const std::uint64_t low = static_cast<std::uint64_t>(_mm_cvtsi128_si64(fields));
    const std::uint64_t high = static_cast<std::uint64_t>(_mm_extract_epi64(fields, 1));
    const char *pairs = reinterpret_cast<const char *>(table);
    __m512i even = _mm512_castsi128_si512(tablePair(pairs, low, 0));
    __m512i odd = _mm512_castsi128_si512(tablePair(pairs, low, 1));
    even = _mm512_inserti64x2(even, tablePair(pairs, low, 2), 1);
    odd = _mm512_inserti64x2(odd, tablePair(pairs, low, 3), 1);
    even = _mm512_inserti64x2(even, tablePair(pairs, high, 0), 2);
    odd = _mm512_inserti64x2(odd, tablePair(pairs, high, 1), 2);
    even = _mm512_inserti64x2(even, tablePair(pairs, high, 2), 3);
    odd = _mm512_inserti64x2(odd, tablePair(pairs, high, 3), 3);
    *first = _mm512_castsi512_pd(_mm512_unpacklo_epi64(even, odd));
    *second = _mm512_unpackhi_epi64(even, odd);
}

#endif

// Adds the 32 terms of a tile's rows for each of four points (t[p][v]: rows
// 8v .. 8v+7 of point p) to the points' sums, in the order of the rows: for
// each vector of rows, the four points' vectors transposed into one 4-lane
// vector a row (the points' terms of that row), added row after row.
KORVANE_LANES_TARGET inline void addToFourPointSums(const Lanes (*t)[4], double *pointSums)
{
    const __m512i evenRows = _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11);
    const __m512i laterRows = _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15);
    __m256d sums = _mm256_loadu_pd(pointSums);
    for (int v = 0; v < tileVectors; ++v) {
        const Lanes lo01 = _mm512_unpacklo_pd(t[0][v], t[1][v]); // rows 0 2 4 6 of points 0 1
        const Lanes hi01 = _mm512_unpackhi_pd(t[0][v], t[1][v]); // rows 1 3 5 7
        const Lanes lo23 = _mm512_unpacklo_pd(t[2][v], t[3][v]);
        const Lanes hi23 = _mm512_unpackhi_pd(t[2][v], t[3][v]);
        const Lanes rows02 = _mm512_permutex2var_pd(lo01, evenRows, lo23);
        const Lanes rows46 = _mm512_permutex2var_pd(lo01, laterRows, lo23);
        const Lanes rows13 = _mm512_permutex2var_pd(hi01, evenRows, hi23);
        const Lanes rows57 = _mm512_permutex2var_pd(hi01, laterRows, hi23);
        sums = _mm256_add_pd(sums, _mm512_castpd512_pd256(rows02));
        sums = _mm256_add_pd(sums, _mm512_castpd512_pd256(rows13));
        sums = _mm256_add_pd(sums, _mm512_extractf64x4_pd(rows02, 1));
        sums = _mm256_add_pd(sums, _mm512_extractf64x4_pd(rows13, 1));
        sums = _mm256_add_pd(sums, _mm512_castpd512_pd256(rows46));
        sums = _mm256_add_pd(sums, _mm512_castpd512_pd256(rows57));
        sums = _mm256_add_pd(sums, _mm512_extractf64x4_pd(rows46, 1));
        sums = _mm256_add_pd(sums, _mm512_extractf64x4_pd(rows57, 1));
    }
    _mm256_storeu_pd(pointSums, sums);
}

#endif

#endif
