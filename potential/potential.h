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
// progress line per point, and interruptPending, to stop when asked.
#ifndef KORVANE_POTENTIAL_H
#define KORVANE_POTENTIAL_H

extern "C" int mexPrintf(const char *format, ...);

// True when the person at the host has asked the running call to stop
// (Ctrl-C).  Asked between blocks of rows, on the calling thread only.
bool interruptPending();

// Fills potentials[0 .. numPoints-1], which must hold 0.0 on entry; each term
// is added into its element.  Requires 1 <= numPoints, 1 <= numParams, and at
// least numPoints * numParams elements in data and scales.  Prints
// "...i/numPoints..." before row i is computed.  Returns false when it
// stopped early because interruptPending() said so; the potentials are then
// incomplete, and the caller must not hand them out.
bool computePotentials(int numPoints, const double *data, const double *scales,
                       int numParams, double *potentials);

// How far a call has got: the fraction of its pairs computed, the rows
// whose potentials are complete, and the seconds the whole call takes by
// the kernel's cost model.
struct CallProgress {
    double fractionDone;
    int rowsDone;
    double estimatedSeconds;
};

// Called on the calling thread once before the first row, then each time
// the host is asked whether to stop (at least every 50 ms of a call, and
// between pieces of at most 0.02 s of work on the calling thread), before
// it is asked.
typedef void (*ProgressHook)(void *context, const CallProgress &progress);

// As computePotentials, on up to numThreads threads (0: one per CPU
// available to the process; 1: the calling thread alone; builds without
// threads always compute on the calling thread), printing nothing: the
// progress goes to hook(hookContext, ...) instead of the progress lines.
// The threads that computed rows go to *threadsUsed.
bool computePotentialsReporting(int numPoints, const double *data, const double *scales,
                                int numParams, double *potentials, int numThreads,
                                ProgressHook hook, void *hookContext, int *threadsUsed);

#endif
