// A helper of make_exact_exp_data.py: searches, with many threads, for
// inputs on which one form of glibc's exp and the same form with one step
// changed (a multiply-add fused or not, k rounded another way) give
// different results.  Built and run by the script; prints one line per
// input found: "FORM STEP HEXFLOAT".  The script checks every one of them
// again in exact arithmetic before it uses it.
//
//   exp_step_search THREADS SAMPLES_PER_STEP WANTED_PER_STEP
//
// Built with -ffp-contract=off: every operation below is the one written,
// and std::fma the only fused one.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

const double invLn2N = 0x1.71547652b82fep7;
const double shift = 0x1.8p52;
const double negLn2hiN = -0x1.62e42fefa0000p-8;
const double negLn2loN = -0x1.cf79abc9e3b3ap-47;
const double c2 = 0x1.ffffffffffdbdp-2;
const double c3 = 0x1.555555555543cp-3;
const double c4 = 0x1.55555cf172b91p-5;
const double c5 = 0x1.1111167a4d017p-7;

// Entry 2k: T, entry 2k + 1: H minus k << 45 (from the script, on stdin).
std::uint64_t table[256];

std::uint64_t bitsOf(double d)
{
    std::uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

double fromBits(std::uint64_t b)
{
    double d;
    std::memcpy(&d, &b, sizeof d);
    return d;
}

// How k is formed: x * invLn2N + shift in two roundings, in one (fused), or
// x * invLn2N rounded, then rounded to an integer half away from zero.
enum KRounding { kByShift, kByFusedShift, kHalfAway };

// A form of the exponential: which of the multiply-adds are fused, and how
// k is rounded.  Steps 0-7: x*invLn2N + shift (unused unless by shift),
// x + kd*hi, r + kd*lo, c2 + r*c3, (tail + r) + r2*p23, c4 + r*c5,
// tmp + r2*r2*p45, scale + scale*tmp; 8-9 in the two-step scaling:
// scale + scale*tmp, (scale - y) + scale*tmp.
struct Form {
    bool fused[10];
    KRounding k;
};

double multiplyAdd(bool fused, double a, double b, double c)
{
    return fused ? std::fma(a, b, c) : a * b + c;
}

// k as the form rounds x * N/ln2: as a double, and its bits as the form
// uses them for the table and the scale.
double roundedK(const Form &form, double x, std::uint64_t *ki)
{
    if (form.k == kHalfAway) {
        const double kd = std::round(invLn2N * x);
        *ki = static_cast<std::uint64_t>(static_cast<std::int64_t>(kd));
        return kd;
    }
    const double shifted = multiplyAdd(form.k == kByFusedShift, x, invLn2N, shift);
    *ki = bitsOf(shifted);
    return shifted - shift;
}

// exp(x) for x <= 0 as form a and as form b compute it: whether they
// differ.  The two are followed side by side, so that where they agree on
// every value so far past the last step in which they differ, they are
// known to agree on the result without computing it (most inputs).
bool differ(const Form &a, const Form &b, int lastStepApart, double x)
{
    const int top = static_cast<int>((bitsOf(x) >> 52) & 0x7ff);
    if (top < 0x3c9 || top >= 0x409) {
        return false;
    }
    const Form *forms[2] = {&a, &b};
    double kd[2];
    std::uint64_t ki[2];
    for (int f = 0; f < 2; ++f) {
        kd[f] = roundedK(*forms[f], x, &ki[f]);
    }
    auto agreed = [&](int step, const double *v) {
        return step >= lastStepApart && bitsOf(v[0]) == bitsOf(v[1]) && ki[0] == ki[1];
    };
    double r[2];
    for (int f = 0; f < 2; ++f) {
        r[f] = multiplyAdd(forms[f]->fused[1], kd[f], negLn2hiN, x);
    }
    if (agreed(1, r)) {
        return false;
    }
    for (int f = 0; f < 2; ++f) {
        r[f] = multiplyAdd(forms[f]->fused[2], kd[f], negLn2loN, r[f]);
    }
    if (agreed(2, r)) {
        return false;
    }
    double p23[2];
    double p45[2];
    for (int f = 0; f < 2; ++f) {
        p23[f] = multiplyAdd(forms[f]->fused[3], r[f], c3, c2);
        p45[f] = multiplyAdd(forms[f]->fused[5], r[f], c5, c4);
    }
    // (Step 4, tmp from p23, comes after.)
    if (lastStepApart != 4 && agreed(5, p23) && bitsOf(r[0]) == bitsOf(r[1]) &&
        bitsOf(p45[0]) == bitsOf(p45[1])) {
        return false;
    }
    double tmp[2];
    for (int f = 0; f < 2; ++f) {
        const int idx = static_cast<int>(2 * (ki[f] % 128));
        const double tail = fromBits(table[idx]);
        const double r2 = r[f] * r[f];
        tmp[f] = multiplyAdd(forms[f]->fused[4], p23[f], r2, tail + r[f]);
        tmp[f] = multiplyAdd(forms[f]->fused[6], r2 * r2, p45[f], tmp[f]);
    }
    if (agreed(6, tmp)) {
        return false;
    }
    double result[2];
    for (int f = 0; f < 2; ++f) {
        const Form &form = *forms[f];
        const std::uint64_t sbits = table[2 * (ki[f] % 128) + 1] + (ki[f] << 45);
        if (top == 0x408) {
            const double scale = fromBits(sbits + (1022ULL << 52));
            double y = multiplyAdd(form.fused[8], scale, tmp[f], scale);
            if (y < 1.0) {
                double lo = multiplyAdd(form.fused[9], scale, tmp[f], scale - y);
                const double hi = 1.0 + y;
                lo = 1.0 - hi + y + lo;
                y = (hi + lo) - 1.0;
                if (y == 0.0) {
                    y = 0.0;
                }
            }
            result[f] = y * 0x1p-1022;
        } else {
            const double scale = fromBits(sbits);
            result[f] = multiplyAdd(form.fused[7], scale, tmp[f], scale);
        }
    }
    return bitsOf(result[0]) != bitsOf(result[1]);
}

struct Named {
    const char *name;
    Form form;
    int step; // the step changed (k rounding: 0)
};

std::vector<Named> forms()
{
    Form fused = {{true, true, true, true, true, true, true, true, false, false}, kByFusedShift};
    Form plain = {{false, false, false, false, false, false, false, false, false, false}, kByShift};
    Form aarch64 = {{false, true, true, true, true, true, true, true, false, false}, kHalfAway};
    return {{"fused", fused, 0}, {"unfused", plain, 0}, {"aarch64", aarch64, 0}};
}

// The single-step changes of a form, named by the step.
std::vector<Named> mutants(const Form &f)
{
    const char *steps[] = {"shift", "r-hi", "r-lo", "p23", "tmp-p23", "p45", "tmp-p45",
                           "result", "scaled-y", "scaled-lo"};
    std::vector<Named> all;
    // Step 0 (the fused shift) is a way of rounding k, below; step 1
    // (x + kd * hi) cannot change anything: kd * hi is exact.
    for (int s = 2; s < 10; ++s) {
        Form m = f;
        m.fused[s] = !m.fused[s];
        all.push_back({steps[s], m, s});
    }
    // (The ways of rounding k part only near the ties of k, which the
    // script finds by construction.)
    return all;
}

// An input of the kind the kernel passes: mostly uniform over the range of
// results that are not zero, also near the largest |r| (where the steps of
// the polynomial weigh most) and in the two-step scaling.
double draw(std::mt19937_64 &engine)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double u = unit(engine);
    const int kind = static_cast<int>(engine() % 4);
    if (kind == 0) {
        return -745.2 * u;
    }
    if (kind == 1) {
        // r near -ln2/256 or +ln2/256 of k
        const double k = std::floor(unit(engine) * 95000.0);
        const double near = 0.5 - 0.02 * unit(engine);
        return -(k + ((engine() & 1) ? near : -near)) / invLn2N;
    }
    if (kind == 2) {
        return -512.0 - 233.2 * u;
    }
    return -std::exp2(10.0 * u - 9.0);
}

// Inputs where r + kd * lo alone, fused in one form and not in the other,
// changes the result; too rare for the draws above (about one input in
// 2^31).  The product kd * lo is off by at most half its ulp, so r is
// rounded otherwise only where x + kd * hi + kd * lo lies that near a
// midpoint between the doubles of r's binade.  x + kd * hi is exact and a
// multiple of that binade's ulp (the ulp of x is larger), so for one k
// and one binade of r whether it does depends on kd * lo alone: such pairs
// are found first, from the widest binades down, then the inputs of each
// pair are walked, one double after another.  About one in 2^-e of them,
// for r in [2^e, 2^(e+1)), then gives another result; the first is taken.
// Deterministic: the inputs come in the order of the walk.
std::vector<double> rLoInputs(const Form &form, const Form &mutant, int wanted)
{
    const long lastK = 137700; // x down to -745.7, past the last result not zero
    const long walk = 1L << 22;
    std::vector<double> found;
    for (int e = -10; e >= -24 && static_cast<int>(found.size()) < wanted; --e) {
        for (long k = 1; k <= lastK && static_cast<int>(found.size()) < wanted; ++k) {
            for (int sign = -1; sign <= 1 && static_cast<int>(found.size()) < wanted; sign += 2) {
                const double x0 = -static_cast<double>(k) / invLn2N + sign * 1.5 * std::ldexp(1.0, e);
                std::uint64_t ki;
                const double kd = roundedK(form, x0, &ki);
                const double rHi = kd * negLn2hiN + x0;
                if (std::fma(kd, negLn2loN, rHi) == kd * negLn2loN + rHi) {
                    continue;
                }
                for (long i = 0; i < walk; ++i) {
                    const double x = fromBits(bitsOf(x0) + static_cast<std::uint64_t>(i));
                    if (differ(form, mutant, 2, x)) {
                        found.push_back(x); // one a pair: the next from another k or sign
                        break;
                    }
                }
            }
        }
    }
    return found;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: exp_step_search THREADS SAMPLES_PER_STEP WANTED_PER_STEP\n");
        return 2;
    }
    const int numThreads = std::atoi(argv[1]);
    const long samples = std::atol(argv[2]);
    const int wanted = std::atoi(argv[3]);
    for (std::uint64_t &entry : table) {
        if (std::scanf("%lx", reinterpret_cast<unsigned long *>(&entry)) != 1) {
            std::fprintf(stderr, "exp_step_search: the table on stdin is short\n");
            return 2;
        }
    }
    std::mutex out;
    for (const Named &form : forms()) {
        for (const Named &mutant : mutants(form.form)) {
            if (mutant.step == 2) {
                const std::vector<double> found = rLoInputs(form.form, mutant.form, wanted);
                for (double x : found) {
                    std::printf("%s %s %a\n", form.name, mutant.name, x);
                }
                if (found.empty()) {
                    std::printf("%s %s none\n", form.name, mutant.name);
                }
                std::fflush(stdout);
                continue;
            }
            // Chunks of samples in a fixed order; the inputs found in the
            // first chunks are printed, so that the output is the same from
            // run to run whatever the threads.
            const long chunk = 1 << 22;
            const long numChunks = (samples + chunk - 1) / chunk;
            std::vector<std::vector<double>> found(numChunks);
            std::atomic<long> next{0};
            std::atomic<int> enough{0};
            auto work = [&]() {
                for (long c = next++; c < numChunks && enough.load() < wanted; c = next++) {
                    std::mt19937_64 engine(static_cast<std::uint64_t>(c) * 0x9e3779b97f4a7c15ULL + 1);
                    for (long i = 0; i < chunk && static_cast<int>(found[c].size()) < wanted; ++i) {
                        const double x = draw(engine);
                        if (differ(form.form, mutant.form, mutant.step, x)) {
                            found[c].push_back(x);
                        }
                    }
                    if (!found[c].empty()) {
                        ++enough;
                    }
                }
            };
            std::vector<std::thread> threads;
            for (int t = 0; t < numThreads; ++t) {
                threads.emplace_back(work);
            }
            for (std::thread &t : threads) {
                t.join();
            }
            int printed = 0;
            for (long c = 0; c < numChunks && printed < wanted; ++c) {
                for (double x : found[c]) {
                    if (printed < wanted) {
                        std::lock_guard<std::mutex> lock(out);
                        std::printf("%s %s %a\n", form.name, mutant.name, x);
                        std::fprintf(stderr, "%s %s: found in the first %ld tries\n", form.name,
                                     mutant.name, (c + 1) * chunk);
                        ++printed;
                    }
                }
            }
            if (printed == 0) {
                std::printf("%s %s none\n", form.name, mutant.name);
            }
            std::fflush(stdout);
        }
    }
    return 0;
}
