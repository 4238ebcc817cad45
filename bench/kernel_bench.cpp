// The row computations over numPoints and numParams, and the limits of a
// pair term: each exponential's throughput and the arithmetic's.
// Counter ns_per_pair: nanoseconds per pair (i, k).
#include "exact_exp.h"
#include "pipeline.h"
#include "potential.h"
#include "blocking.h"
#include "calls.h"
#include "registers.h"
#include "simd.h"
#include "vecops.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <vector>

extern "C" int mexPrintf(const char *, ...)
{
    return 0;
}

bool hostAsksToStop()
{
    return false;
}

namespace {

struct BenchPoints {
    std::vector<double> data;
    std::vector<double> scales;
};

// The computations by their walk and exponential, in the lanes this CPU
// runs best.
const LaneSet tileLanes = tileLanesOfCpu();

RowComputation tiles(TermExp exp)
{
    return RowComputation{tiledPairs, exp, tileLanes};
}

RowComputation symmetric(TermExp exp)
{
    return RowComputation{symmetricPairs, exp, tileLanes};
}

// The points of a set, for the kernel.
PointSet pointsOf(const BenchPoints &set, int n, int m)
{
    return pointsAtThemselves(set.data.data(), set.scales.data(), n, m);
}

// n points uniform in [0, 1]^m with factors (2 to 3)/sqrt(m), so that the
// exponential's arguments stay near -4 whatever m: every term counts, and
// the kernels compute every one.
BenchPoints randomPoints(int n, int m)
{
    std::mt19937_64 engine(n + m);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    BenchPoints set{std::vector<double>(static_cast<std::size_t>(n) * m),
                 std::vector<double>(static_cast<std::size_t>(n) * m)};
    for (std::size_t e = 0; e < set.data.size(); ++e) {
        set.data[e] = uniform(engine);
        set.scales[e] = (2.0 + uniform(engine)) / std::sqrt(m);
    }
    return set;
}

// Data like users': 8 Gaussian clusters of the given spread around centres
// uniform in [0, 1], each column then scaled to [0, 1] by its range (as
// korvane_cluster scales the data), with factors 1/radius, the same for
// every point or varied by up to 10 % around it.
BenchPoints clusteredPoints(int n, int m, double spread, double radius, bool same)
{
    std::mt19937_64 engine(7 * n + m);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::vector<double> centres(static_cast<std::size_t>(8) * m);
    for (double &c : centres) {
        c = uniform(engine);
    }
    BenchPoints set{std::vector<double>(static_cast<std::size_t>(n) * m),
                 std::vector<double>(static_cast<std::size_t>(n) * m)};
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < m; ++j) {
            set.data[i + static_cast<std::size_t>(j) * n] = centres[(i % 8) * m + j] + spread * normal(engine);
        }
    }
    for (int j = 0; j < m; ++j) {
        double *column = set.data.data() + static_cast<std::size_t>(j) * n;
        const auto range = std::minmax_element(column, column + n);
        const double low = *range.first;
        const double width = *range.second - low;
        for (int i = 0; i < n; ++i) {
            column[i] = (column[i] - low) / width;
        }
    }
    for (double &f : set.scales) {
        f = (same ? 1.0 : 0.9 + 0.2 * uniform(engine)) / radius;
    }
    return set;
}

// n points uniform in [0, 1]^m with factors near `factor` (large factors:
// most terms underflow).
BenchPoints uniformPoints(int n, int m, double factor, bool same)
{
    std::mt19937_64 engine(11 * n + m);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    BenchPoints set{std::vector<double>(static_cast<std::size_t>(n) * m),
                 std::vector<double>(static_cast<std::size_t>(n) * m)};
    for (double &x : set.data) {
        x = uniform(engine);
    }
    for (double &f : set.scales) {
        f = same ? factor : factor * (0.9 + 0.2 * uniform(engine));
    }
    return set;
}

void reportPairs(benchmark::State &state, double pairsPerIteration)
{
    state.counters["ns_per_pair"] = benchmark::Counter(
        pairsPerIteration * 1e-9, benchmark::Counter::kIsIterationInvariantRate |
                                      benchmark::Counter::kInvert);
}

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

// One pass of each exponential over the limit's inputs, formed anew: the
// limits' benchmarks and the limits that the kernels are held against.
void exactExpPass(TermExp form, int width, std::vector<double> &values)
{
    fillLimitInputs(values);
    exactExpOfArray(form, values.data(), limitLength, width);
}

KORVANE_AVX512 void sleefExp8(double *values, int length)
{
    for (int e = 0; e + 8 <= length; e += 8) {
        _mm512_storeu_pd(values + e, Sleef_expd8_u10(_mm512_loadu_pd(values + e)));
    }
}

void sleefExpPass(int width, std::vector<double> &values)
{
    fillLimitInputs(values);
    if (width == 8) {
        sleefExp8(values.data(), limitLength);
    } else {
        nspdbExp1(values.data(), limitLength, avx2Unit);
    }
}

void libraryExpPass(std::vector<double> &values)
{
    fillLimitInputs(values);
    for (double &v : values) {
        v = std::exp(v);
    }
}

// Six independent vectors of the kernel's inner step (difference, product
// with the factor, square, sum) on values that the compiler must take as
// new at every step (an empty asm names them as changed), so that each
// step is vsubpd, vmulpd, vmulpd and vaddpd on registers: no operand folded
// into a constant, none loaded from memory, no sum spilled (14 of the 16
// registers; so GCC 12 builds it, checked on its object code).
const int arithmeticVectors = 6;
// Steps of a run of them, in the benchmark and in the limits alike.
const long arithmeticSteps = 65536;

KORVANE_AVX2 inline __m256d parameterStep(__m256d sum, __m256d x, __m256d y, __m256d f)
{
    const __m256d d = _mm256_mul_pd(_mm256_sub_pd(x, y), f);
    return _mm256_add_pd(sum, _mm256_mul_pd(d, d));
}

KORVANE_AVX2 __attribute__((noinline)) void runArithmetic(long steps, double *out)
{
    // Named values, not arrays: GCC keeps an array of sums in memory.
    __m256d s0 = _mm256_setzero_pd(), s1 = s0, s2 = s0, s3 = s0, s4 = s0, s5 = s0;
    __m256d x0 = _mm256_set1_pd(0.5), x1 = _mm256_set1_pd(0.51), x2 = _mm256_set1_pd(0.52);
    __m256d x3 = _mm256_set1_pd(0.53), x4 = _mm256_set1_pd(0.54), x5 = _mm256_set1_pd(0.55);
    __m256d y = _mm256_set1_pd(0.25);
    __m256d f = _mm256_set1_pd(1e-3);
    for (long step = 0; step < steps; ++step) {
        __asm__("" : "+x"(x0), "+x"(x1), "+x"(x2), "+x"(x3), "+x"(x4), "+x"(x5), "+x"(y), "+x"(f));
        s0 = parameterStep(s0, x0, y, f);
        s1 = parameterStep(s1, x1, y, f);
        s2 = parameterStep(s2, x2, y, f);
        s3 = parameterStep(s3, x3, y, f);
        s4 = parameterStep(s4, x4, y, f);
        s5 = parameterStep(s5, x5, y, f);
    }
    _mm256_storeu_pd(out, s0);
    _mm256_storeu_pd(out + 4, s1);
    _mm256_storeu_pd(out + 8, s2);
    _mm256_storeu_pd(out + 12, s3);
    _mm256_storeu_pd(out + 16, s4);
    _mm256_storeu_pd(out + 20, s5);
}

// The same in AVX-512 lanes: six vectors of 8.
KORVANE_AVX512 inline __m512d parameterStep8(__m512d sum, __m512d x, __m512d y, __m512d f)
{
    const __m512d d = _mm512_mul_pd(_mm512_sub_pd(x, y), f);
    return _mm512_add_pd(sum, _mm512_mul_pd(d, d));
}

KORVANE_AVX512 __attribute__((noinline)) void runArithmetic8(long steps, double *out)
{
    __m512d s0 = _mm512_setzero_pd(), s1 = s0, s2 = s0, s3 = s0, s4 = s0, s5 = s0;
    __m512d x0 = _mm512_set1_pd(0.5), x1 = _mm512_set1_pd(0.51), x2 = _mm512_set1_pd(0.52);
    __m512d x3 = _mm512_set1_pd(0.53), x4 = _mm512_set1_pd(0.54), x5 = _mm512_set1_pd(0.55);
    __m512d y = _mm512_set1_pd(0.25);
    __m512d f = _mm512_set1_pd(1e-3);
    for (long step = 0; step < steps; ++step) {
        __asm__("" : "+v"(x0), "+v"(x1), "+v"(x2), "+v"(x3), "+v"(x4), "+v"(x5), "+v"(y), "+v"(f));
        s0 = parameterStep8(s0, x0, y, f);
        s1 = parameterStep8(s1, x1, y, f);
        s2 = parameterStep8(s2, x2, y, f);
        s3 = parameterStep8(s3, x3, y, f);
        s4 = parameterStep8(s4, x4, y, f);
        s5 = parameterStep8(s5, x5, y, f);
    }
    _mm512_storeu_pd(out, s0);
    _mm512_storeu_pd(out + 8, s1);
    _mm512_storeu_pd(out + 16, s2);
    _mm512_storeu_pd(out + 24, s3);
    _mm512_storeu_pd(out + 32, s4);
    _mm512_storeu_pd(out + 40, s5);
}


// The exact exponential in registers (registers.h), a run of
// expRegisterSteps steps in `width` lanes, and the values it computes.
const long expRegisterSteps = 16384;

void exactExpInRegistersOf(TermExp form, int width, double *out)
{
    if (width == 8) {
        exactExpInRegisters<avx512Lanes>(form, expRegisterSteps, out);
    } else {
        exactExpInRegisters<avx2Lanes>(form, expRegisterSteps, out);
    }
}

double exactExpInRegistersValues(int width)
{
    return static_cast<double>(expRegisterSteps) * registerVectors * width;
}

// The limits of this run, measured once: nanoseconds of the four
// operations per pair and parameter, and of each exponential per value, in
// 4 lanes and (on a CPU with AVX-512) in 8; the arithmetic and the exact
// exponential in registers, as the tiles hold them (the ExactExpInRegisters
// and ParameterArithmetic lines print the same), SLEEF's and std::exp over
// an array (they are calls: nothing keeps them in registers).
struct Limits {
    double arithmetic[2];
    double exactExp[2];
    double sleefExp[2];
    double libraryExp;
};

template <typename Work>
double bestNanoseconds(Work work, double perRun)
{
    double best = 1e300;
    for (int run = 0; run < 200; ++run) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count() / perRun);
    }
    return best;
}

const Limits &limits()
{
    static const Limits measured = [] {
        Limits l{};
        double out[8 * arithmeticVectors];
        std::vector<double> values(limitLength);
        const TermExp form = exactExpFormOfLibrary();
        const double passes = 16.0 * limitLength;
        const int numWidths = cpuHasAvx512() ? 2 : 1;
        for (int w = 0; w < numWidths; ++w) {
            const int width = w == 0 ? 4 : 8;
            l.arithmetic[w] = bestNanoseconds([&] {
                w == 0 ? runArithmetic(arithmeticSteps, out) : runArithmetic8(arithmeticSteps, out);
            }, static_cast<double>(arithmeticSteps) * arithmeticVectors * width);
            if (form != expLibrary) {
                l.exactExp[w] = bestNanoseconds([&] { exactExpInRegistersOf(form, width, out); },
                                                exactExpInRegistersValues(width));
            }
            l.sleefExp[w] = bestNanoseconds([&] {
                for (int pass = 0; pass < 16; ++pass) {
                    sleefExpPass(width, values);
                }
            }, passes);
        }
        l.libraryExp = bestNanoseconds([&] {
            for (int pass = 0; pass < 4; ++pass) {
                libraryExpPass(values);
            }
        }, passes / 4);
        benchmark::DoNotOptimize(out);
        return l;
    }();
    return measured;
}

// A computation's limit per pair: one exponential and numParams times the
// four operations, half of each for the symmetric rows (each term serves
// two rows).
double limitPerPair(RowComputation computation, int numParams)
{
    const Limits &l = limits();
    const int w = computation.lanes == avx512Lanes ? 1 : 0;
    const double exp = computation.exp == expSleef     ? l.sleefExp[w]
                       : computation.exp == expLibrary ? l.libraryExp
                                                       : l.exactExp[w];
    const double perPair = exp + numParams * l.arithmetic[w];
    return computation.walk == symmetricPairs ? perPair / 2 : perPair;
}

// Counter of_limit: the limit over the time measured (1: at the limit).
void reportOfLimit(benchmark::State &state, RowComputation computation, int numParams,
                   double pairsPerIteration)
{
    state.counters["of_limit"] = benchmark::Counter(
        limitPerPair(computation, numParams) * 1e-9 * pairsPerIteration,
        benchmark::Counter::kIsIterationInvariantRate);
}

// Rows 0 .. rows-1 of an n-point set: one block of the most rows, as a
// long call computes them (a packed panel of points then serves 32 tiles
// of 32 rows, or 128 of 8).
const int timedRows = maxBlockRows;

void PlainLoop(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    const int m = static_cast<int>(state.range(1));
    const BenchPoints set = randomPoints(n, m);
    std::vector<double> p(n, 0.0);
    for (auto _ : state) {
        computeRowsPlain(pointsOf(set, n, m), Span{0, timedRows}, Span{0, n}, p.data());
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
    const RowComputation c = tiles(which == 2   ? expSleef
                                   : which == 1 ? exactExpFormOfLibrary()
                                                : expLibrary);
    if (!rowComputationRuns(c) || (which == 1 && c.exp == expLibrary)) {
        state.SkipWithError("not on this CPU");
        return;
    }
    const BenchPoints set = randomPoints(n, m);
    std::vector<double> p(n, 0.0);
    std::vector<double> scratch(tileScratchLength(m));
    for (auto _ : state) {
        std::fill(p.begin(), p.end(), 0.0);
        for (int first = 0; first < timedRows; first += maxBlockRows) {
            const int rows = std::min(maxBlockRows, timedRows - first);
            computeRowsTiled(c, pointsOf(set, n, m), Span{first, rows}, Span{0, n}, true,
                             p.data(), scratch.data());
        }
        benchmark::DoNotOptimize(p.data());
    }
    reportPairs(state, static_cast<double>(timedRows) * n);
    reportOfLimit(state, c, m, static_cast<double>(timedRows) * n);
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
    const BenchPoints set = randomPoints(n, m);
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
// workers, on a point set: args numPoints, numParams, workers, and 1 for
// the same factors for every point (point 0's), 0 for factors that vary.
void timeWholeCalls(benchmark::State &state, const CallSettings &settings, int n, int m,
                    const BenchPoints &set)
{
    std::vector<double> p(n);
    CallReport report{};
    for (auto _ : state) {
        std::fill(p.begin(), p.end(), 0.0);
        computePotentialsWith(settings, n, set.data.data(), set.scales.data(), m, p.data(), &report);
        benchmark::DoNotOptimize(p.data());
    }
    reportPairs(state, static_cast<double>(n) * n);
    reportOfLimit(state, report.computation, m, static_cast<double>(n) * n);
    // The shares of the pairs whose terms were not formed: in points left
    // out of whole tiles, and in all.
    const double pairs = static_cast<double>(n) * n;
    state.counters["left_out"] =
        static_cast<double>(report.pointsLeftOut) * tileRowsOf(report.computation.lanes) / pairs;
    state.counters["not_formed"] = static_cast<double>(report.skippedTerms) / pairs;
    state.SetLabel(rowComputationName(report.computation));
}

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
    BenchPoints set = randomPoints(n, m);
    if (uniform) {
        for (int j = 0; j < m; ++j) {
            std::fill(set.scales.begin() + static_cast<std::ptrdiff_t>(j) * n,
                      set.scales.begin() + static_cast<std::ptrdiff_t>(j + 1) * n,
                      set.scales[static_cast<std::size_t>(j) * n]);
        }
    }
    timeWholeCalls(state, runningWith(computation, workers), n, m, set);
}

// The symmetric rows over numParams: whole calls of 20000 points, one
// thread.
void symmetricShapes(benchmark::internal::Benchmark *b)
{
    for (int m : {1, 3, 10, 20, 40, 80}) {
        b->Args({20000, m, 1, 1});
    }
}

BENCHMARK_CAPTURE(WholeCall, SymmetricExactExp, symmetric(expExactFused))
    ->Apply(symmetricShapes)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WholeCall, SymmetricLibraryExp, symmetric(expLibrary))
    ->Apply(symmetricShapes)->Unit(benchmark::kMillisecond);

// The lanes side by side: whole calls of one thread with the exact
// exponential (the form std::exp is here) in AVX2 and in AVX-512 lanes,
// symmetric where the factors are the same for every point (arg 3).
RowComputation exactIn(LaneSet lanes)
{
    return RowComputation{symmetricPairs, exactExpFormOfLibrary(), lanes};
}

void lanesShapes(benchmark::internal::Benchmark *b)
{
    for (int same : {0, 1}) {
        b->Args({20000, 3, 1, same});
        b->Args({20000, 10, 1, same});
        b->Args({20000, 40, 1, same});
        b->Args({20000, 80, 1, same});
        b->Args({60000, 80, 1, same});
    }
}

BENCHMARK_CAPTURE(WholeCall, ExactAvx2, exactIn(avx2Lanes))
    ->Apply(lanesShapes)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WholeCall, ExactAvx512, exactIn(avx512Lanes))
    ->Apply(lanesShapes)->Unit(benchmark::kMillisecond);

// The same at full size, on a worker per CPU.
void fullSizeShapes(benchmark::internal::Benchmark *b)
{
    for (int same : {0, 1}) {
        for (int m : {3, 40, 80}) {
            b->Args({200000, m, 0, same});
        }
    }
}

BENCHMARK_CAPTURE(WholeCall, FullSizeAvx2, exactIn(avx2Lanes))
    ->Apply(fullSizeShapes)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK_CAPTURE(WholeCall, FullSizeAvx512, exactIn(avx512Lanes))
    ->Apply(fullSizeShapes)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// Data like users', whole calls of one thread as the kernel chooses
// (korvane_fp's kernel here: the exact exponential where it holds), or
// with SLEEF's tiles (korvane_fp where it does not): args numParams, 1 for
// the same factors for every point, and the data: 0 uniform in [0, 1] with
// factors `value` (20 and more: most terms underflow), or Gaussian clusters
// of spread value/100 with radius 0.3.
void UsersData(benchmark::State &state, bool sleef)
{
    const int m = static_cast<int>(state.range(0));
    const bool same = state.range(1) != 0;
    const bool clusters = state.range(2) != 0;
    const double value = static_cast<double>(state.range(3));
    const int n = m > 10 ? 6000 : 20000;
    if (sleef && !rowComputationRuns(tiles(expSleef))) {
        state.SkipWithError("not on this CPU");
        return;
    }
    const BenchPoints set = clusters ? clusteredPoints(n, m, value / 100, 0.3, same)
                                  : uniformPoints(n, m, value, same);
    CallSettings settings = sleef ? runningWith(tiles(expSleef), 1) : chosenByTheKernel();
    settings.maxWorkers = 1;
    timeWholeCalls(state, settings, n, m, set);
}

void usersShapes(benchmark::internal::Benchmark *b)
{
    for (int same : {0, 1}) {
        for (int factor : {5, 20, 50, 200}) {
            b->Args({2, same, 0, factor});
        }
        for (int m : {2, 10, 40, 80}) {
            for (int spread : {2, 5, 10}) {
                b->Args({m, same, 1, spread});
            }
        }
    }
    b->ArgNames({"m", "same", "clusters", "value"});
}

BENCHMARK_CAPTURE(UsersData, Chosen, false)->Apply(usersShapes)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(UsersData, SleefTiles, true)->Apply(usersShapes)->Unit(benchmark::kMillisecond);

// The same factors for every point in both walks of the tiles of `lanes`
// (walk 0: the plain tiles, 1: the symmetric rows) and as the kernel
// chooses on this CPU (walk 2, whatever `lanes`), one thread, on Gaussian
// clusters (clusters 1: radius 0.3, spread value/100) or uniform points
// (factors `value`): where the plain tiles, which leave far points out of
// whole tiles, beat the symmetric rows, which compute half of the pairs
// (farPairsPrevail).
void SameFactorsWalks(benchmark::State &state, LaneSet lanes)
{
    const int m = static_cast<int>(state.range(0));
    const bool clusters = state.range(1) != 0;
    const double value = static_cast<double>(state.range(2));
    const int walk = static_cast<int>(state.range(3));
    const int n = m > 10 ? 6000 : 20000;
    const RowComputation plain{tiledPairs, exactExpFormOfLibrary(), lanes};
    const RowComputation both{symmetricPairs, exactExpFormOfLibrary(), lanes};
    if (!rowComputationRuns(plain) || (walk == 2 && lanes != tileLanes)) {
        state.SkipWithError(walk == 2 ? "the kernel chooses the CPU's own lanes" : "not on this CPU");
        return;
    }
    CallSettings settings = walk == 2 ? chosenByTheKernel() : runningWith(walk == 0 ? plain : both, 1);
    settings.maxWorkers = 1;
    const BenchPoints set = clusters ? clusteredPoints(n, m, value / 100, 0.3, true)
                                  : uniformPoints(n, m, value, true);
    timeWholeCalls(state, settings, n, m, set);
}

void sameFactorsShapes(benchmark::internal::Benchmark *b)
{
    for (int walk : {0, 1, 2}) {
        for (int factor : {5, 10, 20, 50}) {
            b->Args({2, 0, factor, walk});
        }
        for (int m : {3, 5, 10, 20, 40, 80}) {
            for (int spread : {1, 2, 3, 5}) {
                b->Args({m, 1, spread, walk});
            }
        }
    }
    b->ArgNames({"m", "clusters", "value", "walk"});
}

BENCHMARK_CAPTURE(SameFactorsWalks, Avx2, avx2Lanes)->Apply(sameFactorsShapes)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SameFactorsWalks, Avx512, avx512Lanes)->Apply(sameFactorsShapes)->Unit(benchmark::kMillisecond);

void OrdinaryExp(benchmark::State &state)
{
    std::vector<double> values(limitLength);
    for (auto _ : state) {
        libraryExpPass(values);
        benchmark::DoNotOptimize(values.data());
    }
    reportPairs(state, limitLength);
}

void ExactExp(benchmark::State &state)
{
    const TermExp form = exactExpFormOfLibrary();
    if (form == expLibrary) {
        state.SkipWithError("std::exp here is no form of the exact exponential");
        return;
    }
    const int width = static_cast<int>(state.range(0));
    if (width == 8 && !cpuHasAvx512()) {
        state.SkipWithError("no AVX-512 on this CPU");
        return;
    }
    std::vector<double> values(limitLength);
    for (auto _ : state) {
        exactExpPass(form, width, values);
        benchmark::DoNotOptimize(values.data());
    }
    reportPairs(state, limitLength);
}

// The limit of the exact exponential: in registers, with the add that
// takes each term (arg: 4 or 8 lanes).
void ExactExpInRegisters(benchmark::State &state)
{
    const TermExp form = exactExpFormOfLibrary();
    const int width = static_cast<int>(state.range(0));
    if (form == expLibrary || (width == 8 && !cpuHasAvx512())) {
        state.SkipWithError("no exact exponential in these lanes here");
        return;
    }
    double out[8 * registerVectors];
    for (auto _ : state) {
        exactExpInRegistersOf(form, width, out);
        benchmark::DoNotOptimize(out);
    }
    reportPairs(state, exactExpInRegistersValues(width));
}

// The limits' exponentials and arithmetic in `width` lanes (arg 4 or 8).
void SleefExp(benchmark::State &state)
{
    const int width = static_cast<int>(state.range(0));
    if (width == 8 && !cpuHasAvx512()) {
        state.SkipWithError("no AVX-512 on this CPU");
        return;
    }
    std::vector<double> values(limitLength);
    for (auto _ : state) {
        sleefExpPass(width, values);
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

void ParameterArithmetic(benchmark::State &state)
{
    const int width = static_cast<int>(state.range(0));
    if (!vectorUnitRuns(avx2Unit) || (width == 8 && !cpuHasAvx512())) {
        state.SkipWithError("not on this CPU");
        return;
    }
    double out[8 * arithmeticVectors];
    for (auto _ : state) {
        width == 8 ? runArithmetic8(arithmeticSteps, out) : runArithmetic(arithmeticSteps, out);
        benchmark::DoNotOptimize(out);
    }
    reportPairs(state, static_cast<double>(arithmeticSteps) * arithmeticVectors * width);
}

BENCHMARK(OrdinaryExp);
BENCHMARK(ExactExp)->Arg(4)->Arg(8);
BENCHMARK(ExactExpInRegisters)->Arg(4)->Arg(8);
BENCHMARK(SleefExp)->Arg(4)->Arg(8);
BENCHMARK(ExactExpGuard)->Unit(benchmark::kMicrosecond);
BENCHMARK(ParameterArithmetic)->Arg(4)->Arg(8);

} // namespace

BENCHMARK_MAIN();
