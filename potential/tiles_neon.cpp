// The plain and symmetric tiles in NEON lanes, with std::exp lane by lane
// and with the exact exponential in glibc's aarch64 form.
#include "simd.h"

#if KORVANE_NEON
#include "lanes_neon.h"

#include "exact_exp_neon.h"
#include "tile_entries.h"
#include "tiles.h"

static_assert(laneTileRows == tileRowsOf(neonLanes) && copyGroup == copyGroupOf(neonLanes),
              "the kernel's blocks and packings follow these lanes' tile");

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
long tilesNeon(PairWalk walk, const PointSet &points, Span rows, Span cols, bool packRows,
               double *potentials, double *scratch)
{
    return tiles::computeTiles<termsNeon<exp>()>(walk, points, rows, cols, packRows, potentials,
                                                 scratch);
}

template long tilesNeon<expLibrary>(PairWalk, const PointSet &, Span, Span, bool,
                                     double *, double *);
#if KORVANE_EXACT_EXP
template long tilesNeon<expExactAarch64>(PairWalk, const PointSet &, Span, Span, bool,
                                          double *, double *);
#endif

#endif
