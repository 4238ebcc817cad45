// korvane_potentials: the point potentials as an M-function user expects
// them.  (The host puts the function's name before an error's text.)  The
// points come as an N-by-M matrix whose shape is checked, the scale factors
// as one row for every point or a matrix of the same shape, and the
// potentials are those at the points themselves or, with 'At', at the rows
// of another Q-by-M matrix.  Every refusal has an identifier, the rows are
// computed on the threads of the process's CPUs, and a long call shows one
// line of progress, written on the calling thread and updated in place.
// The potentials are those of korvane_f, bit for bit: the same kernel
// computes them.
#include "mex.h"

#include "arrays.h"
#include "host.h"
#include "../potential/potential.h"

#if defined(HAVE_OCTAVE) && !defined(KORVANE_HOST_MATLAB)
#include "pager.h" // libinterp's, beside Octave's mex.h
#endif

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const int maxParams = 80;
const int maxThreads = 256;

// By default a call shows its progress to a person watching once it will
// take longer than this by its pace, or has run this long.
const double progressAfterSeconds = 2.0;
// The pace is taken after this much of a call (the time left is shown
// from then on).
const double paceAfterSeconds = 0.5;
// The progress line is written at most this often.
const double progressInterval = 0.25;

enum ProgressMode { progressOff, progressOn, progressAuto };

struct Options {
    int threads; // 0: one per CPU available
    ProgressMode progress;
    const mxArray *at; // the rows of 'At' (null: the points themselves)
};

// The progress line of a call: when the call started, when the line was
// last written and how wide it was (0: not shown yet).
struct ProgressLine {
    ProgressMode mode;
    std::chrono::steady_clock::time_point start;
    double lastWritten;
    int width;
};

// Refuses the first element of a numRows-row matrix that is NaN or
// infinite, naming it by its 1-based row and column.
void refuseNonFinite(const char *name, const double *values, std::size_t count,
                     std::size_t numRows)
{
    const std::size_t k = firstNonFinite(values, count);
    if (k < count) {
        mexErrMsgIdAndTxt("korvane:potentials:nonFinite",
                          "%s(%llu,%llu) is %s; every element must be finite", name,
                          static_cast<unsigned long long>(k % numRows + 1),
                          static_cast<unsigned long long>(k / numRows + 1),
                          std::isnan(values[k]) ? "NaN" : values[k] > 0 ? "Inf" : "-Inf");
    }
}

// An option's name or text value: a char row, or a MATLAB string scalar
// (converted by the host's char).  Empty when it is neither, or when it
// holds a NUL character (which would end it early as C text).
std::string textOf(const mxArray *a)
{
    mxArray *converted = nullptr;
    if (mxIsClass(a, "string")) {
        mxArray *in = const_cast<mxArray *>(a);
        if (mexCallMATLAB(1, &converted, 1, &in, "char") != 0) {
            return std::string();
        }
        a = converted;
    }
    std::string text;
    if (mxIsChar(a) && mxGetM(a) == 1 && mxGetNumberOfDimensions(a) == 2) {
        char *chars = mxArrayToString(a);
        if (chars) {
            text = chars;
            mxFree(chars);
        }
        if (text.size() < mxGetNumberOfElements(a)) {
            text.clear();
        }
    }
    if (converted) {
        mxDestroyArray(converted);
    }
    return text;
}

bool sameText(const std::string &a, const char *b)
{
    if (a.size() != std::strlen(b)) {
        return false;
    }
    for (std::size_t k = 0; k < a.size(); ++k) {
        const char c = a[k] >= 'A' && a[k] <= 'Z' ? static_cast<char>(a[k] - 'A' + 'a') : a[k];
        if (c != b[k]) {
            return false;
        }
    }
    return true;
}

int threadsOption(const mxArray *a)
{
    double value = 0.0;
    if (!realScalar(a, &value) || !(value >= 1.0) || value != std::floor(value) ||
        std::isinf(value)) {
        mexErrMsgIdAndTxt("korvane:potentials:threads",
                          "Threads must be a whole number from 1 up "
                          "(1: the calling thread alone)");
    }
    return value > maxThreads ? maxThreads : static_cast<int>(value);
}

ProgressMode progressOption(const mxArray *a)
{
    double value = 0.0;
    if (realScalar(a, &value) && (value == 0.0 || value == 1.0)) {
        return value == 1.0 ? progressOn : progressOff;
    }
    if (sameText(textOf(a), "auto")) {
        return progressAuto;
    }
    mexErrMsgIdAndTxt("korvane:potentials:progress",
                      "Progress must be true, false or 'auto'");
    return progressAuto;
}

Options readOptions(int count, const mxArray *pairs[])
{
    Options options{0, progressAuto, nullptr};
    if (count % 2 != 0) {
        mexErrMsgIdAndTxt("korvane:potentials:option",
                          "options come as name-value pairs");
    }
    for (int k = 0; k < count; k += 2) {
        const std::string name = textOf(pairs[k]);
        if (sameText(name, "threads")) {
            options.threads = threadsOption(pairs[k + 1]);
        } else if (sameText(name, "progress")) {
            options.progress = progressOption(pairs[k + 1]);
        } else if (sameText(name, "at")) {
            options.at = pairs[k + 1];
        } else if (name.empty()) {
            mexErrMsgIdAndTxt("korvane:potentials:option",
                              "an option name must be text without NUL characters "
                              "('Threads', 'Progress' or 'At')");
        } else {
            mexErrMsgIdAndTxt("korvane:potentials:option",
                              "unknown option '%s' (there are 'Threads', "
                              "'Progress' and 'At')",
                              name.c_str());
        }
    }
    return options;
}

// Whether text written now reaches a screen: under Octave's evalc, which
// captures the output, it would not, and a line updated in place would
// only clutter what evalc returns.
bool outputIsCaptured()
{
#if defined(HAVE_OCTAVE) && !defined(KORVANE_HOST_MATLAB)
    return dynamic_cast<octave::pager_buf *>(octave_stdout.rdbuf()) == nullptr;
#else
    return false;
#endif
}

// Whether the host answers true to a function of no arguments or of one
// text argument (false when it has no such function).
bool hostSaysTrue(const char *function, const char *argument)
{
    mxArray *in = argument ? mxCreateString(argument) : nullptr;
    mxArray *answer = nullptr;
    mxArray *failure = mexCallMATLABWithTrap(1, &answer, in ? 1 : 0, in ? &in : nullptr, function);
    if (in) {
        mxDestroyArray(in);
    }
    if (failure) {
        mxDestroyArray(failure);
        return false;
    }
    double value = 0.0;
    const bool yes = answer && realScalar(answer, &value) && value != 0.0;
    if (answer) {
        mxDestroyArray(answer);
    }
    return yes;
}

// Whether a person watches what the call writes: Octave's GUI or MATLAB's
// desktop, or a terminal on the host's output; not output redirected to a
// file or a pipe, nor MATLAB's -batch.
bool personWatches()
{
#if defined(KORVANE_HOST_MATLAB)
    if (hostSaysTrue("batchStartupOptionUsed", nullptr)) {
        return false;
    }
    if (hostSaysTrue("usejava", "desktop")) {
        return true;
    }
#elif defined(HAVE_OCTAVE)
    if (hostSaysTrue("isguirunning", nullptr)) {
        return true;
    }
#endif
#if defined(_WIN32)
    return _isatty(_fileno(stdout)) != 0;
#else
    return isatty(STDOUT_FILENO) != 0;
#endif
}

// Makes what was written show now.
void flushOutput()
{
#if defined(KORVANE_HOST_MATLAB)
    mxArray *failure = mexEvalStringWithTrap("drawnow('update');");
    if (failure) {
        mxDestroyArray(failure);
    }
#elif defined(HAVE_OCTAVE)
    octave::flush_stdout();
#endif
}

// h:mm:ss or m:ss.
void formatDuration(double seconds, char *text, std::size_t size)
{
    const long total = seconds < 0.0 ? 0L : seconds > 3.6e7 ? 36000000L : std::lround(seconds);
    if (total >= 3600) {
        std::snprintf(text, size, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    } else {
        std::snprintf(text, size, "%ld:%02ld", total / 60, total % 60);
    }
}

double secondsSince(const ProgressLine &line)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - line.start).count();
}

// The line: the share of the work done and, once the call has a pace,
// the time left by it.
void writeProgress(void *context, const CallProgress &progress)
{
    ProgressLine &line = *static_cast<ProgressLine *>(context);
    const double now = secondsSince(line);
    const double f = progress.fractionDone;
    const bool paced = f > 0.0 && now >= paceAfterSeconds;
    if (line.width == 0) {
        const bool longCall = (paced && now / f > progressAfterSeconds) || now > progressAfterSeconds;
        if (line.mode == progressOff || (line.mode == progressAuto && !longCall)) {
            return;
        }
    } else if (now - line.lastWritten < progressInterval) {
        return;
    }
    char text[160];
    int width = std::snprintf(text, sizeof text, "korvane_potentials: %3d%% done",
                              static_cast<int>(100.0 * f));
    if (paced) {
        char duration[32];
        formatDuration(now * (1.0 - f) / f, duration, sizeof duration);
        width += std::snprintf(text + width, sizeof text - static_cast<std::size_t>(width),
                               ", %s left", duration);
    }
    mexPrintf("\r%-*s", line.width, text);
    flushOutput();
    if (width > line.width) {
        line.width = width;
    }
    line.lastWritten = now;
}

void clearProgress(const ProgressLine &line)
{
    if (line.width > 0) {
        mexPrintf("\r%*s\r", line.width, "");
        flushOutput();
    }
}

// Refuses a zero factor of a point k in a column where some difference
// rows(q,j) - x(k,j) overflows: the term would be Inf * 0, NaN.  The
// largest difference from x(k,j) is to the rows' least or greatest value
// in that column.
void refuseOverflowTimesZero(const double *data, std::size_t numPoints, const double *scales,
                             bool scalesPerPoint, bool scalar, const double *rows,
                             std::size_t numRows, int numParams)
{
    const auto range = [](const double *x, std::size_t count, double *least, double *greatest) {
        *least = x[0];
        *greatest = x[0];
        for (std::size_t k = 1; k < count; ++k) {
            *least = std::min(*least, x[k]);
            *greatest = std::max(*greatest, x[k]);
        }
    };
    for (int j = 0; j < numParams; ++j) {
        const double *x = data + numPoints * static_cast<std::size_t>(j);
        double least = 0.0;
        double greatest = 0.0;
        double rowsLeast = 0.0;
        double rowsGreatest = 0.0;
        range(x, numPoints, &least, &greatest);
        range(rows + numRows * static_cast<std::size_t>(j), numRows, &rowsLeast, &rowsGreatest);
        if (std::isfinite(rowsGreatest - least) && std::isfinite(greatest - rowsLeast)) {
            continue;
        }
        const std::size_t count = scalesPerPoint ? numPoints : 1;
        for (std::size_t k = 0; k < count; ++k) {
            const double factor = scalesPerPoint ? scales[k + numPoints * j] : scales[j];
            const bool overflows =
                !(std::isfinite(rowsGreatest - x[k]) && std::isfinite(x[k] - rowsLeast));
            if (factor == 0.0 && (overflows || !scalesPerPoint)) {
                mexErrMsgIdAndTxt("korvane:potentials:overflow",
                                  "SCALES(%llu,%d) is 0 for column %d of DATA, whose values lie "
                                  "more than realmax from those of the rows: a difference times "
                                  "0 is NaN",
                                  static_cast<unsigned long long>(k + 1), scalar ? 1 : j + 1,
                                  j + 1);
            }
        }
    }
}

// The factors as the kernel takes them: the matrix given (true), or one
// row of numParams factors for every point, the row given or a scalar
// repeated into row (false).
bool factorsOf(const mxArray *scales, std::size_t numPoints, int numParams, double *row,
               const double **factors)
{
    const double *given = mxGetPr(scales);
    if (mxGetM(scales) == numPoints && mxGetN(scales) == static_cast<std::size_t>(numParams)) {
        *factors = given;
        return true;
    }
    for (int j = 0; j < numParams; ++j) {
        row[j] = mxGetNumberOfElements(scales) == 1 ? given[0] : given[j];
    }
    *factors = row;
    return false;
}

// The factors as doubles, refused unless they are a real, full, finite
// scalar, row or matrix of the points' shape.
const mxArray *checkScales(const mxArray *given, std::size_t numPoints, int numParams)
{
    const mxArray *scales = asRealMatrix(given);
    const std::size_t m = mxGetM(given);
    const std::size_t n = mxGetN(given);
    const bool shaped = (m == 1 && n == 1) || (m == 1 && n == static_cast<std::size_t>(numParams)) ||
                        (m == numPoints && n == static_cast<std::size_t>(numParams));
    if (!scales || !shaped) {
        mexErrMsgIdAndTxt("korvane:potentials:scales",
                          "SCALES must be a real, full, numeric scalar, a "
                          "1-by-%d row (the same for every point) or a %llu-by-%d matrix (a row "
                          "for each point)",
                          numParams, static_cast<unsigned long long>(numPoints), numParams);
    }
    refuseNonFinite("SCALES", mxGetPr(scales), m * n, m);
    return scales;
}

// Refuses a matrix of more rows than a call takes.
void checkRows(const char *name, const mxArray *a)
{
    if (mxGetM(a) > static_cast<std::size_t>(maxCallPoints)) {
        mexErrMsgIdAndTxt("korvane:potentials:size",
                          "%s has %llu rows; a call takes up to %lld", name,
                          static_cast<unsigned long long>(mxGetM(a)),
                          static_cast<long long>(maxCallPoints));
    }
}

// DATA as doubles: a real, full, finite matrix of any numeric or logical
// class, within a call's rows and columns.
const mxArray *checkData(const mxArray *given)
{
    const mxArray *data = asRealMatrix(given);
    if (!data || mxIsEmpty(data)) {
        mexErrMsgIdAndTxt("korvane:potentials:data",
                          "DATA must be a real, full, 2-D numeric matrix "
                          "with a point in each row");
    }
    checkRows("DATA", data);
    if (mxGetN(data) > static_cast<std::size_t>(maxParams)) {
        mexErrMsgIdAndTxt("korvane:potentials:size",
                          "DATA has %llu columns; it may have up to %d",
                          static_cast<unsigned long long>(mxGetN(data)), maxParams);
    }
    refuseNonFinite("DATA", mxGetPr(data), mxGetNumberOfElements(data), mxGetM(data));
    return data;
}

// The rows at which the potentials are asked for: 'At' as doubles, or the
// points themselves.
const mxArray *checkAt(const mxArray *given, const mxArray *data)
{
    const mxArray *at = given ? asRealMatrix(given) : data;
    if (!at || mxGetN(at) != mxGetN(data)) {
        mexErrMsgIdAndTxt("korvane:potentials:at",
                          "At must be a real, full, 2-D numeric matrix of %d columns, "
                          "a row in each point at which to compute the potential",
                          static_cast<int>(mxGetN(data)));
    }
    checkRows("At", at);
    refuseNonFinite("At", mxGetPr(at), mxGetNumberOfElements(at), mxGetM(at));
    return at;
}

} // namespace

extern "C" KORVANE_EXPORT void mexFunction(int nlhs, mxArray *plhs[], int nrhs,
                                           const mxArray *prhs[])
{
    if (nrhs < 2) {
        mexErrMsgIdAndTxt("korvane:potentials:arguments",
                          "takes DATA and SCALES, then options as "
                          "name-value pairs (help korvane_potentials)");
    }
    if (nlhs > 2) {
        mexErrMsgIdAndTxt("korvane:potentials:outputs",
                          "gives the potentials and the threads used, no more");
    }
    const mxArray *data = checkData(prhs[0]);
    const std::size_t numPoints = mxGetM(data);
    const int numParams = static_cast<int>(mxGetN(data));
    const mxArray *scales = checkScales(prhs[1], numPoints, numParams);
    const Options options = readOptions(nrhs - 2, prhs + 2);
    const mxArray *at = checkAt(options.at, data);
    const std::size_t numRows = mxGetM(at);
    double row[maxParams];
    const double *factors = nullptr;
    const bool perPoint = factorsOf(scales, numPoints, numParams, row, &factors);
    if (numRows > 0) {
        refuseOverflowTimesZero(mxGetPr(data), numPoints, factors, perPoint,
                                mxGetNumberOfElements(scales) == 1, mxGetPr(at), numRows,
                                numParams);
    }

    plhs[0] = mxCreateDoubleMatrix(numRows, 1, mxREAL);
    ProgressLine line{options.progress, std::chrono::steady_clock::now(), 0.0, 0};
    if (outputIsCaptured() || (line.mode == progressAuto && !personWatches())) {
        line.mode = progressOff;
    }
    int threadsUsed = 0;
    const bool finished =
        numRows == 0 ||
        computeFieldReporting(static_cast<std::ptrdiff_t>(numPoints), mxGetPr(data), factors,
                              perPoint, numParams, mxGetPr(at),
                              static_cast<std::ptrdiff_t>(numRows), mxGetPr(plhs[0]),
                              options.threads, writeProgress, &line, &threadsUsed);
    clearProgress(line);
    if (!finished) {
        endInterruptedCall();
    }
    if (nlhs > 1) {
        plhs[1] = mxCreateDoubleScalar(threadsUsed);
    }
}
