// The worker pool itself, with stand-in work and a stand-in host: how often
// the calling thread asks the host while blocks run, and what the steps of
// the wavefront see of the steps before them.
#define KORVANE_THREADS 1
#include "workers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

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
    while (!call.released.load() && !stopRequested(*pool)) {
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

} // namespace
