// What a call of the kernel chooses and does: its row computation, its
// blocks and pieces, its workers, its fallbacks when memory or threads
// cannot be had, and how it stops when interrupted.  Nothing here is timed:
// the kernel reports what it did.
#include "expected_form.h"
#include "kernel_calls.h"
#include "places.h"
#include "random_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define KORVANE_TEST_MEMORY_LIMIT 1
#include <cstdlib>
#include <fstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#if defined(__linux__) && KORVANE_TEST_WORKERS > 1
#define KORVANE_TEST_AFFINITY 1
#include <sched.h>
#endif

namespace {

using namespace kernelcalls;

// The choice, from the facts that decide it.
struct Choice {
    const char *name;
    bool pipeline;
    int numPoints;
    bool haveScratch;
    LaneSet tileLanes; // of the CPU: scalarLanes where it runs no tiles
    TermExp form;
    bool symmetric;
    RowComputation expected;
};

void PrintTo(const Choice &c, std::ostream *os)
{
    *os << c.name;
}

class ChoosesTheRowComputation : public ::testing::TestWithParam<Choice> {};

TEST_P(ChoosesTheRowComputation, FromTheFacts)
{
    const Choice &c = GetParam();
    EXPECT_EQ(rowComputationName(chooseRowComputation(c.pipeline, c.numPoints, c.haveScratch,
                                                      c.tileLanes, c.form, c.symmetric)),
              rowComputationName(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Kernel, ChoosesTheRowComputation,
    ::testing::Values(
        Choice{"ExactExpWhereTheGuardHolds", false, 1000, true, tileLanes, expExactFused, false, tiles(expExactFused)},
        Choice{"ExactExpOfThePlainBuild", false, 1000, true, tileLanes, expExactUnfused, false, tiles(expExactUnfused)},
        Choice{"SymmetricExactExp", false, 1000, true, tileLanes, expExactFused, true, symmetric(expExactFused)},
        Choice{"SymmetricExactExpOfThePlainBuild", false, 1000, true, tileLanes, expExactUnfused, true,
               symmetric(expExactUnfused)},
        Choice{"ExactExpOfAarch64", false, 1000, true, tileLanes, expExactAarch64, false, tiles(expExactAarch64)},
        Choice{"SymmetricExactExpOfAarch64", false, 1000, true, tileLanes, expExactAarch64, true,
               symmetric(expExactAarch64)},
        Choice{"LibraryExpInTilesWhenTheGuardFails", false, 1000, true, tileLanes, expLibrary, false, tiles(expLibrary)},
        Choice{"SymmetricLibraryExpWhenTheGuardFails", false, 1000, true, tileLanes, expLibrary, true,
               symmetric(expLibrary)},
        Choice{"PlainLoopWithoutAvx2", false, 1000, true, scalarLanes, expLibrary, false, plainLoop},
        Choice{"PlainLoopWithoutAvx2SameFactors", false, 1000, true, scalarLanes, expLibrary, true, plainLoop},
        Choice{"PlainLoopWithoutScratch", false, 1000, false, tileLanes, expExactFused, true, plainLoop},
        Choice{"PipelineModuleAtTheThresholdPlainTiles", true, 50000, true, tileLanes, expLibrary, false, tiles(expLibrary)},
        Choice{"PipelineModuleAtTheThresholdSymmetric", true, 50000, true, tileLanes, expLibrary, true,
               symmetric(expLibrary)},
        Choice{"PipelineAboveTheThresholdSleefTiles", true, 50001, true, tileLanes, expLibrary, false, tiles(expSleef)},
        Choice{"PipelineAboveTheThresholdSleefTilesSameFactors", true, 50001, true, tileLanes, expLibrary, true,
               tiles(expSleef)},
        Choice{"PipelineAboveTheThresholdExactExp", true, 50001, true, tileLanes, expExactFused, false, tiles(expExactFused)},
        Choice{"PipelineAboveTheThresholdSymmetricExactExp", true, 50001, true, tileLanes, expExactFused, true,
               symmetric(expExactFused)},
        Choice{"PipelineWithoutAvx2WholeArrays", true, 50001, true, scalarLanes, expLibrary, false,
               KORVANE_X86 ? arrays(sse2Lanes) : arrays(scalarLanes)},
        Choice{"PipelineWithoutScratchPlainLoop", true, 50001, false, tileLanes, expLibrary, false, plainLoop},
        Choice{"ThresholdIsNotThePlainModules", false, 50001, true, tileLanes, expLibrary, false, tiles(expLibrary)}),
    [](const ::testing::TestParamInfo<Choice> &info) { return std::string(info.param.name); });

TEST(Kernel, SymmetricRowsNeedTheSameFactorsForEveryPoint)
{
    const int n = 5;
    std::vector<double> s = uniformScales(n, {0.5, 2.0});
    EXPECT_TRUE(symmetricRowsHold(n, s.data(), 2));
    // Only the first n of each column count.
    EXPECT_TRUE(symmetricRowsHold(n - 1, s.data(), 1));
    s[2 * n - 1] = 2.0000000000000004;
    EXPECT_FALSE(symmetricRowsHold(n, s.data(), 2));
    s[2 * n - 1] = 2.0;
    s[3] = -0.5;
    EXPECT_FALSE(symmetricRowsHold(n, s.data(), 2));
    s[3] = 0.5;
    s[0] = 0.0;
    s[1] = -0.0; // another bit pattern
    EXPECT_FALSE(symmetricRowsHold(n, s.data(), 2));
    // A NaN factor is a factor like any other: one of them differs from
    // the rest, and a column of the same NaN is the same for every point.
    s = uniformScales(n, {0.5, 2.0});
    s[n + 3] = quietNaN;
    EXPECT_FALSE(symmetricRowsHold(n, s.data(), 2));
    s = uniformScales(n, {quietNaN, 2.0});
    EXPECT_TRUE(symmetricRowsHold(n, s.data(), 2));
}

// What computePotentials itself chooses here: the chooser's choice on this
// process's own facts (the chooser's rules are the table above), so the
// exact exponential wherever std::exp is a form it reproduces (a lost fast
// path fails here), symmetric where the factors allow.  The dry run walks a
// call's blocks without computing.
TEST(Kernel, ComputePotentialsTakesTheFastestComputationHere)
{
    const TermExp form = expectedForm();
    const bool fp = rowComputationRuns(arrays(scalarLanes)); // korvane_fp
    CallSettings dry = chosenByTheKernel();
    dry.dryRun = true;
    for (int n : {1000, 50000, 50001, 200000}) {
        for (bool uniform : {false, true}) {
            SCOPED_TRACE(std::to_string(n) + (uniform ? " points, same factors" : " points"));
            const std::vector<double> x(n, 0.5);
            const std::vector<double> s = uniform ? std::vector<double>(n, 2.0) : randomValues(n, 1.0, 2.0, 1);
            CallReport report{};
            EXPECT_TRUE(computePotentialsWith(dry, n, x.data(), s.data(), 1, nullptr, &report));
            const RowComputation c = report.computation;
            EXPECT_EQ(rowComputationName(c),
                      rowComputationName(chooseRowComputation(fp, n, true, expectedTileLanes(), form, uniform)));
            if (form != expLibrary) {
                EXPECT_EQ(c.exp, form) << rowComputationName(c);
            }
        }
    }
    EXPECT_EQ(takePrinted(), "");
}

TEST(Kernel, ComputePotentialsGivesTheFormula)
{
    const int n = 150;
    const std::vector<double> x = randomValues(n * 2, -1.0, 1.0, 41);
    for (const std::vector<double> &s : {randomValues(n * 2, 0.5, 4.0, 42), uniformScales(n, {0.5, 4.0})}) {
        const Reference expected = referencePotentials(n, x, s, 2);
        std::vector<double> p(n, 0.0);
        EXPECT_TRUE(computePotentials(n, x.data(), s.data(), 2, p.data()));
        expectFormula(plainLoop, expected, p);
        EXPECT_EQ(takePrinted(), progressLines(n));
    }
}

// On a long call the blocks grow from 8 rows to the largest, so that each
// packed panel of points serves many rows; the symmetric rows take blocks of
// one size.  Between two checks for an interrupt no piece holds more than
// 0.2 s of work, even at the limits and on the slowest computation: the
// bound below is the time per pair measured for each computation on the
// development machine (docs/benchmarks.md), times three (the aarch64 forms
// are taken to cost what the x86 ones do).
double slowPairSeconds(RowComputation c, int m)
{
    const bool exact = isExactExp(c.exp);
    switch (c.walk) {
    case symmetricPairs:
        return 3.0 * ((exact ? 0.9e-9 : 3.2e-9) + 0.05e-9 * m);
    case tiledPairs:
        return 3.0 * ((exact ? 1.5e-9 : 6e-9) + 0.11e-9 * m);
    default:
        return 3.0 * (8e-9 + 2.2e-9 * m);
    }
}

// Rows and points beyond what an int counts, and N·M beyond 2^31: every
// row in a block, and the pairs and pieces as the counts say (a dry run,
// which reads no point).
TEST(Kernel, CallsBeyondWhatAnIntCountsWalkEveryRow)
{
    if (sizeof(std::ptrdiff_t) < 8) {
        GTEST_SKIP() << "a 32-bit process addresses no such call";
    }
    const int m = 80;
    const std::vector<double> factors(m, 2.0);
    const double point = 0.5;
    const double row = 0.25;
    CallSettings dry = runningWith(plainLoop, workers);
    dry.dryRun = true;
    const std::ptrdiff_t rows = 3000000007LL;
    const std::ptrdiff_t points = 5000000011LL;
    for (RowComputation c : runnableComputations(true)) {
        SCOPED_TRACE(rowComputationName(c));
        dry.computation = c;
        // Rows at other points: never symmetric.
        CallReport report{};
        EXPECT_TRUE(computeFieldWith(dry, PointSet{&point, factors.data(), points, m, false, &row, rows},
                                     nullptr, &report));
        // Never symmetric; korvane_fp's whole arrays take its own calls only,
        // and leave these to the plain loop.
        const RowComputation unsymmetric{tiledPairs, c.exp, c.lanes};
        const RowComputation runs = c.walk == wholeArrays ? plainLoop : isSymmetric(c) ? unsymmetric : c;
        EXPECT_EQ(report.computation, runs);
        EXPECT_EQ(report.rowsOfBlocks, rows);
        EXPECT_EQ(report.totalPairs, static_cast<double>(rows) * static_cast<double>(points));
        EXPECT_LE(report.largestPiecePairs * slowPairSeconds(report.computation, m), 0.2);
        // The points at themselves, with one row of factors.
        report = CallReport{};
        EXPECT_TRUE(computeFieldWith(dry, PointSet{&point, factors.data(), rows, m, false, &point, rows},
                                     nullptr, &report));
        EXPECT_EQ(report.computation, c.walk == wholeArrays ? plainLoop : c);
        EXPECT_EQ(report.rowsOfBlocks, rows);
        const double half = 0.5 * static_cast<double>(rows) * static_cast<double>(rows);
        EXPECT_GE(report.totalPairs, isSymmetric(c) ? half : 2.0 * half);
        EXPECT_LE(report.totalPairs, isSymmetric(c) ? half + 256.0 * rows : 2.0 * half);
        EXPECT_LE(report.largestPiecePairs * slowPairSeconds(report.computation, m), 0.2);
    }
    EXPECT_EQ(takePrinted(), "");
}

// Rows at other points than the call's: each row the formula's bits
// against the points in order, for the factors of each point and for one
// row of them; never the symmetric rows, nor korvane_fp's whole arrays.
TEST(Kernel, RowsAtOtherPointsGiveTheFormula)
{
    const int n = 300;
    const int q = 77;
    const int m = 5;
    const std::vector<double> x = randomValues(n * m, -1.0, 1.0, 61);
    const std::vector<double> rows = randomValues(q * m, -1.5, 1.5, 62);
    const std::vector<double> varied = randomValues(n * m, 0.5, 3.0, 63);
    const std::vector<double> row = randomValues(m, 0.5, 3.0, 64);
    for (bool perPoint : {true, false}) {
        std::vector<double> expected(q, 0.0);
        for (int i = 0; i < q; ++i) {
            for (int k = 0; k < n; ++k) {
                double sum = 0.0;
                for (int j = 0; j < m; ++j) {
                    const double d = (rows[i + j * q] - x[k + j * n]) *
                                     (perPoint ? varied[k + j * n] : row[j]);
                    sum = sum + d * d;
                }
                expected[i] = expected[i] + std::exp(sum * (-4.0));
            }
        }
        const PointSet points{x.data(), perPoint ? varied.data() : row.data(), n, m, perPoint,
                              rows.data(), q};
        for (RowComputation c : runnableComputations(true)) {
            if (usesSleef(c) && c.walk != wholeArrays) {
                continue; // SLEEF's exp: other bits (its tiles are held against it elsewhere)
            }
            SCOPED_TRACE(rowComputationName(c) + (perPoint ? ", factors of each point" : ", a row of factors"));
            std::vector<double> p(q, 0.0);
            CallReport report{};
            EXPECT_TRUE(computeFieldWith(runningWith(c, workers), points, p.data(), &report));
            const RowComputation twin{tiledPairs, c.exp, c.lanes};
            EXPECT_EQ(report.computation, c.walk == wholeArrays ? plainLoop : isSymmetric(c) ? twin : c);
            expectSameDoubles(expected, p);
            EXPECT_EQ(takePrinted(), progressLines(q));
        }
    }
}

// Rows far from every point, one of them NaN in one coordinate among
// finite ones: every point is beyond the other rows' box, but the NaN
// row's terms are NaN, and so is its potential; the others' are +0.
TEST(Kernel, ANotANumberRowKeepsItsPointsWhereTheOthersAreFar)
{
    const int n = 300;
    const int q = 64;
    const int m = 2;
    const std::vector<double> x = randomValues(n * m, 0.0, 1.0, 65);
    std::vector<double> rows = randomValues(q * m, 500.0, 501.0, 66);
    rows[37] = std::nan("");
    const std::vector<double> s = randomValues(n * m, 0.5, 2.0, 67);
    const PointSet points{x.data(), s.data(), n, m, true, rows.data(), q};
    for (RowComputation c : runnableComputations(false)) {
        SCOPED_TRACE(rowComputationName(c));
        std::vector<double> p(q, 0.0);
        CallReport report{};
        EXPECT_TRUE(computeFieldWith(runningWith(c, workers), points, p.data(), &report));
        for (int i = 0; i < q; ++i) {
            EXPECT_EQ(std::isnan(p[i]), i == 37) << "row " << i;
            if (i != 37) {
                EXPECT_EQ(bitsOf(p[i]), bitsOf(0.0)) << "row " << i;
            }
        }
    }
    takePrinted();
}

TEST(Kernel, BlocksGrowAndPiecesStayShortAtEverySize)
{
    if (qemuAndSanitizerSkips()) {
        GTEST_SKIP() << "natively only (places.h)";
    }
    CallSettings dry = runningWith(plainLoop, workers);
    dry.dryRun = true;
    for (int n : {3000, 60000, 200000}) {
        for (int m : {1, 40, 80}) {
            const std::vector<double> x(static_cast<std::size_t>(n) * m, 0.5);
            const std::vector<double> s(static_cast<std::size_t>(n) * m, 2.0);
            for (RowComputation c : runnableComputations(true)) {
                SCOPED_TRACE(std::to_string(n) + " points, " + std::to_string(m) + " parameters, " +
                             rowComputationName(c));
                dry.computation = c;
                CallReport report{};
                computePotentialsWith(dry, n, x.data(), s.data(), m, nullptr, &report);
                EXPECT_EQ(report.computation, c);
                EXPECT_LE(report.largestPiecePairs * slowPairSeconds(c, m), 0.2);
                if (isSymmetric(c)) {
                    EXPECT_EQ(report.firstBlockRows, report.largestBlockRows);
                    EXPECT_GE(report.largestBlockRows, n >= 60000 ? 128 : 32);
                } else {
                    EXPECT_EQ(report.firstBlockRows, tileRowsOf(c.lanes));
                    // A few workers on few points share them in smaller blocks.
                    EXPECT_GE(report.largestBlockRows,
                              n >= 60000 || workers == 1 ? blockRowsFor(m) : 256);
                }
            }
        }
    }
    // With many parameters the plain blocks take fewer rows, so that their
    // coordinates stay within blockCoordinates doubles (or minBlockRows
    // rows), and a worker's scratch with them.
    const int n = 3000;
    for (int m : {100, 300}) {
        const std::vector<double> x(static_cast<std::size_t>(n) * m, 0.5);
        const std::vector<double> s(static_cast<std::size_t>(n) * m, 2.0);
        for (RowComputation c : runnableComputations(false)) {
            SCOPED_TRACE(std::to_string(m) + " parameters, " + rowComputationName(c));
            dry.computation = c;
            CallReport report{};
            computePotentialsWith(dry, n, x.data(), s.data(), m, nullptr, &report);
            EXPECT_LE(report.largestPiecePairs * slowPairSeconds(c, m), 0.2);
            EXPECT_LE(static_cast<long>(report.largestBlockRows) * m,
                      std::max<long>(blockCoordinates, static_cast<long>(minBlockRows) * m));
            EXPECT_GE(report.largestBlockRows, workers == 1 ? minBlockRows : 256);
        }
    }
}

#if KORVANE_TEST_WORKERS > 1
// The wavefront keeps many workers busy with eight blocks of symmetric rows
// each, down to blocks of the lanes' tile rows, four of them in flight.
TEST(Kernel, SymmetricBlocksKeepEveryWorkerBusy)
{
    CallSettings dry = runningWith(plainLoop, 16);
    dry.dryRun = true;
    for (int n : {3000, 20000, 60000}) {
        const std::vector<double> x(n, 0.5);
        const std::vector<double> s(n, 2.0);
        for (RowComputation c : runnableComputations(true)) {
            if (!isSymmetric(c)) {
                continue;
            }
            SCOPED_TRACE(std::to_string(n) + " points, " + rowComputationName(c));
            dry.computation = c;
            CallReport report{};
            computePotentialsWith(dry, n, x.data(), s.data(), 1, nullptr, &report);
            ASSERT_EQ(report.workers, 16);
            if (report.largestBlockRows > tileRowsOf(c.lanes)) {
                EXPECT_GE(report.numBlocks, 8 * report.workers);
            }
            // Four blocks in flight a worker, so that the others have work
            // while one holds the blocks behind it up: in the dry run, and
            // in the real call.
            EXPECT_GE(report.blocksInFlight, 4 * report.workers);
            if (n == 3000) {
                std::vector<double> p(n, 0.0);
                EXPECT_TRUE(computePotentialsWith(runningWith(c, 16), n, x.data(), s.data(), 1,
                                                  p.data(), &report));
                EXPECT_GT(report.workers, 1);
                EXPECT_GE(report.blocksInFlight, 4 * report.workers);
            }
        }
    }
    takePrinted();
}
#endif

// The plain tiles pack a block's rows once for all its pieces of points,
// which go on from the rows in scratch (1500 points at 80 parameters take
// two pieces or more: the portable tiles' test checks the sums of pieces
// to the last bit); the symmetric rows a block's once for all its tiles
// on one worker.
TEST(Kernel, TilesPackABlocksRowsOnce)
{
    if (qemuAndSanitizerSkips()) {
        GTEST_SKIP() << "natively only (places.h)";
    }
    const int n = 1500;
    const int m = 80;
    const std::vector<double> x = randomValues(static_cast<std::size_t>(n) * m, 0.0, 1.0, 81);
    const std::vector<double> varied = randomValues(static_cast<std::size_t>(n) * m, 1.0, 2.0, 82);
    const std::vector<double> same = uniformScales(n, randomValues(m, 1.0, 2.0, 83));
    for (const std::vector<double> *s : {&varied, &same}) {
        for (RowComputation c : runnableComputations(s == &same)) {
            if (c.walk != tiledPairs && c.walk != symmetricPairs) {
                continue;
            }
            SCOPED_TRACE(rowComputationName(c));
            std::vector<double> p(n, 0.0);
            CallReport report{};
            EXPECT_TRUE(computePotentialsWith(runningWith(c, 1), n, x.data(), s->data(), m,
                                              p.data(), &report));
            if (c.walk == tiledPairs) {
                EXPECT_LT(report.largestPiecePairs,
                          static_cast<long long>(report.largestBlockRows) * n);
            }
            EXPECT_EQ(report.rowsPacked, report.rowsOfBlocks);
        }
    }
    takePrinted();
}

TEST(Kernel, BlocksGrowOnARealCallToo)
{
    if (emulatedSkips()) {
        GTEST_SKIP() << "natively only (places.h)";
    }
    const int n = 3000;
    const std::vector<double> x = randomValues(n, 0.0, 1.0, 71);
    const std::vector<double> s = randomValues(n, 1.0, 2.0, 72);
    for (RowComputation c : runnableComputations()) {
        SCOPED_TRACE(rowComputationName(c));
        std::vector<double> p(n, 0.0);
        CallReport report{};
        EXPECT_TRUE(computePotentialsWith(runningWith(c, 1), n, x.data(), s.data(), 1, p.data(), &report));
        EXPECT_EQ(report.firstBlockRows, tileRowsOf(c.lanes));
        EXPECT_EQ(report.largestBlockRows, blockRowsFor(1));
        EXPECT_EQ(report.workers, 1);
    }
    takePrinted();
}

#if KORVANE_TEST_WORKERS == 1
// Without workers the host is asked between every two pieces of a block,
// and before every block but the first: 3000 points of 80 parameters take
// two pieces a block on the tiles, 3000 of 3 many on the plain loop.
TEST(Kernel, AsksTheHostBetweenEveryTwoPieces)
{
    if (emulatedSkips()) {
        GTEST_SKIP() << "natively only (places.h)";
    }
    const int n = 3000;
    for (RowComputation c : runnableComputations()) {
        if (c.walk != plainPairs && c.walk != tiledPairs) {
            continue;
        }
        // The plain loop's pieces are short already at few parameters.
        const int m = c.walk == plainPairs ? 3 : 80;
        const std::vector<double> x = randomValues(static_cast<std::size_t>(n) * m, 0.0, 1.0, 97);
        const std::vector<double> s = randomValues(static_cast<std::size_t>(n) * m, 1.0, 2.0, 98);
        SCOPED_TRACE(rowComputationName(c));
        std::vector<double> p(n, 0.0);
        CallReport report{};
        arrangeInterrupt(0);
        EXPECT_TRUE(computePotentialsWith(runningWith(c, 1), n, x.data(), s.data(), m, p.data(),
                                          &report));
        const int checks = arrangeInterrupt(0);
        const long piecePoints = report.largestPiecePairs / report.largestBlockRows;
        const long piecesPerBlock = (n + piecePoints - 1) / piecePoints;
        ASSERT_GT(piecesPerBlock, 1);
        EXPECT_EQ(checks, report.numBlocks * (piecesPerBlock - 1) + report.numBlocks - 1);
    }
    takePrinted();
}
#endif

// Where a progress hook is given, the call prints no lines and hands the
// hook its progress once before the first row and once before every
// question to the host, on the calling thread: the fraction of the pairs
// done and the rows completed only grow, and near the end most of the
// call is done.
struct Reports {
    std::vector<CallProgress> seen;
    std::thread::id caller;
    bool elsewhere;
};

void keepReport(void *context, const CallProgress &progress)
{
    Reports &reports = *static_cast<Reports *>(context);
    reports.elsewhere = reports.elsewhere || std::this_thread::get_id() != reports.caller;
    reports.seen.push_back(progress);
}

TEST(Kernel, HandsItsProgressToTheHookAtEveryCheck)
{
    const int n = 600;
    const int m = 2;
    const std::vector<double> x = randomValues(n * m, 0.0, 1.0, 61);
    for (bool uniform : {false, true}) {
        const std::vector<double> s = uniform ? uniformScales(n, {1.5, 2.5}) : randomValues(n * m, 1.0, 2.0, 62);
        for (RowComputation c : runnableComputations(uniform)) {
            SCOPED_TRACE(rowComputationName(c));
            Reports reports{{}, std::this_thread::get_id(), false};
            CallSettings settings = runningWith(c, workers);
            settings.progress = keepReport;
            settings.progressContext = &reports;
            std::vector<double> p(n, 0.0);
            takePrinted();
            arrangeInterrupt(0);
            EXPECT_TRUE(computePotentialsWith(settings, n, x.data(), s.data(), m, p.data(), nullptr));
            const int checks = arrangeInterrupt(0);
            EXPECT_EQ(takePrinted(), "");
            EXPECT_FALSE(reports.elsewhere);
            ASSERT_EQ(static_cast<int>(reports.seen.size()), checks + 1);
            EXPECT_EQ(reports.seen[0].fractionDone, 0.0);
            for (std::size_t k = 1; k < reports.seen.size(); ++k) {
                const CallProgress &now = reports.seen[k];
                EXPECT_GE(now.fractionDone, reports.seen[k - 1].fractionDone);
                EXPECT_LE(now.fractionDone, 1.0);
            }
            if (workers == 1) {
                // The last question comes before the last block, or its last
                // piece.
                ASSERT_GE(reports.seen.size(), 2u);
                EXPECT_GE(reports.seen.back().fractionDone, 0.5);
            }
        }
    }
}

// The calling thread stops between pieces when the host says so, after
// the progress lines of what was handed out, and the call returns false.
// Without workers the host is asked once between any two pieces; with
// workers, while the calling thread waits.  An interrupt at each of a
// call's checks in turn stops it cleanly wherever it is, in the wavefront
// of the symmetric rows too.
TEST(Kernel, StopsWhenInterruptedAtEveryCheck)
{
    if (emulatedSkips()) {
        GTEST_SKIP() << "natively only (places.h)";
    }
    const int n = 600;
    const int m = 2;
    const std::vector<double> x = randomValues(n * m, 0.0, 1.0, 31);
    for (bool uniform : {false, true}) {
        const std::vector<double> s = uniform ? uniformScales(n, {1.5, 2.5}) : randomValues(n * m, 1.0, 2.0, 32);
        const Reference expected = referencePotentials(n, x, s, m);
        for (RowComputation c : runnableComputations(uniform)) {
            SCOPED_TRACE(rowComputationName(c));
            // Uninterrupted, the same call asks and runs to its end.
            takePrinted();
            arrangeInterrupt(0);
            std::vector<double> p(n, 0.0);
            EXPECT_TRUE(computePotentialsWith(runningWith(c, workers), n, x.data(), s.data(), m, p.data(),
                                              nullptr));
            const int checks = arrangeInterrupt(0);
            EXPECT_GE(checks, 1);
            EXPECT_EQ(takePrinted(), progressLines(n));
            expectFormula(c, expected, p);
            for (int at = 1; at <= checks; ++at) {
                SCOPED_TRACE("interrupted at check " + std::to_string(at));
                arrangeInterrupt(at);
                std::fill(p.begin(), p.end(), 0.0);
                const bool finished = computePotentialsWith(runningWith(c, workers), n, x.data(), s.data(),
                                                            m, p.data(), nullptr);
                const int asked = arrangeInterrupt(0);
                const std::string printed = takePrinted();
                EXPECT_EQ(printed, progressLines(n).substr(0, printed.size()));
                if (workers == 1) {
                    // Alone, the calling thread asks at the same points every time.
                    EXPECT_FALSE(finished);
                    EXPECT_EQ(asked, at);
                    EXPECT_LT(printed.size(), progressLines(n).size());
                } else if (finished) {
                    EXPECT_LT(asked, at);
                    EXPECT_EQ(printed, progressLines(n));
                } else {
                    EXPECT_EQ(asked, at);
                }
            }
        }
    }
    EXPECT_FALSE(hostCalledFromAnotherThread());
}

// Where a call cannot have all the scratch or threads it asks for, it goes
// on with what it can have: fewer workers, the calling thread alone, or the
// plain loop, which needs no scratch; every row is still computed.
struct Shortage {
    const char *name;
    int maxWorkers;
    int scratchLimit;
    int threadLimit;
    bool plain; // the plain loop, for want of scratch
};

// On factors that are not the same for every point, a symmetric
// computation runs its twin.
RowComputation twinOf(RowComputation c)
{
    return isSymmetric(c) ? RowComputation{tiledPairs, c.exp, c.lanes} : c;
}

// The workers that take part: one per scratch block (the plain loop needs
// none), at most one per thread; the calling thread alone without threads.
int workersDespite(const Shortage &shortage, RowComputation c)
{
    if (KORVANE_TEST_WORKERS == 1) {
        return 1;
    }
    int count = shortage.maxWorkers;
    if (c != plainLoop && !shortage.plain && shortage.scratchLimit >= 0) {
        count = std::min(count, shortage.scratchLimit);
    }
    if (shortage.threadLimit >= 0) {
        count = std::min(count, shortage.threadLimit);
    }
    return std::max(1, count);
}

void PrintTo(const Shortage &shortage, std::ostream *os)
{
    *os << shortage.name;
}

class EachShortage : public ::testing::TestWithParam<Shortage> {};

TEST_P(EachShortage, EveryRowIsStillComputed)
{
    const Shortage shortage = GetParam();
    const int n = 500;
    const int m = 3;
    const std::vector<double> x = randomValues(n * m, -1.0, 1.0, 81);
    for (bool uniform : {false, true}) {
        const std::vector<double> s = uniform ? uniformScales(n, {0.5, 4.0, 2.0}) : randomValues(n * m, 0.5, 4.0, 82);
        const Reference expected = referencePotentials(n, x, s, m);
        for (RowComputation c : runnableComputations(uniform)) {
            SCOPED_TRACE(rowComputationName(c));
            std::vector<double> p(n, 0.0);
            CallReport report{};
            const CallSettings settings{false, c, shortage.maxWorkers, shortage.scratchLimit,
                                        shortage.threadLimit, false, nullptr, nullptr};
            EXPECT_TRUE(computePotentialsWith(settings, n, x.data(), s.data(), m, p.data(), &report));
            const RowComputation runs = shortage.plain ? plainLoop : uniform ? c : twinOf(c);
            EXPECT_EQ(rowComputationName(report.computation), std::string(rowComputationName(runs)));
            EXPECT_EQ(report.workers, workersDespite(shortage, c));
            expectFormula(runs, expected, p);
            EXPECT_EQ(takePrinted(), progressLines(n));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kernel, EachShortage,
    ::testing::Values(Shortage{"AllThatIsAskedFor", 4, -1, -1, false},
                      Shortage{"ScratchForSomeWorkers", 4, 2, -1, false},
                      Shortage{"ScratchForOneWorker", 4, 1, -1, false},
                      Shortage{"NoScratch", 4, 0, -1, true},
                      Shortage{"SomeThreads", 4, -1, 3, false},
                      Shortage{"OneThread", 4, -1, 1, false},
                      Shortage{"NoThread", 4, -1, 0, false},
                      Shortage{"NoScratchAndSomeThreads", 4, 0, 2, true}),
    [](const ::testing::TestParamInfo<Shortage> &info) { return std::string(info.param.name); });

#if KORVANE_TEST_AFFINITY
// A call takes one worker per CPU that the process may run on.
TEST(Kernel, TakesOneWorkerPerCpuOfTheAffinityMask)
{
    cpu_set_t saved;
    ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
    const int available = CPU_COUNT(&saved);
    CallSettings dry = chosenByTheKernel();
    dry.dryRun = true;
    const int n = 20000;
    const std::vector<double> x(n, 0.5);
    const std::vector<double> s = randomValues(n, 1.0, 2.0, 91);
    CallReport report{};
    computePotentialsWith(dry, n, x.data(), s.data(), 1, nullptr, &report);
    EXPECT_EQ(report.workers, std::min(available, 256));
    int taken = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
        if (CPU_ISSET(cpu, &saved)) {
            cpu_set_t fewer;
            CPU_ZERO(&fewer);
            for (int c = 0; c <= cpu; ++c) {
                if (CPU_ISSET(c, &saved)) {
                    CPU_SET(c, &fewer);
                }
            }
            ++taken;
            ASSERT_EQ(sched_setaffinity(0, sizeof fewer, &fewer), 0);
            computePotentialsWith(dry, n, x.data(), s.data(), 1, nullptr, &report);
            EXPECT_EQ(report.workers, taken);
        }
    }
    sched_setaffinity(0, sizeof saved, &saved);
    // Fewer points than tiles of rows for every CPU: one worker per tile.
    computePotentialsWith(dry, 9, x.data(), s.data(), 1, nullptr, &report);
    EXPECT_EQ(report.workers, std::min(available, 2));
}
#endif

#if KORVANE_TEST_MEMORY_LIMIT
// The bytes of address space this process has mapped.
long mappedBytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    statm >> pages;
    return pages * sysconf(_SC_PAGESIZE);
}

// In a child process: caps the address space room bytes above what the
// process holds, computes the call of c, and exits 0 when the text is that
// expected and every potential that of the computation `runs` or, for want
// of scratch, of the plain loop.
[[noreturn]] void computeCappedAndExit(long room, RowComputation c, RowComputation runs,
                                       const std::vector<double> &x, const std::vector<double> &s,
                                       int m, const Reference &expected, const std::string &text)
{
    const int n = static_cast<int>(expected.potentials.size());
    const std::vector<double> ofTheComputation = exactlyExpected(runs, expected);
    const std::vector<double> ofThePlainLoop = exactlyExpected(plainLoop, expected);
    std::vector<double> p(n, 0.0);
    reservePrinted(2 * text.size());
    const rlim_t cap = static_cast<rlim_t>(mappedBytes() + room);
    const rlimit limit{cap, cap};
    setrlimit(RLIMIT_AS, &limit);
    CallReport report{};
    const bool done = computePotentialsWith(runningWith(c, workers), n, x.data(), s.data(), m,
                                            p.data(), &report);
    bool same = done && takePrinted() == text &&
                (report.computation == runs || report.computation == plainLoop);
    const std::vector<double> &exact = report.computation == runs ? ofTheComputation : ofThePlainLoop;
    for (int i = 0; i < n; ++i) {
        same = same && bitsOf(p[i]) == bitsOf(exact[i]);
    }
    std::_Exit(same ? 0 : 1);
}

// Memory that really cannot be had: each case runs in a child process whose
// address space is capped just above what it holds, with no room at all,
// then with room for scratch but not for a thread's stack.
TEST(KernelDeathTest, WithoutMemoryForScratchOrThreadsEveryRowIsStillComputed)
{
    const int n = 300;
    const int m = 3;
    const std::vector<double> x = randomValues(n * m, -1.0, 1.0, 51);
    const std::vector<double> s = randomValues(n * m, 0.5, 4.0, 52);
    const Reference expected = referencePotentials(n, x, s, m);
    const std::string text = progressLines(n);
    for (RowComputation c : runnableComputations()) {
        SCOPED_TRACE(rowComputationName(c));
        for (long room : {0L, 4L << 20}) {
            SCOPED_TRACE(room);
            takePrinted();
            EXPECT_EXIT(computeCappedAndExit(room, c, c, x, s, m, expected, text),
                        ::testing::ExitedWithCode(0), "");
        }
    }
}

#endif

TEST(Kernel, ASymmetricComputationOnVariedFactorsRunsItsTwin)
{
    const int n = 40;
    const std::vector<double> x = randomValues(n, -1.0, 1.0, 95);
    const std::vector<double> s = randomValues(n, 0.5, 2.0, 96);
    const Reference expected = referencePotentials(n, x, s, 1);
    for (RowComputation c : runnableComputations(true)) {
        if (!isSymmetric(c)) {
            continue;
        }
        SCOPED_TRACE(rowComputationName(c));
        std::vector<double> p(n, 0.0);
        CallReport report{};
        EXPECT_TRUE(computePotentialsWith(runningWith(c, workers), n, x.data(), s.data(), 1, p.data(),
                                          &report));
        EXPECT_EQ(report.computation, twinOf(c));
        expectFormula(twinOf(c), expected, p);
    }
    takePrinted();
}

#if defined(__GLIBC__)
// A caller that has unmasked a floating-point trap (feenableexcept, as a
// debugging host may): the call computes as with every trap masked (the
// exact exponential's check overflows and underflows on purpose, and the
// rows meet underflow, NaN and infinity), and the caller gets its
// environment back as it was: the trap still unmasked, its own flags and
// none of the call's.
struct Trap {
    const char *name;
    int exception;
};

void PrintTo(const Trap &trap, std::ostream *os)
{
    *os << trap.name;
}

class EachTrapUnmasked : public ::testing::TestWithParam<Trap> {};

TEST_P(EachTrapUnmasked, LeavesTheCallersEnvironmentAsItWas)
{
    const int trap = GetParam().exception;
    // A flag the caller has raised itself, whose trap stays masked.
    const int callersFlag = trap == FE_INEXACT ? FE_DIVBYZERO : FE_INEXACT;
    const int n = 300;
    std::vector<double> x = randomValues(2 * n, -1.0, 1.0, 97);
    x[7] = 60.0;       // far from every other point: terms that underflow
    x[n + 9] = 1e200; // a product that overflows
    for (bool uniform : {false, true}) {
        SCOPED_TRACE(uniform ? "same factors" : "varied factors");
        const std::vector<double> s = uniform ? uniformScales(n, {3.0, 1.0}) : randomValues(2 * n, 1.0, 4.0, 98);
        const Reference expected = referencePotentials(n, x, s, 2);
        std::vector<RowComputation> computations = runnableComputations(uniform);
        computations.push_back(plainLoop); // stands for the kernel's own choice below
        for (std::size_t c = 0; c < computations.size(); ++c) {
            const bool chosen = c + 1 == computations.size();
            SCOPED_TRACE(chosen ? "chosen by the kernel" : rowComputationName(computations[c]));
            std::vector<double> p(n, 0.0);
            CallReport report{};
            std::feclearexcept(FE_ALL_EXCEPT);
            std::feraiseexcept(callersFlag);
            if (feenableexcept(trap) == -1) {
                GTEST_SKIP() << "this CPU cannot trap " << GetParam().name;
            }
            const bool finished = computePotentialsWith(
                chosen ? chosenByTheKernel() : runningWith(computations[c], workers), n, x.data(),
                s.data(), 2, p.data(), &report);
            const int trapsAfter = fegetexcept();
            const int flagsAfter = std::fetestexcept(FE_ALL_EXCEPT);
            fedisableexcept(FE_ALL_EXCEPT);
            EXPECT_TRUE(finished);
            EXPECT_EQ(trapsAfter, trap);
            EXPECT_EQ(flagsAfter, callersFlag);
            expectFormula(report.computation, expected, p);
        }
    }
    std::feclearexcept(FE_ALL_EXCEPT);
    takePrinted();
}

INSTANTIATE_TEST_SUITE_P(
    Kernel, EachTrapUnmasked,
    ::testing::Values(Trap{"Invalid", FE_INVALID}, Trap{"Overflow", FE_OVERFLOW},
                      Trap{"Underflow", FE_UNDERFLOW}, Trap{"DivideByZero", FE_DIVBYZERO},
                      Trap{"Inexact", FE_INEXACT}),
    [](const ::testing::TestParamInfo<Trap> &info) { return std::string(info.param.name); });
#endif

} // namespace
