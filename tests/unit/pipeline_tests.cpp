// The row pipeline against the formula, in the code of every vector unit
// this CPU can run: every step is exact but the exponential, which is SLEEF's
// of the unit, so each row is the formula with that exponential bit for bit,
// and each term within SLEEF's rounding of std::exp.
#include "pipeline.h"
#include "random_values.h"
#include "reference.h"
#include "blocking.h"
#include "calls.h"
#include "sleef_lanes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

std::string unitName(VectorUnit unit)
{
    return unit == scalarUnit ? "Scalar" : unit == sse2Unit ? "Sse2" : "Avx2";
}

class PipelineShapes : public ::testing::TestWithParam<std::tuple<VectorUnit, int, int>> {};

TEST_P(PipelineShapes, EachRowIsTheFormulaUpToTheExponentialsRounding)
{
    const VectorUnit unit = std::get<0>(GetParam());
    if (!vectorUnitRuns(unit)) {
        GTEST_SKIP() << unitName(unit) << " code cannot run on this CPU";
    }
    const int n = std::get<1>(GetParam());
    const int m = std::get<2>(GetParam());
    const std::size_t count = static_cast<std::size_t>(n) * m;
    const std::vector<double> x = randomValues(count, -1.0, 1.0, n * 100 + m);
    const std::vector<double> s = randomValues(count, 0.0, 3.0, n * 100 + m + 1);
    std::vector<double> staging(stagingLength(n, m), std::nan(""));
    std::vector<double> potentials(n, 0.0);
    const Reference expected = referencePotentials(n, x, s, m);
    const std::vector<double> exact = formulaWith(sleefExpOfUnit(unit), n, x, s, m);
    for (int i = 0; i < n; ++i) {
        computeRowVectorised(i, n, m, x.data(), s.data(), potentials.data(), staging.data(), unit);
        EXPECT_EQ(bitsOf(potentials[i]), bitsOf(exact[i])) << "row " << i;
        // Each term may round one ulp apart, and each sum by one more.
        EXPECT_NEAR(potentials[i], expected.potentials[i],
                    2.0 * expected.leeway[i] + n * 1e-16 * expected.potentials[i])
            << "row " << i;
    }
}

// Point counts below, at and above one panel (stagingPanelPoints), with
// remainders.
INSTANTIATE_TEST_SUITE_P(Pipeline, PipelineShapes,
                         ::testing::Combine(::testing::Values(scalarUnit, sse2Unit, avx2Unit),
                                            ::testing::Values(1, 2, 5, 9, 271, 600),
                                            ::testing::Values(1, 3, 40)),
                         [](const ::testing::TestParamInfo<std::tuple<VectorUnit, int, int>> &info) {
                             return unitName(std::get<0>(info.param)) +
                                    std::to_string(std::get<1>(info.param)) + "Points" +
                                    std::to_string(std::get<2>(info.param)) + "Params";
                         });

// A worker's scratch follows the cache and the columns, not the points: a
// call of ten million points takes what one of a hundred thousand does, a
// few MiB at most at 80 columns, and a staging panel holds at least 8
// points and no more than there are.
TEST(Pipeline, ScratchFollowsTheCacheNotThePoints)
{
    for (int m : {1, 3, 40, 80}) {
        SCOPED_TRACE(std::to_string(m) + " columns");
        EXPECT_EQ(stagingLength(10000000, m), stagingLength(100000, m));
        EXPECT_EQ(callScratchLength(m, 200000), callScratchLength(m, 100000));
        EXPECT_LE(8.0 * callScratchLength(m, 200000), 4.0 * 1024 * 1024);
        EXPECT_LE(8.0 * callScratchLength(m, 0), 4.0 * 1024 * 1024);
        EXPECT_GE(stagingPanelPoints(200000, m), 8);
        EXPECT_EQ(stagingPanelPoints(5, m), 5);
    }
}

// The tiled pipeline and the whole-array pipeline in AVX2 code use the same
// exponential, so their potentials agree to the last bit.
TEST(Pipeline, TiledRowsAreTheWholeArrayRowsBitForBit)
{
    if (!rowComputationRuns(RowComputation{tiledPairs, expSleef, avx2Lanes})) {
        GTEST_SKIP() << "no AVX2 and FMA on this CPU";
    }
    for (int m : {1, 3, 40}) {
        const int n = 700;
        const std::size_t count = static_cast<std::size_t>(n) * m;
        const std::vector<double> x = randomValues(count, -1.0, 1.0, m);
        const std::vector<double> s = randomValues(count, -2.0, 2.0, m + 1);
        std::vector<double> staging(stagingLength(n, m));
        std::vector<double> wholeArray(n, 0.0);
        for (int i = 0; i < n; ++i) {
            computeRowVectorised(i, n, m, x.data(), s.data(), wholeArray.data(), staging.data(),
                                 avx2Unit);
        }
        std::vector<double> scratch(tileScratchLength(m));
        std::vector<double> tiled(n, 0.0);
        for (int first = 0; first < n; first += maxBlockRows) {
            computeRowsTiled(RowComputation{tiledPairs, expSleef, avx2Lanes},
                             pointsAtThemselves(x.data(), s.data(), n, m),
                             Span{first, std::min(maxBlockRows, n - first)}, Span{0, n}, true,
                             tiled.data(), scratch.data());
        }
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(tiled[i], wholeArray[i]) << "m " << m << ", row " << i;
        }
    }
}

} // namespace
