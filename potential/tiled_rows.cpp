// The plain and symmetric rows in register tiles with the ordinary
// exponential, lane by lane.
#include "rows.h"

#include "simd.h"

#if KORVANE_TILES
#if KORVANE_X86
#define KORVANE_TILES_TARGET KORVANE_AVX2
#endif
#include "tiles.h"

#include <cmath>

namespace {

// termsOf calls this when at least one lane reaches its limit, and then clears the lanes below
// theirs. With one lane of four above, std::exp still runs four times and three results are
// dropped.
KORVANE_TILES_TARGET Lanes libraryExp(Lanes values)
{
    alignas(32) double lanes[lanesPerVector];
    lanesStore(lanes, values);
    for (double &lane : lanes) {
        lane = std::exp(lane);
    }
    return lanesLoad(lanes);
}

} // namespace

// The form is chosen once per block, outside the loops over points, so the tiles themselves carry
// no branch on it.
void computeRowsTiled(ExactExpForm form, int firstRow, int numRows, int firstPoint,
                      int pointCount, int numPoints, const double *data, const double *scales,
                      int numParams, double *potentials, double *scratch)
{
#if KORVANE_EXACT_EXP
    if (form != exactExpNone) {
        computeRowsTiledExact(form, firstRow, numRows, firstPoint, pointCount, numPoints, data,
                              scales, numParams, potentials, scratch);
        // Both paths add to potentials, so falling through to the tiles below would count every
        // term twice.
        return;
    }
#else
    (void)form; // no exact form is built here: exactExpFormOfLibrary() finds none
#endif
    tiles::computeBlock<tiles::termsOf<libraryExp>>(firstRow, numRows, firstPoint, pointCount, numPoints, data,
                                    scales, numParams, potentials, scratch);
}

// When firstPoint equals firstRow, only the rows' potentials change. Otherwise the points'
// potentials are written back too, so tiles running at the same time must overlap in neither
// range.
void computeSymmetricTile(ExactExpForm form, int firstRow, int numRows, int firstPoint,
                          int pointCount, int numPoints, const double *copy,
                          const double *scales, int numParams, double *potentials,
                          double *scratch)
{
#if KORVANE_EXACT_EXP
    if (form != exactExpNone) {
        computeSymmetricTileExact(form, firstRow, numRows, firstPoint, pointCount, numPoints,
                                  copy, scales, numParams, potentials, scratch);
        return;
    }
#else
    (void)form; // no exact form is built here: exactExpFormOfLibrary() finds none
#endif
    // The factors are read from point 0 alone, so scales must hold the same values for every
    // point.
    tiles::computeSymmetricTile<tiles::termsOf<libraryExp>>(firstRow, numRows, firstPoint, pointCount,
                                            numPoints, copy, scales, numParams, potentials,
                                            scratch);
}

#endif
