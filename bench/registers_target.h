// exactExpInRegisters (registers.h) for the lanes included before, named
// targetLanes by the including file.
#ifndef KORVANE_BENCH_REGISTERS_TARGET_H
#define KORVANE_BENCH_REGISTERS_TARGET_H

#include "exact_exp_lanes.h"
#include "registers.h"

#include <cmath>

namespace {

// The form is a template argument, so it is chosen once, before the loop, and not at every step.
// Each sum depends only on its own last value, so the four exponentials of a step can overlap in
// the processor.
template <TermExp form>
KORVANE_LANES_TARGET __attribute__((noinline)) void expSteps(long steps, double *out)
{
    // The tiles' sums of pairs, whose terms are exp(-0.3), exp(-1.7), ...
    Lanes x0 = lanesOf(0.075), x1 = lanesOf(0.425), x2 = lanesOf(1.025), x3 = lanesOf(2.325);
    Lanes s0 = lanesZero(), s1 = s0, s2 = s0, s3 = s0;
    const LaneMask none = masksNone();
    for (long step = 0; step < steps; ++step) {
        // The inputs keep their values, so without this the compiler could take the four
        // exponentials once, ahead of the loop.
        x0 = lanesOpaque(x0);
        x1 = lanesOpaque(x1);
        x2 = lanesOpaque(x2);
        x3 = lanesOpaque(x3);
        s0 = lanesAdd(s0, exactexp::exactExpOfMinusFour<form>(x0, none));
        s1 = lanesAdd(s1, exactexp::exactExpOfMinusFour<form>(x1, none));
        s2 = lanesAdd(s2, exactexp::exactExpOfMinusFour<form>(x2, none));
        s3 = lanesAdd(s3, exactexp::exactExpOfMinusFour<form>(x3, none));
    }
    // out must hold registerVectors * lanesPerVector doubles: 16 in 4 lanes, 32 in 8.
    lanesStore(out, s0);
    lanesStore(out + lanesPerVector, s1);
    lanesStore(out + 2 * lanesPerVector, s2);
    lanesStore(out + 3 * lanesPerVector, s3);
}

} // namespace

template <>
void exactExpInRegisters<targetLanes>(TermExp form, long steps, double *out)
{
#if KORVANE_X86
    // Any form but expExactFused takes the unfused steps, even expLibrary, so callers must rule
    // that one out first.
    form == expExactFused ? expSteps<expExactFused>(steps, out) : expSteps<expExactUnfused>(steps, out);
#else
    (void)form;
    expSteps<expExactAarch64>(steps, out);
#endif
}

#endif
