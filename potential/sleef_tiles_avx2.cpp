// korvane_fp's tiles in AVX2 lanes, with SLEEF's Sleef_expd4_u10 (sleef_tiles_target.h).
#include "simd.h"

#if KORVANE_X86
#include "lanes_avx2.h"

namespace {
const LaneSet targetLanes = avx2Lanes;

KORVANE_LANES_TARGET Lanes sleefExpOf(Lanes values)
{
    return Sleef_expd4_u10(values);
}
} // namespace

#include "sleef_tiles_target.h"
#endif
