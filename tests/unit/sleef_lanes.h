// SLEEF's exponentials one value at a time, as each vector unit of korvane_fp
// runs them: the potentials of the SLEEF computations are the formula with
// that exponential, bit for bit.
#ifndef KORVANE_SLEEF_LANES_H
#define KORVANE_SLEEF_LANES_H

#include "vecops.h"

// The exponential that nspdbExp1 runs for the unit, on one value.
double (*sleefExpOfUnit(VectorUnit unit))(double);

// The exponential of the pipeline's tiles: SLEEF's of 4 lanes of AVX2 on
// x86, of 2 lanes of AdvSIMD on aarch64.
double (*sleefExpOfTiles())(double);

#endif
