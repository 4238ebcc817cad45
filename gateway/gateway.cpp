// The MEX entry point shared by korvane_f and korvane_fp: checks the call,
// reads the counts, creates the output and hands the work to the kernel.
//
// Each module's build defines KORVANE_MAX_PARAMS (80 for korvane_f, 40 for
// korvane_fp); everything else here is common to both.  What they share
// with korvane_potentials about the host is in host.cpp.
#include "mex.h"

#include "host.h"
#include "../potential/potential.h"

#include <cstddef>

#ifndef KORVANE_MAX_PARAMS
#error "KORVANE_MAX_PARAMS must be defined by the module's build"
#endif

namespace {

// The positions of the inputs in the host's call.
enum Input {
    inputNumPoints,
    inputData,
    inputScales,
    inputNumParams,
    inputReserved,
    numInputs,
};

const int maxParams = KORVANE_MAX_PARAMS;

const char *const textInputCount = "Korvane...: Five input arguments required.\n";
const char *const textOutputCount = "Korvane...: One output argument required.\n";
const char *const textFalseInput = "Korvane...: False input arguments.\n";
const char *const textOutOfRange = "Inputs 'numPoints' or 'numParams' out of range.";
const char *const textTooFewElements =
    "Korvane...: Inputs 'data' and 'scales' need numPoints*numParams elements.\n";
const char *const banner = "Korvane_F started with %d points and %d parameters.\n";

// A real, full (not sparse), non-empty double array.  A sparse array passes
// the numeric and double tests, but its data pointer holds only the nonzeros.
bool isPlainDoubleArray(const mxArray *input)
{
    return mxIsNumeric(input) && mxIsDouble(input) && !mxIsEmpty(input) &&
           !mxIsComplex(input) && !mxIsSparse(input);
}

// Truncates value toward zero into *count when the result lies in
// 1 .. limit.  The range is tested on the double, so that NaN, infinities
// and values far outside int never reach the conversion.
bool truncateCount(double value, int limit, int *count)
{
    if (!(value >= 1.0 && value < static_cast<double>(limit) + 1.0)) {
        return false;
    }
    *count = static_cast<int>(value);
    return true;
}

} // namespace

extern "C" KORVANE_EXPORT void mexFunction(int nlhs, mxArray *plhs[], int nrhs,
                                           const mxArray *prhs[])
{
    if (nrhs != numInputs) {
        mexErrMsgTxt(textInputCount);
    }
    if (nlhs != 1) {
        mexErrMsgTxt(textOutputCount);
    }
    for (int input = inputNumPoints; input < numInputs; ++input) {
        if (!isPlainDoubleArray(prhs[input])) {
            mexErrMsgTxt(textFalseInput);
        }
    }

    int numPoints = 0;
    int numParams = 0;
    const bool pointsInRange = truncateCount(mxGetScalar(prhs[inputNumPoints]), maxPoints, &numPoints);
    const bool paramsInRange = truncateCount(mxGetScalar(prhs[inputNumParams]), maxParams, &numParams);
    if (!pointsInRange || !paramsInRange) {
        mexErrMsgTxt(textOutOfRange);
    }

    const std::size_t needed = static_cast<std::size_t>(numPoints) *
                               static_cast<std::size_t>(numParams);
    if (mxGetNumberOfElements(prhs[inputData]) < needed ||
        mxGetNumberOfElements(prhs[inputScales]) < needed) {
        mexErrMsgTxt(textTooFewElements);
    }

    const double *data = mxGetPr(prhs[inputData]);
    const double *scales = mxGetPr(prhs[inputScales]);

    plhs[0] = mxCreateDoubleMatrix(1, numPoints, mxREAL);
    double *potentials = mxGetPr(plhs[0]);

    mexPrintf(banner, numPoints, numParams);
    if (!computePotentials(numPoints, data, scales, numParams, potentials)) {
        endInterruptedCall();
    }
}
