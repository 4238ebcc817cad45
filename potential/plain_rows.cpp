/*
 * Plain loops over raw arrays: one adds the terms of a range of points to each row's potential,
 * the other regroups the coordinates for symmetric tiles. They share no state, and both index
 * element (k, j) as k + j * numPoints.
 */
#include "rows.h"

#include <cmath>
#include <cstddef>

void computeRowsPlain(int firstRow, int numRows, int firstPoint, int pointCount, int numPoints,
                      const double *data, const double *scales, int numParams,
                      double *potentials)
{
    const std::ptrdiff_t stride = numPoints;
    for (int i = firstRow; i < firstRow + numRows; ++i) {
        double potential = potentials[i];
        for (int k = firstPoint; k < firstPoint + pointCount; ++k) {
            double sum = 0.0;
            for (int j = 0; j < numParams; ++j) {
                const double d = (data[i + j * stride] - data[k + j * stride]) *
                                 scales[k + j * stride];
                // A scaled difference of 0.5 in a single coordinate gives 0.25, hence a term of
                // exp(-1).
                sum = sum + d * d;
            }
            potential = potential + std::exp(sum * (-4.0));
        }
        potentials[i] = potential;
    }
}

void copyForSymmetricRows(int numPoints, const double *data, int numParams, double *copy)
{
    const std::ptrdiff_t stride = numPoints;
    // The length is rounded up to whole tiles: 70 points give 96 slots, the last 26 zero.
    const int numCopied = static_cast<int>(symmetricCopyLength(numPoints, numParams) / numParams);
    for (int j = 0; j < numParams; ++j) {
        for (int k = 0; k < numCopied; ++k) {
            copy[(k / tilePoints * numParams + j) * tilePoints + k % tilePoints] =
                k < numPoints ? data[k + j * stride] : 0.0;
        }
    }
}
