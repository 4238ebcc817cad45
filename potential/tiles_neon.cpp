// The tiles and the exact exponential in NEON lanes, 2 doubles (tiles_target.h).
#include "simd.h"

#if KORVANE_NEON
#include "lanes_neon.h"
#include "computations.h"

namespace {
const LaneSet targetLanes = neonLanes;
}

#include "tiles_target.h"
#endif
