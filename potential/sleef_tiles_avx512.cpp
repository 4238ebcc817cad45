// korvane_fp's pipeline tiles in AVX-512 lanes, with SLEEF's 8-lane
// exponential (Sleef_expd8_u10).
#include "simd.h"

#if KORVANE_X86
#include "lanes_avx512.h"

#include "computations.h"
#include "tiles.h"

namespace {

KORVANE_LANES_TARGET Lanes sleefExpLanes(Lanes values, LaneMask negligible)
{
    return lanesClear(negligible, Sleef_expd8_u10(values));
}

} // namespace

template <>
long tilesOf<avx512Lanes, expSleef>(const TileWork &work)
{
    return tiles::computeBlock<tiles::termsOf<sleefExpLanes>>(*work.points, work.rows, work.cols,
                                                              work.potentials, work.scratch);
}
#endif
