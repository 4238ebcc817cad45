// The exact exponential in registers in AVX-512 lanes (registers_target.h).
#include "simd.h"

#if KORVANE_X86 && KORVANE_EXACT_EXP
#include "lanes_avx512.h"

namespace {
const LaneSet targetLanes = avx512Lanes;
}

#include "registers_target.h"
#endif
