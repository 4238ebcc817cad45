// The row computations of the kernel, and the entry below computePotentials
// that runs a whole call as the tests and benchmarks say.
//
// Every computation forms each term in the order of the formula
// (difference, product with s(k,j), square, sum over j in increasing order,
// product with -4.0, exponential) and adds the terms of a row over k in
// increasing order.  They differ in the exponential and in how the pairs
// are walked: so all but the SLEEF ones give exactly the same bits, the
// ordinary std::exp's, and the SLEEF ones the same up to SLEEF's rounding
// of exp.
#ifndef KORVANE_ROWS_H
#define KORVANE_ROWS_H

#include "exact_exp.h"

#include <algorithm>

enum RowComputation {
    plainLoop,                // pair by pair, std::exp
    tilesLibraryExp,          // register tiles, std::exp lane by lane
    tilesExactExpFused,       // register tiles, the exact vector exp of glibc's FMA build
    tilesExactExpUnfused,     // register tiles, the exact vector exp of glibc's SSE2 build
    tilesExactExpAarch64,     // register tiles, the exact vector exp of glibc on aarch64
    symmetricLibraryExp,      // symmetric rows (factors the same for every point), std::exp lane by lane
    symmetricExactExpFused,   // symmetric rows, the exact vector exp of glibc's FMA build
    symmetricExactExpUnfused, // symmetric rows, the exact vector exp of glibc's SSE2 build
    symmetricExactExpAarch64, // symmetric rows, the exact vector exp of glibc on aarch64
    tilesSleefExp,            // register tiles, SLEEF's vector exp (AVX2, AdvSIMD): the pipeline, tiled
    arraysSleefExp4,          // the pipeline's whole arrays row by row: AVX2, SLEEF's 4-lane exp
    arraysSleefExp2,          // ... SSE2 code, SLEEF's 2-lane exp
    arraysSleefExp1,          // ... plain loops, SLEEF's scalar exp
};
const int numRowComputations = arraysSleefExp1 + 1;

// The name of a computation, for messages and test names.
const char *rowComputationName(RowComputation computation);

// Whether this module holds the computation (the SLEEF ones are korvane_fp's)
// and this CPU can run it.
bool rowComputationRuns(RowComputation computation);

// Whether the computation is one of the symmetric rows, which need the same
// factors for every point and rounding to nearest or toward zero.
bool isSymmetric(RowComputation computation);

// Above this many points korvane_fp computes its rows with the pipeline.
const int vectorThreshold = 50000;

// The computation of a call, from the facts that decide it: whether the
// module has the pipeline, numPoints, whether the call has scratch memory,
// whether the CPU runs the register tiles (cpuHasTiles), which form of exp
// std::exp is
// (exactExpFormOfLibrary), and whether the rows may be symmetric (the same
// factors for every point, and a rounding mode under which the terms of
// (i, k) and (k, i) are equal: symmetricRowsHold).  Where std::exp is a form
// the exact exponential reproduces, both modules use that, the pipeline too
// (its results are then exactly those of the plain rows).
RowComputation chooseRowComputation(bool pipelineModule, int numPoints, bool haveScratch,
                                    bool tiles, ExactExpForm exactForm, bool symmetric);

// True when every point's factors are those of point 0, bit for bit, and
// the rounding mode is to nearest or toward zero.
bool symmetricRowsHold(int numPoints, const double *scales, int numParams);

// ------------------------------------------------------------ whole calls

// How a call is to be run, for the tests and benchmarks (the modules choose
// for themselves and take no setting).
struct CallSettings {
    bool choose;                // choose the computation as computePotentials does
    RowComputation computation; // otherwise this one
    int maxWorkers;             // 0: one per CPU available, as computePotentials
    // To stand for memory or threads that cannot be had: the most scratch
    // blocks and threads the call may obtain (-1: as many as it asks for),
    // and whether it may have the copy of the points for the symmetric rows.
    int scratchLimit;
    int threadLimit;
    bool copyAvailable;
    // Walk the call's blocks and pieces, and report them, without computing
    // or printing anything.
    bool dryRun;
};

// What a call chose and did.
struct CallReport {
    RowComputation computation;
    int workers;           // threads that computed blocks (1: the calling thread alone)
    int numBlocks;         // blocks handed out, in row order
    int firstBlockRows;
    int largestBlockRows;
    long largestPiecePairs; // the most pairs computed between two checks for an interrupt
};

// The whole call of computePotentials, run as settings say, with what it
// did in *report (when report is not null); everything else, the progress
// lines and the interrupt checks included, as computePotentials does.  A
// computation given must run here.
bool computePotentialsWith(const CallSettings &settings, int numPoints, const double *data,
                           const double *scales, int numParams, double *potentials,
                           CallReport *report);

// The settings of computePotentials itself.
inline CallSettings chosenByTheKernel()
{
    return CallSettings{true, plainLoop, 0, -1, -1, true, false};
}

// The settings that run the given computation on up to maxWorkers workers.
inline CallSettings runningWith(RowComputation computation, int maxWorkers)
{
    return CallSettings{false, computation, maxWorkers, -1, -1, true, false};
}

// ------------------------------------------------------------------ blocks

// Doubles of scratch memory for a worker's panel of points: 256 KiB, about
// what a core's L2 cache holds.  Both the tiles' packed panels of points and
// the pipeline's staging arrays are cut to it.
const int cacheBudget = 32768;

// A register tile: 8 rows (SIMD vectors, one row per lane) against 4 points
// at a time.
const int tileRows = 8;
const int tilePoints = 4;
// The most rows a block of tiles takes; they share each packed panel.
const int maxBlockRows = 512;
// The most rows a block of symmetric rows takes, and points a tile; with
// workers, the most a block takes.
const int maxSymmetricRows = 256;
const int maxSharedSymmetricRows = 128;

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

// Doubles of scratch for a tile of symmetric rows: its rows' and its
// points' sums, its points' limits (tiles.h), and the factors.
inline long symmetricScratchLength(int numParams)
{
    return 3L * maxSymmetricRows + numParams;
}

// The copy of the points' coordinates that the symmetric rows work on, made
// once per call: groups of tilePoints points, j-major within a group, for
// the points rounded up to a whole tile of rows, zero past the last one.
inline long symmetricCopyLength(int numPoints, int numParams)
{
    return static_cast<long>((numPoints + tileRows - 1) / tileRows * tileRows) * numParams;
}
void copyForSymmetricRows(int numPoints, const double *data, int numParams, double *copy);

// The plain pair loop for rows firstRow .. firstRow + numRows - 1 against
// points firstPoint .. firstPoint + pointCount - 1: their terms added to
// each row's potential in increasing k.
void computeRowsPlain(int firstRow, int numRows, int firstPoint, int pointCount, int numPoints,
                      const double *data, const double *scales, int numParams,
                      double *potentials);

// The same in register tiles, for at most maxBlockRows rows, with std::exp
// lane by lane (exactExpNone) or the exact exponential of the given form:
// bit for bit computeRowsPlain.  Needs cpuHasTiles() (and on x86 FMA for an
// exact form); scratch holds tileScratchLength(numParams) doubles.
void computeRowsTiled(ExactExpForm form, int firstRow, int numRows, int firstPoint,
                      int pointCount, int numPoints, const double *data, const double *scales,
                      int numParams, double *potentials, double *scratch);

// One tile of the symmetric rows (tiles.h): rows firstRow .. firstRow +
// numRows - 1 against points firstPoint .. firstPoint + pointCount - 1,
// both starting at a multiple of tileRows and at most maxSymmetricRows
// long, from the copy (copyForSymmetricRows), with the factors of point 0
// for every point; with the exponential of the form, as computeRowsTiled.
// A tile off the diagonal (firstPoint > firstRow) adds each term to its row
// and to its point, and needs numRows a multiple of tileRows.  scratch
// holds symmetricScratchLength(numParams) doubles.
void computeSymmetricTile(ExactExpForm form, int firstRow, int numRows, int firstPoint,
                          int pointCount, int numPoints, const double *copy,
                          const double *scales, int numParams, double *potentials,
                          double *scratch);

// The exact forms of the two above, in a file of their own (on x86 built
// for AVX2 and FMA).
void computeRowsTiledExact(ExactExpForm form, int firstRow, int numRows, int firstPoint,
                           int pointCount, int numPoints, const double *data,
                           const double *scales, int numParams, double *potentials,
                           double *scratch);
void computeSymmetricTileExact(ExactExpForm form, int firstRow, int numRows, int firstPoint,
                               int pointCount, int numPoints, const double *copy,
                               const double *scales, int numParams, double *potentials,
                               double *scratch);

#endif
