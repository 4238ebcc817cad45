// The tiles (plain and symmetric) and the exact exponential of one target,
// written once: each target's file (tiles_avx2.cpp, tiles_avx512.cpp,
// tiles_neon.cpp) includes its lanes file, names its LaneSet as
// targetLanes and includes this file, which defines the target's entries
// of computations.h: its tiles with std::exp lane by lane and with each
// exact form of its architecture, and its exact exponential of arrays.
#ifndef KORVANE_TILES_TARGET_H
#define KORVANE_TILES_TARGET_H

#ifndef KORVANE_LANES_TARGET
#error "include a lanes file before tiles_target.h"
#endif

#include "exact_exp_lanes.h"
#include "computations.h"
#include "tiles.h"

static_assert(laneTileRows == tileRowsOf(targetLanes) && copyGroup == copyGroupOf(targetLanes) &&
                  lanesPerVector == doublesPerVector(targetLanes),
              "the kernel's blocks, packings and widths follow these lanes");

namespace {

template <TermExp exp>
constexpr tiles::TermsFunction termsOfExp()
{
#if KORVANE_EXACT_EXP
    if constexpr (exp != expLibrary) {
        return tiles::termsOf<exactexp::exactExpOfMinusFour<exp>>;
    }
#endif
    return tiles::termsOf<tiles::libraryExpLanes>;
}

template <TermExp exp>
long tilesHere(const TileWork &work)
{
    static_assert(tilesBuilt(targetLanes, exp), "the dispatch calls only what is built");
    return tiles::computeTiles<termsOfExp<exp>()>(work);
}

} // namespace

template <>
long tilesOf<targetLanes, expLibrary>(const TileWork &work)
{
    return tilesHere<expLibrary>(work);
}

#if KORVANE_EXACT_EXP && KORVANE_X86
template <>
long tilesOf<targetLanes, expExactFused>(const TileWork &work)
{
    return tilesHere<expExactFused>(work);
}

template <>
long tilesOf<targetLanes, expExactUnfused>(const TileWork &work)
{
    return tilesHere<expExactUnfused>(work);
}

template <>
void exactExpOfArrayOf<targetLanes>(TermExp form, double *values, int length)
{
    if (form == expExactFused) {
        exactexp::exactExpOfArrayInLanes<expExactFused>(values, length);
    } else {
        exactexp::exactExpOfArrayInLanes<expExactUnfused>(values, length);
    }
}
#elif KORVANE_EXACT_EXP && KORVANE_NEON
template <>
long tilesOf<targetLanes, expExactAarch64>(const TileWork &work)
{
    return tilesHere<expExactAarch64>(work);
}

template <>
void exactExpOfArrayOf<targetLanes>(TermExp, double *values, int length)
{
    exactexp::exactExpOfArrayInLanes<expExactAarch64>(values, length);
}
#endif

#endif
