// The row computations of the kernel, and the entry below computePotentials
// that runs a whole call with a given one (for the tests and benchmarks; the
// modules choose for themselves and take no setting).
//
// Every computation forms each term in the order of the formula
// (difference, product with s(k,j), square, sum over j in increasing order,
// product with -4.0, exponential) and adds the terms of a row over k in
// increasing order.  They differ in the exponential and in how the pairs
// are walked: so the first four give exactly the same bits, the ordinary
// std::exp's, and the SLEEF ones the same up to SLEEF's rounding of exp.
#ifndef KORVANE_ROWS_H
#define KORVANE_ROWS_H

#include "exact_exp.h"

#include <algorithm>

enum RowComputation {
    plainLoop,            // pair by pair, std::exp
    tilesLibraryExp,      // register tiles, std::exp lane by lane
    tilesExactExpFused,   // register tiles, the exact vector exp of glibc's FMA build
    tilesExactExpUnfused, // register tiles, the exact vector exp of glibc's SSE2 build
    tilesSleefExp,        // register tiles, SLEEF's 4-lane exp: the pipeline, tiled
    arraysSleefExp4,      // the pipeline's whole arrays row by row: AVX2, SLEEF's 4-lane exp
    arraysSleefExp2,      // ... SSE2 code, SLEEF's 2-lane exp
    arraysSleefExp1,      // ... plain loops, SLEEF's scalar exp
};
const int numRowComputations = arraysSleefExp1 + 1;

// The name of a computation, for messages and test names.
const char *rowComputationName(RowComputation computation);

// Whether this module holds the computation (the SLEEF ones are korvane_fp's)
// and this CPU can run it.
bool rowComputationRuns(RowComputation computation);

// Above this many points korvane_fp computes its rows with the pipeline.
const int vectorThreshold = 50000;

// The computation of a call, from the facts that decide it: whether the
// module has the pipeline, numPoints, whether the call has scratch memory,
// whether the CPU has AVX2, and which form of exp std::exp is
// (exactExpFormOfLibrary).  Where std::exp is a form the exact exponential
// reproduces, both modules use that, the pipeline too (its results are then
// exactly those of the plain rows).
RowComputation chooseRowComputation(bool pipelineModule, int numPoints, bool haveScratch,
                                    bool cpuHasAvx2, ExactExpForm exactForm);

// The whole call of computePotentials with the given computation, which
// must run here, on up to maxWorkers workers (one in builds without
// threads); everything else, the progress lines and the interrupt checks
// included, as computePotentials does.
bool computePotentialsWith(RowComputation computation, int maxWorkers, int numPoints,
                           const double *data, const double *scales, int numParams,
                           double *potentials);

// ------------------------------------------------------------------ blocks

// Doubles of scratch memory a worker computes in: 256 KiB, about what a
// core's L2 cache holds.  Both the tiles' packed panels of points and the
// pipeline's staging arrays are cut to it.
const int cacheBudget = 32768;

// A register tile: 8 rows (two AVX vectors, one row per lane) against 4
// points at a time.
const int tileRows = 8;
const int tilePoints = 4;
// The most rows a block of tiles takes; they share each packed panel.
const int maxBlockRows = 64;

// Points of one packed panel of the tiles: coordinates and factors of each.
inline int tilePanelPoints(int numParams)
{
    return std::max(tilePoints, cacheBudget / (2 * numParams) / tilePoints * tilePoints);
}

// Doubles of scratch for a block of tiles: its rows' coordinates, their
// sums, a packed panel of points.
inline long tileScratchLength(int numParams)
{
    return static_cast<long>(maxBlockRows) * numParams + maxBlockRows +
           2L * tilePanelPoints(numParams) * numParams;
}

// The plain pair loop for rows firstRow .. firstRow + numRows - 1.
void computeRowsPlain(int firstRow, int numRows, int numPoints, const double *data,
                      const double *scales, int numParams, double *potentials);

// The same rows in register tiles, for at most maxBlockRows rows, with
// std::exp lane by lane (exactExpNone) or the exact exponential of the given
// form: bit for bit computeRowsPlain.  Needs AVX2 (and FMA for an exact
// form); scratch holds tileScratchLength(numParams) doubles.
void computeRowsTiled(ExactExpForm form, int firstRow, int numRows, int numPoints,
                      const double *data, const double *scales, int numParams,
                      double *potentials, double *scratch);

// The exact forms of computeRowsTiled, in a file of their own, built for
// AVX2 and FMA.
void computeRowsTiledExact(ExactExpForm form, int firstRow, int numRows, int numPoints,
                           const double *data, const double *scales, int numParams,
                           double *potentials, double *scratch);

#endif
