// trapping_call(TRAP, MODULE, args...): calls the module with the named
// floating-point trap unmasked (glibc's feenableexcept, as a debugging host
// or module may), and returns its result, the traps unmasked after the call
// and the flags raised after it, the caller having raised FE_INEXACT (or,
// when that is the trap, FE_DIVBYZERO) itself before.  The traps are masked
// again before anything else.  A test helper, for Linux with glibc.
#include <mex.h>

#include <cfenv>
#include <cstring>

namespace {

int trapNamed(const char *name)
{
    const struct {
        const char *name;
        int exception;
    } traps[] = {{"invalid", FE_INVALID}, {"overflow", FE_OVERFLOW}, {"underflow", FE_UNDERFLOW},
                 {"divbyzero", FE_DIVBYZERO}, {"inexact", FE_INEXACT}};
    for (const auto &trap : traps) {
        if (std::strcmp(trap.name, name) == 0) {
            return trap.exception;
        }
    }
    return 0;
}

double asFlags(int exceptions)
{
    // The named bits, in the order of the names above: 1 invalid, 2
    // overflow, 4 underflow, 8 divbyzero, 16 inexact.
    const int order[] = {FE_INVALID, FE_OVERFLOW, FE_UNDERFLOW, FE_DIVBYZERO, FE_INEXACT};
    double flags = 0.0;
    for (int b = 0; b < 5; ++b) {
        if (exceptions & order[b]) {
            flags += 1 << b;
        }
    }
    return flags;
}

} // namespace

extern "C" void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    if (nrhs < 2 || !mxIsChar(prhs[0]) || !mxIsChar(prhs[1]) || nlhs != 3) {
        mexErrMsgTxt("usage: [result, traps, flags] = trapping_call(TRAP, MODULE, args...)");
    }
    char trapName[32];
    char module[64];
    mxGetString(prhs[0], trapName, sizeof trapName);
    mxGetString(prhs[1], module, sizeof module);
    const int trap = trapNamed(trapName);
    if (trap == 0) {
        mexErrMsgTxt("trapping_call: unknown trap");
    }
    const int callersFlag = trap == FE_INEXACT ? FE_DIVBYZERO : FE_INEXACT;
    mxArray *result = nullptr;
    std::feclearexcept(FE_ALL_EXCEPT);
    std::feraiseexcept(callersFlag);
    if (feenableexcept(trap) == -1) {
        mexErrMsgTxt("trapping_call: this CPU cannot trap");
    }
    mexCallMATLAB(1, &result, nrhs - 2, const_cast<mxArray **>(prhs + 2), module);
    const int traps = fegetexcept();
    const int flags = std::fetestexcept(FE_ALL_EXCEPT);
    fedisableexcept(FE_ALL_EXCEPT);
    std::feclearexcept(FE_ALL_EXCEPT);
    plhs[0] = result;
    plhs[1] = mxCreateDoubleScalar(asFlags(traps));
    plhs[2] = mxCreateDoubleScalar(asFlags(flags));
}
