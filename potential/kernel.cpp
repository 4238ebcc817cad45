// computePotentials: the choice of the row computation, and the one block
// loop that prints the progress lines, has the rows computed and asks the
// host whether to stop.
//
// Built once per module: KORVANE_PIPELINE compiles korvane_fp's pipeline
// in; KORVANE_THREADS (a build option, off by default) lets the block loop
// hand its blocks to one worker per CPU (workers.h).  Without it, everything
// runs on the calling thread.
//
// A call's rows are cut into blocks, handed out in row order, and each block
// is computed in pieces of at most pieceSeconds of work by the cost of the
// computation; between two pieces the host is asked whether to stop (by
// the calling thread itself, or, with workers, by the calling thread while
// it waits, which then stops the workers between their pieces).
//
// - The plain rows: blocks of 8 rows, doubling up to maxBlockRows (with
//   workers, at most the rows left over twice the workers), each against
//   the points in ranges; every row adds its terms over k in increasing
//   order, one range after the other.
// - The symmetric rows: blocks I of symmetricRows rows (fewer with workers,
//   so that the wavefront below keeps all of them busy).  Block I computes
//   the tiles (I, J) for J = I, I+1, ..., one step each: the diagonal tile
//   on the row side alone, then each later tile adding its terms to the rows
//   of I and to those of J.  A row of block J so gets the terms of the
//   points of blocks 0, 1, ..., J-1 from their blocks, in that order, then
//   those of its own block and of the later ones from its own: every row
//   still adds its terms over k in increasing order.  With workers, block I
//   computes its tile (I, J) only once block I-1 has done its tile (I-1, J):
//   the wavefront, which the worker pool keeps.
#include "potential.h"

#include "rows.h"
#include "simd.h"
#include "workers.h"

#ifdef KORVANE_PIPELINE
#include "pipeline.h"
#endif

#include <algorithm>
#include <cfenv>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if KORVANE_THREADS
#include <thread>
#if defined(__linux__)
#include <sched.h>
#endif
#endif

namespace {

#ifdef KORVANE_PIPELINE
const bool pipelineModule = true;
#else
const bool pipelineModule = false;
#endif

// The most work of a piece, in seconds by the cost of the computation
// (pairSeconds), so that the host is asked about Ctrl-C well within 0.2 s.
const double pieceSeconds = 0.02;

bool isTiled(RowComputation computation)
{
    return computation == tilesLibraryExp || computation == tilesExactExpFused ||
           computation == tilesExactExpUnfused || computation == tilesExactExpAarch64 ||
           computation == tilesSleefExp;
}

bool isWholeArrays(RowComputation computation)
{
    return computation == arraysSleefExp4 || computation == arraysSleefExp2 ||
           computation == arraysSleefExp1;
}

// The exponential of a computation with tiles.
ExactExpForm formOf(RowComputation computation)
{
    switch (computation) {
    case tilesExactExpFused:
    case symmetricExactExpFused:
        return exactExpFused;
    case tilesExactExpUnfused:
    case symmetricExactExpUnfused:
        return exactExpUnfused;
    case tilesExactExpAarch64:
    case symmetricExactExpAarch64:
        return exactExpAarch64;
    default:
        return exactExpNone;
    }
}

// The computations of an exact form.
RowComputation tilesOf(ExactExpForm form)
{
    return form == exactExpFused     ? tilesExactExpFused
           : form == exactExpUnfused ? tilesExactExpUnfused
                                     : tilesExactExpAarch64;
}

RowComputation symmetricOf(ExactExpForm form)
{
    return form == exactExpFused     ? symmetricExactExpFused
           : form == exactExpUnfused ? symmetricExactExpUnfused
                                     : symmetricExactExpAarch64;
}

// The computation of the same exponential without the symmetry.
RowComputation unsymmetric(RowComputation computation)
{
    switch (computation) {
    case symmetricLibraryExp:
        return tilesLibraryExp;
    case symmetricExactExpFused:
        return tilesExactExpFused;
    case symmetricExactExpUnfused:
        return tilesExactExpUnfused;
    case symmetricExactExpAarch64:
        return tilesExactExpAarch64;
    default:
        return computation;
    }
}

// Seconds of work for one pair by the computation on a core of about
// 2.5 GHz (docs/benchmarks.md), on the slow side.
double pairSeconds(RowComputation computation, int numParams)
{
    const double perParam = 0.15e-9;
    switch (computation) {
    case plainLoop:
        return 6e-9 + 3e-9 * numParams;
    case arraysSleefExp4:
    case arraysSleefExp2:
    case arraysSleefExp1:
        return 5e-9 + 2.5e-9 * numParams;
    case tilesLibraryExp:
        return 6e-9 + perParam * numParams;
    case tilesSleefExp:
        return 2.2e-9 + perParam * numParams;
    case tilesExactExpFused:
    case tilesExactExpUnfused:
    case tilesExactExpAarch64:
        return 1.4e-9 + perParam * numParams;
    case symmetricLibraryExp:
        return 3.2e-9 + perParam * numParams / 2;
    case symmetricExactExpFused:
    case symmetricExactExpUnfused:
    case symmetricExactExpAarch64:
        return 0.9e-9 + perParam * numParams / 2;
    }
    return 6e-9 + 3e-9 * numParams;
}

// Everything the blocks of a call need; fixed before the first block.
struct Call {
    RowComputation computation;
    int numPoints;
    int numParams;
    const double *data;
    const double *scales;
    double *potentials;
    double *const *scratch; // one block per worker
    const double *copy;     // of the points, for the symmetric rows
    int numWorkers;
    int symmetricRows; // rows of each block of the symmetric rows
    int pieceLength;   // points of a piece, or rows of the whole arrays, or
                       // tiles of the symmetric rows
};

// The rows of each block of the symmetric rows: with workers, fewer, and
// with many workers on few points fewer still, so that there are at least
// eight blocks per worker for the wavefront.
int symmetricRowsFor(int numPoints, int numWorkers)
{
    int rows = numWorkers > 1      ? maxSharedSymmetricRows
               : numPoints > 32768 ? maxSymmetricRows
                                   : maxSymmetricRows / 2;
    while (rows > tileRows && static_cast<long>(numPoints) < 8L * numWorkers * rows) {
        rows /= 2;
    }
    return rows;
}

// What a piece of the call's blocks holds, from the cost of a pair.
int pieceLengthFor(const Call &call)
{
    const double pairs = pieceSeconds / pairSeconds(call.computation, call.numParams);
    const double limit = 1e9;
    if (isSymmetric(call.computation)) {
        // Tiles of symmetricRows rows by as many points, each pair once.
        const double tilePairs = 2.0 * call.symmetricRows * call.symmetricRows;
        return static_cast<int>(std::max(1.0, std::min(limit, pairs / tilePairs)));
    }
    if (isWholeArrays(call.computation)) {
        return static_cast<int>(std::max(1.0, std::min(limit, pairs / call.numPoints)));
    }
    // Points, for a block of the most rows; for tiles a whole number of
    // panels.
    const int points = static_cast<int>(std::max(1.0, std::min(limit, pairs / maxBlockRows)));
    if (isTiled(call.computation)) {
        const int panel = tilePanelPoints(call.numParams);
        return std::max(panel, points / panel * panel);
    }
    return points;
}

// The pairs a piece of the block computes.
long piecePairs(const Call &call, const Block &block)
{
    const long rows = block.rows;
    if (isSymmetric(call.computation)) {
        return 2L * call.pieceLength * call.symmetricRows * rows;
    }
    if (isWholeArrays(call.computation)) {
        return std::min<long>(call.pieceLength, rows) * call.numPoints;
    }
    return std::min<long>(call.pieceLength, call.numPoints) * rows;
}

// The block after previous (rows 0: there is none).
Block nextBlock(const Call &call, const Block &previous)
{
    const int first = previous.first + previous.rows;
    const int left = call.numPoints - first;
    int rows = 0;
    if (isSymmetric(call.computation)) {
        rows = call.symmetricRows;
    } else {
        rows = previous.rows == 0 ? tileRows : std::min(2 * previous.rows, maxBlockRows);
        if (call.numWorkers > 1) {
            // Towards the end, blocks that all workers can share.
            rows = std::min(rows, std::max(tileRows, left / (2 * call.numWorkers) / tileRows *
                                                         tileRows));
        }
    }
    return Block{previous.index + 1, first, std::min(rows, left)};
}

Block firstBlock(const Call &call)
{
    return nextBlock(call, Block{-1, 0, 0});
}

// Whether to go on with the next piece: asked between the pieces of a
// block, of the host on the calling thread, of the pool on a worker.
bool goOn(WorkerPool *pool)
{
    return pool ? !stopRequested(*pool) : !interruptPending();
}

// Rows firstRow .. firstRow + numRows - 1 against points firstPoint ..
// firstPoint + pointCount - 1, with the call's computation (neither the
// symmetric rows nor the whole arrays).
void computePairs(const Call &call, int firstRow, int numRows, int firstPoint, int pointCount,
                  double *scratch)
{
    switch (call.computation) {
#if KORVANE_TILES
    case tilesLibraryExp:
    case tilesExactExpFused:
    case tilesExactExpUnfused:
    case tilesExactExpAarch64:
        computeRowsTiled(formOf(call.computation), firstRow, numRows, firstPoint, pointCount,
                         call.numPoints, call.data, call.scales, call.numParams,
                         call.potentials, scratch);
        return;
#endif
#if defined(KORVANE_PIPELINE) && KORVANE_TILES
    case tilesSleefExp:
        computeRowsTiledSleef(firstRow, numRows, firstPoint, pointCount, call.numPoints,
                              call.data, call.scales, call.numParams, call.potentials,
                              scratch);
        return;
#endif
    default:
        // The plain loop, and any computation this module or CPU lacks
        // (never chosen: rowComputationRuns): the plain loop gives the
        // right potentials for it.
        computeRowsPlain(firstRow, numRows, firstPoint, pointCount, call.numPoints, call.data,
                         call.scales, call.numParams, call.potentials);
        return;
    }
}

// A step of a block of the call on the worker's scratch; pool is null on
// the calling thread.  For the symmetric rows, the step is the tile of the
// block's rows against the points of block `step`; otherwise the whole
// block, piece by piece.  False when told to stop between pieces.
bool computeStep(void *context, int worker, const Block &block, int step, WorkerPool *pool)
{
    const Call &call = *static_cast<const Call *>(context);
    double *scratch = call.scratch[worker];
    if (isSymmetric(call.computation)) {
#if KORVANE_TILES
        const int firstPoint = step * call.symmetricRows;
        computeSymmetricTile(formOf(call.computation), block.first, block.rows, firstPoint,
                             std::min(call.symmetricRows, call.numPoints - firstPoint),
                             call.numPoints, call.copy, call.scales, call.numParams,
                             call.potentials, scratch);
#endif
        return true;
    }
    if (isWholeArrays(call.computation)) {
#ifdef KORVANE_PIPELINE
        const VectorUnit unit = call.computation == arraysSleefExp4   ? avx2Unit
                                : call.computation == arraysSleefExp2 ? sse2Unit
                                                                      : scalarUnit;
        for (int i = block.first; i < block.first + block.rows; ++i) {
            if (i > block.first && (i - block.first) % call.pieceLength == 0 && !goOn(pool)) {
                return false;
            }
            computeRowVectorised(i, call.numPoints, call.numParams, call.data, call.scales,
                                 call.potentials, scratch, unit);
        }
#endif
        return true;
    }
    for (int first = 0; first < call.numPoints; first += call.pieceLength) {
        if (first > 0 && !goOn(pool)) {
            return false;
        }
        computePairs(call, block.first, block.rows, first,
                     std::min(call.pieceLength, call.numPoints - first), scratch);
    }
    return true;
}

// Block b of the symmetric rows has a step for each block of points from
// its own on (numSymmetricSteps of them in all); any other block is one
// step.
int numSymmetricSteps(const Call &call)
{
    return isSymmetric(call.computation)
               ? (call.numPoints + call.symmetricRows - 1) / call.symmetricRows
               : 0;
}

// The whole block on the calling thread, step by step, asking the host
// between pieces.
bool computeBlockHere(Call &call, const Block &block)
{
    const int numSteps = numSymmetricSteps(call);
    if (numSteps == 0) {
        return computeStep(&call, 0, block, 0, nullptr);
    }
    for (int step = block.index; step < numSteps; ++step) {
        if (step > block.index && (step - block.index) % call.pieceLength == 0 &&
            interruptPending()) {
            return false;
        }
        computeStep(&call, 0, block, step, nullptr);
    }
    return true;
}

void printProgress(const Block &block, int numPoints)
{
    for (int i = block.first; i < block.first + block.rows; ++i) {
        mexPrintf("...%d/%d...\n", i, numPoints);
    }
}

// The block loop.  Each block's progress lines are printed, in order,
// before it is handed over (or, without workers, computed); every row is
// computed by one worker alone, as it would be on one thread, so the
// potentials do not depend on the number of workers.
bool runBlocks(Call &call, int threadLimit, bool dryRun, CallReport &report)
{
    WorkerPool pool;
    startWorkers(pool, dryRun ? 1 : call.numWorkers, threadLimit, numSymmetricSteps(call),
                 computeStep, &call);
    report.workers = dryRun ? call.numWorkers : std::max(1, pool.numThreads);
    bool stopped = false;
    for (Block block = firstBlock(call); block.rows > 0; block = nextBlock(call, block)) {
        report.numBlocks = block.index + 1;
        report.largestBlockRows = std::max(report.largestBlockRows, block.rows);
        report.largestPiecePairs = std::max(report.largestPiecePairs, piecePairs(call, block));
        if (block.index == 0) {
            report.firstBlockRows = block.rows;
        }
        if (dryRun) {
            continue;
        }
        if (block.index > 0 && !waitForRoom(pool)) {
            stopped = true;
            break;
        }
        printProgress(block, call.numPoints);
        if (pool.numThreads > 0) {
            handOver(pool, block);
        } else if (!computeBlockHere(call, block)) {
            stopped = true;
            break;
        }
    }
    if (!stopped && !waitForAllDone(pool)) {
        stopped = true;
    }
    stopWorkers(pool);
    return !stopped;
}

// Up to count scratch blocks, into scratch[0 ..]; returns how many could be
// had.
int obtainScratch(int count, long length, double **scratch)
{
    int obtained = 0;
    while (obtained < count) {
        scratch[obtained] = static_cast<double *>(
            std::malloc(sizeof(double) * static_cast<std::size_t>(length)));
        if (!scratch[obtained]) {
            break;
        }
        ++obtained;
    }
    return obtained;
}

void releaseScratch(double **scratch, int count)
{
    for (int w = 0; w < count; ++w) {
        std::free(scratch[w]);
    }
}

// Doubles of a worker's scratch: a block of tiles, a tile of the symmetric
// rows, or the pipeline's staging, whichever is largest.
long scratchLength(int numPoints, int numParams)
{
    long length = std::max(tileScratchLength(numParams), symmetricScratchLength(numParams));
#ifdef KORVANE_PIPELINE
    length = std::max(length, stagingLength(numPoints, numParams));
#else
    (void)numPoints;
#endif
    return length;
}

// The workers a call can use: one per CPU available to the process (its
// affinity mask on Linux), no more than there are tiles of rows.
int usefulWorkers(int numPoints)
{
    int cpus = 1;
#if KORVANE_THREADS
#if defined(__linux__)
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        cpus = CPU_COUNT(&set);
    } else
#endif
    {
        cpus = static_cast<int>(std::thread::hardware_concurrency());
    }
#endif
    const int tiles = (numPoints + tileRows - 1) / tileRows;
    return std::max(1, std::min({cpus, tiles, maxWorkers}));
}

} // namespace

const char *rowComputationName(RowComputation computation)
{
    switch (computation) {
    case plainLoop:
        return "PlainLoop";
    case tilesLibraryExp:
        return "TilesLibraryExp";
    case tilesExactExpFused:
        return "TilesExactExpFused";
    case tilesExactExpUnfused:
        return "TilesExactExpUnfused";
    case tilesExactExpAarch64:
        return "TilesExactExpAarch64";
    case symmetricLibraryExp:
        return "SymmetricLibraryExp";
    case symmetricExactExpFused:
        return "SymmetricExactExpFused";
    case symmetricExactExpUnfused:
        return "SymmetricExactExpUnfused";
    case symmetricExactExpAarch64:
        return "SymmetricExactExpAarch64";
    case tilesSleefExp:
        return "TilesSleefExp";
    case arraysSleefExp4:
        return "ArraysSleefExp4";
    case arraysSleefExp2:
        return "ArraysSleefExp2";
    case arraysSleefExp1:
        return "ArraysSleefExp1";
    }
    return "?";
}

bool isSymmetric(RowComputation computation)
{
    return computation == symmetricLibraryExp || computation == symmetricExactExpFused ||
           computation == symmetricExactExpUnfused || computation == symmetricExactExpAarch64;
}

bool rowComputationRuns(RowComputation computation)
{
    switch (computation) {
    case plainLoop:
        return true;
    case tilesLibraryExp:
    case symmetricLibraryExp:
        return cpuHasTiles();
    case tilesExactExpFused:
    case symmetricExactExpFused:
        return exactExpFormOfLibrary() == exactExpFused;
    case tilesExactExpUnfused:
    case symmetricExactExpUnfused:
        return exactExpFormOfLibrary() == exactExpUnfused;
    case tilesExactExpAarch64:
    case symmetricExactExpAarch64:
        return exactExpFormOfLibrary() == exactExpAarch64;
    case tilesSleefExp:
        return pipelineModule && cpuHasTiles();
    case arraysSleefExp4:
        return pipelineModule && KORVANE_X86 && cpuHasTiles();
    case arraysSleefExp2:
        return pipelineModule && KORVANE_X86;
    case arraysSleefExp1:
        return pipelineModule;
    }
    return false;
}

bool symmetricRowsHold(int numPoints, const double *scales, int numParams)
{
    const int rounding = std::fegetround();
    if (rounding != FE_TONEAREST && rounding != FE_TOWARDZERO) {
        return false;
    }
    const std::ptrdiff_t stride = numPoints;
    for (int j = 0; j < numParams; ++j) {
        const double *column = scales + j * stride;
        std::uint64_t first;
        std::memcpy(&first, column, sizeof first);
        for (int k = 1; k < numPoints; ++k) {
            std::uint64_t bits;
            std::memcpy(&bits, column + k, sizeof bits);
            if (bits != first) {
                return false;
            }
        }
    }
    return true;
}

RowComputation chooseRowComputation(bool pipeline, int numPoints, bool haveScratch, bool tiles,
                                    ExactExpForm exactForm, bool symmetric)
{
    if (!haveScratch) {
        return plainLoop;
    }
    if (exactForm != exactExpNone) {
        return symmetric ? symmetricOf(exactForm) : tilesOf(exactForm);
    }
    const bool vectorised = pipeline && numPoints > vectorThreshold;
    if (tiles) {
        return vectorised ? tilesSleefExp : symmetric ? symmetricLibraryExp : tilesLibraryExp;
    }
    if (!vectorised) {
        return plainLoop;
    }
    return KORVANE_X86 ? arraysSleefExp2 : arraysSleefExp1;
}

namespace {

// computePotentialsWith, with every floating-point trap masked.
bool computeMasked(const CallSettings &settings, int numPoints, const double *data,
                   const double *scales, int numParams, double *potentials, CallReport *report)
{
    int numWorkers = settings.maxWorkers > 0 ? std::min(settings.maxWorkers, maxWorkers)
                                             : usefulWorkers(numPoints);
#if !KORVANE_THREADS
    numWorkers = 1;
#endif
    double *scratch[maxWorkers] = {};
    int wanted = numWorkers;
    if (settings.scratchLimit >= 0) {
        wanted = std::min(wanted, settings.scratchLimit);
    }
    const int numScratch = obtainScratch(wanted, scratchLength(numPoints, numParams), scratch);
    const bool symmetric = symmetricRowsHold(numPoints, scales, numParams);

    RowComputation computation = settings.computation;
    if (settings.choose) {
        computation = chooseRowComputation(pipelineModule, numPoints, numScratch > 0,
                                           cpuHasTiles(), exactExpFormOfLibrary(), symmetric);
    } else if (numScratch == 0) {
        computation = plainLoop;
    } else if (isSymmetric(computation) && !symmetric) {
        computation = unsymmetric(computation);
    }
    if (computation != plainLoop) {
        numWorkers = numScratch;
    }
    // The symmetric rows work on a copy of the points; without one, the
    // same exponential without the symmetry.
    double *copy = nullptr;
    if (isSymmetric(computation)) {
        if (settings.copyAvailable) {
            copy = static_cast<double *>(std::malloc(
                sizeof(double) * static_cast<std::size_t>(symmetricCopyLength(numPoints, numParams))));
        }
        if (copy) {
            copyForSymmetricRows(numPoints, data, numParams, copy);
        } else {
            computation = unsymmetric(computation);
        }
    }

    Call call{computation, numPoints, numParams, data, scales, potentials, scratch, copy,
              numWorkers, 0, 0};
    call.symmetricRows = symmetricRowsFor(numPoints, numWorkers);
    call.pieceLength = pieceLengthFor(call);

    CallReport done{computation, 0, 0, 0, 0, 0};
    const bool finished = runBlocks(call, settings.threadLimit, settings.dryRun, done);
    std::free(copy);
    releaseScratch(scratch, numScratch);
    if (report) {
        *report = done;
    }
    return finished;
}

} // namespace

bool computePotentialsWith(const CallSettings &settings, int numPoints, const double *data,
                           const double *scales, int numParams, double *potentials,
                           CallReport *report)
{
    // A caller may have unmasked floating-point traps (a debugging host or
    // module): the exact exponential's check overflows and underflows on
    // purpose, and a trap there would return to the same instruction for
    // ever.  The call computes with every trap masked, in the caller's
    // rounding and flushing, and gives the caller back its environment as
    // it was: its masks and its flags (so that no trap fires on the way
    // out).  The workers take the masked environment from this thread.
    std::fenv_t callersEnvironment;
    std::feholdexcept(&callersEnvironment);
    const bool finished = computeMasked(settings, numPoints, data, scales, numParams, potentials,
                                        report);
    std::fesetenv(&callersEnvironment);
    return finished;
}

bool computePotentials(int numPoints, const double *data, const double *scales, int numParams,
                       double *potentials)
{
    return computePotentialsWith(chosenByTheKernel(), numPoints, data, scales, numParams,
                                 potentials, nullptr);
}
