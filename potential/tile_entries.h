// The register tiles of each instruction set, as its tiles file builds
// them over its lanes (tiles.h), for the one place that dispatches a
// computation (computations.cpp).  Each takes the arguments of
// computeRowsTiled or computeSymmetricTile; exp is one of the
// exponentials the file builds.
#ifndef KORVANE_TILE_ENTRIES_H
#define KORVANE_TILE_ENTRIES_H

#include "rows.h"

// tiles_avx2.cpp: std::exp, and the exact x86 forms where they are built.
template <TermExp exp>
void tiledRowsAvx2(const PointSet &points, Span rows, Span cols, double *potentials,
                   double *scratch);
template <TermExp exp>
void symmetricTileAvx2(const PointSet &points, const double *copy, Span rows, Span cols,
                       double *potentials, double *scratch);

// tiles_neon.cpp: std::exp, and the exact aarch64 form where it is built.
template <TermExp exp>
void tiledRowsNeon(const PointSet &points, Span rows, Span cols, double *potentials,
                   double *scratch);
template <TermExp exp>
void symmetricTileNeon(const PointSet &points, const double *copy, Span rows, Span cols,
                       double *potentials, double *scratch);

// sleef_tiles.cpp (korvane_fp): SLEEF's exponential of the lanes.
void tiledRowsSleefAvx2(const PointSet &points, Span rows, Span cols, double *potentials,
                        double *scratch);
void tiledRowsSleefNeon(const PointSet &points, Span rows, Span cols, double *potentials,
                        double *scratch);

#endif
