#include "packing.h"

#include <algorithm>
#include <cstddef>

void packPoints(const double *matrix, long stride, Span points, int numParams, int group,
                double *packed)
{
    for (int g = 0; g < points.count; g += group) {
        for (int j = 0; j < numParams; ++j) {
            for (int p = 0; p < group; ++p) {
                *packed++ = matrix[points.first + g + p + j * stride];
            }
        }
    }
}

void packRows(const PointSet &points, Span rows, const double *potentials, double *rowX,
              double *rowSums)
{
    const std::ptrdiff_t stride = points.numPoints;
    const int numParams = points.numParams;
    const int numTiles = (rows.count + tileRows - 1) / tileRows;
    for (int t = 0; t < numTiles; ++t) {
        for (int j = 0; j < numParams; ++j) {
            for (int r = 0; r < tileRows; ++r) {
                const int row = std::min(t * tileRows + r, rows.count - 1);
                rowX[(t * numParams + j) * tileRows + r] = points.data[rows.first + row + j * stride];
            }
        }
    }
    for (int r = 0; r < numTiles * tileRows; ++r) {
        rowSums[r] = r < rows.count ? potentials[rows.first + r] : 0.0;
    }
}

void copyForSymmetricRows(const PointSet &points, double *copy)
{
    const std::ptrdiff_t stride = points.numPoints;
    const int numParams = points.numParams;
    const int numCopied =
        static_cast<int>(symmetricCopyLength(points.numPoints, numParams) / numParams);
    for (int j = 0; j < numParams; ++j) {
        for (int k = 0; k < numCopied; ++k) {
            copy[(k / tilePoints * numParams + j) * tilePoints + k % tilePoints] =
                k < points.numPoints ? points.data[k + j * stride] : 0.0;
        }
    }
}
