// The plain and symmetric rows in register tiles with the exact vector
// exponential: on x86 in glibc's FMA or SSE2 form (built for AVX2 and FMA),
// on aarch64 in glibc's form there.
#include "rows.h"

#include "simd.h"

#if KORVANE_EXACT_EXP
#if KORVANE_X86
// Set before tiles.h is included, since a macro has to exist by the time the header's text is
// read.
#define KORVANE_TILES_TARGET KORVANE_AVX2_FMA
#endif
#include "tiles.h"

// Adds the terms of one range of points to a block of rows. The exponential is a template
// argument, so its form is picked once per call and not per pair. A row's sum depends on the order
// of its additions, so ranges must come in increasing firstPoint.
void computeRowsTiledExact(ExactExpForm form, int firstRow, int numRows, int firstPoint,
                           int pointCount, int numPoints, const double *data,
                           const double *scales, int numParams, double *potentials,
                           double *scratch)
{
#if KORVANE_X86
    // Any other form takes the second branch, even exactExpNone, so the caller must already have
    // settled on an exact exponential.
    if (form == exactExpFused) {
        tiles::computeBlock<exactExp4Above<true>>(firstRow, numRows, firstPoint, pointCount,
                                             numPoints, data, scales, numParams, potentials,
                                             scratch);
    } else {
        tiles::computeBlock<exactExp4Above<false>>(firstRow, numRows, firstPoint, pointCount,
                                              numPoints, data, scales, numParams, potentials,
                                              scratch);
    }
#else
    (void)form;
    // With limit -600, lanes -700 and -1 give +0 and exp(-1); only when both lanes lie below the
    // limit is the pair skipped and counted.
    tiles::computeBlock<exactExp2Above>(firstRow, numRows, firstPoint, pointCount, numPoints, data,
                                   scales, numParams, potentials, scratch);
#endif
}

// Reads the points from copy, and off the diagonal also updates the rows of the column block. Two
// tiles that share rows must therefore not run at once: block 2 takes its terms from tiles (0, 2),
// (1, 2), then (2, 2).
void computeSymmetricTileExact(ExactExpForm form, int firstRow, int numRows, int firstPoint,
                               int pointCount, int numPoints, const double *copy,
                               const double *scales, int numParams, double *potentials,
                               double *scratch)
{
#if KORVANE_X86
    if (form == exactExpFused) {
        tiles::computeSymmetricTile<exactExp4Above<true>>(firstRow, numRows, firstPoint, pointCount,
                                                     numPoints, copy, scales, numParams,
                                                     potentials, scratch);
    } else {
        tiles::computeSymmetricTile<exactExp4Above<false>>(firstRow, numRows, firstPoint, pointCount,
                                                      numPoints, copy, scales, numParams,
                                                      potentials, scratch);
    }
#else
    (void)form;
    tiles::computeSymmetricTile<exactExp2Above>(firstRow, numRows, firstPoint, pointCount, numPoints,
                                           copy, scales, numParams, potentials, scratch);
#endif
}

#endif
