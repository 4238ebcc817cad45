// The row pipeline against the formula: every step is exact but the
// exponential, so each term is within SLEEF's rounding of std::exp.
#include "pipeline.h"
#include "potential.h"
#include "random_values.h"
#include "ulp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <tuple>
#include <vector>

namespace {

struct Row {
    double potential; // with std::exp
    double bound;     // sum of one ulp of every term: the pipeline's leeway
};

Row referenceRow(int i, int n, const std::vector<double> &x, const std::vector<double> &s, int m)
{
    Row row{0.0, 0.0};
    for (int k = 0; k < n; ++k) {
        double sum = 0.0;
        for (int j = 0; j < m; ++j) {
            const double d = (x[i + j * n] - x[k + j * n]) * s[k + j * n];
            sum = sum + d * d;
        }
        const double term = std::exp(sum * (-4.0));
        row.potential = row.potential + term;
        row.bound += std::nextafter(term, 2.0) - term;
    }
    return row;
}

class PipelineShapes : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(PipelineShapes, EachRowIsTheFormulaUpToTheExponentialsRounding)
{
    const int n = std::get<0>(GetParam());
    const int m = std::get<1>(GetParam());
    const std::size_t count = static_cast<std::size_t>(n) * m;
    const std::vector<double> x = randomValues(count, -1.0, 1.0, n * 100 + m);
    const std::vector<double> s = randomValues(count, 0.0, 3.0, n * 100 + m + 1);
    std::vector<double> staging(stagingLength(n, m), std::nan(""));
    std::vector<double> potentials(n, 0.0);
    for (int i = 0; i < n; ++i) {
        computeRowVectorised(i, n, m, x.data(), s.data(), potentials.data(), staging.data());
        const Row expected = referenceRow(i, n, x, s, m);
        // Each term may round one ulp apart, and each sum by one more.
        EXPECT_NEAR(potentials[i], expected.potential, 2.0 * expected.bound + n * 1e-16 * expected.potential)
            << "row " << i;
    }
}

// Point counts below, at and above one panel (panelPoints), with remainders.
INSTANTIATE_TEST_SUITE_P(Pipeline, PipelineShapes,
                         ::testing::Combine(::testing::Values(1, 2, 5, 9, 271, 600),
                                            ::testing::Values(1, 3, 40)));

TEST(Pipeline, PanelsFitTheStagingBudget)
{
    for (int m : {1, 3, 40, 80}) {
        EXPECT_LE(stagingLength(200000, m), 32768 + 3 * m + 1) << m;
        EXPECT_GE(panelPoints(200000, m), 8) << m;
        EXPECT_EQ(panelPoints(5, m), 5) << m;
    }
}

TEST(Pipeline, SpecialRowsBehaveAsThePlainLoop)
{
    // Two identical points; then a NaN scale; then zero scales.
    std::vector<double> x = {1.5, 1.5, -2.0, -2.0};
    std::vector<double> s = {0.2, 7.0, 3.0, 0.5};
    std::vector<double> staging(stagingLength(2, 2));
    std::vector<double> p(2, 0.0);
    computeRowVectorised(0, 2, 2, x.data(), s.data(), p.data(), staging.data());
    computeRowVectorised(1, 2, 2, x.data(), s.data(), p.data(), staging.data());
    EXPECT_EQ(p[0], 2.0);
    EXPECT_EQ(p[1], 2.0);

    s[3] = std::nan("");
    p.assign(2, 0.0);
    computeRowVectorised(0, 2, 2, x.data(), s.data(), p.data(), staging.data());
    EXPECT_TRUE(std::isnan(p[0]));

    x = {0.0, 5.0, -9.0};
    s = {0.0, 0.0, 0.0};
    staging.assign(stagingLength(3, 1), 0.0);
    p.assign(3, 0.0);
    for (int i = 0; i < 3; ++i) {
        computeRowVectorised(i, 3, 1, x.data(), s.data(), p.data(), staging.data());
        EXPECT_EQ(p[i], 3.0);
    }
}

} // namespace

namespace {

// The tiled pipeline and the whole-array pipeline use the same exponential,
// so their potentials agree to the last bit.
TEST(Pipeline, TiledRowsAreTheWholeArrayRowsBitForBit)
{
    if (!tiledRowsAvailable()) {
        GTEST_SKIP() << "no AVX2 on this CPU";
    }
    for (int m : {1, 3, 40}) {
        const int n = 700;
        const std::size_t count = static_cast<std::size_t>(n) * m;
        const std::vector<double> x = randomValues(count, -1.0, 1.0, m);
        const std::vector<double> s = randomValues(count, -2.0, 2.0, m + 1);
        std::vector<double> staging(stagingLength(n, m));
        std::vector<double> wholeArray(n, 0.0);
        for (int i = 0; i < n; ++i) {
            computeRowVectorised(i, n, m, x.data(), s.data(), wholeArray.data(), staging.data());
        }
        std::vector<double> scratch(tiledScratchLength(m));
        std::vector<double> tiled(n, 0.0);
        for (int first = 0; first < n; first += tiledBlockRows()) {
            computeRowsTiledVectorised(first, std::min(tiledBlockRows(), n - first), n, x.data(),
                                       s.data(), m, tiled.data(), scratch.data());
        }
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(tiled[i], wholeArray[i]) << "m " << m << ", row " << i;
        }
    }
}

} // namespace
