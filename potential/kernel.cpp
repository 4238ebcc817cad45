// computePotentials: the choice of the row computation, and the one block
// loop that prints the progress lines, computes the rows and asks the host
// whether to stop.
//
// Built once per module: KORVANE_PIPELINE compiles korvane_fp's pipeline
// in; KORVANE_THREADS (a build option, off by default) lets the block loop
// hand its blocks to one worker per CPU.  Without it, everything runs on the
// calling thread.
#include "potential.h"

#include "rows.h"
#include "simd.h"

#ifdef KORVANE_PIPELINE
#include "pipeline.h"
#endif

#include <algorithm>
#include <chrono>
#include <cstdlib>

#if KORVANE_THREADS
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#if defined(__unix__) || defined(__APPLE__)
#include <pthread.h>
#include <signal.h>
#endif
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

// The most workers a call takes, the calling thread included.
const int maxWorkers = 256;

// The time one wave of blocks should take: long enough that a block of
// tiles shares each packed panel among many rows, short enough that an
// interrupt is seen well within 0.2 s.  Blocks start small and double up to
// maxBlockRows while a wave takes less than growBelow; they halve when one
// takes more than shrinkAbove.
const double growBelowSeconds = 0.05;
const double shrinkAboveSeconds = 0.15;

bool isTiled(RowComputation computation)
{
    return computation == tilesLibraryExp || computation == tilesExactExpFused ||
           computation == tilesExactExpUnfused || computation == tilesSleefExp;
}

bool cpuHasAvx2Code()
{
#if KORVANE_X86
    return cpuHasAvx2();
#else
    return false;
#endif
}

// Rows 0 .. numRows-1 of potentials, from firstRow on, with the given
// computation; scratch is the worker's own.
void computeBlock(RowComputation computation, int firstRow, int numRows, int numPoints,
                  const double *data, const double *scales, int numParams, double *potentials,
                  double *scratch)
{
#ifdef KORVANE_PIPELINE
    VectorUnit unit = scalarUnit;
#endif
    switch (computation) {
#if KORVANE_X86
    case tilesLibraryExp:
    case tilesExactExpFused:
    case tilesExactExpUnfused:
        computeRowsTiled(computation == tilesExactExpFused     ? exactExpFused
                         : computation == tilesExactExpUnfused ? exactExpUnfused
                                                               : exactExpNone,
                         firstRow, numRows, numPoints, data, scales, numParams, potentials,
                         scratch);
        return;
#endif
#if defined(KORVANE_PIPELINE) && KORVANE_X86
    case tilesSleefExp:
        computeRowsTiledSleef(firstRow, numRows, numPoints, data, scales, numParams, potentials,
                              scratch);
        return;
    case arraysSleefExp4:
        unit = avx2Unit;
        break;
    case arraysSleefExp2:
        unit = sse2Unit;
        break;
#endif
#ifdef KORVANE_PIPELINE
    case arraysSleefExp1:
        break;
#endif
    default:
        // The plain loop, and any computation this module or CPU lacks
        // (never chosen: rowComputationRuns): the plain loop gives the
        // right potentials for it.
        computeRowsPlain(firstRow, numRows, numPoints, data, scales, numParams, potentials);
        return;
    }
#ifdef KORVANE_PIPELINE
    for (int i = firstRow; i < firstRow + numRows; ++i) {
        computeRowVectorised(i, numPoints, numParams, data, scales, potentials, scratch, unit);
    }
#endif
}

void printProgress(int firstRow, int numRows, int numPoints)
{
    for (int i = firstRow; i < firstRow + numRows; ++i) {
        mexPrintf("...%d/%d...\n", i, numPoints);
    }
}

// Doubles of a worker's scratch: a block of tiles, or the pipeline's
// staging, whichever is larger.
long scratchLength(int numPoints, int numParams)
{
    long length = tileScratchLength(numParams);
#ifdef KORVANE_PIPELINE
    length = std::max(length, stagingLength(numPoints, numParams));
#else
    (void)numPoints;
#endif
    return length;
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

int nextBlockRows(int blockRows, int granule, double seconds)
{
    if (seconds < growBelowSeconds && 2 * blockRows <= maxBlockRows) {
        return 2 * blockRows;
    }
    if (seconds > shrinkAboveSeconds && blockRows / 2 >= granule) {
        return blockRows / 2;
    }
    return blockRows;
}

// Blocks a wave holds per worker, with threads: more than one, so that the
// calling thread, which prints the next wave's lines first, does not hold
// the wave up.
const int blocksPerWorker = 2;

// The block loop.  A wave of blocks is computed by all workers, each taking
// the next block not yet taken.  The progress lines of every wave are
// printed, in order, before it is computed: the calling thread prints the
// next wave's lines while the other workers start on the current one, then
// takes blocks itself, and asks the host between waves whether to stop.
// Only the calling thread calls the host.  Every row is computed by one
// worker alone, as it would be on one thread, so the potentials do not
// depend on the number of workers.
bool runBlocks(RowComputation computation, int numWorkers, double *const *scratch, int numPoints,
               const double *data, const double *scales, int numParams, double *potentials)
{
    const int granule = isTiled(computation) ? tileRows : 1;

    // The wave being computed: rows waveFirst .. waveFirst + waveRows - 1 in
    // blocks of waveBlockRows; nextBlock is the first not yet taken.
    int waveFirst = 0;
    int waveRows = 0;
    int waveBlockRows = granule;
#if KORVANE_THREADS
    std::atomic<int> nextBlock{0};
#else
    int nextBlock = 0;
#endif
    auto takeBlocks = [&](int worker) {
        const int numBlocks = (waveRows + waveBlockRows - 1) / waveBlockRows;
        for (int b = nextBlock++; b < numBlocks; b = nextBlock++) {
            const int begin = waveFirst + b * waveBlockRows;
            const int count = std::min(waveBlockRows, waveFirst + waveRows - begin);
            computeBlock(computation, begin, count, numPoints, data, scales, numParams,
                         potentials, scratch[worker]);
        }
    };

#if KORVANE_THREADS
    std::mutex mutex;
    std::condition_variable waveReady;
    std::condition_variable waveDone;
    int waveNumber = 0;
    int pending = 0;
    bool finished = false;
    auto work = [&](int worker) {
        int seen = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex);
                waveReady.wait(lock, [&] { return finished || waveNumber != seen; });
                if (finished) {
                    return;
                }
                seen = waveNumber;
            }
            takeBlocks(worker);
            std::lock_guard<std::mutex> lock(mutex);
            if (--pending == 0) {
                waveDone.notify_one();
            }
        }
    };

    // The workers take no signals: the host's handlers run on its own thread.
    std::thread threads[maxWorkers];
    int numThreads = 0;
#if defined(__unix__) || defined(__APPLE__)
    sigset_t all;
    sigset_t saved;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &saved);
#endif
    for (int w = 1; w < numWorkers; ++w) {
        try {
            threads[numThreads] = std::thread(work, w);
        } catch (const std::system_error &) {
            break;
        } catch (const std::bad_alloc &) {
            break;
        }
        ++numThreads;
    }
#if defined(__unix__) || defined(__APPLE__)
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
#endif
    const int blocksPerWave = numThreads == 0 ? 1 : blocksPerWorker * (numThreads + 1);
#else
    (void)numWorkers;
    const int blocksPerWave = 1;
#endif

    bool stopped = false;
    int first = 0;
    int blockRows = granule;
    int rows = std::min(numPoints, blocksPerWave * blockRows);
    double lastSeconds = 0.0;
    printProgress(first, rows, numPoints);
    while (first < numPoints) {
        const auto start = std::chrono::steady_clock::now();
        {
#if KORVANE_THREADS
            std::lock_guard<std::mutex> lock(mutex);
            pending = numThreads;
            ++waveNumber;
#endif
            waveFirst = first;
            waveRows = rows;
            waveBlockRows = blockRows;
            nextBlock = 0;
        }
#if KORVANE_THREADS
        waveReady.notify_all();
#endif
        // The next wave, its blocks sized by how long the last wave took,
        // and its lines, printed while the others compute this one.
        const int nextFirst = first + rows;
        const int nextBlockRowsOfWave = nextBlockRows(blockRows, granule, lastSeconds);
        const int nextRows = std::min(numPoints - nextFirst, blocksPerWave * nextBlockRowsOfWave);
        printProgress(nextFirst, nextRows, numPoints);
        takeBlocks(0);
#if KORVANE_THREADS
        {
            std::unique_lock<std::mutex> lock(mutex);
            waveDone.wait(lock, [&] { return pending == 0; });
        }
#endif
        const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
        lastSeconds = seconds.count();
        first = nextFirst;
        rows = nextRows;
        blockRows = nextBlockRowsOfWave;
        if (first < numPoints && interruptPending()) {
            stopped = true;
            break;
        }
    }

#if KORVANE_THREADS
    {
        std::lock_guard<std::mutex> lock(mutex);
        finished = true;
    }
    waveReady.notify_all();
    for (int t = 0; t < numThreads; ++t) {
        threads[t].join();
    }
#endif
    return !stopped;
}

// Runs the call's rows with the computation on up to numWorkers workers,
// each with scratch of its own; without scratch, the plain loop, which needs
// none.
bool runCall(RowComputation computation, bool chooseHere, int numWorkers, int numPoints,
             const double *data, const double *scales, int numParams, double *potentials)
{
#if !KORVANE_THREADS
    numWorkers = 1;
#endif
    double *scratch[maxWorkers] = {};
    const int numScratch =
        obtainScratch(std::min(numWorkers, maxWorkers), scratchLength(numPoints, numParams), scratch);
    if (chooseHere) {
        computation = chooseRowComputation(pipelineModule, numPoints, numScratch > 0,
                                           cpuHasAvx2Code(), exactExpFormOfLibrary());
    } else if (numScratch == 0) {
        computation = plainLoop;
    }
    const int workers = computation == plainLoop ? numWorkers : numScratch;
    const bool done =
        runBlocks(computation, workers, scratch, numPoints, data, scales, numParams, potentials);
    releaseScratch(scratch, numScratch);
    return done;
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

bool rowComputationRuns(RowComputation computation)
{
    switch (computation) {
    case plainLoop:
        return true;
    case tilesLibraryExp:
        return cpuHasAvx2Code();
    case tilesExactExpFused:
        return exactExpFormOfLibrary() == exactExpFused;
    case tilesExactExpUnfused:
        return exactExpFormOfLibrary() == exactExpUnfused;
    case tilesSleefExp:
    case arraysSleefExp4:
        return pipelineModule && cpuHasAvx2Code();
    case arraysSleefExp2:
        return pipelineModule && KORVANE_X86;
    case arraysSleefExp1:
        return pipelineModule;
    }
    return false;
}

RowComputation chooseRowComputation(bool pipeline, int numPoints, bool haveScratch,
                                    bool cpuHasAvx2, ExactExpForm exactForm)
{
    if (!haveScratch) {
        return plainLoop;
    }
    if (exactForm == exactExpFused) {
        return tilesExactExpFused;
    }
    if (exactForm == exactExpUnfused) {
        return tilesExactExpUnfused;
    }
    const bool vectorised = pipeline && numPoints > vectorThreshold;
    if (cpuHasAvx2) {
        return vectorised ? tilesSleefExp : tilesLibraryExp;
    }
    if (!vectorised) {
        return plainLoop;
    }
    return KORVANE_X86 ? arraysSleefExp2 : arraysSleefExp1;
}

bool computePotentials(int numPoints, const double *data, const double *scales, int numParams,
                       double *potentials)
{
    return runCall(plainLoop, true, usefulWorkers(numPoints), numPoints, data, scales,
                   numParams, potentials);
}

bool computePotentialsWith(RowComputation computation, int maxWorkersOfCall, int numPoints,
                           const double *data, const double *scales, int numParams,
                           double *potentials)
{
    return runCall(computation, false, std::max(1, maxWorkersOfCall), numPoints, data, scales,
                   numParams, potentials);
}
