// The plain and symmetric tiles in AVX2 lanes, with std::exp lane by lane
// and with the exact exponential in glibc's two x86-64 forms.
#include "simd.h"

#if KORVANE_X86
#include "lanes_avx2.h"

#include "exact_exp_avx2.h"
#include "tile_entries.h"
#include "tiles.h"

static_assert(laneTileRows == tileRowsOf(avx2Lanes) && copyGroup == copyGroupOf(avx2Lanes),
              "the kernel's blocks and packings follow these lanes' tile");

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
long tilesAvx2(PairWalk walk, const PointSet &points, Span rows, Span cols, bool packRows,
               double *potentials, double *scratch)
{
    return tiles::computeTiles<termsAvx2<exp>()>(walk, points, rows, cols, packRows, potentials,
                                                 scratch);
}

template long tilesAvx2<expLibrary>(PairWalk, const PointSet &, Span, Span, bool,
                                     double *, double *);
#if KORVANE_EXACT_EXP
template long tilesAvx2<expExactFused>(PairWalk, const PointSet &, Span, Span, bool,
                                        double *, double *);
template long tilesAvx2<expExactUnfused>(PairWalk, const PointSet &, Span, Span, bool,
                                          double *, double *);
#endif

#endif
