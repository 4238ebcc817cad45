// korvane_fp's pipeline tiles in AVX-512 lanes, with SLEEF's 8-lane
// exponential (Sleef_expd8_u10).
#include "simd.h"

#if KORVANE_X86
#include "lanes_avx512.h"

#include "tile_entries.h"
#include "tiles.h"

namespace {

KORVANE_LANES_TARGET Lanes sleefExpLanes(Lanes values)
{
    return Sleef_expd8_u10(values);
}

} // namespace

template <>
long sleefTilesOf<avx512Lanes>(const PointSet &points, Span rows, Span cols, double *potentials,
                               double *scratch)
{
    return tiles::computeBlock<tiles::termsOf<sleefExpLanes>>(points, rows, cols, potentials,
                                                              scratch);
}
#endif
