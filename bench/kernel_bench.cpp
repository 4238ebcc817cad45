// The row computations over numPoints and numParams, and the limits of a
// pair term: each exponential's throughput and the arithmetic's.
// Counter ns_per_pair: nanoseconds per pair (i, k).
#include "exact_exp.h"
#include "pipeline.h"
#include "potential.h"
#include "rows.h"
#include "simd.h"
#include "vecops.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

extern "C" int mexPrintf(const char *, ...)
{
    return 0;
}

bool interruptPending()
{
    return false;
}

namespace {

struct PointSet {
    std::vector<double> data;
    std::vector<double> scales;
};

PointSet randomPoints(int n, int m)
{
    std::mt19937_64 engine(n + m);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    PointSet set{std::vector<double>(static_cast<std::size_t>(n) * m),
                 std::vector<double>(static_cast<std::size_t>(n) * m)};
    for (std::size_t e = 0; e < set.data.size(); ++e) {
        set.data[e] = uniform(engine);
        set.scales[e] = 2.0 + uniform(engine);
    }
    return set;
}

void reportPairs(benchmark::State &state, double pairsPerIteration)
{
    state.counters["ns_per_pair"] = benchmark::Counter(
        pairsPerIteration * 1e-9, benchmark::Counter::kIsIterationInvariantRate |
                                      benchmark::Counter::kInvert);
}

// Rows 0 .. rows-1 of an n-point set: enough to time a row's cost.
const int timedRows = 128;

void PlainLoop(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    const int m = static_cast<int>(state.range(1));
    const PointSet set = randomPoints(n, m);
    std::vector<double> p(n, 0.0);
    for (auto _ : state) {
        computeRowsPlain(0, timedRows, 0, n, n, set.data.data(), set.scales.data(), m, p.data());
        benchmark::DoNotOptimize(p.data());
    }
    reportPairs(state, static_cast<double>(timedRows) * n);
}

// The tiles in blocks of maxBlockRows, with the exponential of `which`:
// 0 std::exp lane by lane, 1 the exact vector exp (the form std::exp is
// here), 2 SLEEF's.
void Tiles(benchmark::State &state, int which)
{
    const int n = static_cast<int>(state.range(0));
    const int m = static_cast<int>(state.range(1));
    const ExactExpForm form = exactExpFormOfLibrary();
    if (!vectorUnitRuns(avx2Unit) || (which == 1 && form == exactExpNone)) {
        state.SkipWithError("not on this CPU");
        return;
    }
    const PointSet set = randomPoints(n, m);
    std::vector<double> p(n, 0.0);
    std::vector<double> scratch(tileScratchLength(m));
    for (auto _ : state) {
        for (int first = 0; first < timedRows; first += maxBlockRows) {
            const int rows = std::min(maxBlockRows, timedRows - first);
            if (which == 2) {
                computeRowsTiledSleef(first, rows, 0, n, n, set.data.data(), set.scales.data(), m,
                                      p.data(), scratch.data());
            } else {
                computeRowsTiled(which == 1 ? form : exactExpNone, first, rows, 0, n, n,
                                 set.data.data(), set.scales.data(), m, p.data(), scratch.data());
            }
        }
        benchmark::DoNotOptimize(p.data());
    }
    reportPairs(state, static_cast<double>(timedRows) * n);
}

void TilesLibraryExp(benchmark::State &state)
{
    Tiles(state, 0);
}

void TilesExactExp(benchmark::State &state)
{
    Tiles(state, 1);
}

void TilesSleefExp(benchmark::State &state)
{
    Tiles(state, 2);
}

// The pipeline's whole arrays in SSE2 code, as on an x86 CPU without AVX2.
void ArraysSleefExp2(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    const int m = static_cast<int>(state.range(1));
    const PointSet set = randomPoints(n, m);
    std::vector<double> p(n, 0.0);
    std::vector<double> staging(stagingLength(n, m));
    for (auto _ : state) {
        for (int i = 0; i < timedRows; ++i) {
            computeRowVectorised(i, n, m, set.data.data(), set.scales.data(), p.data(),
                                 staging.data(), sse2Unit);
        }
        benchmark::DoNotOptimize(p.data());
    }
    reportPairs(state, static_cast<double>(timedRows) * n);
}

void shapes(benchmark::internal::Benchmark *b)
{
    for (int m : {1, 3, 10, 20, 40, 80}) {
        b->Args({60000, m});
    }
}

BENCHMARK(PlainLoop)->Apply(shapes)->Unit(benchmark::kMillisecond);
BENCHMARK(TilesLibraryExp)->Apply(shapes)->Unit(benchmark::kMillisecond);
BENCHMARK(TilesExactExp)->Apply(shapes)->Unit(benchmark::kMillisecond);
BENCHMARK(ArraysSleefExp2)->Apply(shapes)->Unit(benchmark::kMillisecond);
BENCHMARK(TilesSleefExp)->Apply(shapes)->Unit(benchmark::kMillisecond);

// Whole calls of computePotentialsWith with a computation on a number of
// workers: args numPoints, numParams, workers, and 1 for the same factors
// for every point (point 0's), 0 for factors that vary.
void WholeCall(benchmark::State &state, RowComputation computation)
{
    const int n = static_cast<int>(state.range(0));
    const int m = static_cast<int>(state.range(1));
    const int workers = static_cast<int>(state.range(2));
    const bool uniform = state.range(3) != 0;
    if (!rowComputationRuns(computation)) {
        state.SkipWithError("not on this CPU");
        return;
    }
    PointSet set = randomPoints(n, m);
    if (uniform) {
        for (int j = 0; j < m; ++j) {
            std::fill(set.scales.begin() + static_cast<std::ptrdiff_t>(j) * n,
                      set.scales.begin() + static_cast<std::ptrdiff_t>(j + 1) * n,
                      set.scales[static_cast<std::size_t>(j) * n]);
        }
    }
    std::vector<double> p(n);
    for (auto _ : state) {
        std::fill(p.begin(), p.end(), 0.0);
        computePotentialsWith(runningWith(computation, workers), n, set.data.data(),
                              set.scales.data(), m, p.data(), nullptr);
        benchmark::DoNotOptimize(p.data());
    }
    reportPairs(state, static_cast<double>(n) * n);
}

// The symmetric rows over numParams: whole calls of 20000 points, one
// thread.
void symmetricShapes(benchmark::internal::Benchmark *b)
{
    for (int m : {1, 3, 10, 20, 40, 80}) {
        b->Args({20000, m, 1, 1});
    }
}

BENCHMARK_CAPTURE(WholeCall, SymmetricExactExp, symmetricExactExpFused)
    ->Apply(symmetricShapes)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WholeCall, SymmetricLibraryExp, symmetricLibraryExp)
    ->Apply(symmetricShapes)->Unit(benchmark::kMillisecond);

// The limits.  ns_per_pair here: per exponential, or per parameter of one
// pair (difference, product, square, sum: four operations).
const int limitLength = 4096;

// The inputs of the exponentials, from 0 down to -41: formed anew before
// each in-place pass (a loop of one product each; a copy would cost more
// than the exponential on some machines).
void fillLimitInputs(std::vector<double> &values)
{
    for (int e = 0; e < limitLength; ++e) {
        values[e] = -0.01 * e;
    }
}

std::vector<double> limitInputs()
{
    std::vector<double> in(limitLength);
    fillLimitInputs(in);
    return in;
}

void OrdinaryExp(benchmark::State &state)
{
    const std::vector<double> in = limitInputs();
    std::vector<double> out(limitLength);
    for (auto _ : state) {
        for (int e = 0; e < limitLength; ++e) {
            out[e] = std::exp(in[e]);
        }
        benchmark::DoNotOptimize(out.data());
    }
    reportPairs(state, limitLength);
}

void ExactExp(benchmark::State &state)
{
    const ExactExpForm form = exactExpFormOfLibrary();
    if (form == exactExpNone) {
        state.SkipWithError("std::exp here is no form of the exact exponential");
        return;
    }
    std::vector<double> values(limitLength);
    for (auto _ : state) {
        fillLimitInputs(values);
        exactExpOfArray(form, values.data(), limitLength);
        benchmark::DoNotOptimize(values.data());
    }
    reportPairs(state, limitLength);
}

void SleefExp(benchmark::State &state)
{
    std::vector<double> values(limitLength);
    for (auto _ : state) {
        fillLimitInputs(values);
        nspdbExp1(values.data(), limitLength, avx2Unit);
        benchmark::DoNotOptimize(values.data());
    }
    reportPairs(state, limitLength);
}

// The check every call makes before it uses the exact exponential.
void ExactExpGuard(benchmark::State &state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(exactExpFormOfLibrary());
    }
}

KORVANE_AVX2 void ParameterArithmetic(benchmark::State &state)
{
    // Eight independent tiles of the kernel's inner step, in registers.
    const int steps = 4096;
    __m256d sums[8];
    for (auto &s : sums) {
        s = _mm256_setzero_pd();
    }
    const __m256d x = _mm256_set1_pd(0.5);
    const __m256d y = _mm256_set1_pd(0.25);
    const __m256d f = _mm256_set1_pd(1e-3);
    for (auto _ : state) {
        for (int step = 0; step < steps; ++step) {
            for (auto &s : sums) {
                const __m256d d = _mm256_mul_pd(_mm256_sub_pd(x, y), f);
                s = _mm256_add_pd(s, _mm256_mul_pd(d, d));
            }
            benchmark::DoNotOptimize(sums);
        }
    }
    reportPairs(state, static_cast<double>(steps) * 8 * 4);
}

BENCHMARK(OrdinaryExp);
BENCHMARK(ExactExp);
BENCHMARK(SleefExp);
BENCHMARK(ExactExpGuard)->Unit(benchmark::kMicrosecond);
BENCHMARK(ParameterArithmetic);

} // namespace

BENCHMARK_MAIN();
