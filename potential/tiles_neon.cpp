// The plain and symmetric tiles in NEON lanes, with std::exp lane by lane
// and with the exact exponential in glibc's aarch64 form.
#include "simd.h"

#if KORVANE_NEON
#include "lanes_neon.h"

#include "exact_exp_neon.h"
#include "tile_entries.h"
#include "tiles.h"

namespace {

template <TermExp exp>
constexpr tiles::TermsFunction termsNeon()
{
#if KORVANE_EXACT_EXP
    if constexpr (exp == expExactAarch64) {
        return exactExp2Above;
    }
#endif
    return tiles::termsOf<tiles::libraryExpLanes>;
}

} // namespace

template <TermExp exp>
void tiledRowsNeon(const PointSet &points, Span rows, Span cols, double *potentials,
                   double *scratch)
{
    tiles::computeBlock<termsNeon<exp>()>(points, rows, cols, potentials, scratch);
}

template <TermExp exp>
void symmetricTileNeon(const PointSet &points, const double *copy, Span rows, Span cols,
                       double *potentials, double *scratch)
{
    tiles::computeSymmetricTile<termsNeon<exp>()>(points, copy, rows, cols, potentials, scratch);
}

#define KORVANE_NEON_TILES(exp)                                                                 \
    template void tiledRowsNeon<exp>(const PointSet &, Span, Span, double *, double *);          \
    template void symmetricTileNeon<exp>(const PointSet &, const double *, Span, Span, double *, \
                                         double *);
KORVANE_NEON_TILES(expLibrary)
#if KORVANE_EXACT_EXP
KORVANE_NEON_TILES(expExactAarch64)
#endif

#endif
