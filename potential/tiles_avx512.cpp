// The tiles and the exact exponential in AVX-512 lanes, 8 doubles (tiles_target.h).
#include "simd.h"

#if KORVANE_X86
#include "lanes_avx512.h"
#include "computations.h"

namespace {
const LaneSet targetLanes = avx512Lanes;
}

#include "tiles_target.h"
#endif
