// The tiled row computations shared by the plain rows and the pipeline.
//
// A block of rows is computed against a range of points, one cache-sized
// panel of points at a time.  Inside, a register tile of rows (SIMD
// vectors, one row per lane: 8 rows in two vectors of AVX2 or four of NEON,
// 32 in four of AVX-512; simd.h: tileRowsOf) meets 4 points:
// every lane does exactly the scalar steps of the formula for its own row,
// so each row still forms difference, product, square, the sum over j in
// increasing order, the product with -4.0, the exponential, and adds its
// terms over k in increasing order.  Only the exponential of -4 times the
// sum differs between the users of this file: the ordinary one, lane by
// lane; the exact vector one, which takes the -4 into its constants with
// the same bits (exact_exp_lanes.h); SLEEF's vector exponential for the
// pipeline.
//
// The symmetric rows serve calls whose factors are the same for every point
// (c(j) = s(k, j) for all k).  Then the term of the pair (i, k) is the term
// of (k, i), bit for bit, under rounding to nearest or toward zero: the two
// differences are exact negatives of each other, and so are their
// products with c(j), whose squares are equal.  A tile of rows I against
// points J (I before J) adds each term to its row's sum, over k in J in
// increasing order, and to its point's sum, over i in I in increasing order,
// the point being a row of its own.  The kernel walks the tiles so that
// every row still receives its terms in increasing k (kernel.cpp).
//
// Written once over the lanes of an instruction set: included by that
// instruction set's targets (tiles_target.h, sleef_tiles_target.h) after
// its lanes file, which defines Lanes, its operations and
// KORVANE_LANES_TARGET; everything here is local to that file.  The split
// is BLIS's: the packing (packing.h), one micro-kernel (pairSums and
// tileTerms, for the plain and the symmetric tiles alike) and the loops
// around it (computeBlock, computeSymmetricTile).
#ifndef KORVANE_TILES_H
#define KORVANE_TILES_H

#ifndef KORVANE_LANES_TARGET
#error "include a lanes file (lanes_avx2.h, lanes_avx512.h, lanes_neon.h) before tiles.h"
#endif

#include "packing.h"
#include "blocking.h"
#include "computations.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace tiles {
namespace {

// The terms of the tiles: exp(-4 s) of each lane's sum s (s >= 0 or NaN)
// where s is at or below limit, the sum above which the term cannot change
// its sums (lanesNegligibleAbove), +0 above it, and no exponential at all
// when every lane is above (counted in *skipped): so a far pair costs only
// its arithmetic, and no sum meets a subnormal term that could not change
// it (an operation on a subnormal may cost the CPU a hundred cycles).
// Where `tests` is false (a window that does not test, SkipWindows), every
// term is formed, without the compare.  termsOf makes them of any
// exponential of the lanes.
typedef Lanes (*TermsFunction)(Lanes sums, Lanes limit, bool tests, int *skipped);

// An exponential of the lanes for termsOf: exp(-4 s) of each lane, +0 in
// the lanes of negligible, or there, where no result can be subnormal,
// their exponential all the same (it cannot change the sums either).
typedef Lanes (*LanesFunction)(Lanes sums, LaneMask negligible);

template <LanesFunction expLanes>
KORVANE_LANES_TARGET KORVANE_TILE_STEP Lanes termsOf(Lanes sums, Lanes limit, bool tests,
                                                     int *skipped)
{
    LaneMask negligible = masksNone();
    if (tests) {
        negligible = lanesLess(limit, sums);
        if (lanesAll(negligible)) {
            ++*skipped;
            return lanesZero();
        }
    }
    return expLanes(sums, negligible);
}

// std::exp of -4 s, lane by lane.
KORVANE_LANES_TARGET inline Lanes libraryExpLanes(Lanes sums, LaneMask negligible)
{
    alignas(64) double lanes[lanesPerVector];
    lanesStore(lanes, lanesMul(sums, lanesOf(-4.0)));
    for (double &lane : lanes) {
        lane = std::exp(lane);
    }
    return lanesClear(negligible, lanesLoad(lanes));
}

// Whether the tiles test for terms that need not be formed.  Where few
// vectors can be skipped, the test costs more than it saves: its branch
// goes one way or the other with the data, and each misprediction costs
// about as much as an exponential.  So the tests run in windows of 16
// groups of points; after a window in which fewer than one vector in 8 was
// skipped, the next 7 windows do not test (no compare: WindowTests), and
// then one tests again.  Either way every term that can change a sum is
// added, so the potentials are the same bits.
struct SkipWindows {
    int skipped;   // vectors skipped in this window
    int untested;  // windows left without tests
    long before;   // vectors skipped in the windows before this one
};

const int skipWindowGroups = 16;

// At the end of a window of `tests` tests: whether the next one tests.
// A window tests where untested is 0.
inline bool nextWindowTests(SkipWindows *w, int tests)
{
    if (w->untested > 0) {
        --w->untested;
    } else if (8 * w->skipped < tests) {
        w->untested = 7;
    }
    w->before += w->skipped;
    w->skipped = 0;
    return w->untested == 0;
}

// The limits of sums, or +inf in every lane where the window does not test.
KORVANE_LANES_TARGET inline void setLimits(const Lanes *sums, bool testing, Lanes *limit)
{
    for (int v = 0; v < tileVectors; ++v) {
        limit[v] = testing ? lanesNegligibleAbove(sums[v]) : lanesOf(HUGE_VAL);
    }
}

// Before the group of points from `first` on: at the start of each window
// (64 points) but the first, the next window's limits, which follow the
// sums (a row's sum may still be small when its first near points come).
KORVANE_LANES_TARGET inline void startWindow(int first, const Lanes *sums, SkipWindows *w,
                                             Lanes *limit)
{
    const int windowPoints = skipWindowGroups * tilePoints;
    if (first % windowPoints == 0 && first > 0) {
        setLimits(sums, nextWindowTests(w, windowPoints * tileVectors), limit);
    }
}

// ------------------------------------------------------------ micro-kernel

// Where a tile reads its rows and points: the rows of vector v from
// rows[v]; point p of the `group` from point[p], its factors from
// factors[p] or, where every point has the same (shared: the symmetric
// tiles), from factors[0].  From one coordinate j to the next, the plain
// tiles' packed rows advance laneTileRows doubles, the symmetric tiles'
// copyGroup; the points and their factors, packed in groups of copyGroup
// by both, copyGroup, but shared factors 1.
struct TileSources {
    const double *rows[tileVectors];
    const double *point[tilePoints];
    const double *factors[tilePoints];
};

// The micro-kernel: for each of `group` points and each vector of rows,
// the sum over j in increasing order of ((x(i,j) - x(k,j)) · s(k,j))².  The
// loops over the points and vectors are unrolled, so that the sums stay in
// registers.
template <int group, bool shared>
KORVANE_LANES_TARGET KORVANE_TILE_STEP void pairSums(const TileSources &src, int numParams,
                                                     Lanes (*sums)[tileVectors])
{
#ifdef KORVANE_LANES_PAIR_SUMS
    // The lanes' own loop for a plain tile's whole group (lanes_avx2.h).
    if constexpr (!shared && group == 4 && tileVectors == 2) {
        lanesPairSums(src.rows, src.point, src.factors, numParams, sums);
        return;
    }
#endif
    const int rowStep = shared ? copyGroup : laneTileRows;
#pragma GCC unroll 16
    for (int p = 0; p < group; ++p) {
#pragma GCC unroll 4
        for (int v = 0; v < tileVectors; ++v) {
            sums[p][v] = lanesZero();
        }
    }
    for (int j = 0; j < numParams; ++j) {
        Lanes x[tileVectors];
#pragma GCC unroll 4
        for (int v = 0; v < tileVectors; ++v) {
            x[v] = lanesLoad(src.rows[v] + j * rowStep);
        }
#pragma GCC unroll 4
        for (int p = 0; p < group; ++p) {
            const Lanes xk = lanesBroadcast(src.point[p] + j * copyGroup);
            const Lanes sk = lanesBroadcast(shared ? src.factors[0] + j : src.factors[p] + j * copyGroup);
#pragma GCC unroll 4
            for (int v = 0; v < tileVectors; ++v) {
                const Lanes d = lanesMul(lanesSub(x[v], xk), sk);
                sums[p][v] = lanesAdd(sums[p][v], lanesMul(d, d));
            }
        }
    }
}

// How a tile's terms follow its window (SkipWindows): with the tests, without
// them, or as the window says, a branch a vector that goes the same way for
// the whole window.
enum WindowTests { withoutTests, withTests, testsOfTheWindow };

// The terms of a tile: t[p][v], exp(-4 · sum) for point p and the rows of
// vector v; where it tests, +0 where it can change neither the rows' sums
// (their limits rowLimit[v]) nor, with pointLimit, the point's
// (pointLimit[p]).
template <TermsFunction termsFunction, int group, bool shared, WindowTests testing>
KORVANE_LANES_TARGET KORVANE_TILE_STEP void
tileTerms(const TileSources &src, int numParams, const Lanes *rowLimit, const Lanes *pointLimit,
          SkipWindows *windows, Lanes (*t)[tileVectors])
{
    Lanes sums[group][tileVectors];
    pairSums<group, shared>(src, numParams, sums);
    // Read after the sums: where GCC held it in a register across them, it
    // spilled one of the sums to memory.
    __asm__("" : "+r"(windows));
    const bool tests = testing == testsOfTheWindow ? windows->untested == 0 : testing == withTests;
#pragma GCC unroll 4
    for (int p = 0; p < group; ++p) {
#pragma GCC unroll 4
        for (int v = 0; v < tileVectors; ++v) {
            Lanes limit = rowLimit[v];
            if (tests && pointLimit) {
                limit = lanesMax(limit, pointLimit[p]);
            }
            t[p][v] = termsFunction(sums[p][v], limit, tests, &windows->skipped);
        }
    }
}

// tileTerms as the window says: where the registers hold both (lanes
// files: tilesCopiedForWindows for the plain tiles,
// symmetricTilesCopiedForWindows for the symmetric ones), a copy of the
// terms for either way of the window, chosen once for the group, so that
// neither copy branches or holds a mask a vector for the other; else one
// copy, a branch a vector.
template <TermsFunction termsFunction, int group, bool shared>
KORVANE_LANES_TARGET KORVANE_TILE_STEP void
windowTerms(const TileSources &src, int numParams, const Lanes *rowLimit, const Lanes *pointLimit,
            SkipWindows *windows, Lanes (*t)[tileVectors])
{
    constexpr bool copied = shared ? symmetricTilesCopiedForWindows : tilesCopiedForWindows;
    if constexpr (!copied) {
        tileTerms<termsFunction, group, shared, testsOfTheWindow>(src, numParams, rowLimit,
                                                                  pointLimit, windows, t);
    } else if (windows->untested == 0) {
        tileTerms<termsFunction, group, shared, withTests>(src, numParams, rowLimit, pointLimit,
                                                           windows, t);
    } else {
        tileTerms<termsFunction, group, shared, withoutTests>(src, numParams, rowLimit,
                                                              pointLimit, windows, t);
    }
}

// Adds a tile's terms to its rows' sums, point after point.
template <int group>
KORVANE_LANES_TARGET inline void addToRows(const Lanes (*t)[tileVectors], Lanes *acc)
{
#pragma GCC unroll 4
    for (int p = 0; p < group; ++p) {
#pragma GCC unroll 4
        for (int v = 0; v < tileVectors; ++v) {
            acc[v] = lanesAdd(acc[v], t[p][v]);
        }
    }
}

KORVANE_LANES_TARGET inline void loadTileSums(const double *rowSums, Lanes *acc)
{
    for (int v = 0; v < tileVectors; ++v) {
        acc[v] = lanesLoad(rowSums + v * lanesPerVector);
    }
}

KORVANE_LANES_TARGET inline void storeTileSums(double *rowSums, const Lanes *acc)
{
    for (int v = 0; v < tileVectors; ++v) {
        lanesStore(rowSums + v * lanesPerVector, acc[v]);
    }
}

// ------------------------------------------------------- the plain tiles

// A look's box: the least and the greatest of the coordinates j of the
// rows of a set of lookTilesFor(numParams) tiles (blocking.h: lookRowsOf),
// which share each look.  A point whose terms with every row of the set
// must fall below the rows' limits is left out of its tiles (nearPoints).
struct TileBox {
    const double *low;
    const double *high;
};

const int maxLookTiles = lookRows / laneTileRows;

inline int lookTilesFor(int numParams)
{
    return lookRowsOf(laneTileRows, numParams) / laneTileRows;
}

// The box of numTiles tiles of rows (setX: packed by packRows, tile after
// tile) into low and high; false where a coordinate is not finite (no
// point is left out then: a difference of infinities is NaN).
inline bool lookBox(const double *setX, int numTiles, int numParams, double *low, double *high)
{
    for (int j = 0; j < numParams; ++j) {
        double least = setX[j * laneTileRows];
        double greatest = least;
        for (int t = 0; t < numTiles; ++t) {
            const double *x = setX + (static_cast<std::ptrdiff_t>(t) * numParams + j) * laneTileRows;
            for (int r = 0; r < laneTileRows; ++r) {
                if (!std::isfinite(x[r])) {
                    return false;
                }
                least = std::min(least, x[r]);
                greatest = std::max(greatest, x[r]);
            }
        }
        low[j] = least;
        high[j] = greatest;
    }
    return true;
}

// The points of `groups` groups of the panel (copyGroup points a group,
// j-major: groupX, groupS) that may be near the rows of a look's box: bit
// p clear where point p's terms with every row of the box fall below
// limit, the greatest limit of those rows.  Through the very operations of
// a term's sum, in the same order, with the box's nearer face for the
// row's coordinate (face - x(k, j), of the sign of every row's own
// difference, so that it rounds the same way in every mode), or zero
// within the box: under every rounding each operation is monotone in its
// operands, so the sum is no greater than any row's own sum.  NaN anywhere
// makes a point near (a NaN coordinate is neither below the box nor at
// most its top: high - x, NaN).  Six operations a coordinate before the
// product: a compare and a subtraction for each face, a clear and a
// select.
// The groups' sums go side by side, so that their additions do not wait
// for each other.
template <int groups>
KORVANE_LANES_TARGET inline unsigned nearPoints(const double *groupX, const double *groupS,
                                                TileBox box, int numParams, Lanes limit)
{
    const int perGroup = copyGroup / lanesPerVector;
    const int numSums = groups * perGroup;
    const std::ptrdiff_t groupLength = static_cast<std::ptrdiff_t>(copyGroup) * numParams;
    Lanes sums[numSums];
#pragma GCC unroll 8
    for (int c = 0; c < numSums; ++c) {
        sums[c] = lanesZero();
    }
    for (int j = 0; j < numParams; ++j) {
        const Lanes low = lanesBroadcast(box.low + j);
        const Lanes high = lanesBroadcast(box.high + j);
#pragma GCC unroll 8
        for (int c = 0; c < numSums; ++c) {
            const std::ptrdiff_t at = c / perGroup * groupLength + j * copyGroup + c % perGroup * lanesPerVector;
            const Lanes x = lanesLoad(groupX + at);
            const Lanes s = lanesLoad(groupS + at);
            const Lanes above = lanesClear(lanesLessOrEqual(x, high), lanesSub(high, x));
            const Lanes d = lanesMul(lanesSelect(lanesLess(x, low), lanesSub(low, x), above), s);
            sums[c] = lanesAdd(sums[c], lanesMul(d, d));
        }
    }
    unsigned near = 0;
#pragma GCC unroll 8
    for (int c = 0; c < numSums; ++c) {
        const LaneMask far = lanesLess(limit, sums[c]);
        near |= (~lanesBits(far) & ((1u << lanesPerVector) - 1)) << (c * lanesPerVector);
    }
    return near;
}

// The greatest limit of a tile's sums (lanesNegligibleAbove).
KORVANE_LANES_TARGET inline double greatestLimit(const Lanes *sums)
{
    Lanes limit = lanesNegligibleAbove(sums[0]);
    for (int v = 1; v < tileVectors; ++v) {
        limit = lanesMax(limit, lanesNegligibleAbove(sums[v]));
    }
    alignas(64) double lanes[lanesPerVector];
    lanesStore(lanes, limit);
    double greatest = lanes[0];
    for (double l : lanes) {
        greatest = l > greatest ? l : greatest;
    }
    return greatest;
}

// The groups of points that nearPoints takes at once, and the looks at
// them in a row that leave out none after which a tile's look ends.
const int lookGroups = 4;
const int emptyLooksToEnd = 2;

// Limits at or above this are those of sums still below about 2^-90, so
// small that few terms are negligible yet: a look that leaves out few
// points under them says little of the points to come.
const double grownLimit = 25.0;

// A tile of rows as it meets a panel's points: where it reads its rows,
// the limits of its rows' sums and their windows, the points it has met in
// groups of tilePoints.
struct RowTile {
    const double *rows[tileVectors];
    SkipWindows windows;
    Lanes limit[tileVectors];
    int formed;
};

// Adds the terms of `group` points to the tile's sums: point q's
// coordinates (j-major in a group of copyGroup) from point[q], its factors
// from factors[q].
template <TermsFunction termsFunction, int group>
KORVANE_LANES_TARGET KORVANE_TILE_STEP void tileGroup(RowTile *tile, const double *const *point,
                                                      const double *const *factors, int numParams,
                                                      Lanes *acc)
{
    TileSources src;
    for (int v = 0; v < tileVectors; ++v) {
        src.rows[v] = tile->rows[v];
    }
    for (int q = 0; q < group; ++q) {
        src.point[q] = point[q];
        src.factors[q] = factors[q];
    }
    if (group == tilePoints) {
        startWindow(tile->formed, acc, &tile->windows, tile->limit);
        tile->formed += tilePoints;
    }
    Lanes t[group][tileVectors];
    windowTerms<termsFunction, group, false>(src, numParams, tile->limit, nullptr, &tile->windows,
                                             t);
    addToRows<group>(t, acc);
}

// Adds the terms of the points of a group of the panel (groupX, groupS:
// copyGroup points, j-major) to the tile's sums, tilePoints at a time.
template <TermsFunction termsFunction>
KORVANE_LANES_TARGET KORVANE_TILE_STEP void
tileWholeGroup(RowTile *tile, const double *groupX, const double *groupS, int numParams, Lanes *acc)
{
    for (int p = 0; p < copyGroup; p += tilePoints) {
        const double *point[tilePoints];
        const double *factors[tilePoints];
        for (int q = 0; q < tilePoints; ++q) {
            point[q] = groupX + p + q;
            factors[q] = groupS + p + q;
        }
        tileGroup<termsFunction, tilePoints>(tile, point, factors, numParams, acc);
    }
}

// Adds point x (its factors s) to the points pending for the tile, and
// their terms to its sums once they make tilePoints.
template <TermsFunction termsFunction>
KORVANE_LANES_TARGET KORVANE_TILE_STEP void
takePoint(RowTile *tile, const double *x, const double *s, const double **pendingX,
          const double **pendingS, int *pending, int numParams, Lanes *acc)
{
    pendingX[*pending] = x;
    pendingS[*pending] = s;
    if (++*pending == tilePoints) {
        tileGroup<termsFunction, tilePoints>(tile, pendingX, pendingS, numParams, acc);
        *pending = 0;
    }
}

// The points of a panel (count of them, packed in groups of copyGroup, the
// last one filled out) one at a time from `first` on, and those of
// pending, the ones before: tilePoints at a time as they come, the last
// few one at a time.
template <TermsFunction termsFunction>
KORVANE_LANES_TARGET inline void tileLastPoints(RowTile *tile, const double *pointX,
                                                const double *pointS, int first, int count,
                                                int numParams, const double **pendingX,
                                                const double **pendingS, int pending,
                                                Lanes *acc)
{
    const std::ptrdiff_t groupLength = static_cast<std::ptrdiff_t>(copyGroup) * numParams;
    for (int k = first; k < count; ++k) {
        const std::ptrdiff_t at = k / copyGroup * groupLength + k % copyGroup;
        takePoint<termsFunction>(tile, pointX + at, pointS + at, pendingX, pendingS, &pending,
                                 numParams, acc);
    }
    for (int q = 0; q < pending; ++q) {
        tileGroup<termsFunction, 1>(tile, pendingX + q, pendingS + q, numParams, acc);
    }
}

// The greatest limit of the sums of numTiles tiles.
KORVANE_LANES_TARGET inline double greatestLimitOf(const Lanes (*acc)[tileVectors], int numTiles)
{
    double greatest = greatestLimit(acc[0]);
    for (int t = 1; t < numTiles; ++t) {
        greatest = std::max(greatest, greatestLimit(acc[t]));
    }
    return greatest;
}

// A tile of rows as it starts a panel: its rows (tileX: packed by
// packRows), the limits of its sums acc.
KORVANE_LANES_TARGET inline void startTile(RowTile *tile, const double *tileX, const Lanes *acc)
{
    for (int v = 0; v < tileVectors; ++v) {
        tile->rows[v] = tileX + v * lanesPerVector;
    }
    tile->windows = SkipWindows{0, 0, 0};
    tile->formed = 0;
    setLimits(acc, true, tile->limit);
}

// Adds the terms of a panel's points (count of them, packed in groups of
// copyGroup, the last one filled out) from group firstGroup on to the
// sums of a tile: whole groups, then the last few one at a time.
template <TermsFunction termsFunction>
KORVANE_LANES_TARGET KORVANE_TILE_STEP void tileGroupsFrom(RowTile *tile, const double *pointX,
                                                           const double *pointS, int firstGroup,
                                                           int count, int numParams, Lanes *acc)
{
    const std::ptrdiff_t groupLength = static_cast<std::ptrdiff_t>(copyGroup) * numParams;
    const int numGroups = count / copyGroup;
    for (int g = firstGroup; g < numGroups; ++g) {
        tileWholeGroup<termsFunction>(tile, pointX + g * groupLength, pointS + g * groupLength,
                                      numParams, acc);
    }
    const double *pendingX[tilePoints];
    const double *pendingS[tilePoints];
    tileLastPoints<termsFunction>(tile, pointX, pointS, numGroups * copyGroup, count, numParams,
                                  pendingX, pendingS, 0, acc);
}

// Adds the terms of pending points, then those of a panel's points from
// group firstGroup on (tileGroupsFrom), to the sums of a tile (rowSums).
// Out of line: it runs once a tile and panel, and inlined it would double
// the looks' code, which holds the tile's terms twice already.
template <TermsFunction termsFunction>
KORVANE_LANES_TARGET __attribute__((noinline)) void
tileRestOfPanel(RowTile *tile, const double *pointX, const double *pointS, int firstGroup,
                int count, int numParams, const double **pendingX, const double **pendingS,
                int pending, Lanes *rowSums)
{
    // Copies, so that the tile and its sums stay in registers.
    RowTile own = *tile;
    Lanes acc[tileVectors];
    std::copy(rowSums, rowSums + tileVectors, acc);
    for (int q = 0; q < pending; ++q) {
        tileGroup<termsFunction, 1>(&own, pendingX + q, pendingS + q, numParams, acc);
    }
    tileGroupsFrom<termsFunction>(&own, pointX, pointS, firstGroup, count, numParams, acc);
    std::copy(acc, acc + tileVectors, rowSums);
    *tile = own;
}

// A set of numTiles tiles of rows (at most setTiles: tiles[t], its sums
// acc[t]) against a panel's points (count of them, packed in groups of
// copyGroup, the last one filled out) that may be near the set's box
// (nearPoints), one look serving every tile, each tile adding its terms in
// increasing k; *left counts the points each tile left out.  A look ends,
// and the rest of the points all go into the tiles, after emptyLooksToEnd
// groups of lookGroups in a row that leave out none while the limits are
// those of grown sums (below grownLimit): so a look that finds nothing far
// costs a few groups, not the panel.
template <TermsFunction termsFunction, int setTiles>
KORVANE_LANES_TARGET __attribute__((noinline)) void tilesAgainstNearPoints(
    RowTile *tiles, int setSize, const double *pointX, const double *pointS, int count,
    int numParams, TileBox box, Lanes (*acc)[tileVectors], int *left)
{
    // One tile a look: the tile and its sums in registers.
    const int numTiles = setTiles == 1 ? 1 : setSize;
    const std::ptrdiff_t groupLength = static_cast<std::ptrdiff_t>(copyGroup) * numParams;
    const unsigned wholeGroup = (1u << copyGroup) - 1;
    const int numGroups = count / copyGroup;
    const double *pendingX[setTiles][tilePoints];
    const double *pendingS[setTiles][tilePoints];
    int pending[setTiles] = {};
    int emptyLooks = 0;
    const unsigned allNear = lookGroups * copyGroup == 32 ? ~0u : (1u << (lookGroups * copyGroup)) - 1;
    int g = 0;
    for (; g < numGroups && emptyLooks < emptyLooksToEnd; g += lookGroups) {
        const double *firstX = pointX + g * groupLength;
        const double *firstS = pointS + g * groupLength;
        const int looked = std::min(lookGroups, numGroups - g);
        // The limits follow the sums, which grow as the points come.
        const double greatest = greatestLimitOf(acc, numTiles);
        const Lanes limit = lanesOf(greatest);
        unsigned near[lookGroups];
        if (looked == lookGroups) {
            const unsigned nearAll = nearPoints<lookGroups>(firstX, firstS, box, numParams, limit);
            for (int h = 0; h < lookGroups; ++h) {
                near[h] = (nearAll >> (h * copyGroup)) & wholeGroup;
            }
            if (greatest < grownLimit) {
                emptyLooks = nearAll == allNear ? emptyLooks + 1 : 0;
            }
        } else {
            for (int h = 0; h < looked; ++h) {
                near[h] = nearPoints<1>(firstX + h * groupLength, firstS + h * groupLength, box,
                                        numParams, limit);
            }
        }
        for (int t = 0; t < numTiles; ++t) {
            for (int h = 0; h < looked; ++h) {
                const double *groupX = firstX + h * groupLength;
                const double *groupS = firstS + h * groupLength;
                // Points left out count as vectors skipped, in the windows
                // too: where far points abound, the tests for far vectors
                // go on.
                const int leftHere = copyGroup - __builtin_popcount(near[h]);
                *left += leftHere;
                tiles[t].windows.skipped += leftHere * tileVectors;
                if (near[h] == wholeGroup && pending[t] == 0) {
                    tileWholeGroup<termsFunction>(&tiles[t], groupX, groupS, numParams, acc[t]);
                    continue;
                }
                for (unsigned n = near[h]; n != 0; n &= n - 1) {
                    takePoint<termsFunction>(&tiles[t], groupX + __builtin_ctz(n),
                                             groupS + __builtin_ctz(n), pendingX[t], pendingS[t],
                                             &pending[t], numParams, acc[t]);
                }
            }
        }
    }
    for (int t = 0; t < numTiles; ++t) {
        tileRestOfPanel<termsFunction>(&tiles[t], pointX, pointS, std::min(g, numGroups), count,
                                       numParams, pendingX[t], pendingS[t], pending[t], acc[t]);
    }
}

// Adds the terms of count points (packed in groups of copyGroup, the last
// one filled out) to the sums of a tile of rows (tileX: packed by
// packRows), in increasing k: four points at a time, the last few one at a
// time.  Returns the vectors of terms it did not form.
template <TermsFunction termsFunction>
KORVANE_LANES_TARGET inline long tileAgainstPoints(const double *tileX, const double *pointX,
                                                   const double *pointS, int count,
                                                   int numParams, Lanes *acc)
{
    RowTile tile;
    startTile(&tile, tileX, acc);
    tileGroupsFrom<termsFunction>(&tile, pointX, pointS, 0, count, numParams, acc);
    return tile.windows.before + tile.windows.skipped;
}

// Whether the tiles look for points to leave out of a set of tiles.
// Looking costs a few operations a point and parameter, against the
// tiles' 4 · lookRows / lanesPerVector, so where a look leaves out fewer
// than one point in 4, the tiles look again only after a gap of sets that
// doubles with each such look, up to maxLookGap; a look that leaves out
// more looks at the next set again.
struct BoxWindows {
    int untested; // sets left without looking
    int gap;      // sets without looking after the next look that leaves out few
};

const int maxLookGap = 63;

inline void nextTileLooks(BoxWindows *w, bool looked, bool fullLimits, int left, int count)
{
    if (!looked) {
        --w->untested;
    } else if (4 * left < count && fullLimits) {
        w->gap = std::min(2 * w->gap + 1, maxLookGap);
        w->untested = w->gap;
    } else {
        w->gap = 0;
    }
}

// A block's tiles of rows: the rows packed by packRows, their sums; the
// box of set s (the tiles from s · lookTilesFor(numParams) on) at
// low/high + s · numParams where boxed[s] is 1 (lookBox; 0: none); the
// windows of its looks, the points it left out of a tile.
struct BlockTiles {
    const double *rowX;
    double *rowSums;
    int numTiles;
    const double *low;
    const double *high;
    const double *boxed;
    BoxWindows windows;
    long pointsLeftOut;
};

// The tiles of a block against count points packed in groups of
// copyGroup, a set of lookTilesFor(numParams) at a time; returns the
// vectors of terms they did not form (as the tiles above do), a point left
// out of a tile counting for the tile's vectors.
template <TermsFunction termsFunction>
KORVANE_LANES_TARGET long rowsAgainstPanel(BlockTiles *block, const double *pointX,
                                           const double *pointS, int count, int numParams)
{
    long skipped = 0;
    const int lookTiles = lookTilesFor(numParams);
    for (int first = 0; first < block->numTiles; first += lookTiles) {
        const int set = first / lookTiles;
        const int numTiles = std::min(lookTiles, block->numTiles - first);
        const std::ptrdiff_t setStart = static_cast<std::ptrdiff_t>(set) * numParams;
        const std::ptrdiff_t tileLength = static_cast<std::ptrdiff_t>(numParams) * laneTileRows;
        const double *setX = block->rowX + first * tileLength;
        double *rowSums = block->rowSums + first * laneTileRows;
        Lanes acc[maxLookTiles][tileVectors];
        for (int t = 0; t < numTiles; ++t) {
            loadTileSums(rowSums + t * laneTileRows, acc[t]);
        }
        // No look where no limit can leave anything out (rounding upward).
        const bool looks = block->boxed[set] != 0.0 && block->windows.untested <= 0 &&
                           greatestLimitOf(acc, numTiles) < HUGE_VAL;
        int left = 0;
        if (looks) {
            RowTile tiles[maxLookTiles];
            for (int t = 0; t < numTiles; ++t) {
                startTile(&tiles[t], setX + t * tileLength, acc[t]);
            }
            const TileBox box{block->low + setStart, block->high + setStart};
            if (lookTiles == 1) {
                tilesAgainstNearPoints<termsFunction, 1>(tiles, 1, pointX, pointS, count,
                                                         numParams, box, acc, &left);
            } else {
                tilesAgainstNearPoints<termsFunction, maxLookTiles>(
                    tiles, numTiles, pointX, pointS, count, numParams, box, acc, &left);
            }
            for (int t = 0; t < numTiles; ++t) {
                skipped += tiles[t].windows.before + tiles[t].windows.skipped;
            }
        } else {
            for (int t = 0; t < numTiles; ++t) {
                skipped += tileAgainstPoints<termsFunction>(setX + t * tileLength, pointX, pointS,
                                                            count, numParams, acc[t]);
            }
        }
        for (int t = 0; t < numTiles; ++t) {
            storeTileSums(rowSums + t * laneTileRows, acc[t]);
        }
        nextTileLooks(&block->windows, looks, greatestLimitOf(acc, numTiles) < grownLimit, left,
                      count * numTiles);
        block->pointsLeftOut += left;
    }
    return skipped;
}

// A panel of points packed for the tiles, in groups of copyGroup (the last
// one filled out with zeros).
inline void packPanel(const PointSet &points, Span panel, double *pointX, double *pointS)
{
    packPoints(points.data, 1, points.numPoints, panel, points.numParams, copyGroup, pointX);
    packPoints(points.scales, factorStep(points), factorStride(points), panel, points.numParams,
               copyGroup, pointS);
}

// Rows (at most blockRowsFor(numParams)) against a range of points, each
// row's terms added to its potential in increasing k, one cache-sized
// panel of points at a time; scratch holds tileScratchLength(numParams)
// doubles.  The rows go into the tiles in the order of their places
// (localityOrder), so that a vector's lanes meet alike pairs: each still
// adds its own terms in increasing k, so the order changes no bit.  With
// packRows false, scratch holds the same rows, their order, boxes and
// sums from the range of points before, which they go on from (a block's
// later pieces).  Returns the vectors of terms it did not form; adds to
// *pointsLeftOut (where not null) the points it left out of a tile whole.
template <TermsFunction termsFunction>
KORVANE_LANES_TARGET long computeBlock(const PointSet &points, Span rows, Span cols, bool packRows,
                                       double *potentials, double *scratch, long *pointsLeftOut)
{
    const int m = points.numParams;
    const int panel = tilePanelPoints(m);
    const TileScratchLayout at = tileScratchLayout(m);
    double *rowX = scratch;
    double *rowSums = scratch + at.rowSums;
    double *pointX = scratch + at.pointX;
    double *pointS = scratch + at.pointS;
    double *low = scratch + at.low;
    double *high = scratch + at.high;
    // The rows' order (order[r] = the row that goes r-th) and which sets
    // of tiles have a box, as doubles.
    double *order = scratch + at.order;
    double *boxed = scratch + at.boxed;

    BlockTiles block;
    block.rowX = rowX;
    block.rowSums = rowSums;
    block.numTiles = static_cast<int>((rows.count + laneTileRows - 1) / laneTileRows);
    block.low = low;
    block.high = high;
    block.boxed = boxed;
    if (packRows) {
        int rowOrder[maxBlockRows];
        localityOrder(points, rows, rowOrder);
        ::packRows(points, rows, rowOrder, laneTileRows, potentials, rowX, rowSums);
        std::copy(rowOrder, rowOrder + rows.count, order);
        const int lookTiles = lookTilesFor(m);
        for (int first = 0; first < block.numTiles; first += lookTiles) {
            const std::ptrdiff_t setStart = static_cast<std::ptrdiff_t>(first / lookTiles) * m;
            boxed[first / lookTiles] =
                lookBox(rowX + static_cast<std::ptrdiff_t>(first) * m * laneTileRows,
                        std::min(lookTiles, block.numTiles - first), m, low + setStart,
                        high + setStart);
        }
    }
    block.windows = BoxWindows{0, 0};
    block.pointsLeftOut = 0;
    long skipped = 0;
    for (std::ptrdiff_t first = cols.first; first < cols.first + cols.count; first += panel) {
        const int count = static_cast<int>(std::min<std::ptrdiff_t>(panel, cols.first + cols.count - first));
        packPanel(points, Span{first, count}, pointX, pointS);
        skipped += rowsAgainstPanel<termsFunction>(&block, pointX, pointS, count, m);
    }
    for (std::ptrdiff_t r = 0; r < rows.count; ++r) {
        potentials[rows.first + static_cast<std::ptrdiff_t>(order[r])] = rowSums[r];
    }
    if (pointsLeftOut) {
        *pointsLeftOut += block.pointsLeftOut;
    }
    return skipped;
}

// ---------------------------------------------------- the symmetric tiles

// A symmetric tile packs its rows and its points into its scratch
// (packForSymmetricRows): groups of copyGroup points, j-major within a
// group, so that a vector of rows is read from one group and a point's
// coordinates lie copyGroup doubles apart.  A worker packs a block's rows
// once for all of the block's tiles it computes; the diagonal tile's
// points are its rows.

// Adds the terms of a tile's rows for one point to the point's sum, in the
// order of the rows.
KORVANE_LANES_TARGET inline void addToPointSum(const Lanes *t, double *pointSum)
{
    double terms[laneTileRows];
    for (int v = 0; v < tileVectors; ++v) {
        lanesStore(terms + v * lanesPerVector, t[v]);
    }
    double sum = *pointSum;
    for (double term : terms) {
        sum = sum + term;
    }
    *pointSum = sum;
}

// What a symmetric tile works on: its packed rows and points, the factors
// shared by every point; its rows' sums, its points' sums and their
// limits, in scratch.
struct SymmetricTile {
    const double *packedRows;
    const double *packedPoints;
    const double *factors;
    int numParams;
    bool diagonal; // its points are its rows: the terms go to the rows alone
    double *rowSums;
    double *pointSums;
    double *pointLimits;
};

// Where a packing holds the coordinates of its k-th point: its group, and
// its place in it.
inline const double *inPacking(const double *packed, int numParams, int k)
{
    const std::ptrdiff_t groupLength = static_cast<std::ptrdiff_t>(copyGroup) * numParams;
    return packed + k / copyGroup * groupLength + k % copyGroup;
}

// One tile of rows of a symmetric tile (its rows from firstRow on) against
// its `count` points, adding each term to its row and, off the diagonal, to
// its point (the k-th point of the tile at pointSums[k]).
template <TermsFunction termsFunction>
KORVANE_LANES_TARGET long symmetricRowTile(const SymmetricTile &tile, int firstRow, int count,
                                           Lanes *acc)
{
    TileSources src;
    for (int v = 0; v < tileVectors; ++v) {
        src.rows[v] = inPacking(tile.packedRows, tile.numParams, firstRow + v * lanesPerVector);
    }
    src.factors[0] = tile.factors;
    SkipWindows windows{0, 0, 0};
    Lanes limit[tileVectors];
    setLimits(acc, true, limit);
    Lanes t[tilePoints][tileVectors];
    Lanes pointLimit[tilePoints];
    const int grouped = count / tilePoints * tilePoints;
    for (int first = 0; first < grouped; first += tilePoints) {
        startWindow(first, acc, &windows, limit);
        const double *group = inPacking(tile.packedPoints, tile.numParams, first);
        for (int p = 0; p < tilePoints; ++p) {
            src.point[p] = group + p;
        }
        for (int p = 0; p < tilePoints; ++p) {
            pointLimit[p] = lanesBroadcast(tile.pointLimits + first + p);
        }
        windowTerms<termsFunction, tilePoints, true>(src, tile.numParams, limit, pointLimit,
                                                     &windows, t);
        addToRows<tilePoints>(t, acc);
        if (!tile.diagonal) {
            addToFourPointSums(t, tile.pointSums + first);
        }
    }
    // The last few points, one at a time, in one copy that tests as the
    // window says (at most three points a tile of rows: two more copies of
    // the exponential would only lengthen the code).
    for (int k = grouped; k < count; ++k) {
        src.point[0] = inPacking(tile.packedPoints, tile.numParams, k);
        pointLimit[0] = lanesBroadcast(tile.pointLimits + k);
        tileTerms<termsFunction, 1, true, testsOfTheWindow>(src, tile.numParams, limit, pointLimit,
                                                            &windows, t);
        addToRows<1>(t, acc);
        if (!tile.diagonal) {
            addToPointSum(t[0], tile.pointSums + k);
        }
    }
    return windows.before + windows.skipped;
}

// The limits of the points' sums (-inf on the diagonal, whose points are
// its rows and get no terms as points).
KORVANE_LANES_TARGET inline void setPointLimits(const SymmetricTile &tile, int count)
{
    for (int k = 0; k < count; k += lanesPerVector) {
        lanesStore(tile.pointLimits + k, tile.diagonal
                                             ? lanesOf(-HUGE_VAL)
                                             : lanesNegligibleAbove(lanesLoad(tile.pointSums + k)));
    }
}

// One tile of the symmetric rows: rows against points (both from a
// multiple of laneTileRows, the counts at most maxSymmetricRows), with the
// factors of point 0 for every point; packRows says whether the rows must
// be packed into scratch (false: it holds them from a tile of the same
// rows before).  The diagonal tile (the same rows and
// points) adds its terms to the rows alone; any other tile, whose points
// all come after its rows, adds each term to its row and to its point, and
// has whole tiles of rows.  A last, partial tile of rows reads zeros past
// the last point in its spare lanes, whose results are dropped.  scratch
// holds symmetricScratchLength(numParams) doubles.  The sums of the rows
// and of the points are taken in for the tile and written back after it,
// so that no other worker's tile shares a cache line with them meanwhile.
// Returns the vectors of terms it did not form.
template <TermsFunction termsFunction>
KORVANE_LANES_TARGET long computeSymmetricTile(const PointSet &points, Span rows, Span cols,
                                               bool packRows, double *potentials,
                                               double *scratch)
{
    const int numTiles = static_cast<int>((rows.count + laneTileRows - 1) / laneTileRows);
    const int count = static_cast<int>(cols.count);
    const SymmetricScratchLayout at = symmetricScratchLayout(points.numParams);
    double *factors = scratch + at.factors;
    double *packedRows = scratch + at.packedRows;
    double *packedPoints = scratch + at.packedPoints;
    const std::ptrdiff_t stride = factorStride(points);
    for (int j = 0; j < points.numParams; ++j) {
        factors[j] = points.scales[j * stride];
    }
    const bool diagonal = cols.first == rows.first;
    if (packRows) {
        packForSymmetricRows(points, rows, numTiles * laneTileRows, copyGroup, packedRows);
    }
    if (!diagonal) {
        packForSymmetricRows(points, cols, count, copyGroup, packedPoints);
    }
    const SymmetricTile tile{packedRows,
                             diagonal ? packedRows : packedPoints,
                             factors,
                             points.numParams,
                             diagonal,
                             scratch,
                             scratch + at.pointSums,
                             scratch + at.pointLimits};
    for (int r = 0; r < numTiles * laneTileRows; ++r) {
        tile.rowSums[r] = r < rows.count ? potentials[rows.first + r] : 0.0;
    }
    if (!tile.diagonal) {
        std::copy(potentials + cols.first, potentials + cols.first + count, tile.pointSums);
    }
    long skipped = 0;
    for (int t = 0; t < numTiles; ++t) {
        // The points' limits follow their sums every four tiles of rows.
        if (t % 4 == 0) {
            setPointLimits(tile, count);
        }
        Lanes acc[tileVectors];
        loadTileSums(tile.rowSums + t * laneTileRows, acc);
        skipped += symmetricRowTile<termsFunction>(tile, t * laneTileRows, count, acc);
        storeTileSums(tile.rowSums + t * laneTileRows, acc);
    }
    std::copy(tile.rowSums, tile.rowSums + rows.count, potentials + rows.first);
    if (!tile.diagonal) {
        std::copy(tile.pointSums, tile.pointSums + count, potentials + cols.first);
    }
    return skipped;
}

// The tiles of either walk: the plain tiles (computeBlock) or a
// symmetric tile (computeSymmetricTile).
template <TermsFunction termsFunction>
KORVANE_LANES_TARGET long computeTiles(const TileWork &w)
{
    if (w.walk == symmetricPairs) {
        return computeSymmetricTile<termsFunction>(*w.points, w.rows, w.cols, w.packRows,
                                                   w.potentials, w.scratch);
    }
    return computeBlock<termsFunction>(*w.points, w.rows, w.cols, w.packRows, w.potentials,
                                       w.scratch, w.pointsLeftOut);
}

} // namespace
} // namespace tiles

#endif
