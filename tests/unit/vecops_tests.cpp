// Each operation of the vector layer against its definition, in the code of
// every vector unit this CPU can run, for lengths around every vector width,
// with guards after the end of each array.
#include "vecops.h"
#include "random_values.h"
#include "sleef_lanes.h"
#include "ulp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();
// Outside what the operations can give here: inputs within 5 of zero yield at most 25 in magnitude
// and the exponentials at most 1, so a stray result cannot pass for a guard.
const double guard = 12345.678;
// One more than the four doubles of an AVX2 vector, so a whole vector stored just past the end
// still lands inside the array, where it is noticed.
const int guards = 5;

// length random values, then the guards.
std::vector<double> randomArray(int length, double low, double high, unsigned seed)
{
    std::vector<double> values = randomValues(length, low, high, seed);
    values.resize(length + guards, guard);
    return values;
}

// For length 0 the guards begin at index 0, so this also shows that an empty call wrote nothing.
void expectGuardsIntact(const std::vector<double> &array, int length)
{
    for (int e = length; e < length + guards; ++e) {
        EXPECT_EQ(array[e], guard) << "written past the end at " << e;
    }
}

const VectorUnit units[] = {scalarUnit, sse2Unit, avx2Unit};

std::string unitName(VectorUnit unit)
{
    return unit == scalarUnit ? "Scalar" : unit == sse2Unit ? "Sse2" : "Avx2";
}

// Skips the test where this CPU cannot run the unit's code.
#define SKIP_UNLESS_RUNS(unit)                                                                 \
    if (!vectorUnitRuns(unit)) {                                                               \
        GTEST_SKIP() << unitName(unit) << " code cannot run on this CPU";                    \
    }

// The parameter is a pair of unit and length, and each test below runs once for every combination
// of the two.
class EachLength : public ::testing::TestWithParam<std::tuple<VectorUnit, int>> {
protected:
    // The macro's skip returns from SetUp itself, and googletest then leaves out the test body, so
    // no instruction the CPU lacks is executed.
    void SetUp() override { SKIP_UNLESS_RUNS(unit()); }
    VectorUnit unit() const { return std::get<0>(GetParam()); }
    int length() const { return std::get<1>(GetParam()); }
};

TEST_P(EachLength, Sub3IsTheDifference)
{
    const int n = length();
    const std::vector<double> a = randomArray(n, -5.0, 5.0, 1);
    const std::vector<double> b = randomArray(n, -5.0, 5.0, 2);
    // Filled with the guard value throughout, so an element that the operation misses fails the
    // comparison as well.
    std::vector<double> dst(n + guards, guard);
    nspdbSub3(a.data(), b.data(), dst.data(), n, unit());
    for (int e = 0; e < n; ++e) {
        // Exact equality is right here: one IEEE subtraction has one correctly rounded result,
        // whatever the width of the vector that computes it.
        EXPECT_EQ(dst[e], a[e] - b[e]) << e;
    }
    expectGuardsIntact(dst, n);
}

TEST_P(EachLength, Mpy2MultipliesInPlace)
{
    const int n = length();
    const std::vector<double> src = randomArray(n, -5.0, 5.0, 3);
    const std::vector<double> before = randomArray(n, -5.0, 5.0, 4);
    // The operation overwrites its second array, so the expected products are taken from the
    // untouched copy. The guards are copied along with the values.
    std::vector<double> srcDst = before;
    nspdbMpy2(src.data(), srcDst.data(), n, unit());
    for (int e = 0; e < n; ++e) {
        EXPECT_EQ(srcDst[e], before[e] * src[e]) << e;
    }
    expectGuardsIntact(srcDst, n);
}

TEST_P(EachLength, Sqr2Squares)
{
    const int n = length();
    const std::vector<double> src = randomArray(n, -5.0, 5.0, 5);
    std::vector<double> dst(n + guards, guard);
    nspdbSqr2(src.data(), dst.data(), n, unit());
    for (int e = 0; e < n; ++e) {
        EXPECT_EQ(dst[e], src[e] * src[e]) << e;
    }
    expectGuardsIntact(dst, n);
}

TEST_P(EachLength, Mpy1ScalesInPlace)
{
    const int n = length();
    const std::vector<double> before = randomArray(n, -5.0, 5.0, 6);
    std::vector<double> srcDst = before;
    nspdbMpy1(-4.0, srcDst.data(), n, unit());
    for (int e = 0; e < n; ++e) {
        EXPECT_EQ(srcDst[e], before[e] * (-4.0)) << e;
    }
    expectGuardsIntact(srcDst, n);
}

TEST_P(EachLength, Exp1IsWithinOneUlpInPlace)
{
    const int n = length();
    // From 1 down to results that underflow.
    const std::vector<double> before = randomArray(n, -760.0, 0.0, 7);
    std::vector<double> srcDst = before;
    nspdbExp1(srcDst.data(), n, unit());
    // The expected function is chosen once for the unit. Exact equality with it means that an
    // element's result may not depend on whether it fell in a full vector or in the remainder.
    double (*unitExp)(double) = sleefExpOfUnit(unit());
    for (int e = 0; e < n; ++e) {
        // The unit's own SLEEF exponential, wherever the element lies.
        EXPECT_EQ(srcDst[e], unitExp(before[e])) << "exp(" << before[e] << ")";
        // Near the bottom of the range the results are subnormal or zero. Zero and the smallest
        // subnormal are one step apart, so the limit of 1 holds there too.
        EXPECT_LE(ulpDistance(srcDst[e], std::exp(before[e])), 1)
            << "exp(" << before[e] << ") gave " << srcDst[e];
    }
    expectGuardsIntact(srcDst, n);
}

// The 13 lengths and three units give 39 cases of each test. With four lanes, 3 is a remainder
// alone, 8 is two full vectors, and 31 is seven vectors and three elements over.
INSTANTIATE_TEST_SUITE_P(Vecops, EachLength,
                         ::testing::Combine(::testing::ValuesIn(units),
                                            ::testing::Values(0, 1, 2, 3, 4, 5, 7, 8, 9, 16, 17,
                                                              31, 1000)),
                         [](const ::testing::TestParamInfo<std::tuple<VectorUnit, int>> &info) {
                             // Googletest wants unique names of letters, digits and underscores,
                             // such as Avx2Length31.
                             return unitName(std::get<0>(info.param)) + "Length" +
                                    std::to_string(std::get<1>(info.param));
                         });

class EachUnit : public ::testing::TestWithParam<VectorUnit> {
protected:
    void SetUp() override { SKIP_UNLESS_RUNS(GetParam()); }
};

INSTANTIATE_TEST_SUITE_P(Vecops, EachUnit, ::testing::ValuesIn(units),
                         [](const ::testing::TestParamInfo<VectorUnit> &info) {
                             return unitName(info.param);
                         });

TEST_P(EachUnit, Exp1SpecialValues)
{
    // The result for -745.1: the true value is about 0.52 of this smallest subnormal, just over
    // half, so it rounds up to it and not down to zero.
    const double smallest = std::numeric_limits<double>::denorm_min();
    // {input, expected}
    const std::vector<std::pair<double, double>> cases = {
        {0.0, 1.0},    {-0.0, 1.0}, {-inf, 0.0},        {inf, inf},
        {-800.0, 0.0}, {1.0, std::exp(1.0)}, {-744.0, std::exp(-744.0)},
        {-745.1, smallest}, {-708.5, std::exp(-708.5)},
    };
    // The nine cases and the NaN make 10 to 13 elements with the offset, which leaves 2, 3, 0 and
    // 1 over after the full four-lane vectors.
    for (int offset = 0; offset < 4; ++offset) {
        // Every value in every lane position, and in the partial last vector.
        std::vector<double> values(offset, 0.0);
        for (const auto &c : cases) {
            values.push_back(c.first);
        }
        // Kept out of the table because ulpDistance gives INT64_MAX when either value is NaN. It
        // stays last, where values.back() finds it.
        values.push_back(nan);
        nspdbExp1(values.data(), static_cast<int>(values.size()), GetParam());
        for (std::size_t c = 0; c < cases.size(); ++c) {
            EXPECT_LE(ulpDistance(values[offset + c], cases[c].second), 1)
                << "exp(" << cases[c].first << ") gave " << values[offset + c];
        }
        EXPECT_TRUE(std::isnan(values.back()));
    }
    // Subnormal results are kept, not flushed to zero.
    double subnormal[1] = {-740.0};
    // The result is about 4.2e-322, some 85 times the smallest subnormal. A length of 1 also
    // leaves no full vector of two or four lanes.
    nspdbExp1(subnormal, 1, GetParam());
    EXPECT_GT(subnormal[0], 0.0);
    EXPECT_LT(subnormal[0], std::numeric_limits<double>::min());
}

// The four operations form a chain through d, each working on what the last one left, so their
// order decides the values expected below. Five elements fill one four-lane vector and leave one
// over.
TEST_P(EachUnit, ArithmeticPassesNaNAndInfinities)
{
    const VectorUnit unit = GetParam();
    std::vector<double> a = {nan, inf, -inf, 0.0, 1.0};
    std::vector<double> b = {1.0, 1.0, inf, -0.0, nan};
    std::vector<double> d(5);
    nspdbSub3(a.data(), b.data(), d.data(), 5, unit);
    EXPECT_TRUE(std::isnan(d[0]));
    EXPECT_EQ(d[1], inf);
    EXPECT_EQ(d[2], -inf);
    // 0.0 minus -0.0 is 0.0 when rounding to nearest.
    EXPECT_EQ(d[3], 0.0);
    EXPECT_TRUE(std::isnan(d[4]));
    // Source and destination are the same array here, so the square must also work in place.
    nspdbSqr2(d.data(), d.data(), 5, unit);
    EXPECT_EQ(d[2], inf);
    nspdbMpy1(-4.0, d.data(), 5, unit);
    EXPECT_EQ(d[2], -inf);
    // By now the elements are NaN, -inf, -inf, -0.0 and NaN. The exponential turns the infinities
    // into 0, the negative zero into 1, and keeps the NaNs.
    nspdbExp1(d.data(), 5, unit);
    EXPECT_TRUE(std::isnan(d[0]));
    EXPECT_EQ(d[1], 0.0);
    EXPECT_EQ(d[2], 0.0);
    EXPECT_EQ(d[3], 1.0);
    EXPECT_TRUE(std::isnan(d[4]));
}

} // namespace
