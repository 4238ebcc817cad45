// The whole-array row pipeline of korvane_fp: a row of potentials formed
// with the five operations of the vector layer instead of the pair-by-pair
// loop.  (The same pipeline in register tiles: sleef_tiles_target.h.)
#ifndef KORVANE_PIPELINE_H
#define KORVANE_PIPELINE_H

#include "blocking.h"
#include "vecops.h"

// The staging arrays of a row, carved from one block of
// stagingLength(numPoints, numParams) doubles (blocking.h): `replicated`,
// `scaledDiff` and `squares` each hold stagingPanelPoints(numPoints,
// numParams) rows of numParams columns, and `terms` one column.  The
// pipeline goes through the points one panel at a time, so that the block
// fits the cache budget.

// Adds the terms of row i, over k = 0 .. numPoints-1 in increasing order,
// into potentials[i], with the vector operations of the given unit.
// staging holds stagingLength(numPoints, numParams) doubles, whose contents
// on entry do not matter.
void computeRowVectorised(int i, int numPoints, int numParams, const double *data,
                          const double *scales, double *potentials, double *staging,
                          VectorUnit unit);

#endif
