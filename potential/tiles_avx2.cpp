// The plain and symmetric tiles in AVX2 lanes, with std::exp lane by lane
// and with the exact exponential in glibc's two x86-64 forms.
#include "simd.h"

#if KORVANE_X86
#include "lanes_avx2.h"

#include "exact_exp_avx2.h"
#include "tile_entries.h"
#include "tiles.h"

namespace {

template <TermExp exp>
constexpr tiles::TermsFunction termsAvx2()
{
#if KORVANE_EXACT_EXP
    if constexpr (exp == expExactFused) {
        return exactExp4Above<true>;
    } else if constexpr (exp == expExactUnfused) {
        return exactExp4Above<false>;
    }
#endif
    return tiles::termsOf<tiles::libraryExpLanes>;
}

} // namespace

template <TermExp exp>
void tiledRowsAvx2(const PointSet &points, Span rows, Span cols, double *potentials,
                   double *scratch)
{
    tiles::computeBlock<termsAvx2<exp>()>(points, rows, cols, potentials, scratch);
}

template <TermExp exp>
void symmetricTileAvx2(const PointSet &points, const double *copy, Span rows, Span cols,
                       double *potentials, double *scratch)
{
    tiles::computeSymmetricTile<termsAvx2<exp>()>(points, copy, rows, cols, potentials, scratch);
}

#define KORVANE_AVX2_TILES(exp)                                                                 \
    template void tiledRowsAvx2<exp>(const PointSet &, Span, Span, double *, double *);          \
    template void symmetricTileAvx2<exp>(const PointSet &, const double *, Span, Span, double *, \
                                         double *);
KORVANE_AVX2_TILES(expLibrary)
#if KORVANE_EXACT_EXP
KORVANE_AVX2_TILES(expExactFused)
KORVANE_AVX2_TILES(expExactUnfused)
#endif

#endif
