// The tiled row computations shared by the plain rows and the pipeline.
//
// A block of rows is computed against a range of points, one cache-sized
// panel of points at a time.  Inside, a register tile of 8 rows (two AVX
// vectors, one row per lane) meets 4 points: every lane does exactly the
// scalar steps of the formula for its own row, so each row still forms
// difference, product, square, the sum over j in increasing order, the
// product with -4.0, the exponential, and adds its terms over k in
// increasing order.  Only the exponential differs between the users of this
// file: the ordinary one, lane by lane; the exact vector one; SLEEF's vector
// exponential for the pipeline.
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
// KORVANE_TILES_TARGET, the instruction set its tiles are built for (that of
// its exponential); everything here is local to that file.  x86 only.
#ifndef KORVANE_TILES_H
#define KORVANE_TILES_H

#ifndef KORVANE_TILES_TARGET
#error "define KORVANE_TILES_TARGET before including tiles.h"
#endif

#include "rows.h"
#include "simd.h"

#include <algorithm>
#include <cstddef>

namespace tiles {
namespace {

// Adds the terms of count points to the two accumulators of a row tile.
// rowX holds the tile's coordinates, j-major (8 rows per j).  pointX holds
// the points' coordinates packed j-major in groups of `group` points (group
// is tilePoints, or 1 for single points); pointS their factors packed the
// same way.  The loops over the points of a group are unrolled, so that
// the group's sums stay in registers.
template <__m256d (*expLanes)(__m256d), int group>
KORVANE_TILES_TARGET inline void tileAgainstPoints(const double *rowX, const double *pointX,
                                                   const double *pointS, int count,
                                                   int numParams, __m256d &acc0, __m256d &acc1)
{
    const __m256d minusFour = _mm256_set1_pd(-4.0);
    for (int first = 0; first < count; first += group) {
        const double *gx = pointX + static_cast<std::ptrdiff_t>(first) * numParams;
        const double *gs = pointS + static_cast<std::ptrdiff_t>(first) * numParams;
        __m256d sum0[group];
        __m256d sum1[group];
#pragma GCC unroll 4
        for (int p = 0; p < group; ++p) {
            sum0[p] = _mm256_setzero_pd();
            sum1[p] = _mm256_setzero_pd();
        }
        for (int j = 0; j < numParams; ++j) {
            const __m256d x0 = _mm256_loadu_pd(rowX + j * tileRows);
            const __m256d x1 = _mm256_loadu_pd(rowX + j * tileRows + 4);
#pragma GCC unroll 4
            for (int p = 0; p < group; ++p) {
                const __m256d xk = _mm256_broadcast_sd(gx + j * group + p);
                const __m256d sk = _mm256_broadcast_sd(gs + j * group + p);
                const __m256d d0 = _mm256_mul_pd(_mm256_sub_pd(x0, xk), sk);
                const __m256d d1 = _mm256_mul_pd(_mm256_sub_pd(x1, xk), sk);
                sum0[p] = _mm256_add_pd(sum0[p], _mm256_mul_pd(d0, d0));
                sum1[p] = _mm256_add_pd(sum1[p], _mm256_mul_pd(d1, d1));
            }
        }
#pragma GCC unroll 4
        for (int p = 0; p < group; ++p) {
            acc0 = _mm256_add_pd(acc0, expLanes(_mm256_mul_pd(sum0[p], minusFour)));
            acc1 = _mm256_add_pd(acc1, expLanes(_mm256_mul_pd(sum1[p], minusFour)));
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

// The rows of a block (packed by packRows) against count points packed in
// groups of tilePoints, then singly.
template <__m256d (*expLanes)(__m256d)>
KORVANE_TILES_TARGET void rowsAgainstPanel(const double *rowX, double *rowAcc, int numTiles,
                                           const double *pointX, const double *pointS,
                                           int count, int numParams)
{
    const int grouped = count / tilePoints * tilePoints;
    const std::ptrdiff_t rest = static_cast<std::ptrdiff_t>(grouped) * numParams;
    for (int t = 0; t < numTiles; ++t) {
        const double *tileX = rowX + static_cast<std::ptrdiff_t>(t) * numParams * tileRows;
        __m256d acc0 = _mm256_loadu_pd(rowAcc + t * tileRows);
        __m256d acc1 = _mm256_loadu_pd(rowAcc + t * tileRows + 4);
        tileAgainstPoints<expLanes, tilePoints>(tileX, pointX, pointS, grouped, numParams, acc0,
                                                acc1);
        tileAgainstPoints<expLanes, 1>(tileX, pointX + rest, pointS + rest, count - grouped,
                                       numParams, acc0, acc1);
        _mm256_storeu_pd(rowAcc + t * tileRows, acc0);
        _mm256_storeu_pd(rowAcc + t * tileRows + 4, acc1);
    }
}

// Rows firstRow .. firstRow+numRows-1 (numRows <= maxBlockRows) against
// points firstPoint .. firstPoint+pointCount-1, each row's terms added to
// its potential in increasing k; scratch holds tileScratchLength(numParams)
// doubles.
template <__m256d (*expLanes)(__m256d)>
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
        rowsAgainstPanel<expLanes>(rowX, rowAcc, numTiles, pointX, pointS, count, numParams);
    }
    for (int r = 0; r < numRows; ++r) {
        potentials[firstRow + r] = rowAcc[r];
    }
}

// The symmetric rows work on a copy of the points' coordinates made once
// per call (copyForSymmetricRows): groups of 4 points, j-major within a
// group, so that a tile of 8 rows is two groups and the points of any tile
// are read in place.

// The terms of a tile of rows (two groups of the copy, rows0 and rows1)
// against `group` points (from point in the copy, 4 values per j apart),
// with the factors c(j) of every point: t0 for rows 0-3, t1 for rows 4-7,
// one vector per point.
template <__m256d (*expLanes)(__m256d), int group>
KORVANE_TILES_TARGET inline void symmetricTerms(const double *rows0, const double *rows1,
                                                const double *point, const double *factors,
                                                int numParams, __m256d *t0, __m256d *t1)
{
    __m256d sum0[group];
    __m256d sum1[group];
#pragma GCC unroll 4
    for (int p = 0; p < group; ++p) {
        sum0[p] = _mm256_setzero_pd();
        sum1[p] = _mm256_setzero_pd();
    }
    for (int j = 0; j < numParams; ++j) {
        const __m256d x0 = _mm256_loadu_pd(rows0 + j * tilePoints);
        const __m256d x1 = _mm256_loadu_pd(rows1 + j * tilePoints);
        const __m256d c = _mm256_broadcast_sd(factors + j);
#pragma GCC unroll 4
        for (int p = 0; p < group; ++p) {
            const __m256d xk = _mm256_broadcast_sd(point + j * tilePoints + p);
            const __m256d d0 = _mm256_mul_pd(_mm256_sub_pd(x0, xk), c);
            const __m256d d1 = _mm256_mul_pd(_mm256_sub_pd(x1, xk), c);
            sum0[p] = _mm256_add_pd(sum0[p], _mm256_mul_pd(d0, d0));
            sum1[p] = _mm256_add_pd(sum1[p], _mm256_mul_pd(d1, d1));
        }
    }
    const __m256d minusFour = _mm256_set1_pd(-4.0);
#pragma GCC unroll 4
    for (int p = 0; p < group; ++p) {
        t0[p] = expLanes(_mm256_mul_pd(sum0[p], minusFour));
        t1[p] = expLanes(_mm256_mul_pd(sum1[p], minusFour));
    }
}

// Adds the eight terms of a tile's rows for each of `group` points to the
// point's own sum, in the order of the rows.
template <int group>
KORVANE_TILES_TARGET inline void addToPointSums(const __m256d *t0, const __m256d *t1,
                                                double *pointSums)
{
    if (group == tilePoints) {
        // Transposed, so that each vector holds one row's terms for the
        // four points.
        __m256d rowTerms[tileRows];
        const __m256d *halves[2] = {t0, t1};
        for (int h = 0; h < 2; ++h) {
            const __m256d *t = halves[h];
            const __m256d lo01 = _mm256_unpacklo_pd(t[0], t[1]);
            const __m256d hi01 = _mm256_unpackhi_pd(t[0], t[1]);
            const __m256d lo23 = _mm256_unpacklo_pd(t[2], t[3]);
            const __m256d hi23 = _mm256_unpackhi_pd(t[2], t[3]);
            rowTerms[4 * h + 0] = _mm256_permute2f128_pd(lo01, lo23, 0x20);
            rowTerms[4 * h + 1] = _mm256_permute2f128_pd(hi01, hi23, 0x20);
            rowTerms[4 * h + 2] = _mm256_permute2f128_pd(lo01, lo23, 0x31);
            rowTerms[4 * h + 3] = _mm256_permute2f128_pd(hi01, hi23, 0x31);
        }
        __m256d sums = _mm256_loadu_pd(pointSums);
        for (int r = 0; r < tileRows; ++r) {
            sums = _mm256_add_pd(sums, rowTerms[r]);
        }
        _mm256_storeu_pd(pointSums, sums);
    } else {
        alignas(32) double terms[tileRows];
        _mm256_store_pd(terms, t0[0]);
        _mm256_store_pd(terms + 4, t1[0]);
        double sum = pointSums[0];
        for (double term : terms) {
            sum = sum + term;
        }
        pointSums[0] = sum;
    }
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
template <__m256d (*expLanes)(__m256d)>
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
    double *factors = pointSums + maxSymmetricRows;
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
        const double *rows0 = copy + (firstRow / tilePoints + 2 * t) * groupLength;
        const double *rows1 = rows0 + groupLength;
        __m256d acc0 = _mm256_loadu_pd(rowAcc + t * tileRows);
        __m256d acc1 = _mm256_loadu_pd(rowAcc + t * tileRows + 4);
        __m256d t0[tilePoints];
        __m256d t1[tilePoints];
        for (int first = 0; first < grouped; first += tilePoints) {
            const double *group = copy + (firstPoint + first) / tilePoints * groupLength;
            symmetricTerms<expLanes, tilePoints>(rows0, rows1, group, factors, numParams, t0, t1);
            for (int p = 0; p < tilePoints; ++p) {
                acc0 = _mm256_add_pd(acc0, t0[p]);
                acc1 = _mm256_add_pd(acc1, t1[p]);
            }
            if (!diagonal) {
                addToPointSums<tilePoints>(t0, t1, pointSums + first);
            }
        }
        // The last few points, one at a time.
        for (int k = grouped; k < pointCount; ++k) {
            const int point = firstPoint + k;
            const double *single = copy + point / tilePoints * groupLength + point % tilePoints;
            symmetricTerms<expLanes, 1>(rows0, rows1, single, factors, numParams, t0, t1);
            acc0 = _mm256_add_pd(acc0, t0[0]);
            acc1 = _mm256_add_pd(acc1, t1[0]);
            if (!diagonal) {
                addToPointSums<1>(t0, t1, pointSums + k);
            }
        }
        _mm256_storeu_pd(rowAcc + t * tileRows, acc0);
        _mm256_storeu_pd(rowAcc + t * tileRows + 4, acc1);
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
