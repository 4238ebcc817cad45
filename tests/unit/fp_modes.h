// The floating-point controls of the calling thread that the tests set
// beside the rounding mode: flush-to-zero (with denormals-are-zero; MXCSR on
// x86, FPCR on aarch64) and, on x86, the x87's precision.
#ifndef KORVANE_FP_MODES_H
#define KORVANE_FP_MODES_H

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

inline void setX87ControlWord(unsigned short word)
{
    FloatingPointControls controls = floatingPointControls();
    controls.x87 = word;
    setFloatingPointControls(controls);
}

#endif
