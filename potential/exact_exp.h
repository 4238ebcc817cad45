// The C library's exponential, several lanes at a time, bit for bit.
//
// glibc (2.29 and later) computes exp(x) = 2^(k/128) * exp(r): k is x *
// 128/ln2 rounded to an integer, r = x - k * ln2/128 with ln2/128 in two
// parts, exp(r) - 1 a degree-5 polynomial, and 2^(k/128) the table entry
// k mod 128 scaled by 2^(k div 128).  On x86-64 it is built twice: with
// FMA, where the compiler fused some products with the sum that follows,
// and without (SSE2 or AVX code); k is rounded by adding and subtracting
// 1.5 * 2^52.  Which one std::exp runs depends on the CPU (and on glibc's
// tunables).  On aarch64 it is built once, with every multiply-add of the
// main path fused and k rounded half away from zero (FRINTA).  The exact
// exponential (exact_exp_lanes.h, written once over the lanes of AVX2,
// AVX-512 and NEON) performs the very IEEE operations of a build, in its
// order, so each lane is what std::exp returns for it, when
// exactExpFormOfLibrary() says that form is the one this process runs.
//
// Lanes of the main range, 2^-54 <= |x| < 512, take the vector path
// inline; a vector with any other lane also computes, in the registers,
// glibc's other cases: the scale
// applied in two steps for 512 <= |x| < 1024 (for negative x with the
// correction that keeps a subnormal result from being rounded twice), the
// product that underflows or overflows beyond, 1 + x for tiny x and NaN,
// 0 for -inf.  No lane goes to the library.  The operations whose result
// is subnormal or underflows, which may cost the CPU a microcode assist of
// a hundred cycles, are formed only where they are the result: a
// corrected subnormal result is exact, so its bits are formed as integers,
// and the underflow is +0 unless rounding upward.  (The tiles, tiles.h,
// form no term at all where it cannot change its sums: a far pair costs
// only its arithmetic.)
#ifndef KORVANE_EXACT_EXP_H
#define KORVANE_EXACT_EXP_H

#include "simd.h"

#include <cmath>
#include <cstdint>

// Which exponential forms the terms, and which of glibc's builds of exp
// the exact one reproduces.
enum TermExp {
    expLibrary,      // std::exp, value by value
    expExactFused,   // the exact vector exp of glibc's FMA build (x86-64)
    expExactUnfused, // the exact vector exp of glibc's SSE2 and AVX builds
    expExactAarch64, // the exact vector exp of glibc on aarch64
    expSleef,        // SLEEF's exp (korvane_fp): the same up to its rounding
};
const int numTermExps = expSleef + 1;

constexpr bool isExactExp(TermExp exp)
{
    return exp == expExactFused || exp == expExactUnfused || exp == expExactAarch64;
}

// The form of exp that std::exp runs in this process, found by comparing
// the forms of this architecture with std::exp on a fixed set of inputs
// (where two builds differ, where each is not correctly rounded, where a
// single step done otherwise would change the result, the edges of every
// range, a spread of ordinary values).  expLibrary where the exact
// exponential is not built (other than Linux x86-64 and aarch64 with glibc
// 2.29 or later), where an x86 CPU lacks AVX2 or FMA, or where no form
// matches.  Asked anew by every call: nothing of it is kept.
TermExp exactExpFormOfLibrary();

// The same check against another exponential than std::exp (for the
// tests: a stand-in that differs on one input must be refused), and the
// inputs checked (none where the exact exponential is not built).
TermExp exactExpFormMatching(double (*libraryExp)(double));
const double *exactExpCheckInputsOf(int *count);

// The widths (doubles a vector) in which this CPU runs the exact
// exponential, in *widths (room for maxExactExpWidths, one for each lanes
// of the tiles), and their count: those of the tiles' lanes this build has
// and the CPU runs, 8 (AVX-512) and 4 (AVX2 and FMA) on x86-64, 2 (NEON) on
// aarch64; none where it is not built.  The guard checks every one of
// them.
const int maxExactExpWidths = sizeof tileLanesByPreference / sizeof tileLanesByPreference[0];
int exactExpWidths(int *widths);

// values[e] = exp(values[e]) with the exact exponential of the given form
// (not expLibrary), one of this architecture's, in vectors of `width`
// lanes (one of exactExpWidths).
void exactExpOfArray(TermExp form, double *values, int length, int width);

// The same in the lanes given, where the exact exponential is built:
// defined by each target's file (tiles_target.h).
template <LaneSet lanes>
void exactExpOfArrayOf(TermExp form, double *values, int length);

#if KORVANE_EXACT_EXP
extern const std::uint64_t exactExpTable[256];
#endif

#endif
