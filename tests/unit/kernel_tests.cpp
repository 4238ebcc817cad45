// The kernel against hand-computed values and against the formula written
// out as a plain loop, with every row computation of the module that this
// CPU can run.  Those with the ordinary exponential must give the formula's
// bits; those with SLEEF's, the formula up to SLEEF's rounding of each term.
//
// Built once per module (KORVANE_PIPELINE for korvane_fp) and once more per
// module with threads (KORVANE_TEST_WORKERS workers a call).
#include "host_stand_in.h"
#include "potential.h"
#include "random_values.h"
#include "reference.h"
#include "rows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__)
#define KORVANE_TEST_MEMORY_LIMIT 1
#include <cstdlib>
#include <fstream>
#include <sys/resource.h>
#include <unistd.h>
#endif

#ifndef KORVANE_TEST_WORKERS
#define KORVANE_TEST_WORKERS 1
#endif

namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();
const int workers = KORVANE_TEST_WORKERS;

// The computations this module holds.
std::vector<RowComputation> moduleComputations()
{
    std::vector<RowComputation> all = {plainLoop, tilesLibraryExp, tilesExactExpFused,
                                       tilesExactExpUnfused};
#ifdef KORVANE_PIPELINE
    for (RowComputation c : {tilesSleefExp, arraysSleefExp4, arraysSleefExp2, arraysSleefExp1}) {
        all.push_back(c);
    }
#endif
    return all;
}

// Those this CPU can run: every test goes through each of them.
std::vector<RowComputation> runnableComputations()
{
    std::vector<RowComputation> runnable;
    for (RowComputation c : moduleComputations()) {
        if (rowComputationRuns(c)) {
            runnable.push_back(c);
        }
    }
    return runnable;
}

bool usesSleef(RowComputation c)
{
    return c == tilesSleefExp || c == arraysSleefExp4 || c == arraysSleefExp2 ||
           c == arraysSleefExp1;
}

const double guard = -12345.678;
const int guards = 9;

// The potentials of a call, from an array with guards after it that must
// stay untouched.
std::vector<double> kernelPotentials(RowComputation c, int n, const std::vector<double> &x,
                                     const std::vector<double> &s, int m)
{
    std::vector<double> p(n + guards, guard);
    std::fill(p.begin(), p.begin() + n, 0.0);
    EXPECT_TRUE(computePotentialsWith(c, workers, n, x.data(), s.data(), m, p.data()));
    for (int g = n; g < n + guards; ++g) {
        EXPECT_EQ(p[g], guard) << "written past the potentials at " << g;
    }
    p.resize(n);
    return p;
}

// Equal to the last bit (any NaN matches any NaN); for the SLEEF
// computations, within two ulp of every term plus the rounding of the sum.
void expectFormula(RowComputation c, const Reference &ref, const std::vector<double> &actual)
{
    ASSERT_EQ(ref.potentials.size(), actual.size());
    const std::size_t n = actual.size();
    for (std::size_t i = 0; i < n; ++i) {
        const double expected = ref.potentials[i];
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(actual[i])) << "element " << i << " is " << actual[i];
        } else if (usesSleef(c)) {
            EXPECT_NEAR(actual[i], expected, 2.0 * ref.leeway[i] + n * 1e-16 * expected)
                << "element " << i;
        } else {
            EXPECT_EQ(bitsOf(expected), bitsOf(actual[i]))
                << "element " << i << ": expected " << expected << ", got " << actual[i];
        }
    }
}

// Equal to the last bit, NaN for NaN: for values every computation must
// give exactly.
void expectSameDoubles(const std::vector<double> &expected, const std::vector<double> &actual)
{
    ASSERT_EQ(expected.size(), actual.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (std::isnan(expected[i])) {
            EXPECT_TRUE(std::isnan(actual[i])) << "element " << i << " is " << actual[i];
        } else {
            EXPECT_EQ(bitsOf(expected[i]), bitsOf(actual[i]))
                << "element " << i << ": expected " << expected[i] << ", got " << actual[i];
        }
    }
}

TEST(Kernel, EveryComputationOfTheModuleRunsHere)
{
    // On an x86-64 CPU with AVX2 every computation runs but one of the two
    // exact forms: the one that is not what std::exp runs here.
    for (RowComputation c : moduleComputations()) {
        if (!rowComputationRuns(c)) {
            std::printf("note: %s cannot run here\n", rowComputationName(c));
        }
    }
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2")) {
        const bool fused = rowComputationRuns(tilesExactExpFused);
        const bool unfused = rowComputationRuns(tilesExactExpUnfused);
        EXPECT_FALSE(fused && unfused);
        EXPECT_EQ(runnableComputations().size(),
                  moduleComputations().size() - 2 + (fused || unfused ? 1 : 0));
        if (__builtin_cpu_supports("fma")) {
            EXPECT_TRUE(fused || unfused) << "std::exp is neither of glibc's forms";
        }
    }
#endif
}

struct HandCase {
    const char *name;
    int n;
    int m;
    std::vector<double> data;
    std::vector<double> scales;
    std::vector<double> expected;
};

// Named by their names in test listings.
void PrintTo(const HandCase &c, std::ostream *os)
{
    *os << c.name;
}

class HandComputed : public ::testing::TestWithParam<HandCase> {};

TEST_P(HandComputed, GivesTheKnownPotentials)
{
    const HandCase &c = GetParam();
    for (RowComputation computation : runnableComputations()) {
        SCOPED_TRACE(rowComputationName(computation));
        expectSameDoubles(c.expected, kernelPotentials(computation, c.n, c.data, c.scales, c.m));
    }
    takePrinted();
}

INSTANTIATE_TEST_SUITE_P(
    Kernel, HandComputed,
    ::testing::Values(
        HandCase{"OnePoint", 1, 3, {0.5, -2.0, 7.0}, {1.0, 2.0, 3.0}, {1.0}},
        HandCase{"TwoIdenticalPoints", 2, 2, {1.5, 1.5, -3.0, -3.0}, {0.3, 9.0, 4.0, 0.1}, {2.0, 2.0}},
        HandCase{"ZeroScalesCountThePoints", 3, 1, {0.0, 10.0, -50.0}, {0.0, 0.0, 0.0}, {3.0, 3.0, 3.0}},
        HandCase{"UnitDistanceUnitScales", 2, 1, {0.0, 1.0}, {1.0, 1.0},
                 {1.0183156388887342, 1.0183156388887342}},
        // The pair (i, k) is weighted by the other point's factors.
        HandCase{"OtherPointsFactorWeighsThePair", 2, 1, {0.0, 1.0}, {1.0, 2.0},
                 {1.0 + std::exp(-16.0), 1.0 + std::exp(-4.0)}},
        HandCase{"NegativeScalesActLikePositive", 2, 1, {0.0, 1.0}, {-1.0, -2.0},
                 {1.0 + std::exp(-16.0), 1.0 + std::exp(-4.0)}},
        HandCase{"FarPointsUnderflowToZero", 2, 1, {0.0, 1e3}, {1.0, 1.0}, {1.0, 1.0}},
        HandCase{"NaNInDataSpreadsToAll", 3, 1, {0.0, nan, 1.0}, {1.0, 1.0, 1.0}, {nan, nan, nan}},
        HandCase{"NaNInScalesSpreadsToAll", 3, 1, {0.0, 2.0, 1.0}, {1.0, 1.0, nan}, {nan, nan, nan}},
        // A point at infinity is NaN itself and adds exp(-inf) = 0 to others.
        HandCase{"PointAtInfinity", 3, 1, {0.0, inf, 0.0}, {1.0, 1.0, 1.0}, {2.0, nan, 2.0}}),
    [](const ::testing::TestParamInfo<HandCase> &info) { return std::string(info.param.name); });

TEST(Kernel, SubnormalTermsAddUpLikeAnyOther)
{
    // 4 * 13.6^2 = 739.84: exp(-739.84) is subnormal, not zero, and the
    // sum absorbs it like any small term.
    const double term = std::exp((13.6 * 13.6) * (-4.0));
    ASSERT_GT(term, 0.0);
    ASSERT_LT(term, std::numeric_limits<double>::min());
    for (RowComputation c : runnableComputations()) {
        SCOPED_TRACE(rowComputationName(c));
        expectSameDoubles({1.0 + term, 1.0 + term}, kernelPotentials(c, 2, {0.0, 13.6}, {1.0, 1.0}, 1));
    }
    takePrinted();
}

std::string progressLines(int n)
{
    std::string lines;
    for (int i = 0; i < n; ++i) {
        lines += "..." + std::to_string(i) + "/" + std::to_string(n) + "...\n";
    }
    return lines;
}

TEST(Kernel, PrintsOneProgressLinePerPointInOrder)
{
    for (RowComputation c : runnableComputations()) {
        SCOPED_TRACE(rowComputationName(c));
        for (int n : {1, 3, 8, 9, 200, 1500}) {
            takePrinted();
            kernelPotentials(c, n, randomValues(n, 0.0, 1.0, 3), randomValues(n, 1.0, 2.0, 4), 1);
            EXPECT_EQ(takePrinted(), progressLines(n)) << n << " points";
        }
    }
    EXPECT_FALSE(hostCalledFromAnotherThread());
}

TEST(Kernel, ReadsNothingPastTheFirstNTimesMElements)
{
    const int n = 9;
    const int m = 3;
    std::vector<double> x = randomValues(n * m, -1.0, 1.0, 7);
    std::vector<double> s = randomValues(n * m, 0.5, 2.0, 8);
    const Reference expected = referencePotentials(n, x, s, m);
    x.resize(n * m + 64, nan);
    s.resize(n * m + 64, nan);
    for (RowComputation c : runnableComputations()) {
        SCOPED_TRACE(rowComputationName(c));
        expectFormula(c, expected, kernelPotentials(c, n, x, s, m));
    }
    takePrinted();
}

// Random point sets of many shapes, so that every remainder of the
// kernel's blocking in rows, points and parameters is met.
class AgainstReference : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(AgainstReference, IsTheFormula)
{
    const int n = std::get<0>(GetParam());
    const int m = std::get<1>(GetParam());
    const unsigned seed = static_cast<unsigned>(n * 1000 + m);
    const std::vector<double> x = randomValues(static_cast<std::size_t>(n) * m, -1.0, 1.0, seed);
    // Negative, zero and large factors, so that terms run from 1 down to
    // underflow.
    std::vector<double> s = randomValues(static_cast<std::size_t>(n) * m, -6.0, 6.0, seed + 1);
    s[0] = 0.0;
    const Reference expected = referencePotentials(n, x, s, m);
    for (RowComputation c : runnableComputations()) {
        SCOPED_TRACE(rowComputationName(c));
        expectFormula(c, expected, kernelPotentials(c, n, x, s, m));
    }
    takePrinted();
}

INSTANTIATE_TEST_SUITE_P(Kernel, AgainstReference,
                         ::testing::Combine(::testing::Values(1, 2, 3, 5, 8, 13, 31, 64, 101, 257, 1000),
                                            ::testing::Values(1, 2, 3, 7, 40, 80)),
                         [](const ::testing::TestParamInfo<std::tuple<int, int>> &info) {
                             return std::to_string(std::get<0>(info.param)) + "Points" +
                                    std::to_string(std::get<1>(info.param)) + "Params";
                         });

TEST(Kernel, SpecialValuesFollowTheFormula)
{
    const int n = 37;
    const int m = 5;
    std::vector<double> x = randomValues(n * m, -3.0, 3.0, 11);
    std::vector<double> s = randomValues(n * m, -2.0, 2.0, 12);
    x[4] = inf;
    x[n + 6] = -inf;
    s[2 * n + 9] = inf;
    s[3 * n + 1] = 0.0;
    s[4 * n + 20] = -0.0;
    x[4 * n + 30] = 1e300;
    const Reference expected = referencePotentials(n, x, s, m);
    for (RowComputation c : runnableComputations()) {
        SCOPED_TRACE(rowComputationName(c));
        expectFormula(c, expected, kernelPotentials(c, n, x, s, m));
    }
    takePrinted();
}

TEST(Kernel, FarAndNearPairsMixedInEveryLane)
{
    // Distances from 0 to beyond underflow in one set, so that tiles meet
    // every range of the exponential side by side.
    const int n = 203;
    std::vector<double> x(n);
    for (int k = 0; k < n; ++k) {
        x[k] = (k % 7 == 0 ? 40.0 : 1.0) * std::sin(k * 1.7) * (k % 3) * 4.5;
    }
    const std::vector<double> s = randomValues(n, 0.5, 3.0, 21);
    const Reference expected = referencePotentials(n, x, s, 1);
    for (RowComputation c : runnableComputations()) {
        SCOPED_TRACE(rowComputationName(c));
        expectFormula(c, expected, kernelPotentials(c, n, x, s, 1));
    }
    takePrinted();
}

TEST(Kernel, StopsBetweenBlocksWhenInterrupted)
{
    const int n = 3000;
    const std::vector<double> x = randomValues(n, 0.0, 1.0, 31);
    const std::vector<double> s = randomValues(n, 1.0, 2.0, 32);
    for (RowComputation c : runnableComputations()) {
        SCOPED_TRACE(rowComputationName(c));
        takePrinted();
        arrangeInterrupt(2);
        std::vector<double> p(n, 0.0);
        EXPECT_FALSE(computePotentialsWith(c, workers, n, x.data(), s.data(), 2, p.data()));
        const int asked = arrangeInterrupt(0);
        EXPECT_EQ(asked, 2);
        // The lines of the blocks that were computed, and no more.
        const std::string printed = takePrinted();
        EXPECT_LT(printed.size(), progressLines(n).size());
        EXPECT_EQ(printed, progressLines(n).substr(0, printed.size()));
        // Uninterrupted, the same call asks between blocks and runs to its
        // end.
        EXPECT_TRUE(computePotentialsWith(c, workers, n, x.data(), s.data(), 2, p.data()));
        EXPECT_GE(arrangeInterrupt(0), 1);
        EXPECT_EQ(takePrinted(), progressLines(n));
    }
}

TEST(Kernel, ComputePotentialsChoosesAComputationThatGivesTheFormula)
{
    const int n = 150;
    const std::vector<double> x = randomValues(n * 2, -1.0, 1.0, 41);
    const std::vector<double> s = randomValues(n * 2, 0.5, 4.0, 42);
    const Reference expected = referencePotentials(n, x, s, 2);
    std::vector<double> p(n, 0.0);
    EXPECT_TRUE(computePotentials(n, x.data(), s.data(), 2, p.data()));
    expectFormula(plainLoop, expected, p);
    EXPECT_EQ(takePrinted(), progressLines(n));
}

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
// process holds, computes the call, and exits 0 when every potential and
// the text are those expected.
[[noreturn]] void computeCappedAndExit(long room, RowComputation c, const std::vector<double> &x,
                                       const std::vector<double> &s, int m,
                                       const Reference &expected, const std::string &text)
{
    const int n = static_cast<int>(expected.potentials.size());
    std::vector<double> p(n, 0.0);
    reservePrinted(2 * text.size());
    const rlim_t cap = static_cast<rlim_t>(mappedBytes() + room);
    const rlimit limit{cap, cap};
    setrlimit(RLIMIT_AS, &limit);
    const bool done = computePotentialsWith(c, workers, n, x.data(), s.data(), m, p.data());
    bool same = done && takePrinted() == text;
    for (int i = 0; i < n; ++i) {
        same = same && (usesSleef(c) ? std::fabs(p[i] - expected.potentials[i]) <=
                                           2.0 * expected.leeway[i] + 1e-13
                                     : bitsOf(p[i]) == bitsOf(expected.potentials[i]));
    }
    std::_Exit(same ? 0 : 1);
}

// Where a call can have no scratch, or no thread, it goes on with what it
// can have (the plain loop, the calling thread alone) and still computes
// every row, with the same text.  Each case runs in a child process whose
// address space is capped just above what it holds: with no room at all,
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
            EXPECT_EXIT(computeCappedAndExit(room, c, x, s, m, expected, text),
                        ::testing::ExitedWithCode(0), "");
        }
    }
}
#endif

// The choice, from the facts that decide it.
struct Choice {
    const char *name;
    bool pipeline;
    int numPoints;
    bool haveScratch;
    bool avx2;
    ExactExpForm form;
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
                                                      c.avx2, c.form)),
              std::string(rowComputationName(c.expected)));
}

INSTANTIATE_TEST_SUITE_P(
    Kernel, ChoosesTheRowComputation,
    ::testing::Values(
        Choice{"ExactExpWhereTheGuardHolds", false, 1000, true, true, exactExpFused, tilesExactExpFused},
        Choice{"ExactExpOfThePlainBuild", false, 1000, true, true, exactExpUnfused, tilesExactExpUnfused},
        Choice{"LibraryExpInTilesWhenTheGuardFails", false, 1000, true, true, exactExpNone, tilesLibraryExp},
        Choice{"PlainLoopWithoutAvx2", false, 1000, true, false, exactExpNone, plainLoop},
        Choice{"PlainLoopWithoutScratch", false, 1000, false, true, exactExpFused, plainLoop},
        Choice{"PipelineModuleAtTheThresholdPlainTiles", true, 50000, true, true, exactExpNone, tilesLibraryExp},
        Choice{"PipelineAboveTheThresholdSleefTiles", true, 50001, true, true, exactExpNone, tilesSleefExp},
        Choice{"PipelineAboveTheThresholdExactExp", true, 50001, true, true, exactExpFused, tilesExactExpFused},
        Choice{"PipelineWithoutAvx2WholeArrays", true, 50001, true, false, exactExpNone,
               KORVANE_X86 ? arraysSleefExp2 : arraysSleefExp1},
        Choice{"PipelineWithoutScratchPlainLoop", true, 50001, false, true, exactExpNone, plainLoop},
        Choice{"ThresholdIsNotThePlainModules", false, 50001, true, true, exactExpNone, tilesLibraryExp}),
    [](const ::testing::TestParamInfo<Choice> &info) { return std::string(info.param.name); });

} // namespace
