// Lanes of 8 plain doubles, for the tests: the tile shape of the AVX-512
// lanes (32 rows by 4 points, the copy in groups of 8) over operations
// that every CPU runs, so that the tiles' shape logic (tile sizes, tails,
// partial tiles, the copy's groups, the point sums in row order) is tested
// where no CPU with AVX-512 is.  Each operation is the one IEEE operation
// of lanes_avx512.h, lane by lane.
#ifndef KORVANE_LANES_PORTABLE8_H
#define KORVANE_LANES_PORTABLE8_H

#ifdef KORVANE_LANES_TARGET
#error "one lanes file per source file"
#endif

#include "simd.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#define KORVANE_LANES_TARGET

struct Lanes {
    double v[8];
};
const int lanesPerVector = 8;

const int laneTileRows = 32;
const int tileVectors = laneTileRows / lanesPerVector;
const int copyGroup = 8;
// As lanes_avx512.h, so that the portable tiles take both ways.
const bool tilesCopiedForWindows = true;
const bool symmetricTilesCopiedForWindows = true;
#define KORVANE_TILE_STEP inline
typedef unsigned LaneMask;

inline Lanes lanesOf(double value)
{
    Lanes r;
    for (double &lane : r.v) {
        lane = value;
    }
    return r;
}

inline Lanes lanesZero()
{
    return lanesOf(0.0);
}

inline Lanes lanesBroadcast(const double *p)
{
    return lanesOf(*p);
}

inline Lanes lanesLoad(const double *p)
{
    Lanes r;
    std::memcpy(r.v, p, sizeof r.v);
    return r;
}

inline void lanesStore(double *p, Lanes v)
{
    std::memcpy(p, v.v, sizeof v.v);
}

inline Lanes lanesAdd(Lanes a, Lanes b)
{
    for (int l = 0; l < 8; ++l) {
        a.v[l] = a.v[l] + b.v[l];
    }
    return a;
}

inline Lanes lanesSub(Lanes a, Lanes b)
{
    for (int l = 0; l < 8; ++l) {
        a.v[l] = a.v[l] - b.v[l];
    }
    return a;
}

inline Lanes lanesMul(Lanes a, Lanes b)
{
    for (int l = 0; l < 8; ++l) {
        a.v[l] = a.v[l] * b.v[l];
    }
    return a;
}

// As lanes_avx512.h: the exponent of each sum, less 54, times -ln 2 / 4,
// at most 186.5; +inf under upward rounding.
inline Lanes lanesNegligibleAbove(Lanes sums)
{
    if (roundsUpward()) {
        return lanesOf(HUGE_VAL);
    }
    Lanes r;
    for (int l = 0; l < 8; ++l) {
        std::uint64_t bits;
        std::memcpy(&bits, &sums.v[l], sizeof bits);
        const double exponent = static_cast<double>(bits >> 52);
        r.v[l] = std::fmin((exponent - (1023.0 + 54.0)) * (-0.6931471805599453 / 4), 746.0 / 4);
    }
    return r;
}

inline Lanes lanesMax(Lanes a, Lanes b)
{
    for (int l = 0; l < 8; ++l) {
        a.v[l] = a.v[l] > b.v[l] ? a.v[l] : b.v[l];
    }
    return a;
}

inline LaneMask lanesLess(Lanes a, Lanes b)
{
    LaneMask mask = 0;
    for (int l = 0; l < 8; ++l) {
        mask |= (a.v[l] < b.v[l] ? 1u : 0u) << l;
    }
    return mask;
}

inline LaneMask lanesLessOrEqual(Lanes a, Lanes b)
{
    LaneMask mask = 0;
    for (int l = 0; l < 8; ++l) {
        mask |= (a.v[l] <= b.v[l] ? 1u : 0u) << l;
    }
    return mask;
}

inline LaneMask masksNone()
{
    return 0;
}

inline LaneMask masksAnd(LaneMask a, LaneMask b)
{
    return a & b;
}

inline Lanes lanesSelect(LaneMask mask, Lanes ifTrue, Lanes ifFalse)
{
    for (int l = 0; l < 8; ++l) {
        if ((mask >> l) & 1) {
            ifFalse.v[l] = ifTrue.v[l];
        }
    }
    return ifFalse;
}

inline bool lanesAll(LaneMask mask)
{
    return mask == 0xff;
}

inline unsigned lanesBits(LaneMask mask)
{
    return mask;
}

inline Lanes lanesClear(LaneMask mask, Lanes v)
{
    for (int l = 0; l < 8; ++l) {
        if ((mask >> l) & 1) {
            v.v[l] = 0.0;
        }
    }
    return v;
}

// The 32 terms of a tile's rows for each of four points (t[p][v]: rows
// 8v .. 8v+7 of point p) added to the points' sums in the order of the rows.
inline void addToFourPointSums(const Lanes (*t)[4], double *pointSums)
{
    for (int p = 0; p < 4; ++p) {
        double sum = pointSums[p];
        for (int v = 0; v < tileVectors; ++v) {
            for (int l = 0; l < 8; ++l) {
                sum = sum + t[p][v].v[l];
            }
        }
        pointSums[p] = sum;
    }
}

#endif
