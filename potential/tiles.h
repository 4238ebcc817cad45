// The tiled row computation shared by the plain rows and the pipeline.
//
// A block of rows is computed against all points, one cache-sized panel of
// points at a time.  Inside, a register tile of 8 rows (two AVX vectors, one
// row per lane) meets 4 points: every lane does exactly the scalar steps of
// the formula for its own row, so each row still forms difference, product,
// square, the sum over j in increasing order, the product with -4.0, the
// exponential, and adds its terms over k in increasing order.  Only the
// exponential differs between the users of this file: the ordinary one,
// lane by lane; the exact vector one; SLEEF's vector exponential for the
// pipeline.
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

// The loops over the points of a group are unrolled, so that the group's
// sums stay in registers.
// Adds the terms of numPoints points to the two accumulators of a row tile.
// rowX holds the tile's coordinates, j-major (8 rows per j).  pointX and
// pointS hold the points' coordinates and factors, packed j-major in groups
// of `group` points (group is tilePoints, or 1 for single points).
template <__m256d (*expLanes)(__m256d), int group>
KORVANE_TILES_TARGET inline void tileAgainstPoints(const double *rowX, const double *pointX,
                                           const double *pointS, int numPoints, int numParams,
                                           __m256d &acc0, __m256d &acc1)
{
    const __m256d minusFour = _mm256_set1_pd(-4.0);
    for (int first = 0; first < numPoints; first += group) {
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

// Points first .. first+count-1, j-major in groups of `group`.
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

// Rows firstRow .. firstRow+numRows-1 (numRows <= maxBlockRows) against
// every point; scratch holds tileScratchLength(numParams) doubles.
template <__m256d (*expLanes)(__m256d)>
KORVANE_TILES_TARGET void computeBlock(int firstRow, int numRows, int numPoints, const double *data,
                               const double *scales, int numParams, double *potentials,
                               double *scratch)
{
    const std::ptrdiff_t stride = numPoints;
    const int panel = tilePanelPoints(numParams);
    const int numTiles = (numRows + tileRows - 1) / tileRows;
    double *rowX = scratch;
    double *rowAcc = rowX + static_cast<std::ptrdiff_t>(maxBlockRows) * numParams;
    double *pointX = rowAcc + maxBlockRows;
    double *pointS = pointX + static_cast<std::ptrdiff_t>(panel) * numParams;

    // The block's rows, tile by tile; a last, partial tile repeats its last
    // row in the spare lanes, whose results are dropped.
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

    for (int first = 0; first < numPoints; first += panel) {
        const int count = std::min(panel, numPoints - first);
        const int grouped = count / tilePoints * tilePoints;
        packPoints(data, stride, first, grouped, numParams, tilePoints, pointX);
        packPoints(scales, stride, first, grouped, numParams, tilePoints, pointS);
        // The last few points, one at a time, after the grouped ones.
        const std::ptrdiff_t rest = static_cast<std::ptrdiff_t>(grouped) * numParams;
        packPoints(data, stride, first + grouped, count - grouped, numParams, 1, pointX + rest);
        packPoints(scales, stride, first + grouped, count - grouped, numParams, 1, pointS + rest);

        for (int t = 0; t < numTiles; ++t) {
            const double *tileX = rowX + static_cast<std::ptrdiff_t>(t) * numParams * tileRows;
            __m256d acc0 = _mm256_loadu_pd(rowAcc + t * tileRows);
            __m256d acc1 = _mm256_loadu_pd(rowAcc + t * tileRows + 4);
            tileAgainstPoints<expLanes, tilePoints>(tileX, pointX, pointS, grouped, numParams,
                                                    acc0, acc1);
            tileAgainstPoints<expLanes, 1>(tileX, pointX + rest, pointS + rest, count - grouped,
                                           numParams, acc0, acc1);
            _mm256_storeu_pd(rowAcc + t * tileRows, acc0);
            _mm256_storeu_pd(rowAcc + t * tileRows + 4, acc1);
        }
    }
    for (int r = 0; r < numRows; ++r) {
        potentials[firstRow + r] = rowAcc[r];
    }
}

} // namespace
} // namespace tiles

#endif
