// The worker pool itself, with stand-in work and a stand-in host: how often
// the calling thread asks the host while blocks run, what the steps of the
// wavefront see of the steps before them, and the blocks of a call at the
// most workers, on one CPU and on all, more of them than the pool has
// entries.
#define KORVANE_THREADS 1
#include "workers.h"
#include "places.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

// A block that runs until the host has been asked enough times: the times
// of the questions, on the calling thread.
struct LongBlock {
    std::vector<Clock::time_point> asked;
    std::size_t enough;
    std::atomic<bool> released;
};

bool recordQuestion(void *context)
{
    LongBlock &call = *static_cast<LongBlock *>(context);
    call.asked.push_back(Clock::now());
    if (call.asked.size() >= call.enough) {
        call.released.store(true);
    }
    return false;
}

bool runUntilReleased(void *context, int, const Block &, int, WorkerPool *pool)
{
    LongBlock &call = *static_cast<LongBlock *>(context);
    while (!call.released.load() && !poolStopped(*pool)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// While no block is done, nothing wakes the calling thread but its own
// timeout: its questions to the host come every 25 ms, within the 50 ms the
// pool promises.  The median of the gaps is held to that bound with room
// for a loaded machine (a timeout ten times as long is well outside it),
// and above a few milliseconds (a thread spinning on the host is too).
TEST(Pool, WhileBlocksRunTheCallingThreadAsksTheHostEvery25Ms)
{
    const std::unique_ptr<WorkerPool> pool(new WorkerPool);
    LongBlock call;
    call.enough = 12;
    call.released = false;
    ASSERT_EQ(startWorkers(*pool, 2, -1, 0, runUntilReleased, recordQuestion, &call), 2);
    ASSERT_TRUE(waitForRoom(*pool));
    handOver(*pool, Block{0, 0, 1});
    const Clock::time_point waitingFrom = Clock::now();
    EXPECT_TRUE(waitForAllDone(*pool));
    stopWorkers(*pool);
    std::vector<double> gaps;
    for (std::size_t k = 1; k < call.asked.size(); ++k) {
        if (call.asked[k - 1] >= waitingFrom) {
            const std::chrono::duration<double, std::milli> gap = call.asked[k] - call.asked[k - 1];
            gaps.push_back(gap.count());
        }
    }
    ASSERT_GE(gaps.size(), call.enough - 3);
    std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
    const double median = gaps[gaps.size() / 2];
    EXPECT_LT(median, 100.0);
    EXPECT_GT(median, 5.0);
}

// The wavefront on plain memory: step s of block b reads what block b-1
// wrote in its step s, and what block b wrote in its step s-1, which other
// workers may have done.  Each step first waits a little, so that the
// blocks after it are claimed and waiting meanwhile: a block then learns
// that the step before it is done from the step counter alone, which is
// all that orders the two (under ThreadSanitizer, a counter read without
// acquire or written without release is a data race here on every run).
const int numSteps = 8;

struct Wavefront {
    int written[numSteps][numSteps];
    std::atomic<int> unseen;
};

bool writeAfterReading(void *context, int, const Block &block, int step, WorkerPool *)
{
    Wavefront &call = *static_cast<Wavefront *>(context);
    const int b = block.index;
    if (b > 0 && call.written[b - 1][step] != 1) {
        ++call.unseen;
    }
    if (step > b && call.written[b][step - 1] != 1) {
        ++call.unseen;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    call.written[b][step] = 1;
    return true;
}

bool neverStop(void *)
{
    return false;
}

TEST(Pool, EveryStepOfTheWavefrontSeesTheStepsBeforeIt)
{
    for (int count : {2, 4}) {
        SCOPED_TRACE(std::to_string(count) + " workers");
        const std::unique_ptr<WorkerPool> pool(new WorkerPool);
        Wavefront call{};
        ASSERT_EQ(startWorkers(*pool, count, -1, numSteps, writeAfterReading, neverStop, &call), count);
        for (int b = 0; b < numSteps; ++b) {
            ASSERT_TRUE(waitForRoom(*pool));
            handOver(*pool, Block{b, b, 1});
        }
        EXPECT_TRUE(waitForAllDone(*pool));
        stopWorkers(*pool);
        EXPECT_EQ(call.unseen.load(), 0);
        for (int b = 0; b < numSteps; ++b) {
            for (int s = 0; s < numSteps; ++s) {
                EXPECT_EQ(call.written[b][s], s >= b ? 1 : 0) << "block " << b << ", step " << s;
            }
        }
    }
}

// Every step of every block once, and in the wavefront after the same step
// of the block before: counted per step, with the steps seen out of turn.
struct CountedSteps {
    int numBlocks;
    int numSteps; // 0: independent blocks
    std::vector<std::atomic<int>> runs; // per block and step
    std::atomic<int> outOfTurn;
    // When a step last ended (Clock's ticks since its epoch).
    std::atomic<Clock::rep> lastStepEnded;
    // How long each step keeps its CPU busy.
    std::chrono::microseconds busyFor;
};

std::atomic<int> &runsOf(CountedSteps &call, int b, int step)
{
    return call.runs[static_cast<std::size_t>(b) * std::max(1, call.numSteps) + step];
}

bool countStep(void *context, int, const Block &block, int step, WorkerPool *)
{
    CountedSteps &call = *static_cast<CountedSteps *>(context);
    const int b = block.first;
    if (call.numSteps > 0 && b > 0 && runsOf(call, b - 1, step).load() != 1) {
        ++call.outOfTurn;
    }
    for (const Clock::time_point until = Clock::now() + call.busyFor; Clock::now() < until;) {
    }
    ++runsOf(call, b, step);
    call.lastStepEnded = Clock::now().time_since_epoch().count();
    return true;
}

// The stand-in host stops the call once no step has ended for a minute: a
// pool that hangs fails the test instead of holding it up, and one that is
// only slow (under a sanitizer, on a loaded machine) is not stopped.
bool stopWhenHung(void *context)
{
    const Clock::time_point last{
        Clock::duration{static_cast<CountedSteps *>(context)->lastStepEnded.load()}};
    return Clock::now() - last > std::chrono::seconds(60);
}

// Runs the blocks 0 .. numBlocks-1 (block b's rows start at b) on count
// workers; true when the pool said every block was done.
bool runCountedBlocks(CountedSteps &call, int count)
{
    call.runs = std::vector<std::atomic<int>>(static_cast<std::size_t>(call.numBlocks) *
                                              std::max(1, call.numSteps));
    call.lastStepEnded = Clock::now().time_since_epoch().count();
    const std::unique_ptr<WorkerPool> pool(new WorkerPool);
    EXPECT_EQ(startWorkers(*pool, count, -1, call.numSteps, countStep, stopWhenHung, &call), count);
    bool handedAll = true;
    for (int b = 0; b < call.numBlocks && handedAll; ++b) {
        handedAll = waitForRoom(*pool);
        if (handedAll) {
            handOver(*pool, Block{b, b, 1});
        }
    }
    const bool done = handedAll && waitForAllDone(*pool);
    stopWorkers(*pool);
    return done;
}

void expectEachStepOnce(CountedSteps &call)
{
    EXPECT_EQ(call.outOfTurn.load(), 0);
    int wrong = 0;
    for (int b = 0; b < call.numBlocks; ++b) {
        const int first = call.numSteps == 0 ? 0 : b;
        for (int step = first; step < std::max(1, call.numSteps); ++step) {
            if (runsOf(call, b, step).load() != 1 && wrong++ < 5) {
                ADD_FAILURE() << "block " << b << ", step " << step << " ran "
                              << runsOf(call, b, step).load() << " times";
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

// The most workers, on one CPU (every worker on the calling thread's) and
// on every CPU, with fewer blocks than workers and with more than the
// pool's entries: each step of each block runs once, in its turn, and the
// pool ends.  With more workers than CPUs a worker may be descheduled
// anywhere, also between its block's last step and letting the block go;
// with steps of 30 us, hundreds of blocks after it are done meanwhile, and
// the pool must not give its entry to another block until it lets go.
struct ManyWorkersCase {
    const char *name;
    int numBlocks;
    bool wavefront;
    int busyMicroseconds;
};

// Each case on one CPU and on every CPU.
void runOnOneCpuAndOnAll(const ManyWorkersCase *cases, int numCases)
{
    for (const bool oneCpu : {true, false}) {
#if defined(__linux__)
        cpu_set_t saved;
        ASSERT_EQ(pthread_getaffinity_np(pthread_self(), sizeof saved, &saved), 0);
        if (oneCpu) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(sched_getcpu(), &one);
            ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof one, &one), 0);
        }
#else
        if (oneCpu) {
            continue;
        }
#endif
        for (int k = 0; k < numCases; ++k) {
            const ManyWorkersCase &c = cases[k];
            SCOPED_TRACE(std::string(c.name) + (oneCpu ? ", one CPU" : ", every CPU"));
            CountedSteps call{};
            call.numBlocks = c.numBlocks;
            call.numSteps = c.wavefront ? c.numBlocks : 0;
            call.busyFor = std::chrono::microseconds(c.busyMicroseconds);
            EXPECT_TRUE(runCountedBlocks(call, maxWorkers));
            expectEachStepOnce(call);
        }
#if defined(__linux__)
        ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof saved, &saved), 0);
#endif
    }
}

TEST(Pool, TheMostWorkersEndCallsOfFewerBlocks)
{
    const ManyWorkersCase cases[] = {
        {"3 independent blocks", 3, false, 0},
        {"5 blocks of the wavefront", 5, true, 0},
        {"300 blocks of the wavefront", 300, true, 0},
    };
    runOnOneCpuAndOnAll(cases, sizeof cases / sizeof cases[0]);
}

// Natively only: under a sanitizer or an emulator these take minutes.
TEST(Pool, TheMostWorkersEndCallsOfMoreBlocksThanThePoolHasEntries)
{
    if (emulatedSkips() || sanitizerSkips()) {
        GTEST_SKIP() << "natively only (places.h)";
    }
    const ManyWorkersCase cases[] = {
        {"3000 independent blocks", 3000, false, 0},
        {"20000 independent blocks of 30 us", 20000, false, 30},
        {"1200 blocks of the wavefront", 1200, true, 0},
    };
    runOnOneCpuAndOnAll(cases, sizeof cases / sizeof cases[0]);
}

} // namespace
