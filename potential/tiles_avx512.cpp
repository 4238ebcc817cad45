// The plain and symmetric tiles in AVX-512 lanes, with std::exp lane by lane
// and with the exact exponential in glibc's two x86-64 forms.
#include "simd.h"

#if KORVANE_X86
#include "lanes_avx512.h"

#include "exact_exp_avx512.h"
#include "tile_entries.h"
#include "tiles.h"

static_assert(laneTileRows == tileRowsOf(avx512Lanes) && copyGroup == copyGroupOf(avx512Lanes),
              "the kernel's blocks and packings follow these lanes' tile");

namespace {

template <TermExp exp>
constexpr tiles::TermsFunction termsAvx512()
{
#if KORVANE_EXACT_EXP
    if constexpr (exp == expExactFused) {
        return exactExp8Above<true>;
    } else if constexpr (exp == expExactUnfused) {
        return exactExp8Above<false>;
    }
#endif
    return tiles::termsOf<tiles::libraryExpLanes>;
}

} // namespace

template <TermExp exp>
long tilesAvx512(PairWalk walk, const PointSet &points, Span rows, Span cols, bool packRows,
               double *potentials, double *scratch)
{
    return tiles::computeTiles<termsAvx512<exp>()>(walk, points, rows, cols, packRows, potentials,
                                                   scratch);
}

template long tilesAvx512<expLibrary>(PairWalk, const PointSet &, Span, Span, bool,
                                     double *, double *);
#if KORVANE_EXACT_EXP
template long tilesAvx512<expExactFused>(PairWalk, const PointSet &, Span, Span, bool,
                                        double *, double *);
template long tilesAvx512<expExactUnfused>(PairWalk, const PointSet &, Span, Span, bool,
                                          double *, double *);
#endif

#endif
