// The exact vector exponential against std::exp, bit for bit, on large
// samples of every range the kernel can pass it, and in every rounding mode.
// Which form is tested is the one the guard finds in this process: the FMA
// form under a default glibc on an x86 CPU with FMA, the plain form when
// glibc's tunables turn FMA off (a CTest entry of its own), the aarch64 form
// on aarch64.
#include "exact_exp.h"
#include "expected_form.h"
#include "fp_modes.h"
#include "reference.h"
#include "simd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

double fromBits(std::uint64_t bits)
{
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Makes the inputs of one chunk: fill(values, engine).
using Filler = std::function<void(std::vector<double> &, std::mt19937_64 &)>;

struct Mismatch {
    double x;
    double library;
    double exact;
};

// Runs numChunks chunks of chunkLength inputs over all cores, in vectors
// of `width` lanes, each in the
// given rounding mode, flushing subnormals to zero or not; returns the first
// few inputs on which the exact exponential and std::exp differ, and counts
// all.
std::vector<Mismatch> compareOnSample(TermExp form, int width, const Filler &fill,
                                      int numChunks, int chunkLength, int roundingMode, bool flush,
                                      long *numDiffering)
{
    std::atomic<int> nextChunk{0};
    std::atomic<long> differing{0};
    std::vector<Mismatch> firstFew;
    std::mutex guard;
    auto work = [&]() {
        std::fesetround(roundingMode);
        if (flush) {
            flushToZero();
        }
        std::vector<double> in(chunkLength);
        std::vector<double> out(chunkLength);
        for (int chunk = nextChunk++; chunk < numChunks; chunk = nextChunk++) {
            std::mt19937_64 engine(0x5eed + chunk);
            fill(in, engine);
            out = in;
            exactExpOfArray(form, out.data(), chunkLength, width);
            for (int e = 0; e < chunkLength; ++e) {
                const double library = std::exp(in[e]);
                if (bitsOf(library) != bitsOf(out[e])) {
                    ++differing;
                    std::lock_guard<std::mutex> lock(guard);
                    if (firstFew.size() < 5) {
                        firstFew.push_back({in[e], library, out[e]});
                    }
                }
            }
        }
    };
    const int numThreads = static_cast<int>(std::min(8u, std::max(1u, std::thread::hardware_concurrency())));
    std::vector<std::thread> threads;
    for (int t = 1; t < numThreads; ++t) {
        threads.emplace_back(work);
    }
    work();
    for (std::thread &t : threads) {
        t.join();
    }
    std::fesetround(FE_TONEAREST);
    *numDiffering = differing;
    return firstFew;
}

void expectNoMismatch(const std::vector<Mismatch> &mismatches, long numDiffering)
{
    EXPECT_EQ(numDiffering, 0);
    for (const Mismatch &m : mismatches) {
        ADD_FAILURE() << std::hexfloat << "exp(" << m.x << "): std::exp " << m.library
                      << ", exact " << m.exact;
    }
}

void uniform(std::vector<double> &values, std::mt19937_64 &engine, double low, double high)
{
    std::uniform_real_distribution<double> draw(low, high);
    for (double &v : values) {
        v = draw(engine);
    }
}

// -2^e for e uniform in [low, high): tiny and subnormal inputs.
void logUniform(std::vector<double> &values, std::mt19937_64 &engine, double low, double high)
{
    std::uniform_real_distribution<double> draw(low, high);
    for (double &v : values) {
        v = -std::exp2(draw(engine));
    }
}

// Any bit pattern with the sign set: NaNs, -inf and every magnitude.
void negativeBits(std::vector<double> &values, std::mt19937_64 &engine)
{
    for (double &v : values) {
        v = fromBits(engine() | 0x8000000000000000u);
    }
}

struct Range {
    const char *name;
    int numChunks;
    Filler fill;
};

// Inputs a chunk: 2^20, scaled by KORVANE_TEST_SAMPLE_SCALE where it is set
// (under an emulator, which runs the same comparisons many times slower).
int chunkLengthOfRun()
{
    const char *scale = std::getenv("KORVANE_TEST_SAMPLE_SCALE");
    const double factor = scale ? std::atof(scale) : 1.0;
    return std::max(4096, static_cast<int>((1 << 20) * factor));
}

const int chunkLength = chunkLengthOfRun();

std::vector<Range> ranges()
{
    using std::placeholders::_1;
    using std::placeholders::_2;
    return {
        {"OrdinaryTerms", 96, std::bind(uniform, _1, _2, -745.0, 0.0)},
        {"TinyAndSubnormalInputs", 12, std::bind(logUniform, _1, _2, -1074.0, -40.0)},
        {"SubnormalAndVanishingTerms", 12, std::bind(uniform, _1, _2, -1100.0, -700.0)},
        {"NegativeBitPatterns", 12, negativeBits},
        // Never passed by the kernel, but the function stays exact: the
        // two-step scaling of 512 <= x < 1024 and overflow.
        {"PositiveArguments", 4, std::bind(uniform, _1, _2, 0.0, 1100.0)},
    };
}

class ExactExp : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = exactExpFormOfLibrary();
        ASSERT_EQ(form, expectedForm()) << "the guard found another form of exp";
        if (form == expLibrary) {
            GTEST_SKIP() << "std::exp here is not a form the exact exponential reproduces";
        }
        int w[maxExactExpWidths];
        widths.assign(w, w + exactExpWidths(w));
        ASSERT_FALSE(widths.empty());
#if KORVANE_X86
        // Both widths where the CPU has AVX-512 (the tiles then use 8 lanes).
        EXPECT_EQ(widths.size(), cpuHasAvx512() ? 2u : 1u);
#endif
    }
    TermExp form = expLibrary;
    std::vector<int> widths; // lanes a vector, each that this CPU runs
};

TEST_F(ExactExp, IsTheLibrarysExpOnLargeSamples)
{
    for (int width : widths) {
        for (const Range &range : ranges()) {
            SCOPED_TRACE(std::string(range.name) + ", " + std::to_string(width) + " lanes");
            long differing = 0;
            expectNoMismatch(compareOnSample(form, width, range.fill, range.numChunks, chunkLength,
                                             FE_TONEAREST, false, &differing),
                             differing);
        }
    }
}

TEST_F(ExactExp, IsTheLibrarysExpAroundEveryEdge)
{
    // Each edge, and the 2^17 doubles on either side of it.
    const double edges[] = {
        -0.0,                       // from -0 through the negative subnormals
        -std::ldexp(1.0, -54),      // the tiny range ends
        -512.0,                     // the two-step scaling begins
        -1024.0,                    // the underflow product begins
        -708.3964185322641,         // the results become subnormal
        -745.1332191019411,         // the results reach zero
        -0.6931471805599453 / 256,  // k goes from 0 to -1
        -std::numeric_limits<double>::max(),
    };
    const int side = 1 << 17;
    std::vector<double> values;
    for (double edge : edges) {
        const std::uint64_t bits = bitsOf(edge);
        for (std::int64_t step = -side; step <= side; ++step) {
            const std::uint64_t near = bits + static_cast<std::uint64_t>(step);
            // Stay on the negative side of zero and below NaN.
            if ((near >> 63) == 1 && near < 0xfff0000000000000u) {
                values.push_back(fromBits(near));
            }
        }
    }
    for (int width : widths) {
        SCOPED_TRACE(std::to_string(width) + " lanes");
        std::vector<double> exact = values;
        exactExpOfArray(form, exact.data(), static_cast<int>(exact.size()), width);
        long differing = 0;
        for (std::size_t e = 0; e < values.size(); ++e) {
            if (bitsOf(std::exp(values[e])) != bitsOf(exact[e]) && differing++ < 5) {
                ADD_FAILURE() << std::hexfloat << "exp(" << values[e] << "): std::exp "
                              << std::exp(values[e]) << ", exact " << exact[e];
            }
        }
        EXPECT_EQ(differing, 0);
    }
}

TEST_F(ExactExp, SpecialValuesInEveryLane)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double specials[] = {-0.0, 0.0, -inf, nan, -nan, fromBits(0xfff0000000000001u),
                               fromBits(0x7ff4000000000abcu), -1e-300, -600.0, -1e300, 1e-20};
    for (int width : widths) {
        for (double special : specials) {
            for (int lane = 0; lane < width; ++lane) {
                double values[8] = {-1.0, -300.0, -0.25, -5.0, -40.0, -2.5, -700.0, -0.125};
                values[lane] = special;
                double exact[8];
                std::memcpy(exact, values, sizeof exact);
                exactExpOfArray(form, exact, width, width);
                for (int e = 0; e < width; ++e) {
                    EXPECT_EQ(bitsOf(std::exp(values[e])), bitsOf(exact[e]))
                        << std::hexfloat << "exp(" << values[e] << ") in lane " << e << " of "
                        << width;
                }
            }
        }
    }
}

// The guard's own inputs: where two forms differ, where a form is not
// correctly rounded, where a single step of a form done otherwise would
// change the result; in every lane.
TEST_F(ExactExp, IsTheLibrarysExpOnEveryCheckInput)
{
    int count = 0;
    const double *inputs = exactExpCheckInputsOf(&count);
    ASSERT_GT(count, 0);
    for (int width : widths) {
        for (int e = 0; e < count; ++e) {
            for (int lane = 0; lane < width; ++lane) {
                double values[8] = {-1.0, -300.0, -0.25, -5.0, -40.0, -2.5, -700.0, -0.125};
                values[lane] = inputs[e];
                exactExpOfArray(form, values, width, width);
                EXPECT_EQ(bitsOf(std::exp(inputs[e])), bitsOf(values[lane]))
                    << std::hexfloat << "exp(" << inputs[e] << ") in lane " << lane << " of "
                    << width;
            }
        }
    }
}

// std::exp, but for one of the check inputs (alteredInput), where it gives
// the next double (another NaN for NaN).
int alteredInput = -1;

double expAlteredOnOneInput(double x)
{
    int count = 0;
    const double *inputs = exactExpCheckInputsOf(&count);
    const double library = std::exp(x);
    if (alteredInput >= 0 && bitsOf(x) == bitsOf(inputs[alteredInput])) {
        return std::isnan(library) ? fromBits(bitsOf(library) ^ 1)
                                   : std::nextafter(library, std::numeric_limits<double>::infinity());
    }
    return library;
}

TEST_F(ExactExp, GuardRefusesAnExpThatDiffersOnAnyOneCheckInput)
{
    alteredInput = -1;
    EXPECT_EQ(exactExpFormMatching(expAlteredOnOneInput), form);
    int count = 0;
    exactExpCheckInputsOf(&count);
    for (alteredInput = 0; alteredInput < count; ++alteredInput) {
        EXPECT_EQ(exactExpFormMatching(expAlteredOnOneInput), expLibrary)
            << "the guard took an exp that differs on check input " << alteredInput;
    }
    alteredInput = -1;
}

TEST_F(ExactExp, PositiveInputs)
{
    // The kernel never passes them; they must still come out right: the
    // main range, the two-step scaling (512 <= x < 1024, results that
    // overflow from about 709.78 on) and the overflow product.
    std::vector<double> values = {1e-300, 0.5, 1.0, 100.0, 511.9, 512.0, 600.0, 700.0,
                                  709.78, 709.79, 709.9, 710.0, 1023.9, 1024.0, 1e300,
                                  std::numeric_limits<double>::infinity(), -3.0, 3.0};
    for (int width : widths) {
        std::vector<double> exact = values;
        exactExpOfArray(form, exact.data(), static_cast<int>(exact.size()), width);
        for (std::size_t e = 0; e < values.size(); ++e) {
            EXPECT_EQ(bitsOf(std::exp(values[e])), bitsOf(exact[e])) << values[e] << ", " << width;
        }
    }
}

struct Mode {
    const char *name;
    int rounding;
    bool flush;
};

void PrintTo(const Mode &mode, std::ostream *os)
{
    *os << mode.name;
}

class ExactExpModes : public ExactExp, public ::testing::WithParamInterface<Mode> {};

TEST_P(ExactExpModes, IsTheLibrarysExp)
{
    for (int width : widths) {
        for (const Range &range : ranges()) {
            SCOPED_TRACE(std::string(range.name) + ", " + std::to_string(width) + " lanes");
            long differing = 0;
            expectNoMismatch(compareOnSample(form, width, range.fill, 2, chunkLength,
                                             GetParam().rounding, GetParam().flush, &differing),
                             differing);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    RoundingAndFlushing, ExactExpModes,
    ::testing::Values(Mode{"Upward", FE_UPWARD, false}, Mode{"Downward", FE_DOWNWARD, false},
                      Mode{"TowardZero", FE_TOWARDZERO, false},
                      Mode{"FlushToZeroDenormalsAreZero", FE_TONEAREST, true}),
    [](const ::testing::TestParamInfo<Mode> &info) { return std::string(info.param.name); });

} // namespace
