// The SIMD lanes of the register tiles on aarch64: NEON (2 doubles a
// vector), which every such CPU has.  As lanes_avx2.h, operation for
// operation.  One lanes file per source file.
#ifndef KORVANE_LANES_NEON_H
#define KORVANE_LANES_NEON_H

#ifdef KORVANE_LANES_TARGET
#error "one lanes file per source file"
#endif

#include "simd.h"

#if KORVANE_NEON

#define KORVANE_LANES_TARGET


typedef float64x2_t Lanes;
const int lanesPerVector = 2;

// The register tile of these lanes (tiles.h): laneTileRows rows in
// tileVectors vectors; the symmetric tiles' packed rows and points in
// groups of copyGroup (rows.h: tileRowsOf, copyGroupOf).  A compare gives
// a LaneMask.
const int laneTileRows = 8;
const int tileVectors = laneTileRows / lanesPerVector;
const int copyGroup = 4;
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
inline Lanes lanesNegligibleBelow(Lanes sums)
{
    if (roundsUpward()) {
        return vdupq_n_f64(-HUGE_VAL);
    }
    const Lanes exponent = vcvtq_f64_u64(vshrq_n_u64(vreinterpretq_u64_f64(sums), 52));
    return vmaxq_f64(vmulq_f64(vsubq_f64(exponent, vdupq_n_f64(1023.0 + 54.0)),
                               vdupq_n_f64(0.6931471805599453)),
                     vdupq_n_f64(-746.0));
}

inline Lanes lanesMin(Lanes a, Lanes b)
{
    return vminq_f64(a, b);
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
