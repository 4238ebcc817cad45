// A stand-in for the host's libmx, libmex and libut: on Windows three DLLs
// of the names the modules import, with the functions our .def files list;
// on another Linux CPU (the aarch64 cross build) the same functions in
// module_host itself, which exports them to the module it loads.  Built
// against the same mex.h as the modules (Octave's: mwSize is 64 bits wide
// on every platform, so each is called with the sizes it was built for),
// with what module_host needs besides to make the inputs, call a module and
// read what it did.
#ifndef KORVANE_STAND_IN_HOST_H
#define KORVANE_STAND_IN_HOST_H

#include "mex.h"

#if !defined(_WIN32)
#define KORVANE_STAND_IN __attribute__((visibility("default")))
#elif defined(KORVANE_STAND_IN_DLL)
#define KORVANE_STAND_IN __declspec(dllexport)
#else
#define KORVANE_STAND_IN __declspec(dllimport)
#endif

// The kinds of arrays a call may pass.
enum StandInKind {
    standInDouble,
    standInComplex,
    standInSparse,
    standInInt8,
    standInChar,
    standInLogical,
    standInString, // a MATLAB string scalar: its characters' codes, as a char row's
};

typedef void (*MexFunction)(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]);

extern "C" {
// libmx: an array of the kind, rows by cols, its real values zero (the
// int8, char, logical and string arrays hold doubles too: a char array's
// are the codes of its characters); a char row (or a string scalar) of the
// text.
KORVANE_STAND_IN mxArray *standInArray(int kind, long rows, long cols);
KORVANE_STAND_IN mxArray *standInText(const char *text);
KORVANE_STAND_IN mxArray *standInStringScalar(const char *text);
KORVANE_STAND_IN void standInDestroy(mxArray *array);

// libmex: calls the module as the host does; 0 when it returned, 1 when it
// ended in mexErrMsgTxt or mexErrMsgIdAndTxt (whose text standInError
// gives, and standInErrorId the identifier: empty from mexErrMsgTxt).
// What it printed with mexPrintf, since the last standInTakePrinted.  The
// stand-in host runs one function of its own, char of a string scalar
// (mexCallMATLAB fails on any other, mexCallMATLABWithTrap gives an error
// array for it), and mexEvalStringWithTrap does
// nothing.
KORVANE_STAND_IN int standInCall(MexFunction function, int nlhs, mxArray *plhs[], int nrhs,
                                 const mxArray *prhs[]);
KORVANE_STAND_IN const char *standInError(void);
KORVANE_STAND_IN const char *standInErrorId(void);
KORVANE_STAND_IN const char *standInTakePrinted(void);

// libut: from now on utIsInterruptPending answers true from its checks-th
// call on (0: never); standInChecks tells how often it was asked since.
KORVANE_STAND_IN void standInArrangeInterrupt(int checks);
KORVANE_STAND_IN int standInChecks(void);
}

#endif
