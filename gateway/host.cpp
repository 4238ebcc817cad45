#include "mex.h" // Octave's marks itself with HAVE_OCTAVE

#include "host.h"

#include "../potential/potential.h"

#if defined(KORVANE_HOST_MATLAB)
// Undocumented but long-standing: libut's test for a pending Ctrl-C.
extern "C" bool utIsInterruptPending(void);
#elif defined(HAVE_OCTAVE)
#include "quit.h" // liboctave's, beside Octave's mex.h
#endif

void endInterruptedCall()
{
#if defined(KORVANE_HOST_MATLAB)
    // Returning with the interrupt still pending makes MATLAB end the
    // statement.
#elif defined(HAVE_OCTAVE)
    // As an interrupted built-in: Octave throws its interrupt exception.
    octave_signal_caught = 1;
    octave_quit();
    throw octave::interrupt_exception();
#endif
}

bool hostAsksToStop()
{
#if defined(KORVANE_HOST_MATLAB)
    return utIsInterruptPending();
#elif defined(HAVE_OCTAVE)
    // Set by Octave's handler of SIGINT; other signals are left for Octave
    // to handle when the call returns.
    return octave_interrupt_state > 0;
#else
    return false;
#endif
}

