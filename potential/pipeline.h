// The whole-array row pipeline of korvane_fp: a row of potentials formed
// with the five operations of the vector layer instead of the pair-by-pair
// loop, and the same pipeline in register tiles.
#ifndef KORVANE_PIPELINE_H
#define KORVANE_PIPELINE_H

#include "vecops.h"

// The staging arrays of a row, carved from one block of
// stagingLength(numPoints, numParams) doubles: `replicated`, `scaledDiff`
// and `squares` each hold stagingPanelPoints(numPoints, numParams) rows of
// numParams columns, and `terms` one column.  The pipeline goes through the
// points one panel at a time, so that the block fits the cache budget.
int stagingPanelPoints(int numPoints, int numParams);
long stagingLength(int numPoints, int numParams);

// Adds the terms of row i, over k = 0 .. numPoints-1 in increasing order,
// into potentials[i], with the vector operations of the given unit.
// staging holds stagingLength(numPoints, numParams) doubles, whose contents
// on entry do not matter.
void computeRowVectorised(int i, int numPoints, int numParams, const double *data,
                          const double *scales, double *potentials, double *staging,
                          VectorUnit unit);

// The pipeline on a block of rows at once, against a range of points, in
// register tiles with SLEEF's vector exponential (4 lanes of AVX2, 2 of
// AdvSIMD): on x86 the potentials are bit for bit those of
// computeRowVectorised with avx2Unit.  Sized like computeRowsTiled; needs
// cpuHasTiles().
void computeRowsTiledSleef(int firstRow, int numRows, int firstPoint, int pointCount,
                           int numPoints, const double *data, const double *scales,
                           int numParams, double *potentials, double *scratch);

#endif
