/*
 * Tests arrays by class, storage and shape before their elements are read, reporting refusals as
 * false or null for callers to turn into errors.
 */
#include "arrays.h"

#include <cmath>

bool isFullRealMatrix(const mxArray *array)
{
    return mxIsDouble(array) && !mxIsComplex(array) && !mxIsSparse(array) &&
           mxGetNumberOfDimensions(array) == 2;
}

bool realScalar(const mxArray *a, double *value)
{
    // The element count is tested before mxGetScalar, which needs a first element to read.
    if (!(mxIsNumeric(a) || mxIsLogical(a)) || mxIsComplex(a) || mxIsSparse(a) ||
        mxGetNumberOfElements(a) != 1) {
        return false;
    }
    *value = mxGetScalar(a);
    return true;
}

const mxArray *asRealMatrix(const mxArray *array)
{
    if (mxIsComplex(array) || mxIsSparse(array) || mxGetNumberOfDimensions(array) != 2) {
        return nullptr;
    }
    if (mxIsDouble(array)) {
        return array;
    }
    if (!mxIsNumeric(array) && !mxIsLogical(array)) {
        return nullptr;
    }
    // The cast only satisfies mexCallMATLAB's non-const input parameter.
    mxArray *in = const_cast<mxArray *>(array);
    mxArray *converted = nullptr;
    if (mexCallMATLAB(1, &converted, 1, &in, "double") != 0 || !converted ||
        !isFullRealMatrix(converted)) {
        return nullptr;
    }
    return converted;
}

std::size_t firstNonFinite(const double *values, std::size_t count)
{
    std::size_t k = 0;
    // The bound is tested first, so values[count] is never read; {1, NaN, Inf} gives 1, an empty
    // array 0.
    while (k < count && std::isfinite(values[k])) {
        ++k;
    }
    return k;
}
