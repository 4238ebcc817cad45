// The SIMD lanes of the register tiles on aarch64: NEON (2 doubles a
// vector), which every such CPU has.  As lanes_avx2.h, operation for
// operation.  One lanes file per source file.
#ifndef KORVANE_LANES_NEON_H
#define KORVANE_LANES_NEON_H

#ifdef KORVANE_LANES_TARGET
#error "one lanes file per source file"
#endif

#include "simd.h"

#include <cstdint>

#if KORVANE_NEON

#define KORVANE_LANES_TARGET


typedef float64x2_t Lanes;
const int lanesPerVector = 2;

// The register tile of these lanes (tiles.h): laneTileRows rows in
// tileVectors vectors; the symmetric tiles' packed rows and points in
// groups of copyGroup (simd.h: tileRowsOf, copyGroupOf).  A compare gives
// a LaneMask.
const int laneTileRows = 8;
const int tileVectors = laneTileRows / lanesPerVector;
const int copyGroup = 4;
// One copy for the plain and for the symmetric tiles (not measured on an
// ARM CPU).
const bool tilesCopiedForWindows = false;
const bool symmetricTilesCopiedForWindows = false;
#define KORVANE_TILE_STEP inline
typedef Lanes LaneMask;

inline Lanes lanesZero()
{
    return vdupq_n_f64(0.0);
}

inline Lanes lanesOf(double value)
{
    return vdupq_n_f64(value);
}

inline Lanes lanesBroadcast(const double *p)
{
    return vld1q_dup_f64(p);
}

inline Lanes lanesLoad(const double *p)
{
    return vld1q_f64(p);
}

inline void lanesStore(double *p, Lanes v)
{
    vst1q_f64(p, v);
}

inline Lanes lanesAdd(Lanes a, Lanes b)
{
    return vaddq_f64(a, b);
}

inline Lanes lanesSub(Lanes a, Lanes b)
{
    return vsubq_f64(a, b);
}

inline Lanes lanesMul(Lanes a, Lanes b)
{
    return vmulq_f64(a, b);
}

// As lanes_avx2.h.
inline Lanes lanesNegligibleAbove(Lanes sums)
{
    if (roundsUpward()) {
        return vdupq_n_f64(HUGE_VAL);
    }
    const Lanes exponent = vcvtq_f64_u64(vshrq_n_u64(vreinterpretq_u64_f64(sums), 52));
    return vminq_f64(vmulq_f64(vsubq_f64(exponent, vdupq_n_f64(1023.0 + 54.0)),
                               vdupq_n_f64(-0.6931471805599453 / 4)),
                     vdupq_n_f64(746.0 / 4));
}

inline Lanes lanesMax(Lanes a, Lanes b)
{
    return vmaxq_f64(a, b);
}

inline LaneMask lanesLess(Lanes a, Lanes b)
{
    return vreinterpretq_f64_u64(vcltq_f64(a, b));
}

inline bool lanesAll(LaneMask mask)
{
    return vminvq_u32(vreinterpretq_u32_f64(mask)) != 0;
}

inline Lanes lanesClear(LaneMask mask, Lanes v)
{
    return vreinterpretq_f64_u64(vbicq_u64(vreinterpretq_u64_f64(v), vreinterpretq_u64_f64(mask)));
}

// What the exact exponential needs besides (lanes_avx2.h says what each
// is); a mask is a vector of all ones or zeros per lane.
typedef uint64x2_t LaneBits;

inline Lanes lanesFusedMulAdd(Lanes a, Lanes b, Lanes c)
{
    return vfmaq_f64(c, a, b);
}

// a * b - c, rounded once (-c is exact).
inline Lanes lanesFusedMulSub(Lanes a, Lanes b, Lanes c)
{
    return vfmaq_f64(vnegq_f64(c), a, b);
}

inline Lanes lanesAbs(Lanes x)
{
    return vabsq_f64(x);
}

inline LaneBits bitsOf(Lanes x)
{
    return vreinterpretq_u64_f64(x);
}

inline Lanes lanesOfBits(LaneBits b)
{
    return vreinterpretq_f64_u64(b);
}

inline LaneBits bitsConstant(std::uint64_t bits)
{
    return vdupq_n_u64(bits);
}

inline LaneBits bitsAdd(LaneBits a, LaneBits b)
{
    return vaddq_u64(a, b);
}

inline LaneBits bitsSub(LaneBits a, LaneBits b)
{
    return vsubq_u64(a, b);
}

inline LaneBits bitsAnd(LaneBits a, LaneBits b)
{
    return vandq_u64(a, b);
}

template <int count>
inline LaneBits bitsShiftLeft(LaneBits a)
{
    return vshlq_n_u64(a, count);
}

inline LaneMask lanesLessOrEqual(Lanes a, Lanes b)
{
    return vreinterpretq_f64_u64(vcleq_f64(a, b));
}

inline LaneMask lanesEqual(Lanes a, Lanes b)
{
    return vreinterpretq_f64_u64(vceqq_f64(a, b));
}

inline LaneMask lanesNotEqual(Lanes a, Lanes b)
{
    return vreinterpretq_f64_u32(vmvnq_u32(vreinterpretq_u32_u64(vceqq_f64(a, b))));
}

inline LaneMask lanesNotLess(Lanes a, Lanes b)
{
    return vreinterpretq_f64_u32(vmvnq_u32(vreinterpretq_u32_u64(vcltq_f64(a, b))));
}

// As lanes_avx2.h: through an empty asm.
inline LaneMask masksNone()
{
    LaneMask none = vdupq_n_f64(0.0);
    __asm__("" : "+w"(none));
    return none;
}

inline LaneMask masksOr(LaneMask a, LaneMask b)
{
    return vreinterpretq_f64_u64(vorrq_u64(vreinterpretq_u64_f64(a), vreinterpretq_u64_f64(b)));
}

inline LaneMask masksAnd(LaneMask a, LaneMask b)
{
    return vreinterpretq_f64_u64(vandq_u64(vreinterpretq_u64_f64(a), vreinterpretq_u64_f64(b)));
}

inline LaneMask masksAndNot(LaneMask a, LaneMask b)
{
    return vreinterpretq_f64_u64(vbicq_u64(vreinterpretq_u64_f64(a), vreinterpretq_u64_f64(b)));
}

inline bool lanesAny(LaneMask mask)
{
    return vmaxvq_u32(vreinterpretq_u32_f64(mask)) != 0;
}

// Bit l set where lane l of mask is.
inline unsigned lanesBits(LaneMask mask)
{
    const uint64x2_t bits = vreinterpretq_u64_f64(mask);
    return static_cast<unsigned>((vgetq_lane_u64(bits, 0) & 1u) | ((vgetq_lane_u64(bits, 1) & 1u) << 1));
}

inline Lanes lanesSelect(LaneMask mask, Lanes ifTrue, Lanes ifFalse)
{
    return vbslq_f64(vreinterpretq_u64_f64(mask), ifTrue, ifFalse);
}

inline Lanes lanesOpaque(Lanes v)
{
    __asm__("" : "+w"(v));
    return v;
}

// z rounded to an integer, half away from zero (FRINTA), and the same as a
// 64-bit integer (FCVTAS) in *asInteger.
inline Lanes lanesRoundedHalfAway(Lanes z, LaneBits *asInteger)
{
    *asInteger = vreinterpretq_u64_s64(vcvtaq_s64_f64(z));
    return vrndaq_f64(z);
}

inline void lanesTablePairs(const std::uint64_t *table, LaneBits k, Lanes *first, LaneBits *second)
{
    const uint64x2_t pair0 = vld1q_u64(table + 2 * (vgetq_lane_u64(k, 0) & 127));
    const uint64x2_t pair1 = vld1q_u64(table + 2 * (vgetq_lane_u64(k, 1) & 127));
    *first = vreinterpretq_f64_u64(vzip1q_u64(pair0, pair1));
    *second = vzip2q_u64(pair0, pair1);
}

// Four points' terms of a tile of 8 rows (t[p][v]: rows 2v and 2v+1 of
// point p) added to the points' sums, in the order of the rows: for each
// pair of points, a vector a row, zipped from the two points' vectors.
inline void addToFourPointSums(const Lanes (*t)[4], double *pointSums)
{
    for (int pair = 0; pair < 2; ++pair) {
        const Lanes *a = t[2 * pair];
        const Lanes *b = t[2 * pair + 1];
        Lanes sums = lanesLoad(pointSums + 2 * pair);
        for (int v = 0; v < 4; ++v) {
            sums = lanesAdd(sums, vzip1q_f64(a[v], b[v]));
            sums = lanesAdd(sums, vzip2q_f64(a[v], b[v]));
        }
        lanesStore(pointSums + 2 * pair, sums);
    }
}

#endif

#endif
