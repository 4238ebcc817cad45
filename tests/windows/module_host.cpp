// A small host for the modules of other platforms: the Windows modules
// under Wine, the aarch64 Linux ones under qemu.  Loads a module (a DLL, or
// a shared object) as MATLAB would, calls its mexFunction through the
// stand-in libmx, libmex and libut, and checks what each call gives (the
// calls of the module's interface: korvane_f's and korvane_fp's,
// korvane_potentials' or korvane_centres', by the module's name).
//
//   module_host MODULE_FILE MAX_PARAMS X87_CONTROL_WORD [MXCSR]   (x86)
//   module_host MODULE_FILE MAX_PARAMS FPCR                       (aarch64)
//
// With the calling thread's x87 control word set as given (0x27f: 53-bit
// precision, as an MSVC-built host runs its threads; 0x37f: the x87's
// default; 0xa7f: 53 bits, rounding upward), and its MXCSR (0x1f80, the
// default: to nearest; 0x7f80: toward zero, which a threaded module's
// workers must take up too; 0x5f80: upward, under which a pair's two
// orders may differ); on aarch64 with its FPCR (0: to nearest; 0x400000
// upward, 0x800000 downward, 0xc00000 toward zero), a table of
// valid calls is compared bit for bit with this host's own plain loop of
// the formula and with the texts the module must print; the refusals must
// end in mexErrMsgTxt (or mexErrMsgIdAndTxt) with their exact texts or
// identifiers, having printed and assigned nothing; an interrupt must end a
// long call early.  MAX_PARAMS is korvane_f's or korvane_fp's limit.
// Prints what failed; the exit status is the number of failures.
#include "stand_in_host.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// One call can add more than one: expectRefused, for instance, counts a wrong refusal, an assigned
// output and printed text separately.
int failures = 0;

void fail(const std::string &what)
{
    std::printf("FAIL: %s\n", what.c_str());
    ++failures;
}

// Comparing bits is stricter than comparing values: 0.0 and -0.0 differ, while two NaNs with the
// same bits are equal.
std::uint64_t bitsOf(double value)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The calling thread's floating-point controls, as the arguments give
// them; what they were set to, for the closing line.
std::string setControls(int argc, char **argv)
{
    char shown[96];
#if defined(__x86_64__) || defined(__i386__)
    const unsigned short word = static_cast<unsigned short>(std::strtoul(argv[3], nullptr, 0));
    const unsigned mxcsr = argc == 5 ? static_cast<unsigned>(std::strtoul(argv[4], nullptr, 0)) : 0x1f80u;
    __asm__ volatile("fldcw %0" : : "m"(word));
    _mm_setcsr(mxcsr);
    std::snprintf(shown, sizeof shown, "x87 control word 0x%x, MXCSR 0x%x", word, mxcsr);
#elif defined(__aarch64__)
    const unsigned long fpcr = argc == 4 ? std::strtoul(argv[3], nullptr, 0) : 0;
    __asm__ volatile("msr fpcr, %0" : : "r"(fpcr));
    std::snprintf(shown, sizeof shown, "FPCR 0x%lx", fpcr);
#endif
    return shown;
}

// The module's mexFunction, or null (having said why).
MexFunction loadModule(const char *file)
{
#if defined(_WIN32)
    HMODULE library = LoadLibraryA(file);
    if (!library) {
        std::printf("FAIL: %s does not load (error %lu)\n", file, GetLastError());
        return nullptr;
    }
    void (*entry)() = reinterpret_cast<void (*)()>(GetProcAddress(library, "mexFunction"));
#else
    void *library = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::printf("FAIL: %s does not load (%s)\n", file, dlerror());
        return nullptr;
    }
    void *entry = dlsym(library, "mexFunction");
#endif
    if (!entry) {
        std::printf("FAIL: %s exports no mexFunction\n", file);
        return nullptr;
    }
    return reinterpret_cast<MexFunction>(entry);
}

// The caller owns the array and must pass it to standInDestroy, as with those made by matrix.
mxArray *scalar(double value)
{
    mxArray *array = standInArray(standInDouble, 1, 1);
    mxGetPr(array)[0] = value;
    return array;
}

// The values run down the columns: element (r, c), counted from 0, is at r + c * rows. There must
// be no more of them than rows * cols, since the copy checks no bound.
mxArray *matrix(int kind, long rows, long cols, const std::vector<double> &values)
{
    mxArray *array = standInArray(kind, rows, cols);
    std::copy(values.begin(), values.end(), mxGetPr(array));
    return array;
}

// The formula as a plain loop, on this thread, in its floating-point
// environment.
std::vector<double> plainLoop(int n, const std::vector<double> &x, const std::vector<double> &s, int m)
{
    std::vector<double> p(n, 0.0);
    for (int i = 0; i < n; ++i) {
        // Both indices run over all points, the point itself included, which adds exp(-0.0),
        // exactly 1. The order of k and of j is part of the expected result: adding the same terms
        // in another order can round differently.
        for (int k = 0; k < n; ++k) {
            double sum = 0.0;
            for (int j = 0; j < m; ++j) {
                // The factor is that of point k, not of point i, so the term of a pair changes
                // when the two points change places. With sameFactors each column has one factor
                // and the terms are symmetric.
                const double d = (x[i + j * n] - x[k + j * n]) * s[k + j * n];
                sum = sum + d * d;
            }
            p[i] = p[i] + std::exp(sum * (-4.0));
        }
    }
    return p;
}

// For n = 2 the banner is followed by "...0/2..." and "...1/2...": the points count from 0 and no
// line says that the last one is done.
std::string expectedText(int n, int m)
{
    char line[128];
    std::snprintf(line, sizeof line, "Korvane_F started with %d points and %d parameters.\n", n, m);
    std::string text = line;
    for (int i = 0; i < n; ++i) {
        std::snprintf(line, sizeof line, "...%d/%d...\n", i, n);
        text += line;
    }
    return text;
}

// The engine is seeded anew at each call, so the same arguments give the same values within a run
// and from one run to the next.
std::vector<double> randomValues(std::size_t count, double low, double high, unsigned seed)
{
    std::mt19937_64 engine(seed);
    std::uniform_real_distribution<double> uniform(low, high);
    std::vector<double> values(count);
    for (double &v : values) {
        v = uniform(engine);
    }
    return values;
}

// Null entries are passed over, because an output that the module did not assign stays null in its
// slot.
void destroyAll(const std::vector<mxArray *> &arrays)
{
    for (mxArray *array : arrays) {
        if (array) {
            standInDestroy(array);
        }
    }
}

// A call (nlhs outputs, the first nrhs of inputs) that must end in the
// host's error with the identifier id ("": mexErrMsgTxt's, which has none)
// and the text (null: any), having assigned and printed nothing.  The
// inputs are destroyed.
void expectRefused(MexFunction module, const std::string &what, int nlhs, int nrhs,
                   const std::vector<mxArray *> &inputs, const char *id, const char *text)
{
    // Three slots whatever nlhs is, since that is the most outputs asked for in this program. The
    // slots beyond nlhs must stay null too.
    mxArray *outputs[3] = {nullptr, nullptr, nullptr};
    if (standInCall(module, nlhs, outputs, nrhs, const_cast<const mxArray **>(inputs.data())) != 1) {
        fail(what + ": not refused");
    } else if (std::string(standInErrorId()) != id || (text && std::string(standInError()) != text)) {
        fail(what + ": refused as \"" + standInErrorId() + "\", \"" + standInError() + "\"");
    }
    if (outputs[0] || outputs[1] || outputs[2]) {
        fail(what + ": an output was assigned");
    }
    // Taking the text also matters for the next call, whose own text is compared as a whole and
    // must not begin with what an earlier call printed.
    if (std::string(standInTakePrinted()) != "") {
        fail(what + ": printed something");
    }
    destroyAll(inputs);
}

// Each shape goes through one call with random points and factors, then through plainLoop with the
// same values. The arrays are released in either outcome, so a failing shape does not stop the
// later ones.
void validCalls(MexFunction module, int maxParams)
{
    struct Shape {
        int n;
        int m;
        bool sameFactors;
    };
    // The shapes run from a single point to 1000 and from 1 to 80 parameters. Those above
    // maxParams are skipped, so one table serves modules with different limits.
    const Shape shapes[] = {{1, 3, false},   {2, 1, false},    {7, 2, true},     {37, 5, false},
                            {300, 3, false}, {300, 3, true},   {1000, 1, false}, {1000, 1, true},
                            {257, 40, false}, {257, 40, true}, {100, 80, false}, {100, 80, true}};
    for (const Shape &shape : shapes) {
        if (shape.m > maxParams) {
            continue;
        }
        const int n = shape.n;
        const int m = shape.m;
        const std::size_t count = static_cast<std::size_t>(n) * m;
        const std::vector<double> x = randomValues(count, -1.0, 1.0, n * 100 + m);
        // The seed is one more than that of x, so the factors are not drawn from the same sequence
        // as the points.
        std::vector<double> s = randomValues(count, 0.5, 4.0, n * 100 + m + 1);
        if (shape.sameFactors) {
            for (int j = 0; j < m; ++j) {
                for (int k = 0; k < n; ++k) {
                    // Column j takes the factor of its first point for all points. For k = 0 the
                    // element is assigned to itself, so the value being copied is not lost.
                    s[k + j * n] = s[j * n];
                }
            }
        }
        const mxArray *inputs[5] = {scalar(n), matrix(standInDouble, n, m, x),
                                    matrix(standInDouble, n, m, s), scalar(m), scalar(0.0)};
        mxArray *outputs[1] = {nullptr};
        const std::string what = std::to_string(n) + " x " + std::to_string(m) +
                                 (shape.sameFactors ? ", same factors" : "");
        if (standInCall(module, 1, outputs, 5, inputs) != 0) {
            fail(what + ": refused: " + standInError());
        } else if (!outputs[0] || mxGetNumberOfElements(outputs[0]) != static_cast<std::size_t>(n)) {
            fail(what + ": no 1-by-" + std::to_string(n) + " output");
        } else {
            // Computed on this thread, under the control words set in main, because rounding
            // toward zero changes the last bits of the expected sums as well.
            const std::vector<double> expected = plainLoop(n, x, s, m);
            const double *p = mxGetPr(outputs[0]);
            int differing = 0;
            for (int i = 0; i < n; ++i) {
                differing += bitsOf(p[i]) != bitsOf(expected[i]);
            }
            if (differing > 0) {
                fail(what + ": " + std::to_string(differing) + " potentials differ from the plain loop");
            }
        }
        // Checked after a refusal too, so a module that refuses a valid call is counted for its
        // missing lines as well.
        if (standInTakePrinted() != expectedText(n, m)) {
            fail(what + ": the banner and progress lines differ");
        }
        for (const mxArray *input : inputs) {
            standInDestroy(const_cast<mxArray *>(input));
        }
        if (outputs[0]) {
            standInDestroy(outputs[0]);
        }
    }
}

// The table is built in full before the first call. Its entries hold the arrays until
// expectRefused destroys them, so no array may appear in two entries.
void refusals(MexFunction module, int maxParams)
{
    const std::string inputCount = "Korvane...: Five input arguments required.\n";
    const std::string outputCount = "Korvane...: One output argument required.\n";
    const std::string falseInput = "Korvane...: False input arguments.\n";
    const std::string range = "Inputs 'numPoints' or 'numParams' out of range.";
    const std::string short_ = "Korvane...: Inputs 'data' and 'scales' need numPoints*numParams elements.\n";
    const std::vector<double> six = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6};
    struct Refusal {
        const char *name;
        int nlhs;
        int nrhs;
        std::vector<mxArray *> inputs;
        std::string text;
    };
    // Makes new arrays at every call: 3 points of 2 parameters, with six elements each for data
    // and scales. Each entry below spoils one thing in such a set, so that the refusal can have
    // only that cause.
    auto valid = [&]() {
        return std::vector<mxArray *>{scalar(3), matrix(standInDouble, 3, 2, six),
                                      matrix(standInDouble, 3, 2, six), scalar(2), scalar(0)};
    };
    std::vector<Refusal> table;
    // All five arrays exist but only four are announced, so the count must be judged by nrhs. The
    // fifth is still destroyed with the rest.
    table.push_back({"four inputs", 1, 4, valid(), inputCount});
    table.push_back({"no output", 0, 5, valid(), outputCount});
    table.push_back({"two outputs", 2, 5, valid(), outputCount});
    {
        std::vector<mxArray *> in = valid();
        // The array being replaced is released first, because the table will know only the new
        // one.
        standInDestroy(in[0]);
        in[0] = matrix(standInInt8, 1, 1, {3});
        table.push_back({"numPoints as int8", 1, 5, in, falseInput});
    }
    {
        std::vector<mxArray *> in = valid();
        standInDestroy(in[4]);
        // A 0-by-0 array has no element, so a module must refuse it before reading a value from
        // it.
        in[4] = standInArray(standInDouble, 0, 0);
        table.push_back({"reserved empty", 1, 5, in, falseInput});
    }
    {
        std::vector<mxArray *> in = valid();
        standInDestroy(in[1]);
        in[1] = matrix(standInComplex, 3, 2, six);
        table.push_back({"complex data", 1, 5, in, falseInput});
    }
    {
        std::vector<mxArray *> in = valid();
        standInDestroy(in[2]);
        in[2] = matrix(standInSparse, 3, 2, six);
        table.push_back({"sparse scales", 1, 5, in, falseInput});
    }
    {
        std::vector<mxArray *> in = valid();
        standInDestroy(in[3]);
        in[3] = matrix(standInChar, 1, 1, {2});
        table.push_back({"numParams as text", 1, 5, in, falseInput});
    }
    // 0.9 would become 0 if it were cut to an integer, and NaN fails every ordered comparison, so
    // a test written as "less than 1 or above the limit" would let it through. The casts give the
    // list one element type, since NAN and INFINITY are floats.
    for (double bad : {0.0, 0.9, 200001.0, static_cast<double>(NAN), -static_cast<double>(INFINITY)}) {
        std::vector<mxArray *> in = valid();
        standInDestroy(in[0]);
        in[0] = scalar(bad);
        table.push_back({"numPoints out of range", 1, 5, in, range});
    }
    // The second value is the first whole number past the module's limit. 1e10 does not fit in a
    // 32-bit int, so the range has to be judged on the double, before any conversion.
    for (double bad : {0.0, static_cast<double>(maxParams) + 1.0, 1e10}) {
        std::vector<mxArray *> in = valid();
        standInDestroy(in[3]);
        in[3] = scalar(bad);
        table.push_back({"numParams out of range", 1, 5, in, range});
    }
    {
        std::vector<mxArray *> in = valid();
        standInDestroy(in[2]);
        // Five elements where 3 points of 2 parameters need six.
        in[2] = matrix(standInDouble, 5, 1, {0.1, 0.2, 0.3, 0.4, 0.5});
        table.push_back({"scales too short", 1, 5, in, short_});
    }
    for (const Refusal &refusal : table) {
        // The empty identifier asks for mexErrMsgTxt, and each text must match to the last
        // character, line end included.
        expectRefused(module, refusal.name, refusal.nlhs, refusal.nrhs, refusal.inputs, "",
                      refusal.text.c_str());
    }
}

// Uses one parameter and so many points that the call is still at work when the host is asked for
// the second time.
void interrupt(MexFunction module)
{
    const int n = 20000;
    const std::vector<double> x = randomValues(n, 0.0, 1.0, 7);
    const std::vector<double> s = randomValues(n, 1.0, 2.0, 8);
    const mxArray *inputs[5] = {scalar(n), matrix(standInDouble, n, 1, x),
                                matrix(standInDouble, n, 1, s), scalar(1), scalar(0.0)};
    mxArray *outputs[1] = {nullptr};
    // The second check reports the interrupt. The first one finds nothing, so the module must
    // carry on after it and ask again.
    standInArrangeInterrupt(2);
    if (standInCall(module, 1, outputs, 5, inputs) != 0) {
        fail(std::string("the interrupted call was refused: ") + standInError());
    }
    // The count is read before the interrupt is disarmed, while it still belongs to this call.
    const int checks = standInChecks();
    standInArrangeInterrupt(0);
    const std::string printed = standInTakePrinted();
    const std::string all = expectedText(n, 1);
    // Fewer than two checks means the call never saw the interrupt, and more means it went on
    // after seeing it.
    if (checks != 2) {
        fail("the interrupted call asked " + std::to_string(checks) + " times, not 2");
    }
    // The text must be a true beginning of the full output: shorter than all of it, and equal to
    // it as far as it goes. The size is tested first, since a call that ran to its end prints
    // everything.
    if (printed.size() >= all.size() || printed != all.substr(0, printed.size())) {
        fail("the interrupted call printed " + std::to_string(printed.size()) + " of " +
             std::to_string(all.size()) + " bytes of its lines, not a part of them");
    }
    for (const mxArray *input : inputs) {
        standInDestroy(const_cast<mxArray *>(input));
    }
    if (outputs[0]) {
        standInDestroy(outputs[0]);
    }
}

// korvane_potentials: data, scales as a scalar, a row or a matrix, options.

// The scale factors of every point, from a scalar, a row or a matrix.
std::vector<double> everyPoint(const std::vector<double> &s, int n, int m)
{
    // With one point a row is already the full matrix: for the 1 by 3 shape its three factors come
    // back as they are.
    if (s.size() == static_cast<std::size_t>(n) * m) {
        return s;
    }
    std::vector<double> every(static_cast<std::size_t>(n) * m);
    for (int j = 0; j < m; ++j) {
        for (int k = 0; k < n; ++k) {
            // A scalar serves every element, and a row gives column j its j-th factor for all
            // points.
            every[k + static_cast<std::size_t>(j) * n] = s.size() == 1 ? s[0] : s[j];
        }
    }
    return every;
}

// Each shape with its factors as a scalar, a row and a matrix, on the
// threads the module chooses, on one and on three: the bits of this host's
// plain loop, a column of them, and the threads it used.  Nothing printed,
// unless the progress line is asked for: then one line, cleared at the end.
void validPotentialCalls(MexFunction module)
{
    struct Shape {
        int n;
        int m;
    };
    const Shape shapes[] = {{1, 3}, {37, 5}, {300, 3}, {257, 40}, {100, 80}};
    for (const Shape &shape : shapes) {
        const int n = shape.n;
        const int m = shape.m;
        const std::size_t count = static_cast<std::size_t>(n) * m;
        const std::vector<double> x = randomValues(count, -1.0, 1.0, n * 10 + m);
        // The three forms hold 1, m and n * m factors, each drawn with its own seed.
        const std::vector<double> forms[3] = {randomValues(1, 0.5, 4.0, n + m),
                                              randomValues(m, 0.5, 4.0, n + m + 1),
                                              randomValues(count, 0.5, 4.0, n + m + 2)};
        // The columns follow by division: 1 / 1 for the scalar, m / 1 for the row and n * m / n
        // for the matrix.
        const long rowsOf[3] = {1, 1, n};
        for (int f = 0; f < 3; ++f) {
            // Computed once for each form and compared for all three thread counts, so the way the
            // work is shared out must not change a single bit.
            const std::vector<double> expected = plainLoop(n, x, everyPoint(forms[f], n, m), m);
            // 0 stands for leaving the option out, which lets the module choose. It is not passed
            // on as a value.
            for (int threads : {0, 1, 3}) {
                const std::string what = std::to_string(n) + " x " + std::to_string(m) + ", factors as " +
                                         (f == 0 ? "a scalar" : f == 1 ? "a row" : "a matrix") +
                                         ", threads " + std::to_string(threads);
                std::vector<mxArray *> in = {
                    matrix(standInDouble, n, m, x),
                    matrix(standInDouble, rowsOf[f], static_cast<long>(forms[f].size()) / rowsOf[f],
                           forms[f])};
                if (threads > 0) {
                    // A name as text, or as a MATLAB string, which the
                    // module converts with the host's char.
                    in.push_back(threads == 3 ? standInStringScalar("Threads") : standInText("Threads"));
                    in.push_back(scalar(threads));
                }
                // Asked for in one combination of each shape, the matrix on one thread. The other
                // calls must print nothing.
                const bool progress = threads == 1 && f == 2;
                if (progress) {
                    // In lower case, while the module's own message writes 'Progress', so a name
                    // must be accepted whatever its case.
                    in.push_back(standInText("progress"));
                    in.push_back(matrix(standInLogical, 1, 1, {1.0}));
                }
                mxArray *outputs[2] = {nullptr, nullptr};
                if (standInCall(module, 2, outputs, static_cast<int>(in.size()),
                                const_cast<const mxArray **>(in.data())) != 0) {
                    fail(what + ": refused: " + standInError());
                } else if (!outputs[0] || mxGetM(outputs[0]) != static_cast<std::size_t>(n) ||
                           mxGetN(outputs[0]) != 1 || !outputs[1]) {
                    fail(what + ": no " + std::to_string(n) + "-by-1 output and threads used");
                } else {
                    int differing = 0;
                    for (int i = 0; i < n; ++i) {
                        differing += bitsOf(mxGetPr(outputs[0])[i]) != bitsOf(expected[i]);
                    }
                    if (differing > 0) {
                        fail(what + ": " + std::to_string(differing) +
                             " potentials differ from the plain loop");
                    }
                    const double used = mxGetScalar(outputs[1]);
                    // At least one thread must be reported, and never more than were asked for.
                    // With three asked, 257 points or more must get at least two, while the
                    // smaller shapes may run on fewer.
                    if (used < 1.0 || (threads > 0 && used > threads) || (threads == 1 && used != 1.0) ||
                        (threads == 3 && n >= 257 && used < 2.0)) {
                        fail(what + ": " + std::to_string(used) + " threads used");
                    }
                }
                const std::string printed = standInTakePrinted();
                const std::string line = "\rkorvane_potentials: ";
                // Empty text already fails the comparison with the line's start, so back() is not
                // reached for it. The closing carriage return leaves the cursor at the start of
                // the line.
                if (progress ? printed.compare(0, line.size(), line) != 0 || printed.back() != '\r'
                             : !printed.empty()) {
                    fail(what + ": printed \"" + printed + "\"");
                }
                destroyAll(in);
                destroyAll({outputs[0], outputs[1]});
            }
        }
    }
}

// Every refusal ends in mexErrMsgIdAndTxt with its identifier (and, where
// given, its text), having printed and assigned nothing.
void potentialRefusals(MexFunction module)
{
    const std::vector<double> six = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6};
    struct Refusal {
        const char *name;
        int nlhs;
        std::vector<mxArray *> inputs;
        const char *id;
        const char *text;
    };
    auto call = [&](std::vector<mxArray *> options) {
        std::vector<mxArray *> in = {matrix(standInDouble, 3, 2, six), scalar(2.0)};
        in.insert(in.end(), options.begin(), options.end());
        return in;
    };
    std::vector<double> withNaN = six;
    withNaN[1] = NAN;
    const Refusal table[] = {
        {"no scales", 1, {matrix(standInDouble, 3, 2, six)}, "korvane:potentials:arguments", nullptr},
        {"three outputs", 3, call({}), "korvane:potentials:outputs", nullptr},
        {"complex data", 1, {matrix(standInComplex, 3, 2, six), scalar(2.0)}, "korvane:potentials:data",
         nullptr},
        {"81 columns", 1, {standInArray(standInDouble, 2, 81), scalar(2.0)}, "korvane:potentials:size",
         nullptr},
        {"NaN data", 1, {matrix(standInDouble, 3, 2, withNaN), scalar(2.0)}, "korvane:potentials:nonFinite",
         "DATA(2,1) is NaN; every element must be finite"},
        {"scales of two points", 1, {matrix(standInDouble, 3, 2, six), standInArray(standInDouble, 2, 2)},
         "korvane:potentials:scales", nullptr},
        {"no threads", 1, call({standInText("Threads"), scalar(0.0)}), "korvane:potentials:threads", nullptr},
        {"an option without a value", 1, call({standInText("Threads")}), "korvane:potentials:option",
         nullptr},
        {"an unknown option", 1, call({standInText("Colour"), scalar(1.0)}), "korvane:potentials:option",
         "unknown option 'Colour' (there are 'Threads', 'Progress' and 'At')"},
        {"a number for a name", 1, call({scalar(1.0), scalar(1.0)}), "korvane:potentials:option", nullptr},
        {"progress 2", 1, call({standInText("Progress"), scalar(2.0)}), "korvane:potentials:progress",
         nullptr},
        {"an unknown option as a string", 1, call({standInStringScalar("Colour"), scalar(1.0)}),
         "korvane:potentials:option", "unknown option 'Colour' (there are 'Threads', 'Progress' and 'At')"},
    };
    for (const Refusal &refusal : table) {
        expectRefused(module, refusal.name, refusal.nlhs, static_cast<int>(refusal.inputs.size()),
                      refusal.inputs, refusal.id, refusal.text);
    }
}

// An interrupt at the host's second check ends a long call there: the
// module returns with it pending, as MATLAB wants.
void potentialsInterrupted(MexFunction module)
{
    // As many points as in interrupt, so that the call lasts beyond the first check. The options
    // are left out, so the module chooses its threads.
    const int n = 20000;
    std::vector<mxArray *> in = {matrix(standInDouble, n, 1, randomValues(n, 0.0, 1.0, 7)), scalar(2.0)};
    mxArray *outputs[1] = {nullptr};
    standInArrangeInterrupt(2);
    if (standInCall(module, 1, outputs, 2, const_cast<const mxArray **>(in.data())) != 0) {
        fail(std::string("the interrupted call was refused: ") + standInError());
    }
    const int checks = standInChecks();
    standInArrangeInterrupt(0);
    if (checks != 2) {
        fail("the interrupted call asked " + std::to_string(checks) + " times, not 2");
    }
    // The text is not examined, only taken, so that it does not turn up in a later call's output.
    standInTakePrinted();
    destroyAll(in);
    destroyAll({outputs[0]});
}

// korvane_centres: four equal points and two far away, of potentials 4
// and 2 given: the first of the four and the first of the two are the
// centres, each point is labelled with its own, and no potential is left.
void centresCall(MexFunction module)
{
    // In column order: the first six numbers are the first coordinates and the last six the
    // second, which gives four points at (0, 0) and two at (10, 10).
    const std::vector<double> points = {0, 0, 0, 0, 10, 10, 0, 0, 0, 0, 10, 10};
    std::vector<mxArray *> in = {matrix(standInDouble, 6, 2, points),
                                 matrix(standInDouble, 6, 1, {4, 4, 4, 4, 2, 2}),
                                 matrix(standInDouble, 1, 2, {0.5, 0.5}), scalar(1.25), scalar(0.5),
                                 scalar(0.15), scalar(INFINITY)};
    mxArray *outputs[3] = {nullptr, nullptr, nullptr};
    if (standInCall(module, 3, outputs, 7, const_cast<const mxArray **>(in.data())) != 0) {
        fail(std::string("korvane_centres refused: ") + standInError());
    } else {
        std::vector<double> got[3];
        for (int k = 0; k < 3; ++k) {
            // Each output is copied whole, whether it is a row or a column, so its orientation
            // plays no part in the comparison.
            got[k].assign(mxGetPr(outputs[k]), mxGetPr(outputs[k]) + mxGetNumberOfElements(outputs[k]));
        }
        const std::vector<double> &centres = got[0];
        const std::vector<double> &labels = got[1];
        const std::vector<double> &left = got[2];
        // The centres are point numbers counted from 1, hence 1 and 5. The labels number the
        // centres and not the points, so the last two points carry 2. The potentials left must be
        // exactly zero.
        if (centres != std::vector<double>{1, 5} || labels != std::vector<double>{1, 1, 1, 1, 2, 2} ||
            left != std::vector<double>(6, 0.0)) {
            fail("korvane_centres: other centres, labels or potentials left");
        }
    }
    destroyAll(in);
    destroyAll({outputs[0], outputs[1], outputs[2]});
    // The same call with one radius negative. The arrays are made anew, since those of the first
    // call have been destroyed.
    expectRefused(module, "korvane_centres, a negative radius", 1, 7,
                  {matrix(standInDouble, 6, 2, points), matrix(standInDouble, 6, 1, {4, 4, 4, 4, 2, 2}),
                   matrix(standInDouble, 1, 2, {0.5, -0.5}), scalar(1.25), scalar(0.5), scalar(0.15),
                   scalar(INFINITY)},
                  "korvane:centres:radii", nullptr);
}

// An interrupt while korvane_centres labels the points: 9000 points on a
// line, each its own centre.  The steps ask before the first centre and at
// the 7457th (2^26 coordinates' work apart); the labels, after as many
// points.  Arranged at the labels' question, the call returns with nothing
// assigned, having asked once more than the steps alone.
void centresInterruptedInTheLabels(MexFunction module)
{
    const int n = 9000;
    std::vector<double> line(n);
    for (int i = 0; i < n; ++i) {
        line[i] = i;
    }
    std::vector<mxArray *> in = {matrix(standInDouble, n, 1, line),
                                 matrix(standInDouble, n, 1, std::vector<double>(n, 1.0)),
                                 scalar(0.01), scalar(1.5), scalar(0.5), scalar(0.15),
                                 scalar(INFINITY)};
    mxArray *outputs[2] = {nullptr, nullptr};
    standInArrangeInterrupt(0);
    if (standInCall(module, 1, outputs, 7, const_cast<const mxArray **>(in.data())) != 0 ||
        mxGetNumberOfElements(outputs[0]) != static_cast<std::size_t>(n)) {
        fail(std::string("korvane_centres, every point a centre: refused, or not every point: ") +
             standInError());
    }
    const int steps = standInChecks();
    destroyAll({outputs[0]});
    outputs[0] = nullptr;
    standInArrangeInterrupt(steps + 1);
    if (standInCall(module, 2, outputs, 7, const_cast<const mxArray **>(in.data())) != 0) {
        fail(std::string("korvane_centres, interrupted in the labels: refused: ") + standInError());
    }
    const int checks = standInChecks();
    standInArrangeInterrupt(0);
    if (steps != 2 || checks != steps + 1 || outputs[0] || outputs[1]) {
        fail("korvane_centres, interrupted in the labels: asked " + std::to_string(steps) +
             " times in the steps and " + std::to_string(checks) +
             " in all, not 2 and 3, or assigned an output");
    }
    destroyAll(in);
    destroyAll({outputs[0], outputs[1]});
}

} // namespace

int main(int argc, char **argv)
{
#if defined(__aarch64__)
    const bool usage = argc != 4;
    const char *arguments = "FPCR";
#else
    const bool usage = argc != 4 && argc != 5;
    const char *arguments = "X87_CONTROL_WORD [MXCSR]";
#endif
    if (usage) {
        std::fprintf(stderr, "usage: module_host MODULE_FILE MAX_PARAMS %s\n", arguments);
        return 100;
    }
    const char *file = argv[1];
    const int maxParams = std::atoi(argv[2]);
    MexFunction module = loadModule(file);
    if (!module) {
        return 100;
    }
    const std::string controls = setControls(argc, argv);
    const std::string name = file;
    if (name.find("korvane_potentials") != std::string::npos) {
        validPotentialCalls(module);
        potentialRefusals(module);
        potentialsInterrupted(module);
    } else if (name.find("korvane_centres") != std::string::npos) {
        centresCall(module);
        centresInterruptedInTheLabels(module);
    } else {
        validCalls(module, maxParams);
        refusals(module, maxParams);
        interrupt(module);
    }
    std::printf("%s, %s: %s\n", file, controls.c_str(),
                failures == 0 ? "every call as expected" : "FAILED");
    return failures;
}
