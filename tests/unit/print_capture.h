// A stand-in for the host's mexPrintf: what the kernel prints is kept in
// memory, so tests can read it back.
#ifndef KORVANE_PRINT_CAPTURE_H
#define KORVANE_PRINT_CAPTURE_H

#include <string>

// Everything printed since the last call, which empties the capture.
std::string takePrinted();

#endif
