// The kernel against hand-computed values and against the formula written
// out as a plain loop, element by element and bit for bit.
#include "potential.h"
#include "print_capture.h"
#include "random_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// The formula in the order it is stated: difference, product, square, sums
// over j and k in increasing order, exp of sum * (-4.0).
std::vector<double> referencePotentials(int n, const std::vector<double> &x,
                                        const std::vector<double> &s, int m)
{
    std::vector<double> p(n, 0.0);
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < n; ++k) {
            double sum = 0.0;
            for (int j = 0; j < m; ++j) {
                const double d = (x[i + j * n] - x[k + j * n]) * s[k + j * n];
                sum = sum + d * d;
            }
            p[i] = p[i] + std::exp(sum * (-4.0));
        }
    }
    return p;
}

std::vector<double> kernelPotentials(int n, const std::vector<double> &x,
                                     const std::vector<double> &s, int m)
{
    std::vector<double> p(n, 0.0);
    computePotentials(n, x.data(), s.data(), m, p.data());
    return p;
}

std::uint64_t bitsOf(double value)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Equal to the last bit; any NaN matches any NaN.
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

struct HandCase {
    const char *name;
    int n;
    int m;
    std::vector<double> data;
    std::vector<double> scales;
    std::vector<double> expected;
};

class HandComputed : public ::testing::TestWithParam<HandCase> {};

TEST_P(HandComputed, GivesTheKnownPotentials)
{
    const HandCase &c = GetParam();
    expectSameDoubles(c.expected, kernelPotentials(c.n, c.data, c.scales, c.m));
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
        HandCase{"NaNInScalesSpreadsToAll", 3, 1, {0.0, 2.0, 1.0}, {1.0, 1.0, nan}, {nan, nan, nan}}),
    [](const ::testing::TestParamInfo<HandCase> &info) { return std::string(info.param.name); });

TEST(Kernel, PointAtInfinityIsNaNAndAddsNothingToOthers)
{
    const std::vector<double> p = kernelPotentials(3, {0.0, inf, 0.0}, {1.0, 1.0, 1.0}, 1);
    takePrinted();
    EXPECT_EQ(p[0], 2.0);
    EXPECT_TRUE(std::isnan(p[1]));
    EXPECT_EQ(p[2], 2.0);
}

TEST(Kernel, SubnormalTermsAreKept)
{
    // 4 * 13.6^2 = 739.84: exp(-739.84) is subnormal, not zero.
    const std::vector<double> p = kernelPotentials(2, {0.0, 13.6}, {1.0, 1.0}, 1);
    takePrinted();
    const double term = std::exp((13.6 * 13.6) * (-4.0));
    ASSERT_GT(term, 0.0);
    ASSERT_LT(term, std::numeric_limits<double>::min());
    EXPECT_EQ(p[0], 1.0 + term);
}

TEST(Kernel, PrintsOneProgressLinePerPointBeforeEachRow)
{
    takePrinted();
    kernelPotentials(3, {0.0, 1.0, 2.0}, {1.0, 1.0, 1.0}, 1);
    EXPECT_EQ(takePrinted(), "...0/3...\n...1/3...\n...2/3...\n");
    kernelPotentials(1, {0.0}, {1.0}, 1);
    EXPECT_EQ(takePrinted(), "...0/1...\n");
}

TEST(Kernel, ReadsNothingPastTheFirstNTimesMElements)
{
    const int n = 9;
    const int m = 3;
    std::vector<double> x = randomValues(n * m, -1.0, 1.0, 7);
    std::vector<double> s = randomValues(n * m, 0.5, 2.0, 8);
    const std::vector<double> expected = referencePotentials(n, x, s, m);
    x.resize(n * m + 64, nan);
    s.resize(n * m + 64, nan);
    expectSameDoubles(expected, kernelPotentials(n, x, s, m));
    takePrinted();
}

// Random point sets of many shapes, so that every remainder of the
// kernel's blocking in rows, points and parameters is met.
class AgainstReference : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(AgainstReference, IsBitForBitTheFormula)
{
    const int n = std::get<0>(GetParam());
    const int m = std::get<1>(GetParam());
    const unsigned seed = static_cast<unsigned>(n * 1000 + m);
    const std::vector<double> x = randomValues(static_cast<std::size_t>(n) * m, -1.0, 1.0, seed);
    // Negative, zero and large factors, so that terms run from 1 down to
    // underflow.
    std::vector<double> s = randomValues(static_cast<std::size_t>(n) * m, -6.0, 6.0, seed + 1);
    s[0] = 0.0;
    expectSameDoubles(referencePotentials(n, x, s, m), kernelPotentials(n, x, s, m));
    takePrinted();
}

INSTANTIATE_TEST_SUITE_P(Kernel, AgainstReference,
                         ::testing::Combine(::testing::Values(1, 2, 3, 5, 8, 13, 31, 64, 101, 257, 1000),
                                            ::testing::Values(1, 2, 3, 7, 40, 80)));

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
    expectSameDoubles(referencePotentials(n, x, s, m), kernelPotentials(n, x, s, m));
    takePrinted();
}

} // namespace
