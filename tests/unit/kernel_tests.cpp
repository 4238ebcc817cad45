// The kernel's potentials against hand-computed values and against the
// formula written out as a plain loop, with every row computation of the
// module that this CPU can run.  Those with the ordinary exponential must
// give the formula's bits; those with SLEEF's, the formula up to SLEEF's
// rounding of each term.  The symmetric rows run wherever the factors are
// the same for every point.
#include "expected_form.h"
#include "fp_modes.h"
#include "kernel_calls.h"
#include "places.h"
#include "random_values.h"
#include "simd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>


namespace {

using namespace kernelcalls;

// What runs here, from the CPU's own facts: the tiles (AVX2 and FMA, and
// AVX-512 F and DQ, on x86; NEON on aarch64) with std::exp and with the exact exponential of the
// form std::exp is here, korvane_fp's SLEEF tiles and whole arrays (AVX2,
// SSE2 on x86, scalar).  The kernel must hold and run every one of them
// (a lost fast path) and nothing else.
TEST(Kernel, EveryComputationOfTheModuleRunsWhereItShould)
{
    // The lanes of the tiles this CPU runs, by its own facts.
    std::vector<LaneSet> lanes;
#if KORVANE_X86
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) {
        lanes.push_back(avx2Lanes);
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq")) {
            lanes.push_back(avx512Lanes);
        }
    }
#else
    lanes.push_back(neonLanes);
#endif
    std::vector<TermExp> exps = {expLibrary};
    if (expectedForm() != expLibrary) {
        exps.push_back(expectedForm());
    }
    std::vector<RowComputation> expected = {plainLoop};
    for (LaneSet l : lanes) {
        for (TermExp e : exps) {
            expected.push_back(RowComputation{tiledPairs, e, l});
            expected.push_back(RowComputation{symmetricPairs, e, l});
        }
#ifdef KORVANE_FP_MODULE
        expected.push_back(RowComputation{tiledPairs, expSleef, l});
#endif
    }
#ifdef KORVANE_FP_MODULE
    if (KORVANE_X86 && !lanes.empty()) {
        expected.push_back(arrays(avx2Lanes));
    }
    if (KORVANE_X86) {
        expected.push_back(arrays(sse2Lanes));
    }
    expected.push_back(arrays(scalarLanes));
#endif
    std::vector<std::string> runs;
    for (RowComputation c : moduleComputations()) {
        if (rowComputationRuns(c)) {
            runs.push_back(rowComputationName(c));
        } else {
            std::printf("note: %s cannot run here\n", rowComputationName(c).c_str());
        }
    }
    std::vector<std::string> want;
    for (RowComputation c : expected) {
        want.push_back(rowComputationName(c));
    }
    std::sort(runs.begin(), runs.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(runs, want);
}

#if KORVANE_X86
// The AVX-512 tiles are tested wherever the CPU has AVX-512 (every test goes
// through each computation that runs); elsewhere this says, by name, that
// they were not.
TEST(Kernel, Avx512TilesRunWhereTheCpuHasThem)
{
    std::string names;
    for (RowComputation c : moduleComputations()) {
        if (c.lanes == avx512Lanes) {
            names += " " + rowComputationName(c);
        }
    }
    ASSERT_FALSE(names.empty());
    if (!(__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq"))) {
        GTEST_SKIP() << "no AVX-512 on this CPU: not run:" << names;
    }
    EXPECT_TRUE(rowComputationRuns(RowComputation{tiledPairs, expLibrary, avx512Lanes}));
    EXPECT_EQ(tileLanesOfCpu(), avx512Lanes);
}
#endif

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
    for (RowComputation computation : runnableComputations(uniformFactors(c.n, c.scales, c.m))) {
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
        HandCase{"TwoIdenticalPointsSameFactors", 2, 2, {1.5, 1.5, -3.0, -3.0}, {0.3, 0.3, 4.0, 4.0},
                 {2.0, 2.0}},
        HandCase{"ZeroScalesCountThePoints", 3, 1, {0.0, 10.0, -50.0}, {0.0, 0.0, 0.0}, {3.0, 3.0, 3.0}},
        HandCase{"UnitDistanceUnitScales", 2, 1, {0.0, 1.0}, {1.0, 1.0},
                 {1.0183156388887342, 1.0183156388887342}},
        // The pair (i, k) is weighted by the other point's factors.
        HandCase{"OtherPointsFactorWeighsThePair", 2, 1, {0.0, 1.0}, {1.0, 2.0},
                 {1.0 + std::exp(-16.0), 1.0 + std::exp(-4.0)}},
        HandCase{"NegativeScalesActLikePositive", 2, 1, {0.0, 1.0}, {-1.0, -2.0},
                 {1.0 + std::exp(-16.0), 1.0 + std::exp(-4.0)}},
        HandCase{"FarPointsUnderflowToZero", 2, 1, {0.0, 1e3}, {1.0, 1.0}, {1.0, 1.0}},
        HandCase{"NaNInDataSpreadsToAll", 3, 1, {0.0, quietNaN, 1.0}, {1.0, 1.0, 1.0}, {quietNaN, quietNaN, quietNaN}},
        HandCase{"NaNInScalesSpreadsToAll", 3, 1, {0.0, 2.0, 1.0}, {1.0, 1.0, quietNaN}, {quietNaN, quietNaN, quietNaN}},
        HandCase{"NaNAsEveryFactor", 3, 1, {0.0, 2.0, 1.0}, {quietNaN, quietNaN, quietNaN}, {quietNaN, quietNaN, quietNaN}},
        // A point at infinity is NaN itself and adds exp(-infinity) = 0 to others.
        HandCase{"PointAtInfinity", 3, 1, {0.0, infinity, 0.0}, {1.0, 1.0, 1.0}, {2.0, quietNaN, 2.0}}),
    [](const ::testing::TestParamInfo<HandCase> &info) { return std::string(info.param.name); });

TEST(Kernel, SubnormalTermsAddUpLikeAnyOther)
{
    // 4 * 13.6^2 = 739.84: exp(-739.84) is subnormal, not zero, and the
    // sum absorbs it like any small term.
    const double term = std::exp((13.6 * 13.6) * (-4.0));
    ASSERT_GT(term, 0.0);
    ASSERT_LT(term, std::numeric_limits<double>::min());
    for (RowComputation c : runnableComputations(true)) {
        SCOPED_TRACE(rowComputationName(c));
        expectSameDoubles({1.0 + term, 1.0 + term}, kernelPotentials(c, 2, {0.0, 13.6}, {1.0, 1.0}, 1));
    }
    takePrinted();
}

TEST(Kernel, PrintsOneProgressLinePerPointInOrder)
{
    for (bool uniform : {false, true}) {
        for (RowComputation c : runnableComputations(uniform)) {
            SCOPED_TRACE(rowComputationName(c));
            for (int n : {1, 3, 8, 9, 200, 1500}) {
                takePrinted();
                const std::vector<double> s =
                    uniform ? std::vector<double>(n, 1.5) : randomValues(n, 1.0, 2.0, 4);
                kernelPotentials(c, n, randomValues(n, 0.0, 1.0, 3), s, 1);
                EXPECT_EQ(takePrinted(), progressLines(n)) << n << " points";
            }
        }
    }
    EXPECT_FALSE(hostCalledFromAnotherThread());
}

TEST(Kernel, ReadsNothingPastTheFirstNTimesMElements)
{
    const int n = 9;
    const int m = 3;
    for (bool uniform : {false, true}) {
        std::vector<double> x = randomValues(n * m, -1.0, 1.0, 7);
        std::vector<double> s = uniform ? uniformScales(n, {0.5, 2.0, 1.25})
                                        : randomValues(n * m, 0.5, 2.0, 8);
        const Reference expected = referencePotentials(n, x, s, m);
        x.resize(n * m + 64, quietNaN);
        s.resize(n * m + 64, quietNaN);
        for (RowComputation c : runnableComputations(uniform)) {
            SCOPED_TRACE(rowComputationName(c));
            expectFormula(c, expected, kernelPotentials(c, n, x, s, m));
        }
    }
    takePrinted();
}

// Random point sets of many shapes, so that every remainder of the
// kernel's blocking in rows, points and parameters is met: with factors
// that differ from point to point, and with the same factors for every
// point (the symmetric rows, whose blocks and tiles have remainders of
// their own).
class AgainstReference : public ::testing::TestWithParam<std::tuple<int, int, bool>> {};

TEST_P(AgainstReference, IsTheFormula)
{
    const int n = std::get<0>(GetParam());
    const int m = std::get<1>(GetParam());
    const bool uniform = std::get<2>(GetParam());
    const bool largest = n == 1000 || (n == 257 && m >= 40);
    if ((largest && emulatedSkips()) || threadedSkips(workers > 1)) {
        GTEST_SKIP() << "natively only (places.h)";
    }
    const unsigned seed = static_cast<unsigned>(n * 1000 + m);
    const std::vector<double> x = randomValues(static_cast<std::size_t>(n) * m, -1.0, 1.0, seed);
    // Negative, zero and large factors, so that terms run from 1 down to
    // underflow.
    std::vector<double> s;
    if (uniform) {
        std::vector<double> factors = randomValues(m, -6.0, 6.0, seed + 1);
        factors[m / 2] = 0.0;
        s = uniformScales(n, factors);
    } else {
        s = randomValues(static_cast<std::size_t>(n) * m, -6.0, 6.0, seed + 1);
        s[0] = 0.0;
    }
    const Reference expected = referencePotentials(n, x, s, m);
    for (RowComputation c : runnableComputations(uniform)) {
        SCOPED_TRACE(rowComputationName(c));
        expectFormula(c, expected, kernelPotentials(c, n, x, s, m));
    }
    takePrinted();
}

INSTANTIATE_TEST_SUITE_P(Kernel, AgainstReference,
                         ::testing::Combine(::testing::Values(1, 2, 3, 5, 8, 13, 31, 64, 101, 257, 1000),
                                            ::testing::Values(1, 2, 3, 7, 40, 80),
                                            ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<int, int, bool>> &info) {
                             return std::to_string(std::get<0>(info.param)) + "Points" +
                                    std::to_string(std::get<1>(info.param)) + "Params" +
                                    (std::get<2>(info.param) ? "SameFactors" : "");
                         });

TEST(Kernel, SpecialValuesFollowTheFormula)
{
    const int n = 37;
    const int m = 5;
    std::vector<double> x = randomValues(n * m, -3.0, 3.0, 11);
    x[4] = infinity;
    x[n + 6] = -infinity;
    x[4 * n + 30] = 1e300;
    x[2 * n + 3] = -0.0;
    x[2 * n + 4] = 0.0;
    x[3 * n + 8] = 4.9e-324;
    x[3 * n + 9] = -4.9e-324;
    std::vector<double> varied = randomValues(n * m, -2.0, 2.0, 12);
    varied[2 * n + 9] = infinity;
    varied[3 * n + 1] = 0.0;
    varied[4 * n + 20] = -0.0;
    for (const std::vector<double> &s :
         {varied, uniformScales(n, {1.5, -0.0, 1e-300, 2.0, 1e160})}) {
        const bool uniform = uniformFactors(n, s, m);
        SCOPED_TRACE(uniform ? "same factors" : "varied factors");
        const Reference expected = referencePotentials(n, x, s, m);
        for (RowComputation c : runnableComputations(uniform)) {
            SCOPED_TRACE(rowComputationName(c));
            expectFormula(c, expected, kernelPotentials(c, n, x, s, m));
        }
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
    for (const std::vector<double> &s : {randomValues(n, 0.5, 3.0, 21), std::vector<double>(n, 1.7)}) {
        expectEveryComputationGivesTheFormula(n, x, s, 1);
    }
    takePrinted();
}

TEST(Kernel, SmallTermsCountWhereTheSumIsSmall)
{
    // A term too small to change one sum may change another
    // (smallTermPoints); in this order and reversed.
    std::vector<double> x = smallTermPoints();
    const int n = static_cast<int>(x.size());
    for (bool reversed : {false, true}) {
        if (reversed) {
            std::reverse(x.begin(), x.end());
        }
        for (const std::vector<double> &s : {randomValues(n, 0.9, 1.1, 34), std::vector<double>(n, 1.0)}) {
            SCOPED_TRACE(std::string(reversed ? "C, B, A" : "A, B, C") +
                         (s[0] == s[1] ? ", same factors" : ", varied factors"));
            expectEveryComputationGivesTheFormula(n, x, s, 1);
        }
    }
    takePrinted();
}

// What the tiles leave out, as the call reports it.  A vector of terms is
// left out where every lane's term is too small to change its row's sum;
// the tiles test for that in windows of 64 points, and after a window in
// which fewer than one vector in 8 could be left out, the next 7 windows
// do not test.
CallReport reportOf(RowComputation c, int n, const std::vector<double> &x,
                    const std::vector<double> &s, int m, const Reference &expected,
                    int numWorkers = workers)
{
    std::vector<double> p(n, 0.0);
    CallReport report{};
    EXPECT_TRUE(computePotentialsWith(runningWith(c, numWorkers), n, x.data(), s.data(), m,
                                      p.data(), &report));
    EXPECT_EQ(report.skippedTerms, report.skippedVectors * doublesPerVector(c.lanes));
    expectFormula(c, expected, p);
    return report;
}

CallReport reportOf(RowComputation c, int n, const std::vector<double> &x,
                    const std::vector<double> &s, int m)
{
    return reportOf(c, n, x, s, m, referencePotentials(n, x, s, m));
}

long long skippedBy(RowComputation c, int n, const std::vector<double> &x,
                    const std::vector<double> &s, int m)
{
    return reportOf(c, n, x, s, m).skippedVectors;
}

bool tiledWalk(RowComputation c)
{
    return c.walk == tiledPairs || c.walk == symmetricPairs;
}

// Points 0, 1, 2 ... apart, of factors 0 (their terms are 1 for every row)
// or, for `far` points of every 64 in a row, 1000 (their terms underflow
// for every row but their own, whatever the sums): every vector of a far
// point but the one holding its own row can be left out, by the test of
// its vector or, for the tiles of other rows, as a point beyond the
// tile's box.  Where the far points are 12 of 64 (more than one in 8, even
// in a window that holds the tile's own rows), every window tests and
// every such vector is left out; where they are 6 of 64, one window in 8
// tests its vectors (the looks at the boxes leave out others).
TEST(Kernel, FarVectorsLeftOutWhereEnoughOfThemAre)
{
    if (qemuAndSanitizerSkips()) {
        GTEST_SKIP() << "natively only (places.h)";
    }
    const int n = 2048;
    std::vector<double> x(n);
    for (int k = 0; k < n; ++k) {
        x[k] = k;
    }
    for (int far : {12, 6}) {
        std::vector<double> s(n);
        int numFar = 0;
        for (int k = 0; k < n; ++k) {
            // Spread evenly: as many in any 64 points in a row.
            const bool isFar = (k % 64) * far / 64 != (k % 64 + 1) * far / 64;
            s[k] = isFar ? 1000.0 : 0.0;
            numFar += isFar;
        }
        ASSERT_EQ(numFar, n / 64 * far);
        for (RowComputation c : runnableComputations(false)) {
            if (!tiledWalk(c)) {
                continue;
            }
            SCOPED_TRACE(rowComputationName(c) + ", " + std::to_string(far) + " of 64 far");
            const long long every =
                static_cast<long long>(numFar) * (n / doublesPerVector(c.lanes) - 1);
            const CallReport report = reportOf(c, n, x, s, 1);
            const long long skipped = report.skippedVectors;
            // Those the tests of their vectors left out.
            const long long tested =
                skipped - report.pointsLeftOut * (tileRowsOf(c.lanes) / doublesPerVector(c.lanes));
            if (far == 12) {
                EXPECT_EQ(skipped, every);
            } else {
                EXPECT_GE(skipped, every / 10);
                EXPECT_LE(tested, every / 6);
            }
        }
    }
}

// Eight clusters of unequal sizes (1 to 8 parts of 36), 10 apart and 2
// wide, their points in random order, all factors 1: a term between two
// clusters is below e^-256, too small to change a sum of 1 or more but not
// a sum of 0, which every row's is before its first terms.  Such vectors
// are left out only where the limits follow the sums as they grow.  (The
// plain tiles leave out about a fifth with 8 lanes and nearly half with 4,
// a twentieth or less where the limits stay those of the first sums.)
TEST(Kernel, FarVectorsLeftOutAsTheSumsGrow)
{
    if (sanitizerSkips()) {
        GTEST_SKIP() << "natively only (places.h)";
    }
    const int n = 2048;
    const std::vector<double> u = randomValues(2 * n, 0.0, 1.0, 41);
    std::vector<double> x(n);
    for (int k = 0; k < n; ++k) {
        int cluster = 0;
        for (double part = u[k] * 36; part >= cluster + 1; part -= ++cluster) {
        }
        x[k] = 10.0 * cluster + 2.0 * u[n + k];
    }
    const std::vector<double> s(n, 1.0);
    for (RowComputation c : runnableComputations(true)) {
        if (!tiledWalk(c)) {
            continue;
        }
        SCOPED_TRACE(rowComputationName(c));
        const double vectors = static_cast<double>(n) * n / doublesPerVector(c.lanes);
        EXPECT_GE(skippedBy(c, n, x, s, 1), vectors / (c.walk == symmetricPairs ? 10 : 6));
    }
}

// Two clusters 1000 apart, in runs of 16 points in turn, in a call that
// the symmetric rows take in a few tiles (one worker): every vector of a
// far pair is left out, so at least one for each far pair, and more in the
// tiles on the diagonal (a tile whose points are its rows), which take
// each pair in both orders.
TEST(Kernel, FarVectorsLeftOutInTheSymmetricRowsTilesOnTheDiagonal)
{
    const int n = maxSymmetricRows;
    std::vector<double> x(n);
    for (int k = 0; k < n; ++k) {
        x[k] = (k / 16 % 2) * 1000.0 + k * 1e-3;
    }
    const std::vector<double> s(n, 1.0);
    const long long farPairs = static_cast<long long>(n / 2) * (n / 2);
    for (RowComputation c : runnableComputations(true)) {
        if (c.walk != symmetricPairs) {
            continue;
        }
        SCOPED_TRACE(rowComputationName(c));
        const CallReport report = reportOf(c, n, x, s, 1, referencePotentials(n, x, s, 1), 1);
        EXPECT_GT(report.skippedVectors, farPairs / doublesPerVector(c.lanes));
    }
}

// Two clusters 1000 apart whose points alternate in the data: every term
// between them underflows, so half the pairs are far, but a vector of 8
// rows in the data's order would hold both clusters' rows and never be
// left out.  The plain tiles take a block's rows in the order of their
// places (localityOrder), so that a vector holds one cluster's rows and
// half the vectors are left out.
TEST(Kernel, FarVectorsLeftOutWhereTheRowsInterleaveClusters)
{
    const int n = 2048;
    std::vector<double> x(n);
    for (int k = 0; k < n; ++k) {
        x[k] = (k % 2) * 1000.0 + (k / 2) * 1e-4;
    }
    const std::vector<double> s = randomValues(n, 0.9, 1.1, 43);
    for (RowComputation c : runnableComputations(false)) {
        if (c.walk != tiledPairs) {
            continue;
        }
        SCOPED_TRACE(rowComputationName(c));
        const double vectors = static_cast<double>(n) * n / doublesPerVector(c.lanes);
        EXPECT_GE(skippedBy(c, n, x, s, 1), 0.45 * vectors);
    }
}

// Two or eight clusters 10 apart and 1 wide in three columns, their
// points in turn in the data, factors of either sign, and eight with 40
// more columns of noise, where the tiles of 8 rows share a look among four
// (blocking.h: lookRowsOf): every term between two clusters underflows.
// A tile of rows (in the order of their places) holds one cluster's rows,
// or a few (more where threads take smaller blocks), and leaves the other
// clusters' points out whole, beyond either face of its box: at least 3
// points in 10 of every tile (of at most 5 in 10 with two clusters); the
// potentials stay the formula's bits.  The same with a point at infinity
// in a column of factor 1 (its terms are +0: it may be left out) and at
// infinity in a column of factor 0 (its terms are NaN, and so is every
// potential: it may not be left out, though every other point then may),
// and with a point whose coordinate is NaN in one column (in its cluster
// by the others: no more left out than at infinity with a factor of 0).
TEST(Kernel, FarPointsLeftOutOfWholeTiles)
{
    struct Shape {
        int n;
        int m;
        int clusters;
        // Wide: the finite points alone (those at infinity and of NaN
        // test the same at any width), on one worker, whose blocks hold
        // whole sets of tiles of one cluster (many workers' small blocks
        // mix the clusters).
        bool wide;
    };
    for (Shape shape : {Shape{2048, 3, 2, false}, Shape{2048, 3, 8, false},
                        Shape{512, sharedLookParams + 3, 8, true}}) {
        const int n = shape.n;
        const int m = shape.m;
        const int clusters = shape.clusters;
        const std::vector<double> u = randomValues(static_cast<std::size_t>(n) * m, 0.0, 1.0, 47);
        const std::vector<double> f = randomValues(static_cast<std::size_t>(n) * m, 0.9, 1.1, 48);
        std::vector<double> x(static_cast<std::size_t>(n) * m);
        std::vector<double> s(x.size());
        for (int k = 0; k < n; ++k) {
            for (int j = 0; j < m; ++j) {
                const std::size_t e = k + static_cast<std::size_t>(j) * n;
                x[e] = (j < 3 ? 10.0 * ((k % clusters) >> j & 1) : 0.0) + u[e];
                s[e] = (k % 3 == j ? -1.0 : 1.0) * f[e];
            }
        }
        const Reference expected = referencePotentials(n, x, s, m);
        std::vector<double> atInfinity = x;
        atInfinity[100] = HUGE_VAL;
        std::vector<double> noFactor = s;
        noFactor[100] = 0.0;
        std::vector<double> notANumber = x;
        notANumber[100 + n] = std::nan("");
        Reference expectedAtInfinity{};
        Reference expectedNaN{};
        Reference expectedNotANumber{};
        if (!shape.wide) {
            expectedAtInfinity = referencePotentials(n, atInfinity, s, m);
            expectedNaN = referencePotentials(n, atInfinity, noFactor, m);
            expectedNotANumber = referencePotentials(n, notANumber, s, m);
        }
        for (RowComputation c : runnableComputations(false)) {
            if (c.walk != tiledPairs) {
                continue;
            }
            SCOPED_TRACE(rowComputationName(c) + ", " + std::to_string(m) + " columns, " +
                         std::to_string(clusters) + " clusters");
            const double pairs = static_cast<double>(n) / tileRowsOf(c.lanes) * n;
            EXPECT_GE(reportOf(c, n, x, s, m, expected, shape.wide ? 1 : workers).pointsLeftOut,
                      0.3 * pairs);
            if (!shape.wide) {
                EXPECT_GE(reportOf(c, n, atInfinity, s, m, expectedAtInfinity).pointsLeftOut,
                          0.3 * pairs);
                reportOf(c, n, atInfinity, noFactor, m, expectedNaN);
                reportOf(c, n, notANumber, s, m, expectedNotANumber);
            }
        }
    }
}

// A look shared by four tiles of 8 rows leaves a point out only under the
// least limit of all their sums.  One column of distances (and as many
// more of zeros as make the looks shared), one worker: the block of rows
// 24 to 55 is one set of four tiles, the first of 8 rows in a pile of
// about 200 points (sums near 200), the others of 24 rows 4 apart (sums
// near 1); the last point lies beyond the set's box by d, where
// -4 d² = -35: its term changes the last row's sum (the limit of a sum
// near 1 is -37.4), but would not the pile's (-32.6).  Points far from
// everything, one in 8, keep the looks going up to it.
TEST(Kernel, ASharedLookTakesTheLeastLimitOfItsTiles)
{
    const int n = 256;
    const int m = sharedLookParams;
    std::vector<double> x(static_cast<std::size_t>(n) * m, 0.0);
    for (int k = 0; k < n; ++k) {
        const bool isolated = k >= 32 && k < 56;
        const bool far = k % 8 == 7 && (k < 24 || k >= 56);
        x[k] = isolated ? 4.0 * (k - 31) : far ? -50.0 : 0.0;
    }
    x[n - 1] = 96.0 + std::sqrt(35.0 / 4.0);
    const std::vector<double> s(x.size(), 1.0);
    const Reference expected = referencePotentials(n, x, s, m);
    for (RowComputation c : runnableComputations(false)) {
        if (c.walk != tiledPairs) {
            continue;
        }
        SCOPED_TRACE(rowComputationName(c));
        expectFormula(c, expected, kernelPotentials(c, n, x, s, m, 1));
    }
}

// The same factors for every point, from farPairsPoints points on: where
// the points lie in far clusters (as in the test above), the kernel takes
// the plain tiles, which leave far points out of whole tiles, rather than
// the symmetric rows; on points near each other, and on fewer points, the
// symmetric rows.  Either way the formula's bits.  With many parameters a
// look at a box costs more against the terms it saves, and the more so
// the fewer the rows it serves: the same far clusters with 21 more columns
// (each the same for every point, so that the same pairs are far) take
// the plain tiles of 32 rows (AVX-512), not those of 8 (AVX2, NEON), which
// look at each tile's box there; with 37 more, the plain tiles of either,
// whose looks then serve 32 rows.
TEST(Kernel, FarClustersTakeThePlainTilesWithTheSameFactors)
{
    if (!rowComputationRuns(symmetric(exactExpFormOfLibrary())) &&
        !rowComputationRuns(symmetric(expLibrary))) {
        GTEST_SKIP() << "no tiles on this CPU";
    }
    const int m = 3;
    for (int n : {farPairsPoints, farPairsPoints - 8}) {
        const std::vector<double> u = randomValues(static_cast<std::size_t>(n) * m, 0.0, 1.0, 49);
        std::vector<double> clusters(u.size());
        for (int k = 0; k < n; ++k) {
            for (int j = 0; j < m; ++j) {
                clusters[k + static_cast<std::size_t>(j) * n] = 10.0 * ((k % 8) >> j & 1) + u[k + j * n];
            }
        }
        const std::vector<double> s = uniformScales(n, {1.0, 1.2, 0.8});
        for (bool far : {true, false}) {
            SCOPED_TRACE(std::to_string(n) + (far ? " points in far clusters" : " points near"));
            const std::vector<double> &x = far ? clusters : u;
            std::vector<double> p(n, 0.0);
            CallReport report{};
            EXPECT_TRUE(computePotentialsWith(chosenByTheKernel(), n, x.data(), s.data(), m, p.data(),
                                              &report));
            EXPECT_EQ(report.computation.walk,
                      far && n >= farPairsPoints ? tiledPairs : symmetricPairs);
            expectFormula(report.computation, referencePotentials(n, x, s, m), p);
            if (far && n >= farPairsPoints) {
                for (int wide : {24, sharedLookParams}) {
                    SCOPED_TRACE(std::to_string(wide) + " columns");
                    std::vector<double> widened(x);
                    widened.resize(static_cast<std::size_t>(n) * wide, 0.5);
                    const std::vector<double> wideFactors(widened.size(), 1.0);
                    CallSettings dry = chosenByTheKernel();
                    dry.dryRun = true;
                    CallReport wideReport{};
                    EXPECT_TRUE(computePotentialsWith(dry, n, widened.data(), wideFactors.data(),
                                                      wide, p.data(), &wideReport));
                    EXPECT_EQ(wideReport.computation.walk,
                              lookRowsOf(tileRowsOf(report.computation.lanes), wide) >= lookRows
                                  ? tiledPairs
                                  : symmetricPairs);
                }
            }
        }
    }
}

TEST(Kernel, RepeatedPointsInEveryBlock)
{
    // Points that repeat across blocks and tiles: the terms of equal points
    // are 1 on both sides of the symmetry.
    const int n = 700;
    const int m = 3;
    std::vector<double> x(static_cast<std::size_t>(n) * m);
    for (int k = 0; k < n; ++k) {
        for (int j = 0; j < m; ++j) {
            x[k + j * n] = ((k * 37) % 11) * 0.25 - j;
        }
    }
    expectEveryComputationGivesTheFormula(n, x, uniformScales(n, {0.7, 1.0, 3.0}), m);
    takePrinted();
}

#if KORVANE_TEST_WORKERS > 1
// With 1, 2, 3 and many workers, the same bits: each row is one worker's
// sum, and the symmetric rows wait for the wavefront.  (Without threads
// every call has one worker.)
class EachNumberOfWorkers : public ::testing::TestWithParam<int> {};

TEST_P(EachNumberOfWorkers, GiveTheFormulasBits)
{
    const int numWorkers = GetParam();
    if (numWorkers <= 3 && emulatedSkips()) {
        GTEST_SKIP() << "natively only (places.h)";
    }
    struct Shape {
        int n;
        int m;
    };
    for (const Shape shape : {Shape{1000, 3}, Shape{257, 40}, Shape{2100, 1}}) {
        const int n = shape.n;
        const int m = shape.m;
        SCOPED_TRACE(std::to_string(n) + " points, " + std::to_string(m) + " parameters");
        const std::vector<double> x = randomValues(static_cast<std::size_t>(n) * m, -1.0, 1.0, n + m);
        for (bool uniform : {false, true}) {
            const std::vector<double> s = uniform ? uniformScales(n, randomValues(m, 1.0, 4.0, m))
                                                  : randomValues(static_cast<std::size_t>(n) * m, 1.0, 4.0, n);
            const Reference expected = referencePotentials(n, x, s, m);
            for (RowComputation c : runnableComputations(uniform)) {
                SCOPED_TRACE(rowComputationName(c));
                takePrinted();
                expectFormula(c, expected, kernelPotentials(c, n, x, s, m, numWorkers));
                EXPECT_EQ(takePrinted(), progressLines(n));
            }
        }
    }
    EXPECT_FALSE(hostCalledFromAnotherThread());
}

INSTANTIATE_TEST_SUITE_P(Kernel, EachNumberOfWorkers, ::testing::Values(1, 2, 3, 16),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return std::to_string(info.param) + "Workers";
                         });
#endif

// The rounding mode, flush-to-zero and x87 precision of the calling thread
// hold for the whole call, on every worker; under rounding upward or downward the terms
// of (i, k) and (k, i) may differ, so that the symmetric rows must not be
// used.  On x86 the SSE's rounding, which the arithmetic follows, may also
// be set apart from the x87's, which the C library's fegetround reads.
struct Mode {
    const char *name;
    int rounding;
    bool flush;         // flush-to-zero and denormals-are-zero
    bool symmetric;
    unsigned short x87; // the x87 control word, where not 0 (MinGW's exp runs on the x87)
    int sseRounding;    // the SSE's rounding alone, after `rounding` (-1: as that)
};

void PrintTo(const Mode &mode, std::ostream *os)
{
    *os << mode.name;
}

class EachRoundingMode : public ::testing::TestWithParam<Mode> {};

TEST_P(EachRoundingMode, HoldsForTheWholeCall)
{
    const Mode mode = GetParam();
    if ((mode.x87 != 0 || mode.sseRounding >= 0) && !haveX87) {
        GTEST_SKIP() << "no x87 here";
    }
    const int n = 300;
    const int m = 3;
    const std::vector<double> x = randomValues(static_cast<std::size_t>(n) * m, -1.0, 1.0, 61);
    // Factors that reach overflow in one order of a pair and not in the
    // other under directed rounding, and subnormal terms; and from point 8
    // on, points a tiny step from the one before in the first coordinate,
    // the others equal: sums of pairs about 2^-56, below which the
    // exponential leaves its main range for 1 + x.
    std::vector<double> x2 = x;
    x2[5] = 1.3407807929942596e154;
    x2[6] = -1.3407807929942596e154;
    const double steps[] = {0x1p-27, 0x1p-28, 0x1.8p-29, 0x1p-29, 0x1.8p-30};
    for (int k = 9; k < n; k += 2) {
        for (int j = 0; j < m; ++j) {
            x2[k + j * n] = x2[k - 1 + j * n] + (j == 0 ? steps[k / 2 % 5] : 0.0);
        }
    }
    // Clusters 3 apart in turn, whose points the tiles leave out of each
    // other's tiles of rows.
    std::vector<double> x3 = x;
    for (int k = 0; k < n; ++k) {
        x3[k] += 3.0 * (k % 4);
    }
    const FloatingPointControls saved = floatingPointControls();
    for (const std::vector<double> &points : {x, x2, x3}) {
        for (bool uniform : {false, true}) {
            const std::vector<double> s = uniform ? uniformScales(n, {1.0, 27.0, 0.5})
                                                  : randomValues(static_cast<std::size_t>(n) * m, 0.5, 27.0, 62);
            SCOPED_TRACE(uniform ? "same factors" : "varied factors");
            std::fesetround(mode.rounding);
            if (mode.flush) {
                flushToZero();
            }
            if (mode.x87 != 0) {
                setX87ControlWord(mode.x87);
            }
            if (mode.sseRounding >= 0) {
                setSseRounding(mode.sseRounding);
            }
            const Reference expected = referencePotentials(n, points, s, m);
            for (RowComputation c : runnableComputations(uniform)) {
                SCOPED_TRACE(rowComputationName(c));
                std::vector<double> p(n, 0.0);
                CallReport report{};
                for (int numWorkers : {1, 3}) {
                    std::fill(p.begin(), p.end(), 0.0);
                    EXPECT_TRUE(computePotentialsWith(runningWith(c, numWorkers), n, points.data(),
                                                      s.data(), m, p.data(), &report));
                    EXPECT_EQ(isSymmetric(report.computation), isSymmetric(c) && mode.symmetric);
                    expectFormula(c, expected, p);
                }
            }
            std::vector<double> p(n, 0.0);
            CallReport report{};
            EXPECT_TRUE(computePotentialsWith(chosenByTheKernel(), n, points.data(), s.data(), m,
                                              p.data(), &report));
            EXPECT_EQ(isSymmetric(report.computation),
                      uniform && mode.symmetric && rowComputationRuns(symmetric(expLibrary)));
            expectFormula(report.computation, expected, p);
            std::fesetround(FE_TONEAREST);
            setFloatingPointControls(saved);
        }
    }
    takePrinted();
}

INSTANTIATE_TEST_SUITE_P(
    Kernel, EachRoundingMode,
    ::testing::Values(Mode{"ToNearest", FE_TONEAREST, false, true, 0, -1},
                      Mode{"TowardZero", FE_TOWARDZERO, false, true, 0, -1},
                      Mode{"Upward", FE_UPWARD, false, false, 0, -1},
                      Mode{"Downward", FE_DOWNWARD, false, false, 0, -1},
                      Mode{"FlushToZeroDenormalsAreZero", FE_TONEAREST, true, true, 0, -1},
                      // 53-bit precision, as an MSVC-built host sets it, and the x87's own
                      // 64 bits.
                      Mode{"X87DoublePrecision", FE_TONEAREST, false, true, 0x27f, -1},
                      Mode{"X87ExtendedPrecision", FE_TONEAREST, false, true, 0x37f, -1},
                      // The SSE's rounding set apart from the x87's, both ways.
                      Mode{"SseUpwardX87ToNearest", FE_TONEAREST, false, false, 0, FE_UPWARD},
                      Mode{"SseDownwardX87ToNearest", FE_TONEAREST, false, false, 0, FE_DOWNWARD},
                      Mode{"SseToNearestX87Upward", FE_UPWARD, false, true, 0, FE_TONEAREST},
                      Mode{"SseTowardZeroX87Downward", FE_DOWNWARD, false, true, 0, FE_TOWARDZERO}),
    [](const ::testing::TestParamInfo<Mode> &info) { return std::string(info.param.name); });

} // namespace
