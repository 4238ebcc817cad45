// The tiles and the exact exponential in AVX2 (and FMA) lanes, 4 doubles (tiles_target.h).
#include "simd.h"

#if KORVANE_X86
#include "lanes_avx2.h"
#include "computations.h"

namespace {
const LaneSet targetLanes = avx2Lanes;
}

#include "tiles_target.h"
#endif
