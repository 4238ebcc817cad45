// The register tiles of each instruction set, as its target's file builds
// them over its lanes (tiles_target.h), for the one place that dispatches a
// computation (computations.cpp): the plain tiles (tiledPairs) as
// computeRowsTiled, the symmetric ones (symmetricPairs) as
// computeSymmetricTile.  Each returns the vectors of terms it did not form
// (tiles.h).
#ifndef KORVANE_TILE_ENTRIES_H
#define KORVANE_TILE_ENTRIES_H

#include "rows.h"

// A piece of the tiles' work: rows against the points cols of a point
// set, in either walk (packRows: whether a symmetric tile packs its rows
// itself), the sums into potentials, with scratch of the call's size.
struct TileWork {
    PairWalk walk;
    const PointSet *points;
    Span rows;
    Span cols;
    bool packRows;
    double *potentials;
    double *scratch;
};

// The tiles of lanes with exponential exp, where tilesBuilt(lanes, exp):
// defined by each target's file (tiles_target.h), SLEEF's by korvane_fp's
// pipeline sources (sleef_tiles.cpp, sleef_tiles_avx512.cpp: the plain
// tiles alone).
template <LaneSet lanes, TermExp exp>
long tilesOf(const TileWork &work);

// values[e] = exp(values[e]) with the exact exponential of the form in
// these lanes, where the exact exponential is built: the same.
template <LaneSet lanes>
void exactExpOfArrayOf(ExactExpForm form, double *values, int length);

#endif
