// korvane_centres: the subtractive steps of korvane_cluster, compiled: the
// centres one after the other from the potentials, and the nearest centre
// of every point (cluster/centres.h).  korvane_cluster checks its own
// inputs before; these checks keep any other call from reading past an
// array or computing on what is not a number.  (The host puts the
// function's name before an error's text.)
#include "mex.h"

#include "arrays.h"
#include "host.h"
#include "../cluster/centres.h"
#include "../potential/potential.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <limits>

namespace {

// Positions in prhs, in the order of the call. numInputs, being last, is their count (7), which
// nrhs must equal, so a new input goes before it.
enum Input { inputData, inputPotentials, inputRadii, inputSquash, inputAccept, inputReject,
             inputMaxCentres, numInputs };

bool allFinite(const double *values, std::size_t count)
{
    // firstNonFinite gives count itself when it finds nothing, so an empty range passes too.
    return firstNonFinite(values, count) == count;
}

// A real numeric or logical scalar within [low, high] (NaN never is).
double scalarIn(const mxArray *a, double low, double high, const char *id, const char *text)
{
    double value = 0.0;
    if (!realScalar(a, &value) || !(value >= low && value <= high)) {
        mexErrMsgIdAndTxt(id, text);
    }
    return value;
}

bool anyPositive(const double *values, std::size_t count)
{
    for (std::size_t k = 0; k < count; ++k) {
        if (values[k] > 0.0) {
            return true;
        }
    }
    return false;
}

// A column of count values plus offset.
template <typename Value>
mxArray *column(const Value *values, std::ptrdiff_t count, int offset)
{
    mxArray *a = mxCreateDoubleMatrix(static_cast<std::size_t>(count), 1, mxREAL);
    double *out = mxGetPr(a);
    for (std::ptrdiff_t k = 0; k < count; ++k) {
        out[k] = static_cast<double>(values[k]) + offset;
    }
    return a;
}

// X: a real, finite matrix of any numeric class, as doubles.
const mxArray *checkedData(const mxArray *input)
{
    const mxArray *data = asRealMatrix(input);
    if (!data || mxIsEmpty(data) || mxGetM(data) > static_cast<std::size_t>(maxCallPoints) ||
        !allFinite(mxGetPr(data), mxGetNumberOfElements(data))) {
        mexErrMsgIdAndTxt("korvane:centres:data",
                          "X must be a real, full, finite numeric matrix with a point in each row");
    }
    return data;
}

// POTENTIALS: finite, one for each row of X, and one of them positive: the
// first centre is the point of the highest potential, and with none there
// would be no centre to label the points by.
const double *checkedPotentials(const mxArray *input, const mxArray *data)
{
    const mxArray *potentials = asRealMatrix(input);
    if (!potentials || mxGetNumberOfElements(potentials) != mxGetM(data) ||
        (mxGetM(potentials) != 1 && mxGetN(potentials) != 1) ||
        !allFinite(mxGetPr(potentials), mxGetNumberOfElements(potentials))) {
        mexErrMsgIdAndTxt("korvane:centres:potentials",
                          "POTENTIALS must be a finite numeric vector, one for each row of X");
    }
    if (!anyPositive(mxGetPr(potentials), mxGetNumberOfElements(potentials))) {
        mexErrMsgIdAndTxt("korvane:centres:potentials",
                          "POTENTIALS must hold a positive value (the first centre's)");
    }
    return mxGetPr(potentials);
}

// RADII: positive and finite, one for each column of X.
const double *checkedRadii(const mxArray *input, const mxArray *data)
{
    const mxArray *radii = asRealMatrix(input);
    bool positive = radii && mxGetNumberOfElements(radii) == mxGetN(data) && mxGetM(radii) == 1;
    for (std::size_t j = 0; positive && j < mxGetN(data); ++j) {
        const double r = mxGetPr(radii)[j];
        positive = r > 0.0 && std::isfinite(r);
    }
    if (!positive) {
        mexErrMsgIdAndTxt("korvane:centres:radii",
                          "RADII must be a row of positive, finite radii, one for each column of X");
    }
    return mxGetPr(radii);
}

// The steps' settings from RADII, SQUASH, ACCEPT, REJECT and MAXCENTRES.
CentreSettings checkedSettings(const mxArray *prhs[], const mxArray *data)
{
    CentreSettings settings;
    settings.stopAsked = hostAsksToStop;
    settings.radii = checkedRadii(prhs[inputRadii], data);
    settings.squash = scalarIn(prhs[inputSquash], std::numeric_limits<double>::denorm_min(),
                               std::numeric_limits<double>::max(), "korvane:centres:squash",
                               "SQUASH must be a positive, finite number");
    if (!dividedCoordinatesFinite(mxGetPr(data), static_cast<std::ptrdiff_t>(mxGetM(data)),
                                  static_cast<int>(mxGetN(data)), settings.radii,
                                  settings.squash)) {
        mexErrMsgIdAndTxt("korvane:centres:radii",
                          "RADII, or SQUASH times RADII, are too small for X: X divided by "
                          "them overflows");
    }
    settings.accept = scalarIn(prhs[inputAccept], 0.0, 1.0, "korvane:centres:accept",
                               "ACCEPT must be a number from 0 to 1");
    settings.reject = scalarIn(prhs[inputReject], 0.0, settings.accept, "korvane:centres:reject",
                               "REJECT must be a number from 0 to ACCEPT");
    const double most = scalarIn(prhs[inputMaxCentres], 1.0, INFINITY, "korvane:centres:maxCentres",
                                 "MAXCENTRES must be a whole number from 1 up, or Inf");
    if (most != std::floor(most) && !std::isinf(most)) {
        mexErrMsgIdAndTxt("korvane:centres:maxCentres",
                          "MAXCENTRES must be a whole number from 1 up, or Inf");
    }
    // The most centres: the points, and what an int counts.
    const double mostCentres = std::min(static_cast<double>(mxGetM(data)), 2147483647.0);
    settings.maxCentres = static_cast<int>(most >= mostCentres ? mostCentres : most);
    return settings;
}

// The steps on checked inputs, and the outputs asked for; nothing assigned
// when the call is stopped.  The call's memory is released before any
// output is made or the call is ended.
void findCentresAndGive(int nlhs, mxArray *plhs[], const double *data, std::ptrdiff_t numPoints,
                        int numParams, const double *potentials, const CentreSettings &settings)
{
    const std::size_t size = static_cast<std::size_t>(numPoints) * numParams;
    const std::size_t points = static_cast<std::size_t>(numPoints);
    double *remaining = static_cast<double *>(std::malloc(sizeof(double) * points));
    std::ptrdiff_t *centres = static_cast<std::ptrdiff_t *>(
        std::malloc(sizeof(std::ptrdiff_t) * static_cast<std::size_t>(settings.maxCentres)));
    int *nearest = static_cast<int *>(std::malloc(sizeof(int) * points));
    int *labels = static_cast<int *>(std::malloc(sizeof(int) * points));
    double *rows = static_cast<double *>(std::malloc(sizeof(double) * size));
    double *scratch = static_cast<double *>(std::malloc(sizeof(double) * (size + 2 * points)));
    const auto release = [&] {
        std::free(scratch);
        std::free(rows);
        std::free(labels);
        std::free(nearest);
        std::free(centres);
        std::free(remaining);
    };
    if (!remaining || !centres || !nearest || !labels || !rows || !scratch) {
        release();
        mexErrMsgIdAndTxt("korvane:centres:memory",
                          "not enough memory for the steps (about %.0f MB)",
                          (16.0 * static_cast<double>(size) + 40.0 * static_cast<double>(points)) / 1e6);
    }
    std::copy(potentials, potentials + numPoints, remaining);
    divideByRadii(data, numPoints, numParams, settings.radii, rows);
    const int count = findCentres(data, rows, numPoints, numParams, settings, remaining, centres,
                                  nearest, scratch);
    const bool finished =
        count >= 0 && (nlhs < 2 || labelPoints(rows, numPoints, numParams, centres, count,
                                               nearest, settings.stopAsked, labels));
    if (!finished) {
        // Ctrl-C: nothing is assigned.
        release();
        endInterruptedCall();
        return;
    }
    plhs[0] = column(centres, count, 1);
    if (nlhs > 1) {
        plhs[1] = column(labels, numPoints, 0);
    }
    if (nlhs > 2) {
        plhs[2] = column(remaining, numPoints, 0);
    }
    release();
}

} // namespace

extern "C" KORVANE_EXPORT void mexFunction(int nlhs, mxArray *plhs[], int nrhs,
                                           const mxArray *prhs[])
{
    if (nrhs != numInputs || nlhs > 3) {
        mexErrMsgIdAndTxt("korvane:centres:arguments",
                          "takes X, POTENTIALS, RADII, SQUASH, ACCEPT, REJECT and MAXCENTRES, "
                          "and gives up to 3 outputs (help korvane_centres)");
    }
    const mxArray *data = checkedData(prhs[inputData]);
    const double *potentials = checkedPotentials(prhs[inputPotentials], data);
    const CentreSettings settings = checkedSettings(prhs, data);
    findCentresAndGive(nlhs, plhs, mxGetPr(data), static_cast<std::ptrdiff_t>(mxGetM(data)),
                       static_cast<int>(mxGetN(data)), potentials, settings);
}
