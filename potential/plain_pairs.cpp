// The plain pair loop: the formula as written, pair by pair.
#include "computations.h"

#include <cmath>
#include <cstddef>

// Each row starts from what potentials already holds, so its points may come in successive ranges
// of cols; taken in increasing order, these add the terms in the same order as one whole range.
void computeRowsPlain(const PointSet &points, Span rows, Span cols, double *potentials)
{
    const std::ptrdiff_t stride = points.numPoints;
    const std::ptrdiff_t rowStride = points.numRows;
    const std::ptrdiff_t factorSteps = factorStep(points);
    const std::ptrdiff_t factorStrides = factorStride(points);
    const double *data = points.data;
    const double *scales = points.scales;
    for (std::ptrdiff_t i = rows.first; i < rows.first + rows.count; ++i) {
        double potential = potentials[i];
        for (std::ptrdiff_t k = cols.first; k < cols.first + cols.count; ++k) {
            double sum = 0.0;
            for (int j = 0; j < points.numParams; ++j) {
                // The factor is that of point k, not of row i; where all points share one row of
                // factors, factorSteps is 0 and the index is just j.
                const double d = (points.rows[i + j * rowStride] - data[k + j * stride]) *
                                 scales[k * factorSteps + j * factorStrides];
                sum = sum + d * d;
            }
            potential = potential + std::exp(sum * (-4.0));
        }
        potentials[i] = potential;
    }
}
