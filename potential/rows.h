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
#include <cstddef>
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
const int numPairWalks = wholeArrays + 1;

// Which exponential forms the terms.
enum TermExp {
    expLibrary,      // std::exp, value by value
    expExactFused,   // the exact vector exp of glibc's FMA build (x86-64)
    expExactUnfused, // the exact vector exp of glibc's SSE2 and AVX builds
    expExactAarch64, // the exact vector exp of glibc on aarch64
    expSleef,        // SLEEF's exp (korvane_fp): the same up to its rounding
};
const int numTermExps = expSleef + 1;

// Which instructions.
enum LaneSet {
    scalarLanes, // plain C++: every CPU
    sse2Lanes,   // SSE2, 2 doubles: every x86-64 CPU
    avx2Lanes,   // AVX2 and FMA, 4 doubles: x86-64, chosen at run time
    avx512Lanes, // AVX-512 F and DQ, 8 doubles: x86-64, chosen at run time
    neonLanes,   // NEON, 2 doubles: every aarch64 CPU
};
const int numLaneSets = neonLanes + 1;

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
// *computations when not null (room for maxRowComputations: the plain loop
// and every walk, exponential and lanes).
const int maxRowComputations = 1 + numPairWalks * numTermExps * numLaneSets;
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
constexpr ExactExpForm formOfExp(TermExp exp)
{
    return exp == expExactFused     ? exactExpFused
           : exp == expExactUnfused ? exactExpUnfused
           : exp == expExactAarch64 ? exactExpAarch64
                                    : exactExpNone;
}

// Whether this build has the tiles of these lanes with this exponential
// (std::exp, an exact form of the architecture, or SLEEF's, which only
// korvane_fp's pipeline sources hold): the targets of tiles_target.h and of
// the SLEEF tiles.
constexpr bool tilesBuilt(LaneSet lanes, TermExp exp)
{
    const bool lanesBuilt = KORVANE_X86 ? lanes == avx2Lanes || lanes == avx512Lanes
                                        : KORVANE_NEON && lanes == neonLanes;
    const bool expBuilt = exp == expLibrary || exp == expSleef ||
                          (KORVANE_EXACT_EXP && (KORVANE_X86 ? exp == expExactFused || exp == expExactUnfused
                                                             : exp == expExactAarch64));
    return lanesBuilt && expBuilt;
}

// Above this many points korvane_fp computes its rows with the pipeline,
// and it takes at most this many (its calls' limit).
const int vectorThreshold = 50000;
const int maxWholeArrayPoints = 200000;

// The computation of a call, from the facts that decide it: whether the
// module has the pipeline (korvane_fp), numPoints, whether the call has
// scratch memory, the lanes in which the CPU runs the tiles
// (tileLanesOfCpu), which form of exp std::exp is (exactExpFormOfLibrary),
// and whether the rows may be symmetric (the same factors for every point,
// and a rounding mode under which the terms of (i, k) and (k, i) are
// equal: symmetricRowsHold).  Where std::exp is a form the exact
// exponential reproduces, both modules use that, the pipeline too (its
// results are then exactly those of the plain rows).
RowComputation chooseRowComputation(bool fpModule, std::ptrdiff_t numPoints, bool haveScratch,
                                    LaneSet tileLanes, ExactExpForm exactForm, bool symmetric);

// True when every point's factors are those of point 0, bit for bit, and
// the arithmetic rounds to nearest or toward zero (the SSE's on x86, not
// the x87's that fegetround reads there).
bool symmetricRowsHold(std::ptrdiff_t numPoints, const double *scales, int numParams);

// The points of a call and the rows at which it computes their potentials:
// numPoints points of numParams coordinates in data, column by column
// (numPoints doubles a column), and their factors in scales, either a
// matrix of the same shape (scalesPerPoint) or one row of numParams
// factors for every point; numRows rows of numParams coordinates in rows,
// column by column.  The rows may be the points themselves (rows == data).
struct PointSet {
    const double *data;
    const double *scales;
    std::ptrdiff_t numPoints;
    int numParams;
    bool scalesPerPoint;
    const double *rows;
    std::ptrdiff_t numRows;
};

// The points of data and scales (a matrix of factors) at their own rows.
inline PointSet pointsAtThemselves(const double *data, const double *scales,
                                   std::ptrdiff_t numPoints, int numParams)
{
    return PointSet{data, scales, numPoints, numParams, true, data, numPoints};
}

// Whether the rows of a call are its points.
inline bool rowsArePoints(const PointSet &points)
{
    return points.rows == points.data && points.numRows == points.numPoints;
}

// Where factor (k, j) lies in points.scales: at k * factorStep(points) +
// j * factorStride(points).
inline std::ptrdiff_t factorStep(const PointSet &points)
{
    return points.scalesPerPoint ? 1 : 0;
}
inline std::ptrdiff_t factorStride(const PointSet &points)
{
    return points.scalesPerPoint ? points.numPoints : 1;
}

// A range of rows or of points: first, first + 1, ..., first + count - 1.
struct Span {
    std::ptrdiff_t first;
    std::ptrdiff_t count;
};

// ------------------------------------------------------------ whole calls

// How a call is to be run, for the tests and benchmarks (the modules choose
// for themselves and take no setting).
struct CallSettings {
    bool choose = true;                     // choose the computation as computePotentials does
    RowComputation computation = plainLoop; // otherwise this one
    int maxWorkers = 0;                     // 0: one per CPU available, as computePotentials
    // To stand for memory or threads that cannot be had: the most scratch
    // blocks and threads the call may obtain (-1: as many as it asks for).
    int scratchLimit = -1;
    int threadLimit = -1;
    // Walk the call's blocks and pieces, and report them, without computing
    // or printing anything.
    bool dryRun = false;
    // Where the progress goes instead of the progress lines (null: the
    // lines).
    ProgressHook progress = nullptr;
    void *progressContext = nullptr;
};

// What a call chose and did.
struct CallReport {
    RowComputation computation = plainLoop;
    int workers = 0;           // threads that computed blocks (1: the calling thread alone)
    int numBlocks = 0;         // blocks handed out, in row order
    int firstBlockRows = 0;
    int largestBlockRows = 0;
    long long largestPiecePairs = 0; // the most pairs computed between two checks for an interrupt
    int blocksInFlight = 0;     // the most blocks handed to workers and not yet done (0: none)
    long long rowsOfBlocks = 0; // the rows of all the blocks handed out
    double totalPairs = 0.0;    // the pairs of the whole call
    // The tiles' vectors of terms that were not formed, every lane's term
    // too small to change its sum, and the terms in them (lanes each).
    long long skippedVectors = 0;
    long long skippedTerms = 0;
};

// The whole call of computePotentials, run as settings say, with what it
// did in *report (when report is not null); everything else, the progress
// lines and the interrupt checks included, as computePotentials does.  A
// computation given must run here.
bool computePotentialsWith(const CallSettings &settings, std::ptrdiff_t numPoints,
                           const double *data, const double *scales, int numParams,
                           double *potentials, CallReport *report);

// The same for any points and rows: potentials[0 .. points.numRows-1] at
// the rows (computeFieldReporting).  Symmetric rows only where the rows
// are the points; korvane_fp's whole arrays only there too, with a factor
// for every point.
bool computeFieldWith(const CallSettings &settings, const PointSet &points, double *potentials,
                      CallReport *report);

// The settings of computePotentials itself.
inline CallSettings chosenByTheKernel()
{
    return CallSettings();
}

// The settings that run the given computation on up to maxWorkers workers.
inline CallSettings runningWith(RowComputation computation, int maxWorkers)
{
    CallSettings settings;
    settings.choose = false;
    settings.computation = computation;
    settings.maxWorkers = maxWorkers;
    return settings;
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
const int tilePoints = 4;
constexpr int doublesPerVector(LaneSet lanes)
{
    return lanes == avx512Lanes ? 8 : lanes == avx2Lanes ? 4 : lanes == scalarLanes ? 1 : 2;
}
constexpr int tileRowsOf(LaneSet lanes)
{
    return lanes == avx512Lanes ? 32 : tileRows;
}

// The symmetric tiles pack their rows and points in groups of
// copyGroupOf(lanes), j-major within a group: a vector of rows is read
// from one group.
constexpr int copyGroupOf(LaneSet lanes)
{
    return lanes == avx512Lanes ? 8 : 4;
}
// The most rows a block of tiles takes; they share each packed panel.
const int maxBlockRows = 512;
// The most rows a block of symmetric rows takes, and points a tile.
const int maxSymmetricRows = 256;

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
// points' sums, its points' limits (tiles.h), the factors, and its rows and
// points packed.
inline long symmetricScratchLength(int numParams)
{
    return 3L * maxSymmetricRows + numParams + 2L * maxSymmetricRows * numParams;
}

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
// maxSymmetricRows long, the rows being the points, with the factors of
// point 0 for every point.  A tile off the diagonal
// (cols.first > rows.first) adds each term to its row and to its point,
// and needs rows.count a multiple of tileRows.  scratch holds
// symmetricScratchLength(numParams) doubles, and with packRows false
// already the same rows packed by a tile before.  Returns the vectors of
// terms it did not form.
long computeSymmetricTile(RowComputation computation, const PointSet &points, Span rows,
                          Span cols, bool packRows, double *potentials, double *scratch);

// korvane_fp's whole arrays (wholeArrays): the terms of row `row` over
// every point added to its potential, in the computation's lanes; staging
// holds stagingLength(numPoints, numParams) doubles (pipeline.h).
void computeRowArrays(RowComputation computation, const PointSet &points, std::ptrdiff_t row,
                      double *potentials, double *staging);

#endif
