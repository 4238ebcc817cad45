/*
 * Copies points and rows out of column-major matrices into the interleaved order that a register
 * tile reads, and works out how many doubles a block of such work may take. Only that budget is
 * kept between calls; the copies write solely to the caller's buffers.
 */
#include "packing.h"

#include <algorithm>
#include <cstddef>

#if defined(__linux__)
#include <unistd.h>
#endif

namespace {

int cacheBudgetOfCpu()
{
    long bytes = 0;
#if defined(__linux__) && defined(_SC_LEVEL2_CACHE_SIZE)
    bytes = sysconf(_SC_LEVEL2_CACHE_SIZE);
#endif
    if (bytes <= 0) {
        return 32768;
    }
    // In doubles of 8 bytes: a 1 MiB cache gives 1048576 / 4 / 8 = 32768.
    return static_cast<int>(std::min(131072L, std::max(16384L, bytes / 4 / 8)));
}

} // namespace

int cacheBudget()
{
    static const int budget = cacheBudgetOfCpu();
    return budget;
}

void packPoints(const double *matrix, long stride, Span points, int numParams, int group,
                double *packed)
{
    // Whole groups are copied without padding, so points.count should be a multiple of group.
    for (int g = 0; g < points.count; g += group) {
        for (int j = 0; j < numParams; ++j) {
            for (int p = 0; p < group; ++p) {
                *packed++ = matrix[points.first + g + p + j * stride];
            }
        }
    }
}

void packRows(const PointSet &points, Span rows, int tileRows, const double *potentials,
              double *rowX, double *rowSums)
{
    const std::ptrdiff_t stride = points.numPoints;
    const int numParams = points.numParams;
    const int numTiles = (rows.count + tileRows - 1) / tileRows;
    for (int t = 0; t < numTiles; ++t) {
        for (int j = 0; j < numParams; ++j) {
            for (int r = 0; r < tileRows; ++r) {
                // With 10 rows in tiles of 8, lanes 10 to 15 repeat row 9, keeping reads inside
                // the range.
                const int row = std::min(t * tileRows + r, rows.count - 1);
                rowX[(t * numParams + j) * tileRows + r] = points.data[rows.first + row + j * stride];
            }
        }
    }
    for (int r = 0; r < numTiles * tileRows; ++r) {
        rowSums[r] = r < rows.count ? potentials[rows.first + r] : 0.0;
    }
}

void copyForSymmetricRows(const PointSet &points, int group, double *copy)
{
    const std::ptrdiff_t stride = points.numPoints;
    const int numParams = points.numParams;
    const int numCopied =
        static_cast<int>(symmetricCopyLength(points.numPoints, numParams) / numParams);
    for (int j = 0; j < numParams; ++j) {
        for (int k = 0; k < numCopied; ++k) {
            // With groups of 4 and 3 parameters, coordinate 1 of point 6 lands at (1 * 3 + 1) * 4
            // + 2 = 18.
            copy[(k / group * numParams + j) * group + k % group] =
                k < points.numPoints ? points.data[k + j * stride] : 0.0;
        }
    }
}
