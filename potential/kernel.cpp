// computePotentials and computeFieldReporting: the choice of the row
// computation, and the one block loop that prints the progress lines, has
// the rows computed and asks the host whether to stop.  A call's rows are
// its points, or other rows at which the points' field is computed.
//
// Built once per module: KORVANE_FP_MODULE compiles korvane_fp's pipeline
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
// - The plain rows: blocks of 8 rows, doubling up to
//   blockRowsFor(numParams) (with workers, at most the rows left over
//   twice the workers), each against the points in ranges; every row adds
//   its terms over k in increasing order, one range after the other.
// - The symmetric rows (only where the rows are the points): blocks I of
//   symmetricRows rows (fewer with many workers on few points, so that the
//   wavefront below keeps all of them busy).  Block I computes
//   the tiles (I, J) for J = I, I+1, ..., one step each: the diagonal tile
//   on the row side alone, then each later tile adding its terms to the rows
//   of I and to those of J.  A row of block J so gets the terms of the
//   points of blocks 0, 1, ..., J-1 from their blocks, in that order, then
//   those of its own block and of the later ones from its own: every row
//   still adds its terms over k in increasing order.  With workers, block I
//   computes its tile (I, J) only once block I-1 has done its tile (I-1, J):
//   the wavefront, which the worker pool keeps.
#include "potential.h"

#include "blocking.h"
#include "calls.h"
#include "simd.h"
#include "workers.h"

#ifdef KORVANE_FP_MODULE
#include "pipeline.h"
#endif

#include <algorithm>
#include <atomic>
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

// The most work of a piece, in seconds by the cost of the computation
// (pairSeconds), so that the host is asked about Ctrl-C well within 0.2 s.
const double pieceSeconds = 0.02;

// Seconds of work for one pair by the computation on a core of about
// 2.5 GHz (docs/benchmarks.md), on the slow side.
double pairSeconds(RowComputation c, int numParams)
{
    const double perParam = 0.15e-9;
    const bool exact = isExactExp(c.exp);
    switch (c.walk) {
    case plainPairs:
        break;
    case wholeArrays:
        return 5e-9 + 2.5e-9 * numParams;
    case tiledPairs:
        return (exact ? 1.4e-9 : c.exp == expSleef ? 2.2e-9 : 6e-9) + perParam * numParams;
    case symmetricPairs:
        return (exact ? 0.9e-9 : 3.2e-9) + perParam * numParams / 2;
    }
    return 6e-9 + 3e-9 * numParams;
}

// Everything the blocks of a call need; fixed before the first block.
struct Call {
    RowComputation computation = plainLoop;
    PointSet points = {};
    double *potentials = nullptr;
    double *const *scratch = nullptr; // one block per worker
    // The symmetric rows: the block whose rows each worker's scratch holds
    // packed (-1: none yet), written by that worker alone.
    std::ptrdiff_t *packedBlock = nullptr;
    int numWorkers = 1;
    int symmetricRows = 0; // rows of each block of the symmetric rows
    // What a piece of a block holds, by the walk: points (plain and tiled
    // pairs), rows (whole arrays) or steps, tiles of symmetricRows rows
    // against as many points (symmetric pairs).
    int piecePoints = 0;
    int pieceRows = 0;
    int pieceSteps = 0;
    // Where the progress goes (null: the progress lines), the pairs of the
    // whole call, and the pairs computed so far, counted by whoever
    // computes them.
    ProgressHook progress = nullptr;
    void *progressContext = nullptr;
    double totalPairs = 0.0;
    mutable std::atomic<long long> pairsDone{0};
    // The tiles' vectors of terms not formed, and the points they left out
    // of a tile of rows whole, summed over the workers.
    mutable std::atomic<long long> vectorsSkipped{0};
    mutable std::atomic<long long> pointsLeftOut{0};
    // The rows the tiles packed into a worker's scratch, summed over the
    // blocks and the workers.
    mutable std::atomic<long long> rowsPacked{0};
};

// The rows of each block of the symmetric rows: the most, and with many
// workers on few points fewer, so that there are at least eight blocks per
// worker for the wavefront; a multiple of the lanes' tile rows (tile).
// (Each tile packs its points, and a worker a block's rows once: larger
// tiles pack less for their pairs.)
int symmetricRowsFor(std::ptrdiff_t numPoints, int numWorkers, int tile)
{
    int rows = maxSymmetricRows;
    while (rows > tile && numPoints < static_cast<std::ptrdiff_t>(8) * numWorkers * rows) {
        rows /= 2;
    }
    return rows;
}

// What a piece of the call's blocks holds, from the cost of a pair.
void setPieces(Call &call)
{
    const double pairs = pieceSeconds / pairSeconds(call.computation, call.points.numParams);
    const double limit = 1e9;
    // Tiles of symmetricRows rows by as many points, each pair once.
    const double tilePairs = 2.0 * call.symmetricRows * call.symmetricRows;
    call.pieceSteps = static_cast<int>(std::max(1.0, std::min(limit, pairs / tilePairs)));
    call.pieceRows = static_cast<int>(
        std::max(1.0, std::min(limit, pairs / static_cast<double>(call.points.numPoints))));
    // Points, for a block of the most rows; for tiles a whole number of
    // panels.
    call.piecePoints = static_cast<int>(
        std::max(1.0, std::min(limit, pairs / blockRowsFor(call.points.numParams))));
    if (call.computation.walk == tiledPairs) {
        const int panel = tilePanelPoints(call.points.numParams);
        call.piecePoints = std::max(panel, call.piecePoints / panel * panel);
    }
}

// The pairs a piece of the block computes.
long long piecePairs(const Call &call, const Block &block)
{
    const long long rows = block.rows;
    switch (call.computation.walk) {
    case symmetricPairs:
        return 2LL * call.pieceSteps * call.symmetricRows * rows;
    case wholeArrays:
        return std::min<long long>(call.pieceRows, rows) * call.points.numPoints;
    default:
        return std::min<long long>(call.piecePoints, call.points.numPoints) * rows;
    }
}

// The block after previous (rows 0: there is none).
Block nextBlock(const Call &call, const Block &previous)
{
    const std::ptrdiff_t first = previous.first + previous.rows;
    const std::ptrdiff_t left = call.points.numRows - first;
    int rows = 0;
    if (call.computation.walk == symmetricPairs) {
        rows = call.symmetricRows;
    } else {
        const int tile = tileRowsOf(call.computation.lanes);
        rows = previous.rows == 0 ? tile
                                  : std::min(2 * previous.rows, blockRowsFor(call.points.numParams));
        if (call.numWorkers > 1) {
            // Towards the end, blocks that all workers can share.
            const std::ptrdiff_t shared = left / (2 * call.numWorkers) / tile * tile;
            rows = static_cast<int>(std::min<std::ptrdiff_t>(rows, std::max<std::ptrdiff_t>(tile, shared)));
        }
    }
    return Block{previous.index + 1, first, static_cast<int>(std::min<std::ptrdiff_t>(rows, left))};
}

Block firstBlock(const Call &call)
{
    return nextBlock(call, Block{-1, 0, 0});
}

// The pairs the call computes (the symmetric rows: block b against the
// points from its own on).
void setTotals(Call &call)
{
    const double n = static_cast<double>(call.points.numPoints);
    const double q = static_cast<double>(call.points.numRows);
    double pairs = q * n;
    if (call.computation.walk == symmetricPairs) {
        pairs = 0.0;
        for (Block block = firstBlock(call); block.rows > 0; block = nextBlock(call, block)) {
            pairs += block.rows * (n - static_cast<double>(block.first));
        }
    }
    call.totalPairs = pairs;
}

// The calling thread asks the host whether to stop, after handing it the
// progress so far.
bool stopAsked(const Call &call)
{
    if (call.progress) {
        const double done = static_cast<double>(call.pairsDone.load(std::memory_order_relaxed));
        call.progress(call.progressContext, CallProgress{std::min(1.0, done / call.totalPairs)});
    }
    return hostAsksToStop();
}

// stopAsked of the call, as the pool asks it.
bool stopAskedOf(void *call)
{
    return stopAsked(*static_cast<const Call *>(call));
}

// Whether to stop before the next piece: asked between the pieces of a
// block, of the host on the calling thread, of the pool on a worker.
bool stopAskedBetweenPieces(const Call &call, WorkerPool *pool)
{
    return pool ? poolStopped(*pool) : stopAsked(call);
}

// Counts pairs computed, for the progress.
void countPairs(const Call &call, long long pairs)
{
    call.pairsDone.fetch_add(pairs, std::memory_order_relaxed);
}

// A block of the whole arrays, row by row, asking between pieces.
bool computeArrayRows(const Call &call, const Block &block, double *scratch, WorkerPool *pool)
{
    for (std::ptrdiff_t i = block.first; i < block.first + block.rows; ++i) {
        if (i > block.first && (i - block.first) % call.pieceRows == 0 &&
            stopAskedBetweenPieces(call, pool)) {
            return false;
        }
        computeRowArrays(call.computation, call.points, i, call.potentials, scratch);
        countPairs(call, call.points.numPoints);
    }
    return true;
}

// A block of the plain or tiled pairs against every point, piece by piece.
bool computePairRows(const Call &call, const Block &block, double *scratch, WorkerPool *pool)
{
    const std::ptrdiff_t n = call.points.numPoints;
    for (std::ptrdiff_t first = 0; first < n; first += call.piecePoints) {
        if (first > 0 && stopAskedBetweenPieces(call, pool)) {
            return false;
        }
        const Span rows{block.first, block.rows};
        const Span cols{first, std::min<std::ptrdiff_t>(call.piecePoints, n - first)};
        if (call.computation.walk == tiledPairs) {
            long leftOut = 0;
            // The block's first piece packs its rows; the later ones
            // take them from scratch.
            const bool packRows = first == 0;
            if (packRows) {
                call.rowsPacked.fetch_add(rows.count, std::memory_order_relaxed);
            }
            call.vectorsSkipped.fetch_add(computeRowsTiled(call.computation, call.points, rows,
                                                           cols, packRows, call.potentials,
                                                           scratch, &leftOut),
                                          std::memory_order_relaxed);
            call.pointsLeftOut.fetch_add(leftOut, std::memory_order_relaxed);
        } else {
            computeRowsPlain(call.points, rows, cols, call.potentials);
        }
        countPairs(call, static_cast<long long>(rows.count) * static_cast<long long>(cols.count));
    }
    return true;
}

// A step of a block of the call on the worker's scratch; pool is null on
// the calling thread.  For the symmetric rows, the step is the tile of the
// block's rows against the points of block `step`; otherwise the whole
// block, piece by piece.  False when told to stop between pieces.
bool computeStep(void *context, int worker, const Block &block, int step, WorkerPool *pool)
{
    const Call &call = *static_cast<const Call *>(context);
    double *scratch = call.scratch[worker];
    switch (call.computation.walk) {
    case symmetricPairs: {
        const std::ptrdiff_t firstPoint = static_cast<std::ptrdiff_t>(step) * call.symmetricRows;
        const Span cols{firstPoint, std::min<std::ptrdiff_t>(call.symmetricRows,
                                                            call.points.numPoints - firstPoint)};
        const bool packRows = call.packedBlock[worker] != block.index;
        call.packedBlock[worker] = block.index;
        if (packRows) {
            call.rowsPacked.fetch_add(block.rows, std::memory_order_relaxed);
        }
        call.vectorsSkipped.fetch_add(computeSymmetricTile(call.computation, call.points,
                                                           Span{block.first, block.rows}, cols,
                                                           packRows, call.potentials, scratch),
                                      std::memory_order_relaxed);
        countPairs(call, static_cast<long long>(block.rows) * static_cast<long long>(cols.count));
        break;
    }
    case wholeArrays:
        if (!computeArrayRows(call, block, scratch, pool)) {
            return false;
        }
        break;
    default:
        if (!computePairRows(call, block, scratch, pool)) {
            return false;
        }
        break;
    }
    return true;
}

// Block b of the symmetric rows has a step for each block of points from
// its own on (numSymmetricSteps of them in all); any other block is one
// step.
int numSymmetricSteps(const Call &call)
{
    return call.computation.walk == symmetricPairs
               ? static_cast<int>((call.points.numPoints + call.symmetricRows - 1) /
                                  call.symmetricRows)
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
        if (step > block.index && (step - block.index) % call.pieceSteps == 0 &&
            stopAsked(call)) {
            return false;
        }
        computeStep(&call, 0, block, step, nullptr);
    }
    return true;
}

void printProgress(const Block &block, std::ptrdiff_t numRows)
{
    for (std::ptrdiff_t i = block.first; i < block.first + block.rows; ++i) {
        mexPrintf("...%lld/%lld...\n", static_cast<long long>(i), static_cast<long long>(numRows));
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
                 computeStep, stopAskedOf, &call);
    report.workers = dryRun ? call.numWorkers : std::max(1, pool.numThreads);
    // A dry run starts no workers: the bound its workers would have.
    report.blocksInFlight = !dryRun            ? pool.blocksInFlight
                            : report.workers > 1 ? blocksInFlightFor(report.workers, numSymmetricSteps(call))
                                                 : 0;
    if (call.progress && !dryRun) {
        call.progress(call.progressContext, CallProgress{0.0});
    }
    bool stopped = false;
    for (Block block = firstBlock(call); block.rows > 0; block = nextBlock(call, block)) {
        report.numBlocks = block.index + 1;
        report.rowsOfBlocks += block.rows;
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
        if (!call.progress) {
            printProgress(block, call.points.numRows);
        }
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

// The points of korvane_fp's whole arrays in a call, for its scratch: at
// most maxWholeArrayPoints (0 in the other modules).
int wholeArrayPointsOf(const PointSet &points)
{
    return isFpModule() ? static_cast<int>(std::min<std::ptrdiff_t>(points.numPoints,
                                                                    maxWholeArrayPoints))
                        : 0;
}

// The workers a call can use: one per CPU available to the process (its
// affinity mask on Linux), no more than there are tiles of rows.
int usefulWorkers(std::ptrdiff_t numRows)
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
    const std::ptrdiff_t tiles = (numRows + tileRows - 1) / tileRows;
    return static_cast<int>(std::max<std::ptrdiff_t>(1, std::min<std::ptrdiff_t>(tiles, std::min(cpus, maxWorkers))));
}

} // namespace

namespace {

// The same pairs without the symmetry.
RowComputation unsymmetric(RowComputation c)
{
    return c.walk == symmetricPairs ? RowComputation{tiledPairs, c.exp, c.lanes} : c;
}

// Whether the rows of a call may be symmetric: they are its points, every
// point has the factors of point 0 and the rounding allows it.
bool symmetricCall(const PointSet &points)
{
    return rowsArePoints(points) &&
           symmetricRowsHold(points.scalesPerPoint ? points.numPoints : 1, points.scales,
                             points.numParams);
}

// The computation of a call as settings say, given the scratch blocks it
// could have: chosen as computePotentials does, or the one asked for,
// which falls back to the plain loop without scratch and to its tiles
// where the rows may not be symmetric.  korvane_fp's whole arrays compute
// the rows of its own calls only (the rows are the points, the factors a
// matrix, at most maxWholeArrayPoints points): any other call goes to the
// plain loop, which gives the same potentials.
RowComputation computationOf(const CallSettings &settings, const PointSet &points, int numScratch)
{
    const bool symmetric = symmetricCall(points);
    RowComputation c = settings.computation;
    if (settings.choose) {
        // The sample of far pairs only where tiles can be chosen.
        const LaneSet lanes = tileLanesOfCpu();
        const bool tiles = numScratch > 0 && lanes != scalarLanes;
        // The sample's sets of rows, as many as a look of the tiles serves.
        const int sampleRows = lookRowsOf(tileRowsOf(lanes), points.numParams);
        c = chooseRowComputation(isFpModule(), points.numPoints, numScratch > 0, lanes,
                                 exactExpFormOfLibrary(),
                                 symmetric && !(tiles && farPairsPrevail(points, sampleRows)));
    } else if (numScratch == 0) {
        c = plainLoop;
    } else if (!symmetric) {
        c = unsymmetric(c);
    }
    const bool ownCall = rowsArePoints(points) && points.scalesPerPoint &&
                         points.numPoints <= maxWholeArrayPoints;
    return c.walk == wholeArrays && !ownCall ? plainLoop : c;
}

// computeFieldWith, with every floating-point trap masked.
bool computeMasked(const CallSettings &settings, const PointSet &points, double *potentials,
                   CallReport *report)
{
    int numWorkers = settings.maxWorkers > 0 ? std::min(settings.maxWorkers, maxWorkers)
                                             : usefulWorkers(points.numRows);
#if !KORVANE_THREADS
    numWorkers = 1;
#endif
    double *scratch[maxWorkers] = {};
    const int wanted = settings.scratchLimit >= 0 ? std::min(numWorkers, settings.scratchLimit)
                                                  : numWorkers;
    const int numScratch =
        obtainScratch(wanted, callScratchLength(points.numParams, wholeArrayPointsOf(points)), scratch);
    const RowComputation computation = computationOf(settings, points, numScratch);
    if (computation != plainLoop) {
        numWorkers = numScratch;
    }

    std::ptrdiff_t packedBlock[maxWorkers];
    std::fill(packedBlock, packedBlock + maxWorkers, -1);
    Call call;
    call.computation = computation;
    call.points = points;
    call.potentials = potentials;
    call.scratch = scratch;
    call.packedBlock = packedBlock;
    call.numWorkers = numWorkers;
    call.progress = settings.progress;
    call.progressContext = settings.progressContext;
    call.symmetricRows =
        symmetricRowsFor(points.numPoints, numWorkers, tileRowsOf(computation.lanes));
    setPieces(call);
    setTotals(call);

    CallReport done;
    done.computation = computation;
    done.totalPairs = call.totalPairs;
    const bool finished = runBlocks(call, settings.threadLimit, settings.dryRun, done);
    done.skippedVectors = call.vectorsSkipped.load();
    done.skippedTerms = done.skippedVectors * doublesPerVector(computation.lanes);
    done.pointsLeftOut = call.pointsLeftOut.load();
    done.rowsPacked = call.rowsPacked.load();
    releaseScratch(scratch, numScratch);
    if (report) {
        *report = done;
    }
    return finished;
}

} // namespace

bool computeFieldWith(const CallSettings &settings, const PointSet &points, double *potentials,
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
    const bool finished = computeMasked(settings, points, potentials, report);
    std::fesetenv(&callersEnvironment);
    return finished;
}

bool computePotentialsWith(const CallSettings &settings, std::ptrdiff_t numPoints,
                           const double *data, const double *scales, int numParams,
                           double *potentials, CallReport *report)
{
    return computeFieldWith(settings, pointsAtThemselves(data, scales, numPoints, numParams),
                            potentials, report);
}

bool computePotentials(int numPoints, const double *data, const double *scales, int numParams,
                       double *potentials)
{
    return computePotentialsWith(chosenByTheKernel(), numPoints, data, scales, numParams,
                                 potentials, nullptr);
}

bool computeFieldReporting(std::ptrdiff_t numPoints, const double *data, const double *scales,
                           bool scalesPerPoint, int numParams, const double *rows,
                           std::ptrdiff_t numRows, double *potentials, int numThreads,
                           ProgressHook hook, void *hookContext, int *threadsUsed)
{
    CallSettings settings = chosenByTheKernel();
    settings.maxWorkers = numThreads;
    settings.progress = hook;
    settings.progressContext = hookContext;
    CallReport report{};
    const bool finished = computeFieldWith(
        settings, PointSet{data, scales, numPoints, numParams, scalesPerPoint, rows, numRows},
        potentials, &report);
    *threadsUsed = report.workers;
    return finished;
}
