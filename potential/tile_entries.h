// The register tiles of each instruction set, as its tiles file builds
// them over its lanes (tiles.h), for the one place that dispatches a
// computation (computations.cpp): the plain tiles (tiledPairs) as
// computeRowsTiled, the symmetric ones (symmetricPairs) as
// computeSymmetricTile; exp is one of the exponentials the file builds.
// Each returns the vectors of terms it did not form (tiles.h).
#ifndef KORVANE_TILE_ENTRIES_H
#define KORVANE_TILE_ENTRIES_H

#include "rows.h"

// tiles_avx2.cpp: std::exp, and the exact x86 forms where they are built.
template <TermExp exp>
long tilesAvx2(PairWalk walk, const PointSet &points, Span rows, Span cols, bool packRows,
               double *potentials, double *scratch);

// tiles_avx512.cpp: the same in AVX-512 lanes.
template <TermExp exp>
long tilesAvx512(PairWalk walk, const PointSet &points, Span rows, Span cols, bool packRows,
                 double *potentials, double *scratch);

// tiles_neon.cpp: std::exp, and the exact aarch64 form where it is built.
template <TermExp exp>
long tilesNeon(PairWalk walk, const PointSet &points, Span rows, Span cols, bool packRows,
               double *potentials, double *scratch);

// sleef_tiles.cpp and sleef_tiles_avx512.cpp (korvane_fp): the plain tiles with SLEEF's exponential
// of the lanes.
long sleefTilesAvx2(const PointSet &points, Span rows, Span cols, double *potentials,
                    double *scratch);
long sleefTilesAvx512(const PointSet &points, Span rows, Span cols, double *potentials,
                      double *scratch);
long sleefTilesNeon(const PointSet &points, Span rows, Span cols, double *potentials,
                    double *scratch);

#endif
