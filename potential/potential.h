// Point potentials of subtractive clustering.
//
// For numPoints points with numParams coordinates each, the potential of
// point i is
//
//     p(i) = sum over k of exp(-4 * sum over j of ((x(i,j) - x(k,j)) * s(k,j))^2)
//
// where x is `data` and s is `scales`, both point matrices: numPoints rows by
// numParams columns of doubles in column-major order, element (k, j) at index
// k + j * numPoints.  The scale factors used for the pair (i, k) are those of
// the other point k.
//
// Nothing here knows about the host's array types.  The kernel uses two
// services of the host, both provided by the gateway: mexPrintf, for one
// progress line per point, and hostAsksToStop, to stop when asked.
#ifndef KORVANE_POTENTIAL_H
#define KORVANE_POTENTIAL_H

#include <cstddef>

extern "C" int mexPrintf(const char *format, ...);

// True when the person at the host has asked the running call to stop
// (Ctrl-C).  Asked between blocks of rows, on the calling thread only.
bool hostAsksToStop();

// Fills potentials[0 .. numPoints-1], which must hold 0.0 on entry; each term
// is added into its element.  Requires 1 <= numPoints, 1 <= numParams, and at
// least numPoints * numParams elements in data and scales.  Prints
// "...i/numPoints..." before row i is computed.  Returns false when it
// stopped early because hostAsksToStop() said so; the potentials are then
// incomplete, and the caller must not hand them out.
bool computePotentials(int numPoints, const double *data, const double *scales,
                       int numParams, double *potentials);

// How far a call has got: the fraction of its pairs computed.
struct CallProgress {
    double fractionDone;
};

// Called on the calling thread once before the first row, then each time
// the host is asked whether to stop (at least every 50 ms of a call, and
// between pieces of at most 0.02 s of work on the calling thread), before
// it is asked.
typedef void (*ProgressHook)(void *context, const CallProgress &progress);

// The most rows, and the most points, of a call (its blocks of rows are
// counted in int, and hold at least 8 rows).
const std::ptrdiff_t maxCallPoints =
    sizeof(std::ptrdiff_t) > 4 ? static_cast<std::ptrdiff_t>(8) * 2147483647 : 2147483647;

// The potentials at numRows rows of numParams coordinates (rows, column by
// column; it may be data itself) of the field of numPoints points: for
// each row q, the sum over k of exp(-4 * sum over j of ((rows(q,j) -
// x(k,j)) * s(k,j))^2), k in increasing order, into potentials[q], which
// must hold 0.0 on entry.  The factors are a numPoints-by-numParams matrix
// (scalesPerPoint) or one row of numParams factors for every point.  Each
// row's bits do not depend on the other rows of the call, so rows may come
// in pieces.  Computed on up to numThreads threads (0: one per CPU
// available to the process; 1: the calling thread alone; builds without
// threads always compute on the calling thread), printing nothing: the
// progress goes to hook(hookContext, ...).  The threads that computed rows
// go to *threadsUsed.  Returns false when it stopped early because
// hostAsksToStop() said so.
bool computeFieldReporting(std::ptrdiff_t numPoints, const double *data, const double *scales,
                           bool scalesPerPoint, int numParams, const double *rows,
                           std::ptrdiff_t numRows, double *potentials, int numThreads,
                           ProgressHook hook, void *hookContext, int *threadsUsed);

#endif
