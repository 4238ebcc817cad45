// SLEEF's exponentials one value at a time, as each vector unit of korvane_fp
// runs them: the potentials of the SLEEF computations are the formula with
// that exponential, bit for bit.
#ifndef KORVANE_SLEEF_LANES_H
#define KORVANE_SLEEF_LANES_H

#include "vecops.h"

// The exponential that nspdbExp1 runs for the unit, on one value.
double (*sleefExpOfUnit(VectorUnit unit))(double);

#endif
