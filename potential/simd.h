// What the kernel's x86 SIMD code shares: the marker of functions built for
// AVX2, the run-time check that the CPU has it, and SLEEF's 256-bit
// exponential.  Nothing is built for AVX2 as a whole file, so one binary runs
// on every x86-64 CPU.
#ifndef KORVANE_SIMD_H
#define KORVANE_SIMD_H

#if defined(__x86_64__) || defined(__i386__)
#define KORVANE_X86 1

#include <immintrin.h>

#define KORVANE_AVX2 __attribute__((target("avx2")))

inline bool cpuHasAvx2()
{
    return __builtin_cpu_supports("avx2");
}

// sleef.h declares its 256-bit functions only when a whole file is built
// for AVX; only functions marked KORVANE_AVX2 call this one.
extern "C" __m256d Sleef_expd4_u10(__m256d);
#endif

#endif
