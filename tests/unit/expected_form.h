// What the kernel must find in this process, told by the tests' own
// means.  The form of the exact exponential that the guard must find: KORVANE_EXPECT_EXP_FORM names it where a test runs under glibc's
// tunables; otherwise glibc runs its FMA build on x86-64 exactly when the
// CPU has AVX2 and FMA, its one build on aarch64, and nothing else is a form
// the exact exponential reproduces.
#ifndef KORVANE_EXPECTED_FORM_H
#define KORVANE_EXPECTED_FORM_H

#include "exact_exp.h"
#include "simd.h"

#include <cstdlib>
#include <string>

inline TermExp expectedForm()
{
    const char *named = std::getenv("KORVANE_EXPECT_EXP_FORM");
    if (named) {
        const std::string name = named;
        return name == "fused" ? expExactFused : name == "unfused" ? expExactUnfused : expLibrary;
    }
#if KORVANE_X86 && KORVANE_EXACT_EXP
    return cpuHasAvx2AndFma() ? expExactFused : expLibrary;
#elif KORVANE_NEON && KORVANE_EXACT_EXP
    return expExactAarch64;
#else
    return expLibrary;
#endif
}

// The lanes the tiles must take on this CPU, from its own flags: AVX-512
// (F and DQ, with AVX2 and FMA), else AVX2 and FMA on x86-64; NEON on
// aarch64; none (scalarLanes) elsewhere.
inline LaneSet expectedTileLanes()
{
#if KORVANE_X86
    const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    if (avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq")) {
        return avx512Lanes;
    }
    return avx2 ? avx2Lanes : scalarLanes;
#elif KORVANE_NEON
    return neonLanes;
#else
    return scalarLanes;
#endif
}

#endif
