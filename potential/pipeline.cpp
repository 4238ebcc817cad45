/*
 * Forms one row's terms a panel of points at a time, running each operation down a whole column
 * before the next starts. Differences are scaled, squared and summed across the coordinates into
 * one column, which is then multiplied by -4.0 and exponentiated in place.
 */
#include "pipeline.h"

#include "blocking.h"
#include "simd.h"

#include <algorithm>
#include <cstddef>

void computeRowVectorised(int i, int numPoints, int numParams, const double *data,
                          const double *scales, double *potentials, double *staging,
                          VectorUnit unit)
{
    const int panel = stagingPanelPoints(numPoints, numParams);
    const std::ptrdiff_t block = static_cast<std::ptrdiff_t>(panel) * numParams;
    double *replicated = staging;
    double *scaledDiff = replicated + block;
    double *squares = scaledDiff + block;
    double *terms = squares + block;
    const std::ptrdiff_t stride = numPoints;

    // Row i of data in every row of the panel; the same for every panel.
    for (int j = 0; j < numParams; ++j) {
        std::fill(replicated + j * panel, replicated + (j + 1) * panel, data[i + j * stride]);
    }

    double potential = potentials[i];
    for (int first = 0; first < numPoints; first += panel) {
        // With 1000 points and a panel of 400 the passes take 400, 400 and 200 points; the staging
        // columns stay panel doubles apart even in the short last pass.
        const int count = std::min(panel, numPoints - first);
        for (int j = 0; j < numParams; ++j) {
            nspdbSub3(replicated + j * panel, data + first + j * stride, scaledDiff + j * panel,
                      count, unit);
            nspdbMpy2(scales + first + j * stride, scaledDiff + j * panel, count, unit);
            nspdbSqr2(scaledDiff + j * panel, squares + j * panel, count, unit);
        }
        // terms still holds the exponentials of the panel before, or on the first pass whatever
        // staging held.
        for (int k = 0; k < count; ++k) {
            terms[k] = 0.0;
        }
        for (int j = 0; j < numParams; ++j) {
            const double *column = squares + j * panel;
            for (int k = 0; k < count; ++k) {
                terms[k] = terms[k] + column[k];
            }
        }
        nspdbMpy1(-4.0, terms, count, unit);
        nspdbExp1(terms, count, unit);
        // Added singly in increasing k, so the panel size does not change the order of the
        // additions.
        for (int k = 0; k < count; ++k) {
            potential = potential + terms[k];
        }
    }
    potentials[i] = potential;
}
