// The floating-point controls of the calling thread that the tests set
// beside the rounding mode: flush-to-zero (with denormals-are-zero; MXCSR on
// x86, FPCR on aarch64) and, on x86, the x87's precision and the SSE's
// rounding apart from the x87's.
#ifndef KORVANE_FP_MODES_H
#define KORVANE_FP_MODES_H

#include <cfenv>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

// The controls as they are, to set back.
struct FloatingPointControls {
    std::uint64_t flush;
    unsigned short x87;
};

inline FloatingPointControls floatingPointControls()
{
    FloatingPointControls controls{0, 0};
#if defined(__x86_64__) || defined(__i386__)
    controls.flush = _mm_getcsr();
#if defined(__GNUC__)
    __asm__ volatile("fnstcw %0" : "=m"(controls.x87));
#endif
#elif defined(__aarch64__)
    __asm__ volatile("mrs %0, fpcr" : "=r"(controls.flush));
#endif
    return controls;
}

inline void setFloatingPointControls(const FloatingPointControls &controls)
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_setcsr(static_cast<unsigned>(controls.flush));
#if defined(__GNUC__)
    __asm__ volatile("fldcw %0" : : "m"(controls.x87));
#endif
#elif defined(__aarch64__)
    __asm__ volatile("msr fpcr, %0" : : "r"(controls.flush));
#endif
}

// Subnormal inputs and results taken as zero, from now on.
inline void flushToZero()
{
    FloatingPointControls controls = floatingPointControls();
#if defined(__x86_64__) || defined(__i386__)
    controls.flush |= 0x8040u;
#elif defined(__aarch64__)
    controls.flush |= std::uint64_t(1) << 24;
#endif
    setFloatingPointControls(controls);
}

// Whether the x87 precision can be set (GCC or Clang on x86).
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
const bool haveX87 = true;
#else
const bool haveX87 = false;
#endif

// The rounding of the SSE arithmetic alone (MXCSR), to one of the FE_
// modes, leaving the x87's as it is: as a caller's _MM_SET_ROUNDING_MODE
// does.  x86 only.
inline void setSseRounding(int rounding)
{
#if defined(__x86_64__) || defined(__i386__)
    const unsigned bits = rounding == FE_DOWNWARD   ? 0x2000u
                          : rounding == FE_UPWARD   ? 0x4000u
                          : rounding == FE_TOWARDZERO ? 0x6000u
                                                      : 0u;
    _mm_setcsr((_mm_getcsr() & ~0x6000u) | bits);
#else
    (void)rounding;
#endif
}

// Whether the arithmetic (the SSE's on x86) rounds to nearest.
inline bool arithmeticRoundsToNearest()
{
#if defined(__x86_64__) || defined(__i386__)
    return (_mm_getcsr() & 0x6000u) == 0;
#else
    return std::fegetround() == FE_TONEAREST;
#endif
}

inline void setX87ControlWord(unsigned short word)
{
    FloatingPointControls controls = floatingPointControls();
    controls.x87 = word;
    setFloatingPointControls(controls);
}

#endif
