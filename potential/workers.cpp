#include "workers.h"

#if KORVANE_THREADS

#include <chrono>
#include <new>
#include <system_error>

#if defined(__unix__) || defined(__APPLE__)
#include <pthread.h>
#include <signal.h>
#endif
#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
#define KORVANE_WORKERS_X86 1
#include <immintrin.h>
#else
#define KORVANE_WORKERS_X86 0
#endif

namespace {

// How long the calling thread waits before it asks the host again.
const std::chrono::milliseconds hostCheckInterval(25);

// How many pauses a worker spins for the block before its own to get
// ahead, before it lets its block go: about as long as a short step.
const int patience = 200;

// How many turns of a spin between two yields of the CPU.
const int yieldEvery = 16;

const int numEntries = maxBlocksInFlight + 1;

int entryOf(int blockIndex)
{
    return blockIndex % numEntries;
}

// A pause in the spin-th turn of a wait for another worker: the CPU's own,
// and every few turns a yield of the CPU, so that with more workers than
// CPUs the worker waited for gets to run (a spin of pauses alone would hold
// its CPU for the whole time slice).
void pause(int spin)
{
    if (spin % yieldEvery == yieldEvery - 1) {
        std::this_thread::yield();
        return;
    }
#if KORVANE_WORKERS_X86
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

// The steps of a block: first .. end - 1.
int firstStepOf(const WorkerPool &pool, int blockIndex)
{
    return pool.numSteps == 0 ? 0 : blockIndex;
}

int endStepOf(const WorkerPool &pool)
{
    return pool.numSteps == 0 ? 1 : pool.numSteps;
}

// The floating-point environment of the calling thread, for the workers:
// the C library's, and on x86 the SSE and x87 control words themselves,
// whose flush-to-zero and precision bits not every C library carries over.
void takeEnvironment(WorkerPool &pool)
{
    std::fegetenv(&pool.environment);
#if KORVANE_WORKERS_X86
    pool.sseControl = _mm_getcsr();
#if defined(__GNUC__)
    __asm__ volatile("fnstcw %0" : "=m"(pool.x87Control));
#endif
#endif
}

void setEnvironment(WorkerPool &pool)
{
    std::fesetenv(&pool.environment);
#if KORVANE_WORKERS_X86
    _mm_setcsr(pool.sseControl);
#if defined(__GNUC__)
    __asm__ volatile("fldcw %0" : : "m"(pool.x87Control));
#endif
#endif
}

// Whether step of block b may run: always for independent blocks; in the
// wavefront once block b-1 has done that step (or is done: predecessorDone).
bool stepMayRun(WorkerPool &pool, int b, int step, bool predecessorDone)
{
    return pool.numSteps == 0 || predecessorDone ||
           pool.nextStep[entryOf(b - 1)].load(std::memory_order_acquire) > step;
}

// Under the mutex: whether block b has done its last step and its worker
// has let it go.
bool isDoneAndLetGo(const WorkerPool &pool, int b)
{
    const int e = entryOf(b);
    return !pool.held[e] && pool.nextStep[e].load(std::memory_order_relaxed) == endStepOf(pool);
}

// Under the mutex: the oldest block that no worker holds, that is not done
// and whose next step may run; -1 where there is none.  *waiting tells
// whether some block waits only for the block before it.
int claimable(WorkerPool &pool, bool *waiting)
{
    *waiting = false;
    const int end = endStepOf(pool);
    for (int b = pool.oldestUndone; b < pool.numHandedOver; ++b) {
        const int e = entryOf(b);
        const int next = pool.nextStep[e].load(std::memory_order_relaxed);
        if (pool.held[e] || next == end) {
            continue;
        }
        if (stepMayRun(pool, b, next, b == pool.oldestUndone)) {
            return b;
        }
        *waiting = true;
    }
    return -1;
}

// The steps of block b, held by this worker, as long as they may run;
// false when the pool was stopped or the work stopped.
bool runSteps(WorkerPool &pool, int worker, int b, bool predecessorDone)
{
    const int e = entryOf(b);
    const Block block = pool.blocks[e];
    const int end = endStepOf(pool);
    for (int step = pool.nextStep[e].load(std::memory_order_relaxed); step < end; ++step) {
        for (int spins = 0; !stepMayRun(pool, b, step, predecessorDone); ++spins) {
            if (spins == patience) {
                return true;
            }
            pause(spins);
        }
        if (poolStopped(pool) || !pool.work(pool.context, worker, block, step, &pool)) {
            return false;
        }
        pool.nextStep[e].store(step + 1, std::memory_order_release);
    }
    return true;
}

void runWorker(WorkerPool *pool, int worker)
{
    setEnvironment(*pool);
    const int end = endStepOf(*pool);
    std::unique_lock<std::mutex> lock(pool->mutex);
    for (;;) {
        if (pool->stop) {
            return;
        }
        bool waiting = false;
        const int b = claimable(*pool, &waiting);
        if (b >= 0) {
            const int e = entryOf(b);
            const bool predecessorDone = b == pool->oldestUndone;
            pool->held[e] = true;
            lock.unlock();
            const bool stopped = !runSteps(*pool, worker, b, predecessorDone);
            lock.lock();
            pool->held[e] = false;
            if (stopped) {
                return;
            }
            if (pool->nextStep[e].load(std::memory_order_relaxed) == end) {
                // Only a block done and let go counts as done: its entry may
                // then take a block handed over later (the worker that did
                // its last step may not have let it go yet).  A block
                // claimed as the oldest sees all that the blocks before it
                // wrote through the mutex.
                while (pool->oldestUndone < pool->numHandedOver &&
                       isDoneAndLetGo(*pool, pool->oldestUndone)) {
                    ++pool->oldestUndone;
                }
                pool->blockDone.notify_one();
            }
            pool->workMayBeReady.notify_one();
        } else if (pool->noMoreBlocks && pool->oldestUndone == pool->numHandedOver) {
            return;
        } else if (waiting) {
            // A block waits for the one before it, which some worker holds:
            // look again shortly.
            lock.unlock();
            for (int spins = 0; spins < patience && !poolStopped(*pool); ++spins) {
                pause(spins);
            }
            lock.lock();
        } else {
            pool->workMayBeReady.wait(lock);
        }
    }
}

void stopPool(WorkerPool &pool)
{
    {
        std::lock_guard<std::mutex> lock(pool.mutex);
        pool.stop = true;
    }
    pool.workMayBeReady.notify_all();
}

// Waits, asking the host on every pass, until ready(); false when the host
// says to stop.
template <typename Ready>
bool waitAskingTheHost(WorkerPool &pool, Ready ready)
{
    std::unique_lock<std::mutex> lock(pool.mutex);
    for (;;) {
        lock.unlock();
        const bool interrupted = pool.stopAsked(pool.context);
        lock.lock();
        if (interrupted) {
            lock.unlock();
            stopPool(pool);
            return false;
        }
        if (ready()) {
            return true;
        }
        pool.blockDone.wait_for(lock, hostCheckInterval);
    }
}

} // namespace

int startWorkers(WorkerPool &pool, int count, int threadLimit, int numSteps, StepWork work,
                 StopQuestion stopAsked, void *context)
{
    pool.numThreads = 0;
    pool.blocksInFlight = 0;
    pool.numSteps = numSteps;
    pool.work = work;
    pool.stopAsked = stopAsked;
    pool.context = context;
    pool.numHandedOver = 0;
    pool.oldestUndone = 0;
    pool.noMoreBlocks = false;
    pool.stop = false;
    if (count < 2) {
        return 0;
    }
    if (threadLimit >= 0 && count > threadLimit) {
        count = threadLimit;
    }
    if (count > maxWorkers) {
        count = maxWorkers;
    }
    takeEnvironment(pool);

    // The workers take no signals: the host's handlers run on its own thread.
#if defined(__unix__) || defined(__APPLE__)
    sigset_t all;
    sigset_t saved;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &saved);
#endif
    for (int w = 0; w < count; ++w) {
        try {
            pool.threads[w] = std::thread(runWorker, &pool, w);
        } catch (const std::system_error &) {
            break;
        } catch (const std::bad_alloc &) {
            break;
        }
        ++pool.numThreads;
    }
#if defined(__unix__) || defined(__APPLE__)
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
#endif
    pool.blocksInFlight = blocksInFlightFor(pool.numThreads, numSteps);
    return pool.numThreads;
}

bool waitForRoom(WorkerPool &pool)
{
    if (pool.numThreads == 0) {
        return !pool.stopAsked(pool.context);
    }
    return waitAskingTheHost(pool, [&pool] {
        return pool.numHandedOver - pool.oldestUndone < pool.blocksInFlight;
    });
}

void handOver(WorkerPool &pool, const Block &block)
{
    {
        std::lock_guard<std::mutex> lock(pool.mutex);
        const int e = entryOf(pool.numHandedOver);
        pool.blocks[e] = block;
        pool.held[e] = false;
        pool.nextStep[e].store(firstStepOf(pool, block.index), std::memory_order_relaxed);
        ++pool.numHandedOver;
    }
    pool.workMayBeReady.notify_one();
}

bool waitForAllDone(WorkerPool &pool)
{
    if (pool.numThreads == 0) {
        return true;
    }
    return waitAskingTheHost(pool, [&pool] { return pool.oldestUndone == pool.numHandedOver; });
}

void stopWorkers(WorkerPool &pool)
{
    if (pool.numThreads == 0) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(pool.mutex);
        pool.noMoreBlocks = true;
    }
    pool.workMayBeReady.notify_all();
    for (int w = 0; w < pool.numThreads; ++w) {
        pool.threads[w].join();
    }
    pool.numThreads = 0;
}

bool poolStopped(WorkerPool &pool)
{
    return pool.stop.load(std::memory_order_relaxed);
}

#else

int startWorkers(WorkerPool &pool, int, int, int, StepWork, StopQuestion stopAsked, void *context)
{
    pool.numThreads = 0;
    pool.blocksInFlight = 0;
    pool.stopAsked = stopAsked;
    pool.context = context;
    return 0;
}

bool waitForRoom(WorkerPool &pool)
{
    return !pool.stopAsked(pool.context);
}

void handOver(WorkerPool &, const Block &) {}

bool waitForAllDone(WorkerPool &)
{
    return true;
}

void stopWorkers(WorkerPool &) {}

bool poolStopped(WorkerPool &)
{
    return false;
}

#endif
