// What the kernel's SIMD code shares: on x86 the markers of functions built
// for AVX2 (and FMA), the run-time checks that the CPU has them, and SLEEF's
// 256-bit exponential (nothing is built for AVX2 as a whole file, so one
// binary runs on every x86-64 CPU); on aarch64 NEON, which every such CPU
// has (SLEEF's AdvSIMD exponential is sleef.h's own there).
#ifndef KORVANE_SIMD_H
#define KORVANE_SIMD_H

#include <cmath> // defines __GLIBC__ where the C library is glibc
#include <type_traits>

#if defined(__x86_64__) || defined(__i386__)
#define KORVANE_X86 1
#define KORVANE_NEON 0

#include <immintrin.h>

#define KORVANE_AVX2 __attribute__((target("avx2")))
#define KORVANE_AVX2_FMA __attribute__((target("avx2,fma")))
#define KORVANE_AVX512 __attribute__((target("avx512f,avx512dq,avx2,fma")))

inline bool cpuHasAvx2()
{
    return __builtin_cpu_supports("avx2");
}

inline bool cpuHasAvx2AndFma()
{
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

// AVX-512 F and DQ (Intel's server CPUs since Skylake-SP, AMD's since
// Zen 4), with AVX2 and FMA.
inline bool cpuHasAvx512()
{
    return cpuHasAvx2AndFma() && __builtin_cpu_supports("avx512f") &&
           __builtin_cpu_supports("avx512dq");
}

// sleef.h declares its 256-bit and 512-bit functions only when a whole
// file is built for AVX or AVX-512; only functions marked KORVANE_AVX2 (or
// KORVANE_AVX512) call these.
extern "C" __m256d Sleef_expd4_u10(__m256d);
extern "C" __m512d Sleef_expd8_u10(__m512d);

#elif defined(__aarch64__)
#define KORVANE_X86 0
#define KORVANE_NEON 1

#include <arm_neon.h>

#else
#define KORVANE_X86 0
#define KORVANE_NEON 0
#endif

// Which instructions the kernel's vector code uses, and everything the
// kernel knows of each: the doubles of a vector, its register tile, whether
// this build has its tiles, whether this CPU runs them, its name, and the
// one switch that calls code compiled for it (withLanes).  A new
// instruction set is a value here and its facts; its lanes file and its
// target's file (tiles_target.h) do the rest.
enum LaneSet {
    scalarLanes, // plain C++: every CPU
    sse2Lanes,   // SSE2, 2 doubles: every x86-64 CPU
    avx2Lanes,   // AVX2 and FMA, 4 doubles: x86-64, chosen at run time
    avx512Lanes, // AVX-512 F and DQ, 8 doubles: x86-64, chosen at run time
    neonLanes,   // NEON, 2 doubles: every aarch64 CPU
};
const int numLaneSets = neonLanes + 1;

constexpr int doublesPerVector(LaneSet lanes)
{
    return lanes == avx512Lanes ? 8 : lanes == avx2Lanes ? 4 : lanes == scalarLanes ? 1 : 2;
}

// The register tile of the lanes: tileRowsOf(lanes) rows (SIMD vectors,
// one row per lane) against 4 points at a time: 8 rows (two vectors of
// AVX2, four of NEON), 32 in AVX-512 (four vectors: one would leave the
// tile bound by its loads).  The symmetric tiles pack their rows and
// points in groups of copyGroupOf(lanes), j-major within a group: a vector
// of rows is read from one group.
constexpr int tileRowsOf(LaneSet lanes)
{
    return lanes == avx512Lanes ? 32 : 8;
}
constexpr int copyGroupOf(LaneSet lanes)
{
    return lanes == avx512Lanes ? 8 : 4;
}

// The lanes of the tiles, the best first, and whether this build has
// their tiles (whether or not the CPU runs them).
const LaneSet tileLanesByPreference[] = {avx512Lanes, avx2Lanes, neonLanes};
constexpr bool tileLanesBuilt(LaneSet lanes)
{
    return KORVANE_X86 ? lanes == avx2Lanes || lanes == avx512Lanes
                       : KORVANE_NEON && lanes == neonLanes;
}

// Whether this CPU runs the lanes' instructions.
inline bool cpuRunsLanes(LaneSet lanes)
{
    switch (lanes) {
    case scalarLanes:
        return true;
    case sse2Lanes:
        return KORVANE_X86;
#if KORVANE_X86
    case avx2Lanes:
        return cpuHasAvx2AndFma();
    case avx512Lanes:
        return cpuHasAvx512();
#else
    case avx2Lanes:
    case avx512Lanes:
        return false;
#endif
    case neonLanes:
        return KORVANE_NEON;
    }
    return false;
}

inline const char *lanesName(LaneSet lanes)
{
    switch (lanes) {
    case scalarLanes:
        return "Scalar";
    case sse2Lanes:
        return "Sse2";
    case avx2Lanes:
        return "Avx2";
    case avx512Lanes:
        return "Avx512";
    case neonLanes:
        return "Neon";
    }
    return "";
}

// work(std::integral_constant<LaneSet, lanes>()) for the lanes given, so
// that work can call the code compiled for them (the one switch from lanes
// known at run time to code of those lanes); scalarLanes for a value of no
// lanes.
template <typename Work>
auto withLanes(LaneSet lanes, Work work)
{
    switch (lanes) {
    case scalarLanes:
        break;
    case sse2Lanes:
        return work(std::integral_constant<LaneSet, sse2Lanes>());
    case avx2Lanes:
        return work(std::integral_constant<LaneSet, avx2Lanes>());
    case avx512Lanes:
        return work(std::integral_constant<LaneSet, avx512Lanes>());
    case neonLanes:
        return work(std::integral_constant<LaneSet, neonLanes>());
    }
    return work(std::integral_constant<LaneSet, scalarLanes>());
}

// Whether this thread's SSE (or NEON) arithmetic rounds upward: 1 + 2^-60
// is 1 under every other rounding; and whether it rounds downward: -1 -
// 2^-60 is -1 under every other.  The arithmetic is asked itself, not the
// C library, whose fegetround reads the x87's rounding on x86, which a
// caller may have set apart from the SSE's.  The empty asm keeps the
// compiler from adding the constants itself, to nearest.
inline double probeOfRounding()
{
    double probe = 0x1p-60;
#if KORVANE_X86
    __asm__("" : "+x"(probe));
#elif KORVANE_NEON
    __asm__("" : "+w"(probe));
#else
    volatile double kept = probe;
    probe = kept;
#endif
    return probe;
}

inline bool roundsUpward()
{
    return 1.0 + probeOfRounding() != 1.0;
}

inline bool roundsDownward()
{
    return -1.0 - probeOfRounding() != -1.0;
}

// Whether this thread's SSE (or NEON) arithmetic flushes subnormal results
// to zero: MXCSR's FTZ bit on x86, FPCR's FZ on aarch64.
inline bool flushesSubnormalResults()
{
#if KORVANE_X86
    return (_mm_getcsr() & 0x8000u) != 0;
#elif KORVANE_NEON
    unsigned long fpcr;
    __asm__ volatile("mrs %0, fpcr" : "=r"(fpcr));
    return (fpcr & (1ul << 24)) != 0;
#else
    return false;
#endif
}

// The exact vector exponential reproduces glibc's exp of 2.29 and later on
// x86-64 and aarch64 Linux; it is not built elsewhere.
#if (defined(__x86_64__) || defined(__aarch64__)) && defined(__linux__) && defined(__GLIBC__) && \
    (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 29))
#define KORVANE_EXACT_EXP 1
#else
#define KORVANE_EXACT_EXP 0
#endif

#endif
