/*
 * Tests an array's form and finds its first non-finite element, leaving the refusal and its
 * message to the caller.
 */
#include "arrays.h"

#include <cmath>

bool isFullRealMatrix(const mxArray *array)
{
    return mxIsDouble(array) && !mxIsComplex(array) && !mxIsSparse(array) &&
           mxGetNumberOfDimensions(array) == 2;
}

std::size_t firstNonFinite(const double *values, std::size_t count)
{
    std::size_t k = 0;
    while (k < count && std::isfinite(values[k])) {
        ++k;
    }
    return k;
}
