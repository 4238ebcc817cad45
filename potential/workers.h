// The worker threads of a call, in builds with threads (KORVANE_THREADS).
//
// The calling thread hands the call's blocks of rows over in row order.  A
// block is done in steps, by one worker at a time, in order:
//
// - independent blocks (numSteps 0): a block is one step, and each worker
//   takes the next block not yet taken;
// - the wavefront (numSteps > 0): block b has the steps b .. numSteps-1, and
//   its step s may run only once block b-1 has done its own step s.  A worker
//   claims the oldest block whose next step may run, and goes on along it
//   while the block before stays ahead; then it lets the block go and claims
//   another, so that a slow worker holds up no more than the blocks behind
//   its own, and the others work on what is ready meanwhile.
//
// Only the calling thread calls the host: while it waits for room to hand
// the next block over, and for the last blocks to be done, it asks the host
// at least every 50 ms whether to stop, and when told so raises the pool's
// stop, which the workers look at between steps (and between the pieces of
// a step).
//
// Every worker computes in the calling thread's floating-point environment
// (rounding mode, flush-to-zero, x87 precision), taken when the workers
// start, and takes no signals.
//
// Without threads the pool holds none: numThreads is 0, and the calling
// thread computes every block itself.
#ifndef KORVANE_WORKERS_H
#define KORVANE_WORKERS_H

#ifndef KORVANE_THREADS
#define KORVANE_THREADS 0
#endif

#include "potential.h"

// The most workers a call takes.
const int maxWorkers = 256;

// A block of rows: rows first .. first + rows - 1, the index-th block of the
// call.
struct Block {
    int index;
    std::ptrdiff_t first;
    int rows;
};

struct WorkerPool;

// The most blocks in flight (from the oldest not yet done on), for
// numThreads workers:
// the wavefront of numSteps > 0 steps a block needs more of them than
// workers, so that the others have work while one holds the blocks behind
// it up.
inline int blocksInFlightFor(int numThreads, int numSteps)
{
    return (numSteps == 0 ? 2 : 4) * numThreads;
}

// A worker's work on a step of a block it holds: computes it, on scratch of
// the given worker's own, asking poolStopped(*pool) between pieces; false
// when it stopped there.  context is the call's.
typedef bool (*StepWork)(void *context, int worker, const Block &block, int step,
                         WorkerPool *pool);

// The calling thread's question to the host, whether to stop (true: stop);
// context is the call's.
typedef bool (*StopQuestion)(void *context);

#if KORVANE_THREADS

#include <atomic>
#include <cfenv>
#include <condition_variable>
#include <mutex>
#include <thread>

// Room for the blocks handed over and not yet done.
const int maxBlocksInFlight = 4 * maxWorkers;

struct WorkerPool {
    int numThreads;
    int numSteps; // 0: independent blocks
    StepWork work;
    StopQuestion stopAsked;
    void *context;
    int blocksInFlight; // the most blocks in flight

    std::mutex mutex;
    std::condition_variable workMayBeReady; // the workers wait on it
    std::condition_variable blockDone;      // the calling thread waits on it
    // Under the mutex: the blocks handed over so far, the oldest not yet
    // done and let go by its worker (every block before it is), and whether
    // the calling thread has handed over its last.  The blocks from the
    // oldest undone on are those in flight: they and the one before them
    // (whose steps the oldest may still wait for) each keep their entry.
    int numHandedOver;
    int oldestUndone;
    bool noMoreBlocks;
    std::atomic<bool> stop;

    // Block b lives in entry b % (maxBlocksInFlight + 1) while it is in
    // flight: whether a worker holds it (under the mutex), and its next step.
    Block blocks[maxBlocksInFlight + 1];
    bool held[maxBlocksInFlight + 1];
    std::atomic<int> nextStep[maxBlocksInFlight + 1];

    std::fenv_t environment;
    unsigned int sseControl;
    unsigned short x87Control;
    std::thread threads[maxWorkers];
};

#else

struct WorkerPool {
    int numThreads;
    int blocksInFlight;
    StopQuestion stopAsked;
    void *context;
};

#endif

// Starts up to count workers (none when count is 1; at most threadLimit,
// -1 for no limit) for blocks of numSteps steps each (0: independent
// blocks), each running work(context, ...) on the steps of the blocks
// handed over; the calling thread asks the host with stopAsked(context).
// Returns how many could be started, also in pool.numThreads.
int startWorkers(WorkerPool &pool, int count, int threadLimit, int numSteps, StepWork work,
                 StopQuestion stopAsked, void *context);

// On the calling thread, before a block is handed over: waits until the
// workers have room for it, asking the host at least once; false (and the
// pool stopped) when the host says to stop.  Without workers it only asks.
bool waitForRoom(WorkerPool &pool);

// Hands the block over to the workers.
void handOver(WorkerPool &pool, const Block &block);

// On the calling thread, after the last block: waits until every block
// handed over is done, asking the host at least every 50 ms; false (and the
// pool stopped) when the host says to stop.
bool waitForAllDone(WorkerPool &pool);

// Lets the workers end, once their blocks are done or at once when the pool
// was stopped, and joins them.
void stopWorkers(WorkerPool &pool);

// For workers, between pieces: true once the pool was stopped.
bool poolStopped(WorkerPool &pool);

#endif
