// A stand-in for the two host services the kernel uses: what it prints with
// mexPrintf is kept in memory, so tests can read it back, and
// hostAsksToStop answers as a test arranges.  Both are only ever called
// from the calling thread; the stand-in checks that too.
#ifndef KORVANE_HOST_STAND_IN_H
#define KORVANE_HOST_STAND_IN_H

#include <cstddef>
#include <string>

// Everything printed since the last call, which empties the capture.
std::string takePrinted();

// Room for bytes of printed text, so that printing allocates no memory.
void reservePrinted(std::size_t bytes);

// From now on, hostAsksToStop() answers true from its checks-th call on
// (0: never).  Returns how often it was asked since the last arrangement.
int arrangeInterrupt(int checks);

// True when a host service was called from a thread other than the one
// that first called one.
bool hostCalledFromAnotherThread();

#endif
