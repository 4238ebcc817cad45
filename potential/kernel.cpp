#include "potential.h"

#ifdef KORVANE_PIPELINE
#include "pipeline.h"

#include <cstdlib>
#endif

void computePotentials(int numPoints, const double *data, const double *scales,
                       int numParams, double *potentials)
{
#ifdef KORVANE_PIPELINE
    // Chosen once for the whole call.  Without its staging memory the call
    // takes the plain rows, which give the same potentials but for the
    // rounding of the exponential.
    double *staging = nullptr;
    if (numPoints > vectorThreshold) {
        staging = static_cast<double *>(
            std::malloc(sizeof(double) * static_cast<std::size_t>(stagingLength(numPoints, numParams))));
    }
    if (staging) {
        for (int i = 0; i < numPoints; ++i) {
            mexPrintf("...%d/%d...\n", i, numPoints);
            computeRowVectorised(i, numPoints, numParams, data, scales, potentials, staging);
        }
        std::free(staging);
        return;
    }
#endif
    for (int i = 0; i < numPoints; ++i) {
        mexPrintf("...%d/%d...\n", i, numPoints);
        computeRowsPlain(i, 1, numPoints, data, scales, numParams, potentials);
    }
}
