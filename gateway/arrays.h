// Checks of the arrays a call passes, shared by korvane_potentials and
// korvane_centres.
#ifndef KORVANE_ARRAYS_H
#define KORVANE_ARRAYS_H

#include "mex.h"

#include <cstddef>

// A real scalar of a numeric or logical class, as a double; false when the
// value is none.
bool realScalar(const mxArray *a, double *value);

// A real, full (not sparse), 2-D double array.
bool isFullRealMatrix(const mxArray *array);

// A real, full, 2-D array of any numeric or logical class as doubles: the
// array itself when it is double, else a copy of it made by the host's
// double() (a temporary of the call's, which the host frees when the call
// ends); null when it is none (complex, sparse, more dimensions, text or
// another class).
const mxArray *asRealMatrix(const mxArray *array);

// The index of the first of values[0 .. count-1] that is NaN or infinite;
// count when none is.
std::size_t firstNonFinite(const double *values, std::size_t count);

#endif
