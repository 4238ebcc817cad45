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
#include "potential.h"

#include <algorithm>
#include <string>

// A row computation is three choices, made once per call by the chooser
// (chooseRowComputation) and dispatched in one place (computations.cpp).

// How the pairs are walked.
enum PairWalk {
    plainPairs,     // pair by pair, in plain loops
    tiledPairs,     // register tiles over packed panels of points
    symmetricPairs, // symmetric tiles: each pair's term formed once, for
                    // both of its rows (the same factors for every point)
    wholeArrays,    // korvane_fp's pipeline: a row at a time, in whole arrays
};

// Which exponential forms the terms.
enum TermExp {
    expLibrary,      // std::exp, value by value
    expExactFused,   // the exact vector exp of glibc's FMA build (x86-64)
    expExactUnfused, // the exact vector exp of glibc's SSE2 and AVX builds
    expExactAarch64, // the exact vector exp of glibc on aarch64
    expSleef,        // SLEEF's exp (korvane_fp): the same up to its rounding
};

// Which instructions.
enum LaneSet {
    scalarLanes, // plain C++: every CPU
    sse2Lanes,   // SSE2, 2 doubles: every x86-64 CPU
    avx2Lanes,   // AVX2 and FMA, 4 doubles: x86-64, chosen at run time
    avx512Lanes, // AVX-512 F and DQ, 8 doubles: x86-64, chosen at run time
    neonLanes,   // NEON, 2 doubles: every aarch64 CPU
};

struct RowComputation {
    PairWalk walk;
    TermExp exp;
    LaneSet lanes;
};

inline bool operator==(RowComputation a, RowComputation b)
{
    return a.walk == b.walk && a.exp == b.exp && a.lanes == b.lanes;
}

inline bool operator!=(RowComputation a, RowComputation b)
{
    return !(a == b);
}

// The plain loop, which every module and CPU runs and which needs no memory.
const RowComputation plainLoop{plainPairs, expLibrary, scalarLanes};

// Whether this is korvane_fp's build of the kernel (KORVANE_FP_MODULE),
// which holds the pipeline and SLEEF's tiles.
bool isFpModule();

// The name of a computation, for messages, reports and test names
// ("TilesExactExpFusedAvx2").
std::string rowComputationName(RowComputation computation);

// The computations of this module (the whole arrays and SLEEF's tiles are
// korvane_fp's), whether or not this CPU runs them: count of them, in
// *computations when not null (room for maxRowComputations).
const int maxRowComputations = 32;
int rowComputationsOfModule(RowComputation *computations);

// Whether this module holds the computation and this CPU can run it (the
// exact exponential only in the form std::exp is here).
bool rowComputationRuns(RowComputation computation);

// The lanes in which this CPU runs the register tiles best: AVX-512 or
// AVX2 (with FMA) on x86, NEON on aarch64; scalarLanes where it runs none.
LaneSet tileLanesOfCpu();

// The exponential of an exact form, and the form of an exponential
// (exactExpNone for the others).
TermExp expOfForm(ExactExpForm form);
ExactExpForm formOfExp(TermExp exp);

// Above this many points korvane_fp computes its rows with the pipeline.
const int vectorThreshold = 50000;

// The computation of a call, from the facts that decide it: whether the
// module has the pipeline (korvane_fp), numPoints, whether the call has
// scratch memory, the lanes in which the CPU runs the tiles
// (tileLanesOfCpu), which form of exp std::exp is (exactExpFormOfLibrary),
// and whether the rows may be symmetric (the same factors for every point,
// and a rounding mode under which the terms of (i, k) and (k, i) are
// equal: symmetricRowsHold).  Where std::exp is a form the exact
// exponential reproduces, both modules use that, the pipeline too (its
// results are then exactly those of the plain rows).
RowComputation chooseRowComputation(bool fpModule, int numPoints, bool haveScratch,
                                    LaneSet tileLanes, ExactExpForm exactForm, bool symmetric);

// True when every point's factors are those of point 0, bit for bit, and
// the arithmetic rounds to nearest or toward zero (the SSE's on x86, not
// the x87's that fegetround reads there).
bool symmetricRowsHold(int numPoints, const double *scales, int numParams);

// The points of a call: numPoints points of numParams coordinates in data
// and of factors in scales, column by column (numPoints doubles a column).
struct PointSet {
    const double *data;
    const double *scales;
    int numPoints;
    int numParams;
};

// A range of rows or of points: first, first + 1, ..., first + count - 1.
struct Span {
    int first;
    int count;
};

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
    // Where the progress goes instead of the progress lines (null: the
    // lines).
    ProgressHook progress;
    void *progressContext;
};

// What a call chose and did.
struct CallReport {
    RowComputation computation;
    int workers;           // threads that computed blocks (1: the calling thread alone)
    int numBlocks;         // blocks handed out, in row order
    int firstBlockRows;
    int largestBlockRows;
    long largestPiecePairs; // the most pairs computed between two checks for an interrupt
    int blocksInFlight;     // the most blocks handed to workers and not yet done (0: none)
    // The tiles' vectors of terms that were not formed, every lane's term
    // too small to change its sum, and the terms in them (lanes each).
    long long skippedVectors;
    long long skippedTerms;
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
    return CallSettings{true, plainLoop, 0, -1, -1, true, false, nullptr, nullptr};
}

// The settings that run the given computation on up to maxWorkers workers.
inline CallSettings runningWith(RowComputation computation, int maxWorkers)
{
    return CallSettings{false, computation, maxWorkers, -1, -1, true, false, nullptr, nullptr};
}

// ------------------------------------------------------------------ blocks

// Doubles of scratch memory for a worker's panel of points: a quarter of a
// core's L2 cache as the C library reports it (the rest holds the block's
// rows, up to 512 · numParams doubles, and what the tiles touch besides),
// between 128 KiB and 1 MiB, found once per process; 256 KiB where it
// cannot be read.  Both the tiles' packed panels of points and the
// pipeline's staging arrays are cut to it (no result depends on it: every
// row still adds its terms in increasing k).
int cacheBudget();

// A register tile: tileRowsOf(lanes) rows (SIMD vectors, one row per lane)
// against 4 points at a time: 8 rows (two vectors of AVX2, four of NEON),
// 32 in AVX-512 (four vectors: one would leave the tile bound by its
// loads).  Blocks of rows come in multiples of tileRows, or of the lanes'
// own tile rows for the tiles.
const int tileRows = 8;
const int maxTileRows = 32;
const int tilePoints = 4;
constexpr int doublesPerVector(LaneSet lanes)
{
    return lanes == avx512Lanes ? 8 : lanes == avx2Lanes ? 4 : lanes == scalarLanes ? 1 : 2;
}
constexpr int tileRowsOf(LaneSet lanes)
{
    return lanes == avx512Lanes ? 32 : tileRows;
}

// The points of the copy for the symmetric tiles come in groups of
// copyGroupOf(lanes), j-major within a group: a vector of rows is read
// from one group.
constexpr int copyGroupOf(LaneSet lanes)
{
    return lanes == avx512Lanes ? 8 : 4;
}
// The most rows a block of tiles takes; they share each packed panel.
const int maxBlockRows = 512;
// The most rows a block of symmetric rows takes, and points a tile; with
// workers, the most a block takes.
const int maxSymmetricRows = 256;
const int maxSharedSymmetricRows = 128;

// Points of one packed panel of the tiles: coordinates and factors of each,
// in the cache budget; at most maxPanelPoints, since a piece of a block
// (between two checks for an interrupt) is a whole number of panels.
const int maxPanelPoints = 16384;
inline int tilePanelPoints(int numParams)
{
    const int points = std::min(maxPanelPoints, cacheBudget() / (2 * numParams));
    return std::max(tilePoints, points / tilePoints * tilePoints);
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
// once per call: groups of `group` points (copyGroupOf), j-major within a
// group, for the points rounded up to a whole tile of the most rows, zero
// past the last one.
inline long symmetricCopyLength(int numPoints, int numParams)
{
    return static_cast<long>((numPoints + maxTileRows - 1) / maxTileRows * maxTileRows) *
           numParams;
}
void copyForSymmetricRows(const PointSet &points, int group, double *copy);

// The plain pair loop for rows against a range of points: their terms
// added to each row's potential in increasing k.
void computeRowsPlain(const PointSet &points, Span rows, Span cols, double *potentials);

// The register tiles (tiledPairs) for at most maxBlockRows rows against a
// range of points, with the computation's exponential and lanes: bit for
// bit computeRowsPlain (with SLEEF's exp, up to its rounding).  The
// computation must run here (rowComputationRuns); scratch holds
// tileScratchLength(numParams) doubles.  Returns the vectors of terms it
// did not form, every lane's term too small to change its sum.
long computeRowsTiled(RowComputation computation, const PointSet &points, Span rows, Span cols,
                      double *potentials, double *scratch);

// One tile of the symmetric rows (symmetricPairs, tiles.h): rows against
// points, both starting at a multiple of tileRows and at most
// maxSymmetricRows long, from the copy (copyForSymmetricRows), with the
// factors of point 0 for every point.  A tile off the diagonal
// (cols.first > rows.first) adds each term to its row and to its point,
// and needs rows.count a multiple of tileRows.  scratch holds
// symmetricScratchLength(numParams) doubles.  Returns the vectors of terms
// it did not form.
long computeSymmetricTile(RowComputation computation, const PointSet &points, const double *copy,
                          Span rows, Span cols, double *potentials, double *scratch);

// korvane_fp's whole arrays (wholeArrays): the terms of row `row` over
// every point added to its potential, in the computation's lanes; staging
// holds stagingLength(numPoints, numParams) doubles (pipeline.h).
void computeRowArrays(RowComputation computation, const PointSet &points, int row,
                      double *potentials, double *staging);

#endif
