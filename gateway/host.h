// What the modules' entry points share about their host: its test for a
// pending Ctrl-C (hostAsksToStop, declared in potential.h and asked by
// the kernel), its way of ending a call that was interrupted; and the most
// points a call of the interface of old takes.
//
// The host is Octave (liboctave's interrupt state, which Octave's mex.h
// marks with HAVE_OCTAVE) or, where the build defines KORVANE_HOST_MATLAB,
// MATLAB (libut).
#ifndef KORVANE_HOST_H
#define KORVANE_HOST_H

#if defined(_WIN32)
#define KORVANE_EXPORT __declspec(dllexport)
#else
#define KORVANE_EXPORT __attribute__((visibility("default")))
#endif

// Ends a call whose rows the kernel stopped on an interrupt, the host's
// way: nothing is assigned and the host goes on at its prompt.  Returns
// only under MATLAB, which ends the statement itself once the call returns
// with the interrupt still pending.
void endInterruptedCall();

// The most points of a call of korvane_f and korvane_fp (korvane_potentials
// and korvane_centres take any number their indices address).
const int maxPoints = 200000;

#endif
