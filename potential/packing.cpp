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
    return static_cast<int>(std::min(131072L, std::max(16384L, bytes / 4 / 8)));
}

} // namespace

int cacheBudget()
{
    static const int budget = cacheBudgetOfCpu();
    return budget;
}

void packPoints(const double *matrix, std::ptrdiff_t step, std::ptrdiff_t stride, Span points,
                int numParams, int group, double *packed)
{
    // A group's coordinate j is a run of `group` doubles in its column (one
    // value, for one row shared by every point): copied as a whole.
    for (std::ptrdiff_t g = 0; g < points.count; g += group) {
        for (int j = 0; j < numParams; ++j) {
            const double *from = matrix + (points.first + g) * step + j * stride;
            for (int p = 0; p < group; ++p) {
                packed[p] = step == 1 ? from[p] : *from;
            }
            packed += group;
        }
    }
}

void packRows(const PointSet &points, Span rows, int tileRows, const double *potentials,
              double *rowX, double *rowSums)
{
    const std::ptrdiff_t stride = points.numRows;
    const int numParams = points.numParams;
    const int numTiles = static_cast<int>((rows.count + tileRows - 1) / tileRows);
    for (int t = 0; t < numTiles; ++t) {
        for (int j = 0; j < numParams; ++j) {
            for (int r = 0; r < tileRows; ++r) {
                const std::ptrdiff_t row = std::min<std::ptrdiff_t>(t * tileRows + r, rows.count - 1);
                rowX[(t * numParams + j) * tileRows + r] = points.rows[rows.first + row + j * stride];
            }
        }
    }
    for (int r = 0; r < numTiles * tileRows; ++r) {
        rowSums[r] = r < rows.count ? potentials[rows.first + r] : 0.0;
    }
}

void packForSymmetricRows(const PointSet &points, Span span, int paddedCount, int group,
                          double *packed)
{
    const int numParams = points.numParams;
    const std::ptrdiff_t whole = span.count / group * group;
    packPoints(points.data, 1, points.numPoints, Span{span.first, whole}, numParams, group, packed);
    const int padded = (paddedCount + group - 1) / group * group;
    for (std::ptrdiff_t g = whole; g < padded; g += group) {
        double *out = packed + g * numParams;
        for (int j = 0; j < numParams; ++j) {
            for (int p = 0; p < group; ++p) {
                const std::ptrdiff_t k = g + p;
                out[j * group + p] =
                    k < span.count ? points.data[span.first + k + j * points.numPoints] : 0.0;
            }
        }
    }
}
