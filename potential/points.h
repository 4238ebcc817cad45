// The points of a call, the rows at which it computes their potentials,
// and the ranges of either that the kernel hands out.
#ifndef KORVANE_POINTS_H
#define KORVANE_POINTS_H

#include <cstddef>

// The points of a call and the rows at which it computes their potentials:
// numPoints points of numParams coordinates in data, column by column
// (numPoints doubles a column), and their factors in scales, either a
// matrix of the same shape (scalesPerPoint) or one row of numParams
// factors for every point; numRows rows of numParams coordinates in rows,
// column by column.  The rows may be the points themselves (rows == data).
struct PointSet {
    const double *data;
    const double *scales;
    std::ptrdiff_t numPoints;
    int numParams;
    bool scalesPerPoint;
    const double *rows;
    std::ptrdiff_t numRows;
};

// The points of data and scales (a matrix of factors) at their own rows.
inline PointSet pointsAtThemselves(const double *data, const double *scales,
                                   std::ptrdiff_t numPoints, int numParams)
{
    return PointSet{data, scales, numPoints, numParams, true, data, numPoints};
}

// Whether the rows of a call are its points.
inline bool rowsArePoints(const PointSet &points)
{
    return points.rows == points.data && points.numRows == points.numPoints;
}

// Where factor (k, j) lies in points.scales: at k * factorStep(points) +
// j * factorStride(points).
inline std::ptrdiff_t factorStep(const PointSet &points)
{
    return points.scalesPerPoint ? 1 : 0;
}
inline std::ptrdiff_t factorStride(const PointSet &points)
{
    return points.scalesPerPoint ? points.numPoints : 1;
}

// A range of rows or of points: first, first + 1, ..., first + count - 1.
struct Span {
    std::ptrdiff_t first;
    std::ptrdiff_t count;
};

#endif
