// The exact exponential in registers in AVX2 lanes (registers_target.h).
#include "simd.h"

#if KORVANE_X86 && KORVANE_EXACT_EXP
#include "lanes_avx2.h"

namespace {
const LaneSet targetLanes = avx2Lanes;
}

#include "registers_target.h"
#endif
