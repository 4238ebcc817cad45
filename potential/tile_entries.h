// The register tiles of each instruction set, as its target's file builds
// them over its lanes (tiles_target.h), for the one place that dispatches a
// computation (computations.cpp): the plain tiles (tiledPairs) as
// computeRowsTiled, the symmetric ones (symmetricPairs) as
// computeSymmetricTile.  Each returns the vectors of terms it did not form
// (tiles.h).
#ifndef KORVANE_TILE_ENTRIES_H
#define KORVANE_TILE_ENTRIES_H

#include "rows.h"

// The tiles of lanes with exponential exp, where tilesBuilt(lanes, exp)
// (but SLEEF's): defined by each target's file (tiles_target.h).
template <LaneSet lanes, TermExp exp>
long tilesOf(PairWalk walk, const PointSet &points, Span rows, Span cols, bool packRows,
             double *potentials, double *scratch);

// values[e] = exp(values[e]) with the exact exponential of the form in
// these lanes, where the exact exponential is built: the same.
template <LaneSet lanes>
void exactExpOfArrayOf(ExactExpForm form, double *values, int length);

// The plain tiles with SLEEF's exponential of the lanes (korvane_fp's
// pipeline sources: sleef_tiles.cpp, sleef_tiles_avx512.cpp).
template <LaneSet lanes>
long sleefTilesOf(const PointSet &points, Span rows, Span cols, double *potentials,
                  double *scratch);

#endif
