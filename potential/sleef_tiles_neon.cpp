// korvane_fp's tiles in NEON lanes, with SLEEF's Sleef_expd2_u10 (sleef_tiles_target.h).
#include "simd.h"

#if KORVANE_NEON
#include "lanes_neon.h"
#include <sleef.h>

namespace {
const LaneSet targetLanes = neonLanes;

KORVANE_LANES_TARGET Lanes sleefExpOf(Lanes values)
{
    return Sleef_expd2_u10(values);
}
} // namespace

#include "sleef_tiles_target.h"
#endif
