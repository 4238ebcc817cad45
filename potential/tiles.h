// The tiled row computations shared by the plain rows and the pipeline.
//
// A block of rows is computed against a range of points, one cache-sized
// panel of points at a time.  Inside, a register tile of rows (SIMD
// vectors, one row per lane: 8 rows in two vectors of AVX2 or four of NEON,
// 32 in four of AVX-512; simd.h: tileRowsOf) meets 4 points:
// every lane does exactly the scalar steps of the formula for its own row,
// so each row still forms difference, product, square, the sum over j in
// increasing order, the product with -4.0, the exponential, and adds its
// terms over k in increasing order.  Only the exponential differs between
// the users of this file: the ordinary one, lane by lane; the exact vector
// one; SLEEF's vector exponential for the pipeline.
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

// The terms of the tiles: exp(x) of each lane (x <= 0 or NaN) where x is at
// or above limit, the exponent below which the term cannot change its sums
// (lanesNegligibleBelow), +0 below it, and no exponential at all when every
// lane is below (counted in *skipped): so a far pair costs only its
// arithmetic, and no sum meets a subnormal term that could not change it
// (an operation on a subnormal may cost the CPU a hundred cycles); termsOf
// makes them of any exponential of the lanes.
typedef Lanes (*TermsFunction)(Lanes x, Lanes limit, int *skipped);

// An exponential of the lanes for termsOf: exp(x) of each lane, +0 in the
// lanes of negligible, or there, where no result can be subnormal, their
// exponential all the same (it cannot change the sums either).
typedef Lanes (*LanesFunction)(Lanes x, LaneMask negligible);

template <LanesFunction expLanes>
KORVANE_LANES_TARGET inline Lanes termsOf(Lanes x, Lanes limit, int *skipped)
{
    const LaneMask negligible = lanesLess(x, limit);
    if (lanesAll(negligible)) {
        ++*skipped;
        return lanesZero();
    }
    return expLanes(x, negligible);
}

// std::exp, lane by lane.
KORVANE_LANES_TARGET inline Lanes libraryExpLanes(Lanes values, LaneMask negligible)
{
    alignas(64) double lanes[lanesPerVector];
    lanesStore(lanes, values);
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
// skipped, the next 7 windows do not test (limit -inf: a branch that always
// goes the same way), and then one tests again.  Either way every term that
// can change a sum is added, so the potentials are the same bits.
struct SkipWindows {
    int skipped;   // vectors skipped in this window
    int untested;  // windows left without tests
    long before;   // vectors skipped in the windows before this one
};

const int skipWindowGroups = 16;

// At the end of a window of `tests` tests: whether the next one tests.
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

// The limits of sums, or -inf in every lane where the window does not test.
KORVANE_LANES_TARGET inline void setLimits(const Lanes *sums, bool testing, Lanes *limit)
{
    for (int v = 0; v < tileVectors; ++v) {
        limit[v] = testing ? lanesNegligibleBelow(sums[v]) : lanesOf(-HUGE_VAL);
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
// rows[v]; `group` points from point (point p at +p); the factors of point
// p at factors + j·group + p or, where every point has the same (shared:
// the symmetric tiles), at factors + j.  From one coordinate j to the next,
// the plain tiles' packed rows advance laneTileRows doubles and their
// packed points `group`; the symmetric tiles' packings advance copyGroup
// for both.
struct TileSources {
    const double *rows[tileVectors];
    const double *point;
    const double *factors;
};

// The micro-kernel: for each of `group` points and each vector of rows,
// the sum over j in increasing order of ((x(i,j) - x(k,j)) · s(k,j))².  The
// loops over the points and vectors are unrolled, so that the sums stay in
// registers.
template <int group, bool shared>
KORVANE_LANES_TARGET inline void pairSums(const TileSources &src, int numParams,
                                          Lanes (*sums)[tileVectors])
{
    const int rowStep = shared ? copyGroup : laneTileRows;
    const int pointStep = shared ? copyGroup : group;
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
        const double *pj = src.point + j * pointStep;
        const double *sj = shared ? src.factors + j : src.factors + j * group;
#pragma GCC unroll 4
        for (int p = 0; p < group; ++p) {
            const Lanes xk = lanesBroadcast(pj + p);
            const Lanes sk = lanesBroadcast(shared ? sj : sj + p);
#pragma GCC unroll 4
            for (int v = 0; v < tileVectors; ++v) {
                const Lanes d = lanesMul(lanesSub(x[v], xk), sk);
                sums[p][v] = lanesAdd(sums[p][v], lanesMul(d, d));
            }
        }
    }
}

// The terms of a tile: t[p][v], exp(-4 · sum) for point p and the rows of
// vector v, +0 where it can change neither the rows' sums (their limits
// rowLimit[v]) nor, with pointLimit, the point's (pointLimit[p]).
template <TermsFunction termsFunction, int group, bool shared>
KORVANE_LANES_TARGET inline void tileTerms(const TileSources &src, int numParams,
                                           const Lanes *rowLimit, const Lanes *pointLimit,
                                           int *skipped, Lanes (*t)[tileVectors])
{
    Lanes sums[group][tileVectors];
    pairSums<group, shared>(src, numParams, sums);
    const Lanes minusFour = lanesOf(-4.0);
#pragma GCC unroll 4
    for (int p = 0; p < group; ++p) {
#pragma GCC unroll 4
        for (int v = 0; v < tileVectors; ++v) {
            const Lanes limit = pointLimit ? lanesMin(rowLimit[v], pointLimit[p]) : rowLimit[v];
            t[p][v] = termsFunction(lanesMul(sums[p][v], minusFour), limit, skipped);
        }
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

// Adds the terms of count points to the sums of a tile of rows.  tileX
// holds the tile's coordinates, j-major (laneTileRows rows per j); pointX and
// pointS the points' coordinates and factors, packed j-major in groups of
// `group` points (tilePoints, or 1 for the last few).
template <TermsFunction termsFunction, int group>
KORVANE_LANES_TARGET inline long tileAgainstPoints(const double *tileX, const double *pointX,
                                                   const double *pointS, int count,
                                                   int numParams, Lanes *acc)
{
    TileSources src;
    for (int v = 0; v < tileVectors; ++v) {
        src.rows[v] = tileX + v * lanesPerVector;
    }
    SkipWindows windows{0, 0, 0};
    Lanes limit[tileVectors];
    setLimits(acc, true, limit);
    for (int first = 0; first < count; first += group) {
        startWindow(first, acc, &windows, limit);
        src.point = pointX + static_cast<std::ptrdiff_t>(first) * numParams;
        src.factors = pointS + static_cast<std::ptrdiff_t>(first) * numParams;
        Lanes t[group][tileVectors];
        tileTerms<termsFunction, group, false>(src, numParams, limit, nullptr, &windows.skipped,
                                               t);
        addToRows<group>(t, acc);
    }
    return windows.before + windows.skipped;
}

// The rows of a block (packed by packRows) against count points packed in
// groups of tilePoints, then singly; returns the vectors of terms it did not
// form (as the tiles below do).
template <TermsFunction termsFunction>
KORVANE_LANES_TARGET long rowsAgainstPanel(const double *rowX, double *rowSums, int numTiles,
                                           const double *pointX, const double *pointS,
                                           int count, int numParams)
{
    const int grouped = count / tilePoints * tilePoints;
    const std::ptrdiff_t rest = static_cast<std::ptrdiff_t>(grouped) * numParams;
    long skipped = 0;
    for (int t = 0; t < numTiles; ++t) {
        const double *tileX = rowX + static_cast<std::ptrdiff_t>(t) * numParams * laneTileRows;
        Lanes acc[tileVectors];
        loadTileSums(rowSums + t * laneTileRows, acc);
        skipped += tileAgainstPoints<termsFunction, tilePoints>(tileX, pointX, pointS, grouped,
                                                                numParams, acc);
        skipped += tileAgainstPoints<termsFunction, 1>(tileX, pointX + rest, pointS + rest,
                                                       count - grouped, numParams, acc);
        storeTileSums(rowSums + t * laneTileRows, acc);
    }
    return skipped;
}

// A panel of points packed for the tiles: the grouped ones, then the last
// few one at a time.
inline void packPanel(const PointSet &points, Span panel, double *pointX, double *pointS)
{
    const std::ptrdiff_t stride = points.numPoints;
    const std::ptrdiff_t step = factorStep(points);
    const std::ptrdiff_t factorsStride = factorStride(points);
    const int m = points.numParams;
    const std::ptrdiff_t grouped = panel.count / tilePoints * tilePoints;
    const std::ptrdiff_t rest = grouped * m;
    const Span first{panel.first, grouped};
    const Span last{panel.first + grouped, panel.count - grouped};
    packPoints(points.data, 1, stride, first, m, tilePoints, pointX);
    packPoints(points.scales, step, factorsStride, first, m, tilePoints, pointS);
    packPoints(points.data, 1, stride, last, m, 1, pointX + rest);
    packPoints(points.scales, step, factorsStride, last, m, 1, pointS + rest);
}

// Rows (at most maxBlockRows) against a range of points, each row's terms
// added to its potential in increasing k, one cache-sized panel of points
// at a time; scratch holds tileScratchLength(numParams) doubles.  The rows
// go into the tiles in the order of their places (localityOrder), so that
// a vector's lanes meet alike pairs: each still adds its own terms in
// increasing k, so the order changes no bit.  Returns
// the vectors of terms it did not form.
template <TermsFunction termsFunction>
KORVANE_LANES_TARGET long computeBlock(const PointSet &points, Span rows, Span cols,
                                       double *potentials, double *scratch)
{
    const int m = points.numParams;
    const int panel = tilePanelPoints(m);
    const int numTiles = static_cast<int>((rows.count + laneTileRows - 1) / laneTileRows);
    double *rowX = scratch;
    double *rowSums = rowX + static_cast<std::ptrdiff_t>(maxBlockRows) * m;
    double *pointX = rowSums + maxBlockRows;
    double *pointS = pointX + static_cast<std::ptrdiff_t>(panel) * m;

    int order[maxBlockRows];
    localityOrder(points, rows, order);
    packRows(points, rows, order, laneTileRows, potentials, rowX, rowSums);
    long skipped = 0;
    for (std::ptrdiff_t first = cols.first; first < cols.first + cols.count; first += panel) {
        const int count = static_cast<int>(std::min<std::ptrdiff_t>(panel, cols.first + cols.count - first));
        packPanel(points, Span{first, count}, pointX, pointS);
        skipped += rowsAgainstPanel<termsFunction>(rowX, rowSums, numTiles, pointX, pointS,
                                                   count, m);
    }
    for (std::ptrdiff_t r = 0; r < rows.count; ++r) {
        potentials[rows.first + order[r]] = rowSums[r];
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
    src.factors = tile.factors;
    SkipWindows windows{0, 0, 0};
    Lanes limit[tileVectors];
    setLimits(acc, true, limit);
    Lanes t[tilePoints][tileVectors];
    Lanes pointLimit[tilePoints];
    const int grouped = count / tilePoints * tilePoints;
    for (int first = 0; first < grouped; first += tilePoints) {
        startWindow(first, acc, &windows, limit);
        src.point = inPacking(tile.packedPoints, tile.numParams, first);
        for (int p = 0; p < tilePoints; ++p) {
            pointLimit[p] = lanesBroadcast(tile.pointLimits + first + p);
        }
        tileTerms<termsFunction, tilePoints, true>(src, tile.numParams, limit, pointLimit,
                                                   &windows.skipped, t);
        addToRows<tilePoints>(t, acc);
        if (!tile.diagonal) {
            addToFourPointSums(t, tile.pointSums + first);
        }
    }
    // The last few points, one at a time.
    for (int k = grouped; k < count; ++k) {
        src.point = inPacking(tile.packedPoints, tile.numParams, k);
        pointLimit[0] = lanesBroadcast(tile.pointLimits + k);
        tileTerms<termsFunction, 1, true>(src, tile.numParams, limit, pointLimit,
                                          &windows.skipped, t);
        addToRows<1>(t, acc);
        if (!tile.diagonal) {
            addToPointSum(t[0], tile.pointSums + k);
        }
    }
    return windows.before + windows.skipped;
}

// The limits of the points' sums (+inf on the diagonal, whose points are
// its rows and get no terms as points).
KORVANE_LANES_TARGET inline void setPointLimits(const SymmetricTile &tile, int count)
{
    for (int k = 0; k < count; k += lanesPerVector) {
        lanesStore(tile.pointLimits + k, tile.diagonal
                                             ? lanesOf(HUGE_VAL)
                                             : lanesNegligibleBelow(lanesLoad(tile.pointSums + k)));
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
    double *factors = scratch + 3 * maxSymmetricRows;
    double *packedRows = factors + points.numParams;
    double *packedPoints =
        packedRows + static_cast<std::ptrdiff_t>(maxSymmetricRows) * points.numParams;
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
                             scratch + maxSymmetricRows,
                             scratch + 2 * maxSymmetricRows};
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
    return computeBlock<termsFunction>(*w.points, w.rows, w.cols, w.potentials, w.scratch);
}

} // namespace
} // namespace tiles

#endif
