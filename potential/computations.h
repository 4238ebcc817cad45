// The row computations of the kernel: what they are, which this module
// holds and this CPU runs, the chooser, and their entries (dispatched in
// computations.cpp).
//
// Every computation forms each term in the order of the formula
// (difference, product with s(k,j), square, sum over j in increasing order,
// product with -4.0, exponential) and adds the terms of a row over k in
// increasing order.  They differ in the exponential and in how the pairs
// are walked: so all but the SLEEF ones give exactly the same bits, the
// ordinary std::exp's, and the SLEEF ones the same up to SLEEF's rounding
// of exp.
#ifndef KORVANE_COMPUTATIONS_H
#define KORVANE_COMPUTATIONS_H

#include "exact_exp.h"
#include "points.h"
#include "potential.h"

#include <cstddef>
#include <string>

// A row computation is three choices, made once per call by the chooser
// (chooseRowComputation) and dispatched in one place (computations.cpp).

// How the pairs are walked.
enum PairWalk {
    plainPairs,     // pair by pair, in plain loops
    tiledPairs,     // register tiles over packed panels of points
    symmetricPairs, // symmetric tiles: each pair's term formed once, for
                    // both of its rows (the same factors for every point)
    wholeArrays,    // korvane_fp's pipeline: a row at a time, in whole arrays
};
const int numPairWalks = wholeArrays + 1;

struct RowComputation {
    PairWalk walk;
    TermExp exp;
    LaneSet lanes;
};

inline bool operator==(RowComputation a, RowComputation b)
{
    return a.walk == b.walk && a.exp == b.exp && a.lanes == b.lanes;
}

inline bool operator!=(RowComputation a, RowComputation b)
{
    return !(a == b);
}

// The plain loop, which every module and CPU runs and which needs no memory.
const RowComputation plainLoop{plainPairs, expLibrary, scalarLanes};

// Whether this is korvane_fp's build of the kernel (KORVANE_FP_MODULE),
// which holds the pipeline and SLEEF's tiles.
bool isFpModule();

// The name of a computation, for messages, reports and test names
// ("TilesExactExpFusedAvx2").
std::string rowComputationName(RowComputation computation);

// The computations of this module (the whole arrays and SLEEF's tiles are
// korvane_fp's), whether or not this CPU runs them: count of them, in
// *computations when not null (room for maxRowComputations: the plain loop
// and every walk, exponential and lanes).
const int maxRowComputations = 1 + numPairWalks * numTermExps * numLaneSets;
int rowComputationsOfModule(RowComputation *computations);

// Whether this module holds the computation and this CPU can run it (the
// exact exponential only in the form std::exp is here).
bool rowComputationRuns(RowComputation computation);

// The lanes in which this CPU runs the register tiles best: AVX-512 or
// AVX2 (with FMA) on x86, NEON on aarch64; scalarLanes where it runs none.
LaneSet tileLanesOfCpu();

// Whether this build has the tiles of these lanes with this exponential
// (std::exp, an exact form of the architecture, or SLEEF's, which only
// korvane_fp's pipeline sources hold): the targets of tiles_target.h and of
// the SLEEF tiles.
constexpr bool tilesBuilt(LaneSet lanes, TermExp exp)
{
    const bool exactBuilt = KORVANE_EXACT_EXP && (KORVANE_X86 ? exp == expExactFused ||
                                                                    exp == expExactUnfused
                                                              : exp == expExactAarch64);
    const bool expBuilt = exp == expLibrary || exp == expSleef || exactBuilt;
    return tileLanesBuilt(lanes) && expBuilt;
}

// Above this many points korvane_fp computes its rows with the pipeline,
// and it takes at most this many (its calls' limit).
const int vectorThreshold = 50000;
const int maxWholeArrayPoints = 200000;

// The computation of a call, from the facts that decide it: whether the
// module has the pipeline (korvane_fp), numPoints, whether the call has
// scratch memory, the lanes in which the CPU runs the tiles
// (tileLanesOfCpu), which form of exp std::exp is (exactExpFormOfLibrary),
// and whether the rows may be symmetric (the same factors for every point,
// and a rounding mode under which the terms of (i, k) and (k, i) are
// equal: symmetricRowsHold).  Where std::exp is a form the exact
// exponential reproduces, both modules use that, the pipeline too (its
// results are then exactly those of the plain rows).
RowComputation chooseRowComputation(bool fpModule, std::ptrdiff_t numPoints, bool haveScratch,
                                    LaneSet tileLanes, TermExp exactForm, bool symmetric);

// True when every point's factors are those of point 0, bit for bit, and
// the arithmetic rounds to nearest or toward zero (the SSE's on x86, not
// the x87's that fegetround reads there).
bool symmetricRowsHold(std::ptrdiff_t numPoints, const double *scales, int numParams);

// Whether the plain tiles, which leave a point out of a tile of rows
// whole where its terms with every row must fall below the sums' limits,
// are likely faster for a call of symmetric rows than the symmetric tiles,
// which form each pair's term once but whose vectors of rows (in the
// data's order) mix near and far points: where at least
// farPairsShareFor(numParams, tileRows) of the pairs of a sample of sets
// of tileRows rows (in the plain tiles' order, as many as a look of the
// tiles serves: blocking.h, lookRowsOf) and points would be left out.
// Never below farPairsPoints points.
const int farPairsPoints = 4096;
bool farPairsPrevail(const PointSet &points, int tileRows);

// The share of far pairs from which the plain tiles are the faster, as
// measured on Gaussian clusters and uniform points (docs/benchmarks.md):
// about half of the pairs with few parameters, since the symmetric rows
// form each term for two sums, and more with each parameter, the more so
// the fewer the rows a look serves, since a look at their box costs a
// point numParams operations however few they are: 0.5 + 2 numParams /
// tileRows² for looks at tileRows rows.
inline double farPairsShareFor(int numParams, int tileRows)
{
    return 0.5 + 2.0 * numParams / (static_cast<double>(tileRows) * tileRows);
}

// The plain pair loop for rows against a range of points: their terms
// added to each row's potential in increasing k.
void computeRowsPlain(const PointSet &points, Span rows, Span cols, double *potentials);

// The register tiles (tiledPairs) for at most blockRowsFor(numParams) rows
// against a range of points, with the computation's exponential and lanes:
// bit for bit computeRowsPlain (with SLEEF's exp, up to its rounding).  The
// computation must run here (rowComputationRuns); scratch holds
// tileScratchLength(numParams) doubles, and with packRows false already
// the same rows from the range of points before (whose sums it goes on
// from, not from potentials): a block's later pieces.  Returns the vectors
// of terms it did not form, every lane's term too small to change its sum;
// adds to *pointsLeftOut (where not null) the points it left out of a tile
// of rows whole (their vectors among those returned).
long computeRowsTiled(RowComputation computation, const PointSet &points, Span rows, Span cols,
                      bool packRows, double *potentials, double *scratch,
                      long *pointsLeftOut = nullptr);

// One tile of the symmetric rows (symmetricPairs, tiles.h): rows against
// points, both starting at a multiple of tileRows and at most
// maxSymmetricRows long, the rows being the points, with the factors of
// point 0 for every point.  A tile off the diagonal
// (cols.first > rows.first) adds each term to its row and to its point,
// and needs rows.count a multiple of tileRows.  scratch holds
// symmetricScratchLength(numParams) doubles, and with packRows false
// already the same rows packed by a tile before.  Returns the vectors of
// terms it did not form.
long computeSymmetricTile(RowComputation computation, const PointSet &points, Span rows,
                          Span cols, bool packRows, double *potentials, double *scratch);

// korvane_fp's whole arrays (wholeArrays): the terms of row `row` over
// every point added to its potential, in the computation's lanes; staging
// holds stagingLength(numPoints, numParams) doubles (pipeline.h).
void computeRowArrays(RowComputation computation, const PointSet &points, std::ptrdiff_t row,
                      double *potentials, double *staging);

// A piece of the tiles' work: rows against the points cols of a point
// set, in either walk (packRows: whether the tiles pack their rows
// themselves, or scratch holds them from the piece before), the sums into
// potentials, with scratch of the call's size.
struct TileWork {
    PairWalk walk;
    const PointSet *points;
    Span rows;
    Span cols;
    bool packRows;
    double *potentials;
    double *scratch;
    long *pointsLeftOut; // the plain tiles' points left out of a tile whole (null: not counted)
};

// The register tiles of lanes with exponential exp, where tilesBuilt(lanes,
// exp), for the one place that dispatches a computation
// (computations.cpp): the plain tiles (tiledPairs) as computeRowsTiled, the
// symmetric ones (symmetricPairs) as computeSymmetricTile.  Defined by each
// target's file over its lanes (tiles_target.h), SLEEF's by korvane_fp's
// pipeline sources (sleef_tiles_target.h, the plain tiles alone).  Each
// returns the vectors of terms it did not form (tiles.h).
template <LaneSet lanes, TermExp exp>
long tilesOf(const TileWork &work);

#endif
