// The whole-array row pipeline: a row of potentials formed with the five
// operations of the vector layer instead of the pair-by-pair loop.
#ifndef KORVANE_PIPELINE_H
#define KORVANE_PIPELINE_H

// Calls with more points than this use the pipeline for every row.
const int vectorThreshold = 50000;

// The staging arrays of one call, carved from a single block of
// stagingLength(numPoints, numParams) doubles: `replicated`, `scaledDiff` and
// `squares` each hold panelPoints(numPoints, numParams) rows of numParams
// columns, and `terms` one column.  The pipeline goes through the points one
// panel at a time, so the block stays small enough to live in cache.
int panelPoints(int numPoints, int numParams);
long stagingLength(int numPoints, int numParams);

// Adds the terms of row i, over k = 0 .. numPoints-1 in increasing order,
// into potentials[i].  staging holds stagingLength(numPoints, numParams)
// doubles, whose contents on entry do not matter.
void computeRowVectorised(int i, int numPoints, int numParams, const double *data,
                          const double *scales, double *potentials, double *staging);

// The pipeline on a block of rows at once, tiled like computeRowsTiled and
// with the same exponential as nspdbExp1 on this CPU: the potentials are
// bit for bit those of computeRowVectorised.  Available and sized like
// computeRowsTiled (tiledRowsAvailable, tiledBlockRows, tiledScratchLength).
void computeRowsTiledVectorised(int firstRow, int numRows, int numPoints, const double *data,
                                const double *scales, int numParams, double *potentials,
                                double *scratch);

#endif
