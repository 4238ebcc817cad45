// What the kernel's tests share: the computations of the module, a call of
// the kernel with guards after its potentials and the report of what it
// did, and the comparisons with the formula.
//
// Built once per module (KORVANE_FP_MODULE for korvane_fp) and once more per
// module with threads (KORVANE_TEST_WORKERS workers a call).
#ifndef KORVANE_KERNEL_CALLS_H
#define KORVANE_KERNEL_CALLS_H

#include "fp_modes.h"
#include "host_stand_in.h"
#include "potential.h"
#include "reference.h"
#include "blocking.h"
#include "calls.h"

#ifdef KORVANE_FP_MODULE
#include "sleef_lanes.h"
#endif

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#ifndef KORVANE_TEST_WORKERS
#define KORVANE_TEST_WORKERS 1
#endif

namespace kernelcalls {

const double quietNaN = std::numeric_limits<double>::quiet_NaN();
const double infinity = std::numeric_limits<double>::infinity();
const int workers = KORVANE_TEST_WORKERS;

// The lanes of the tiles in this build.
const LaneSet tileLanes = KORVANE_X86 ? avx2Lanes : neonLanes;

inline RowComputation tiles(TermExp exp)
{
    return RowComputation{tiledPairs, exp, tileLanes};
}

inline RowComputation symmetric(TermExp exp)
{
    return RowComputation{symmetricPairs, exp, tileLanes};
}

inline RowComputation arrays(LaneSet lanes)
{
    return RowComputation{wholeArrays, expSleef, lanes};
}

inline bool isSymmetric(RowComputation c)
{
    return c.walk == symmetricPairs;
}

// The computations this module holds, as the kernel lists them (what runs
// where is checked against the CPU's facts by
// Kernel.EveryComputationOfTheModuleRunsWhereItShould).
inline std::vector<RowComputation> moduleComputations()
{
    std::vector<RowComputation> all(maxRowComputations);
    all.resize(rowComputationsOfModule(all.data()));
    return all;
}

// Whether every point has the factors of point 0, bit for bit.
inline bool uniformFactors(int n, const std::vector<double> &s, int m)
{
    for (int j = 0; j < m; ++j) {
        for (int k = 1; k < n; ++k) {
            if (bitsOf(s[k + j * n]) != bitsOf(s[j * n])) {
                return false;
            }
        }
    }
    return true;
}

// Whether the tests go through the tiles in the lanes this CPU runs best
// alone (KORVANE_TEST_LANES=best: the threaded programs under a sanitizer
// or an emulator, where what threads add does not depend on the lanes,
// which the unthreaded programs go through one by one).
inline bool bestLanesOnly()
{
    const char *lanes = std::getenv("KORVANE_TEST_LANES");
    return lanes && std::string(lanes) == "best";
}

// Those this CPU can run on the given factors (the symmetric rows only
// where they are uniform): every test goes through each of them.
inline std::vector<RowComputation> runnableComputations(bool uniform = false)
{
    std::vector<RowComputation> runnable;
    for (RowComputation c : moduleComputations()) {
        const bool tiled = c.walk == tiledPairs || c.walk == symmetricPairs;
        if (tiled && bestLanesOnly() && c.lanes != tileLanesOfCpu()) {
            continue;
        }
        if (rowComputationRuns(c) && (uniform || !isSymmetric(c))) {
            runnable.push_back(c);
        }
    }
    return runnable;
}

inline bool usesSleef(RowComputation c)
{
    return c.exp == expSleef;
}

const double guard = -12345.678;
const int guards = 9;

// The potentials of a call of the computation on the given workers, from an
// array with guards after it that must stay untouched; the call must run
// the computation it was given.
inline std::vector<double> kernelPotentials(RowComputation c, int n, const std::vector<double> &x,
                                            const std::vector<double> &s, int m,
                                            int numWorkers = workers)
{
    std::vector<double> p(n + guards, guard);
    std::fill(p.begin(), p.begin() + n, 0.0);
    CallReport report{};
    EXPECT_TRUE(computePotentialsWith(runningWith(c, numWorkers), n, x.data(), s.data(), m,
                                      p.data(), &report));
    EXPECT_EQ(rowComputationName(report.computation), rowComputationName(c));
    for (int g = n; g < n + guards; ++g) {
        EXPECT_EQ(p[g], guard) << "written past the potentials at " << g;
    }
    p.resize(n);
    return p;
}

// The potentials a computation must give bit for bit: the formula with
// std::exp, or, for the SLEEF computations, with the SLEEF exponential of
// their vector unit.
inline std::vector<double> exactlyExpected(RowComputation c, const Reference &ref)
{
#ifdef KORVANE_FP_MODULE
    if (c == tiles(expSleef)) {
        return formulaWith(sleefExpOfTiles(), ref.n, ref.x, ref.s, ref.m);
    }
    if (usesSleef(c)) {
        // SLEEF's exponential of the lanes: its scalar, 2-lane or (for the
        // AVX2 and AVX-512 lanes alike, which give the same bits) 4-lane one.
        const VectorUnit unit = c.lanes == scalarLanes ? scalarUnit
                                : c.lanes == sse2Lanes ? sse2Unit
                                                       : avx2Unit;
        return formulaWith(sleefExpOfUnit(unit), ref.n, ref.x, ref.s, ref.m);
    }
#endif
    (void)c;
    return ref.potentials;
}

// Equal to the last bit (any NaN matches any NaN) to what the computation
// must give; for the SLEEF computations, rounding to nearest, also within two
// ulp of every term of the formula with std::exp, plus the rounding of the
// sum.
inline void expectFormula(RowComputation c, const Reference &ref, const std::vector<double> &actual)
{
    ASSERT_EQ(ref.potentials.size(), actual.size());
    const std::vector<double> exact = exactlyExpected(c, ref);
    const std::size_t n = actual.size();
    int wrong = 0;
    for (std::size_t i = 0; i < n && wrong < 10; ++i) {
        const double expected = exact[i];
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(actual[i])) << "element " << i << " is " << actual[i];
            wrong += !std::isnan(actual[i]);
            continue;
        }
        EXPECT_EQ(bitsOf(expected), bitsOf(actual[i]))
            << "element " << i << ": expected " << expected << ", got " << actual[i];
        wrong += bitsOf(expected) != bitsOf(actual[i]);
        if (usesSleef(c) && arithmeticRoundsToNearest()) {
            // (SLEEF's exponentials are made for rounding to nearest.)
            const double leeway = 2.0 * ref.leeway[i] + n * 1e-16 * ref.potentials[i];
            EXPECT_NEAR(actual[i], ref.potentials[i], leeway) << "element " << i;
        }
    }
}

// Every computation of the module that this CPU runs on these factors (the
// symmetric rows where they are the same for every point) gives what it
// must.
inline void expectEveryComputationGivesTheFormula(int n, const std::vector<double> &x,
                                                  const std::vector<double> &s, int m)
{
    const Reference expected = referencePotentials(n, x, s, m);
    for (RowComputation c : runnableComputations(uniformFactors(n, s, m))) {
        SCOPED_TRACE(rowComputationName(c));
        expectFormula(c, expected, kernelPotentials(c, n, x, s, m));
    }
}

// Equal to the last bit, NaN for NaN: for values every computation must
// give exactly.
inline void expectSameDoubles(const std::vector<double> &expected, const std::vector<double> &actual)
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

inline std::string progressLines(int n)
{
    std::string lines;
    for (int i = 0; i < n; ++i) {
        lines += "..." + std::to_string(i) + "/" + std::to_string(n) + "...\n";
    }
    return lines;
}

// Factors c(j) for every point: n copies of each of the m values.
inline std::vector<double> uniformScales(int n, const std::vector<double> &factors)
{
    std::vector<double> s;
    for (double c : factors) {
        s.insert(s.end(), n, c);
    }
    return s;
}

} // namespace kernelcalls

#endif
