// korvane_fp's pipeline in register tiles: the tiles with SLEEF's vector
// exponential, in AVX2 lanes (Sleef_expd4_u10) or NEON lanes
// (Sleef_expd2_u10).  On x86 the potentials are bit for bit those of
// computeRowVectorised with avx2Unit.
#include "simd.h"

#if KORVANE_X86
#include "lanes_avx2.h"
#elif KORVANE_NEON
#include "lanes_neon.h"

#include <sleef.h>
#endif

#if KORVANE_X86 || KORVANE_NEON
#include "computations.h"
#include "tiles.h"

namespace {

KORVANE_LANES_TARGET Lanes sleefExpLanes(Lanes values, LaneMask negligible)
{
#if KORVANE_X86
    return lanesClear(negligible, Sleef_expd4_u10(values));
#else
    return lanesClear(negligible, Sleef_expd2_u10(values));
#endif
}

} // namespace

template <>
#if KORVANE_X86
long tilesOf<avx2Lanes, expSleef>(const TileWork &work)
#else
long tilesOf<neonLanes, expSleef>(const TileWork &work)
#endif
{
    return tiles::computeBlock<tiles::termsOf<sleefExpLanes>>(*work.points, work.rows, work.cols,
                                                              work.potentials, work.scratch);
}
#endif
