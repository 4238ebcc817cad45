// The tiled row computations shared by the plain rows and the pipeline.
//
// A block of rows is computed against a range of points, one cache-sized
// panel of points at a time.  Inside, a register tile of 8 rows (SIMD
// vectors, one row per lane: two of AVX, four of NEON) meets 4 points:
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
// Included by exactly one source file per exponential, which first defines
// KORVANE_TILES_TARGET on x86 (the instruction set of its exponential);
// everything here is local to that file.  The lanes are lanes.h's.
#ifndef KORVANE_TILES_H
#define KORVANE_TILES_H

#include "lanes.h"
#include "rows.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace tiles {
namespace {

// SIMD vectors in a tile of rows.
const int tileVectors = tileRows / lanesPerVector;

typedef Lanes (*LanesFunction)(Lanes);

// The terms of the tiles: exp(x) of each lane (x <= 0 or NaN) where x is at
// or above limit, the exponent below which the term cannot change its sums
// (lanesNegligibleBelow), +0 below it, and no exponential at all when every
// lane is below (counted in *skipped): so a far pair costs only its
// arithmetic, and no sum meets a subnormal term that could not change it
// (an operation on a subnormal may cost the CPU a hundred cycles).  The
// exact exponential has its own (exactExp4Above, exactExp2Above); termsOf
// makes one of any other.
typedef Lanes (*TermsFunction)(Lanes x, Lanes limit, int *skipped);

template <LanesFunction expLanes>
KORVANE_TILES_TARGET inline Lanes termsOf(Lanes x, Lanes limit, int *skipped)
{
    const Lanes negligible = lanesLess(x, limit);
    if (lanesAll(negligible)) {
        ++*skipped;
        return lanesZero();
    }
    return lanesClear(negligible, expLanes(x));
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
    w->skipped = 0;
    return w->untested == 0;
}

// The limits of sums, or -inf in every lane where the window does not test.
KORVANE_TILES_TARGET inline void setLimits(const Lanes *sums, bool testing, Lanes *limit)
{
    for (int v = 0; v < tileVectors; ++v) {
        limit[v] = testing ? lanesNegligibleBelow(sums[v]) : lanesOf(-HUGE_VAL);
    }
}

// Before the group of points from `first` on: at the start of each window
// (64 points) but the first, the next window's limits, which follow the
// sums (a row's sum may still be small when its first near points come).
KORVANE_TILES_TARGET inline void startWindow(int first, const Lanes *sums, SkipWindows *w,
                                             Lanes *limit)
{
    const int windowPoints = skipWindowGroups * tilePoints;
    if (first % windowPoints == 0 && first > 0) {
        setLimits(sums, nextWindowTests(w, windowPoints * tileVectors), limit);
    }
}

// Adds the terms of count points to the accumulators of a row tile.  rowX
// holds the tile's coordinates, j-major (8 rows per j).  pointX holds the
// points' coordinates packed j-major in groups of `group` points (group is
// tilePoints, or 1 for single points); pointS their factors packed the same
// way.  The loops over the points of a group are unrolled, so that the
// group's sums stay in registers.
template <TermsFunction termsFunction, int group>
KORVANE_TILES_TARGET inline void tileAgainstPoints(const double *rowX, const double *pointX,
                                                   const double *pointS, int count,
                                                   int numParams, Lanes *acc)
{
    const Lanes minusFour = lanesOf(-4.0);
    SkipWindows windows{0, 0};
    Lanes limit[tileVectors];
    setLimits(acc, true, limit);
    for (int first = 0; first < count; first += group) {
        startWindow(first, acc, &windows, limit);
        const double *gx = pointX + static_cast<std::ptrdiff_t>(first) * numParams;
        const double *gs = pointS + static_cast<std::ptrdiff_t>(first) * numParams;
        Lanes sums[group][tileVectors];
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
                x[v] = lanesLoad(rowX + j * tileRows + v * lanesPerVector);
            }
#pragma GCC unroll 4
            for (int p = 0; p < group; ++p) {
                const Lanes xk = lanesBroadcast(gx + j * group + p);
                const Lanes sk = lanesBroadcast(gs + j * group + p);
#pragma GCC unroll 4
                for (int v = 0; v < tileVectors; ++v) {
                    const Lanes d = lanesMul(lanesSub(x[v], xk), sk);
                    sums[p][v] = lanesAdd(sums[p][v], lanesMul(d, d));
                }
            }
        }
#pragma GCC unroll 4
        for (int p = 0; p < group; ++p) {
#pragma GCC unroll 4
            for (int v = 0; v < tileVectors; ++v) {
                acc[v] = lanesAdd(acc[v], termsFunction(lanesMul(sums[p][v], minusFour), limit[v],
                                                        &windows.skipped));
            }
        }
    }
}

// Points first .. first+count-1 of a point matrix, j-major in groups of
// `group`.
inline void packPoints(const double *matrix, std::ptrdiff_t stride, int first, int count,
                       int numParams, int group, double *packed)
{
    for (int g = 0; g < count; g += group) {
        for (int j = 0; j < numParams; ++j) {
            for (int p = 0; p < group; ++p) {
                *packed++ = matrix[first + g + p + j * stride];
            }
        }
    }
}

// Rows firstRow .. firstRow+numRows-1, tile by tile, j-major within a tile;
// a last, partial tile repeats its last row in the spare lanes, whose
// results are dropped.  Their sums so far go to rowAcc.
inline void packRows(const double *data, std::ptrdiff_t stride, int firstRow, int numRows,
                     int numParams, const double *potentials, double *rowX, double *rowAcc)
{
    const int numTiles = (numRows + tileRows - 1) / tileRows;
    for (int t = 0; t < numTiles; ++t) {
        for (int j = 0; j < numParams; ++j) {
            for (int r = 0; r < tileRows; ++r) {
                const int row = std::min(t * tileRows + r, numRows - 1);
                rowX[(t * numParams + j) * tileRows + r] = data[firstRow + row + j * stride];
            }
        }
    }
    for (int r = 0; r < numTiles * tileRows; ++r) {
        rowAcc[r] = r < numRows ? potentials[firstRow + r] : 0.0;
    }
}

KORVANE_TILES_TARGET inline void loadTileSums(const double *rowAcc, Lanes *acc)
{
    for (int v = 0; v < tileVectors; ++v) {
        acc[v] = lanesLoad(rowAcc + v * lanesPerVector);
    }
}

KORVANE_TILES_TARGET inline void storeTileSums(double *rowAcc, const Lanes *acc)
{
    for (int v = 0; v < tileVectors; ++v) {
        lanesStore(rowAcc + v * lanesPerVector, acc[v]);
    }
}

// The rows of a block (packed by packRows) against count points packed in
// groups of tilePoints, then singly.
template <TermsFunction termsFunction>
KORVANE_TILES_TARGET void rowsAgainstPanel(const double *rowX, double *rowAcc, int numTiles,
                                           const double *pointX, const double *pointS,
                                           int count, int numParams)
{
    const int grouped = count / tilePoints * tilePoints;
    const std::ptrdiff_t rest = static_cast<std::ptrdiff_t>(grouped) * numParams;
    for (int t = 0; t < numTiles; ++t) {
        const double *tileX = rowX + static_cast<std::ptrdiff_t>(t) * numParams * tileRows;
        Lanes acc[tileVectors];
        loadTileSums(rowAcc + t * tileRows, acc);
        tileAgainstPoints<termsFunction, tilePoints>(tileX, pointX, pointS, grouped, numParams, acc);
        tileAgainstPoints<termsFunction, 1>(tileX, pointX + rest, pointS + rest, count - grouped,
                                       numParams, acc);
        storeTileSums(rowAcc + t * tileRows, acc);
    }
}

// Rows firstRow .. firstRow+numRows-1 (numRows <= maxBlockRows) against
// points firstPoint .. firstPoint+pointCount-1, each row's terms added to
// its potential in increasing k; scratch holds tileScratchLength(numParams)
// doubles.
template <TermsFunction termsFunction>
KORVANE_TILES_TARGET void computeBlock(int firstRow, int numRows, int firstPoint, int pointCount,
                                       int numPoints, const double *data, const double *scales,
                                       int numParams, double *potentials, double *scratch)
{
    const std::ptrdiff_t stride = numPoints;
    const int panel = tilePanelPoints(numParams);
    const int numTiles = (numRows + tileRows - 1) / tileRows;
    double *rowX = scratch;
    double *rowAcc = rowX + static_cast<std::ptrdiff_t>(maxBlockRows) * numParams;
    double *pointX = rowAcc + maxBlockRows;
    double *pointS = pointX + static_cast<std::ptrdiff_t>(panel) * numParams;

    packRows(data, stride, firstRow, numRows, numParams, potentials, rowX, rowAcc);
    for (int first = firstPoint; first < firstPoint + pointCount; first += panel) {
        const int count = std::min(panel, firstPoint + pointCount - first);
        const int grouped = count / tilePoints * tilePoints;
        packPoints(data, stride, first, grouped, numParams, tilePoints, pointX);
        packPoints(scales, stride, first, grouped, numParams, tilePoints, pointS);
        // The last few points, one at a time, after the grouped ones.
        const std::ptrdiff_t rest = static_cast<std::ptrdiff_t>(grouped) * numParams;
        packPoints(data, stride, first + grouped, count - grouped, numParams, 1, pointX + rest);
        packPoints(scales, stride, first + grouped, count - grouped, numParams, 1, pointS + rest);
        rowsAgainstPanel<termsFunction>(rowX, rowAcc, numTiles, pointX, pointS, count, numParams);
    }
    for (int r = 0; r < numRows; ++r) {
        potentials[firstRow + r] = rowAcc[r];
    }
}

// The symmetric rows work on a copy of the points' coordinates made once
// per call (copyForSymmetricRows): groups of 4 points, j-major within a
// group, so that a tile of 8 rows is two groups and the points of any tile
// are read in place.

// The terms of a tile of rows (rows[v]: where the copy holds the rows of
// vector v) against `group` points (from point in the copy, 4 values per j
// apart), with the factors c(j) of every point: t[p][v] for point p and the
// rows of vector v, +0 where it can change neither the rows' sums (their
// limits rowLimit[v]) nor the point's (pointLimit[p]).
template <TermsFunction termsFunction, int group>
KORVANE_TILES_TARGET inline void symmetricTerms(const double *const *rows, const double *point,
                                                const double *factors, int numParams,
                                                const Lanes *rowLimit, const Lanes *pointLimit,
                                                int *skipped, Lanes (*t)[tileVectors])
{
    Lanes sums[group][tileVectors];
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
            x[v] = lanesLoad(rows[v] + j * tilePoints);
        }
        const Lanes c = lanesBroadcast(factors + j);
#pragma GCC unroll 4
        for (int p = 0; p < group; ++p) {
            const Lanes xk = lanesBroadcast(point + j * tilePoints + p);
#pragma GCC unroll 4
            for (int v = 0; v < tileVectors; ++v) {
                const Lanes d = lanesMul(lanesSub(x[v], xk), c);
                sums[p][v] = lanesAdd(sums[p][v], lanesMul(d, d));
            }
        }
    }
    const Lanes minusFour = lanesOf(-4.0);
#pragma GCC unroll 4
    for (int p = 0; p < group; ++p) {
#pragma GCC unroll 4
        for (int v = 0; v < tileVectors; ++v) {
            t[p][v] = termsFunction(lanesMul(sums[p][v], minusFour),
                                    lanesMin(rowLimit[v], pointLimit[p]), skipped);
        }
    }
}

// Adds the eight terms of a tile's rows for one point to the point's sum,
// in the order of the rows.
KORVANE_TILES_TARGET inline void addToPointSum(const Lanes *t, double *pointSum)
{
    double terms[tileRows];
    for (int v = 0; v < tileVectors; ++v) {
        lanesStore(terms + v * lanesPerVector, t[v]);
    }
    double sum = *pointSum;
    for (double term : terms) {
        sum = sum + term;
    }
    *pointSum = sum;
}

// One tile of the symmetric rows: rows firstRow .. firstRow+numRows-1
// against points firstPoint .. firstPoint+pointCount-1 (both a multiple of
// tileRows, the counts at most maxSymmetricRows), from the copy, with the
// factors of point 0 for every point.  The diagonal tile (firstPoint ==
// firstRow) adds its terms to the rows alone; any other tile, whose points
// all come after its rows, adds each term to its row and to its point, and
// has whole tiles of rows.  A last, partial tile of rows reads the copy's
// zeros past the last point in its spare lanes, whose results are dropped.
// scratch holds symmetricScratchLength(numParams) doubles.
template <TermsFunction termsFunction>
KORVANE_TILES_TARGET void computeSymmetricTile(int firstRow, int numRows, int firstPoint,
                                               int pointCount, int numPoints, const double *copy,
                                               const double *scales, int numParams,
                                               double *potentials, double *scratch)
{
    const std::ptrdiff_t groupLength = static_cast<std::ptrdiff_t>(tilePoints) * numParams;
    const int numTiles = (numRows + tileRows - 1) / tileRows;
    // The sums of the rows and of the points are taken in for the tile and
    // written back after it, so that no other worker's tile shares a cache
    // line with them meanwhile.
    double *rowAcc = scratch;
    double *pointSums = rowAcc + maxSymmetricRows;
    double *pointLimits = pointSums + maxSymmetricRows;
    double *factors = pointLimits + maxSymmetricRows;
    for (int j = 0; j < numParams; ++j) {
        factors[j] = scales[static_cast<std::ptrdiff_t>(j) * numPoints];
    }
    for (int r = 0; r < numTiles * tileRows; ++r) {
        rowAcc[r] = r < numRows ? potentials[firstRow + r] : 0.0;
    }
    const bool diagonal = firstPoint == firstRow;
    if (!diagonal) {
        std::copy(potentials + firstPoint, potentials + firstPoint + pointCount, pointSums);
    }
    const int grouped = pointCount / tilePoints * tilePoints;
    for (int t = 0; t < numTiles; ++t) {
        const double *rows[tileVectors];
        for (int v = 0; v < tileVectors; ++v) {
            const int row = firstRow + t * tileRows + v * lanesPerVector;
            rows[v] = copy + row / tilePoints * groupLength + row % tilePoints;
        }
        Lanes acc[tileVectors];
        loadTileSums(rowAcc + t * tileRows, acc);
        SkipWindows windows{0, 0};
        Lanes limit[tileVectors];
        setLimits(acc, true, limit);
        Lanes terms[tilePoints][tileVectors];
        Lanes pointLimit[tilePoints];
        for (int p = 0; p < tilePoints; ++p) {
            pointLimit[p] = lanesOf(HUGE_VAL); // the diagonal tile's points are its rows
        }
        // The points' limits follow their sums every four tiles of rows.
        if (!diagonal && t % 4 == 0) {
            for (int k = 0; k < pointCount; k += lanesPerVector) {
                lanesStore(pointLimits + k, lanesNegligibleBelow(lanesLoad(pointSums + k)));
            }
        }
        for (int first = 0; first < grouped; first += tilePoints) {
            const double *group = copy + (firstPoint + first) / tilePoints * groupLength;
            startWindow(first, acc, &windows, limit);
            if (!diagonal) {
                for (int p = 0; p < tilePoints; ++p) {
                    pointLimit[p] = lanesBroadcast(pointLimits + first + p);
                }
            }
            symmetricTerms<termsFunction, tilePoints>(rows, group, factors, numParams, limit,
                                                      pointLimit, &windows.skipped, terms);
            for (int p = 0; p < tilePoints; ++p) {
                for (int v = 0; v < tileVectors; ++v) {
                    acc[v] = lanesAdd(acc[v], terms[p][v]);
                }
            }
            if (!diagonal) {
                addToFourPointSums(terms, pointSums + first);
            }
        }
        // The last few points, one at a time.
        for (int k = grouped; k < pointCount; ++k) {
            const int point = firstPoint + k;
            const double *single = copy + point / tilePoints * groupLength + point % tilePoints;
            if (!diagonal) {
                pointLimit[0] = lanesBroadcast(pointLimits + k);
            }
            symmetricTerms<termsFunction, 1>(rows, single, factors, numParams, limit, pointLimit,
                                             &windows.skipped, terms);
            for (int v = 0; v < tileVectors; ++v) {
                acc[v] = lanesAdd(acc[v], terms[0][v]);
            }
            if (!diagonal) {
                addToPointSum(terms[0], pointSums + k);
            }
        }
        storeTileSums(rowAcc + t * tileRows, acc);
    }
    for (int r = 0; r < numRows; ++r) {
        potentials[firstRow + r] = rowAcc[r];
    }
    if (!diagonal) {
        std::copy(pointSums, pointSums + pointCount, potentials + firstPoint);
    }
}

} // namespace
} // namespace tiles

#endif
