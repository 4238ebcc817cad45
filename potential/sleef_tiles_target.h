// korvane_fp's pipeline in register tiles, written once: the plain tiles
// with SLEEF's vector exponential of a target's lanes.  Each target's file
// (sleef_tiles_avx2.cpp, sleef_tiles_avx512.cpp, sleef_tiles_neon.cpp)
// includes its lanes file, names its LaneSet as targetLanes and SLEEF's
// exponential of those lanes as sleefExpOf, and includes this file, which
// defines the target's tilesOf<targetLanes, expSleef> (computations.h).
// On x86 the potentials are bit for bit those of computeRowVectorised with
// avx2Unit (SLEEF's 4-lane and 8-lane exponentials give the same bits).
#ifndef KORVANE_SLEEF_TILES_TARGET_H
#define KORVANE_SLEEF_TILES_TARGET_H

#ifndef KORVANE_LANES_TARGET
#error "include a lanes file before sleef_tiles_target.h"
#endif

#include "computations.h"
#include "tiles.h"

namespace {

// SLEEF's exp of -4 s.
KORVANE_LANES_TARGET Lanes sleefExpLanes(Lanes sums, LaneMask negligible)
{
    return lanesClear(negligible, sleefExpOf(lanesMul(sums, lanesOf(-4.0))));
}

} // namespace

template <>
long tilesOf<targetLanes, expSleef>(const TileWork &work)
{
    return tiles::computeBlock<tiles::termsOf<sleefExpLanes>>(*work.points, work.rows, work.cols,
                                                              work.packRows, work.potentials,
                                                              work.scratch, work.pointsLeftOut);
}

#endif
