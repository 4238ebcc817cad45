// Checks of the arrays a call passes, shared by korvane_potentials and
// korvane_centres.
#ifndef KORVANE_ARRAYS_H
#define KORVANE_ARRAYS_H

#include "mex.h"

#include <cstddef>

// A real, full (not sparse), 2-D double array.
bool isFullRealMatrix(const mxArray *array);

// The index of the first of values[0 .. count-1] that is NaN or infinite;
// count when none is.
std::size_t firstNonFinite(const double *values, std::size_t count);

#endif
