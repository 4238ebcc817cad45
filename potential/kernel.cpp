#include "potential.h"

void computePotentials(int numPoints, const double *data, const double *scales,
                       int numParams, double *potentials)
{
    for (int i = 0; i < numPoints; ++i) {
        mexPrintf("...%d/%d...\n", i, numPoints);
        computeRowsPlain(i, 1, numPoints, data, scales, numParams, potentials);
    }
}
