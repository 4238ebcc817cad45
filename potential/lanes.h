// The SIMD lanes that the register tiles (tiles.h) are written in: AVX on
// x86 (4 doubles a vector), NEON on aarch64 (2 doubles).  Each operation is
// one IEEE operation per lane, so the tiles compute the same bits in
// either.  Included by tiles.h, in a file that first defines
// KORVANE_TILES_TARGET (on x86, the instruction set of its exponential).
#ifndef KORVANE_LANES_H
#define KORVANE_LANES_H

#include "simd.h"

#if KORVANE_X86

typedef __m256d Lanes;
const int lanesPerVector = 4;

KORVANE_TILES_TARGET inline Lanes lanesZero()
{
    return _mm256_setzero_pd();
}

KORVANE_TILES_TARGET inline Lanes lanesOf(double value)
{
    return _mm256_set1_pd(value);
}

// *p in every lane.
KORVANE_TILES_TARGET inline Lanes lanesBroadcast(const double *p)
{
    return _mm256_broadcast_sd(p);
}

KORVANE_TILES_TARGET inline Lanes lanesLoad(const double *p)
{
    return _mm256_loadu_pd(p);
}

KORVANE_TILES_TARGET inline void lanesStore(double *p, Lanes v)
{
    _mm256_storeu_pd(p, v);
}

KORVANE_TILES_TARGET inline Lanes lanesAdd(Lanes a, Lanes b)
{
    return _mm256_add_pd(a, b);
}

KORVANE_TILES_TARGET inline Lanes lanesSub(Lanes a, Lanes b)
{
    return _mm256_sub_pd(a, b);
}

KORVANE_TILES_TARGET inline Lanes lanesMul(Lanes a, Lanes b)
{
    return _mm256_mul_pd(a, b);
}

// Four points' terms of a tile of 8 rows (t[p][0]: rows 0-3 of point p,
// t[p][1]: rows 4-7) as 8 vectors, one a row, each holding the row's terms
// for the four points.
KORVANE_TILES_TARGET inline void termsByRow(const Lanes (*t)[2], Lanes *rowTerms)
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
KORVANE_TILES_TARGET inline void addToFourPointSums(const Lanes (*t)[2], double *pointSums)
{
    Lanes rowTerms[8];
    termsByRow(t, rowTerms);
    Lanes sums = lanesLoad(pointSums);
    for (int r = 0; r < 8; ++r) {
        sums = lanesAdd(sums, rowTerms[r]);
    }
    lanesStore(pointSums, sums);
}

#elif KORVANE_NEON

#ifndef KORVANE_TILES_TARGET
#define KORVANE_TILES_TARGET
#endif

typedef float64x2_t Lanes;
const int lanesPerVector = 2;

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
