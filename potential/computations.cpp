// The row computations: what each is called, which this module holds and
// this CPU runs, the chooser, and the one place that dispatches a
// computation to the code of its walk, exponential and lanes.  Built once
// per module (KORVANE_FP_MODULE: korvane_fp, with SLEEF's computations).
#include "computations.h"

#include "blocking.h"
#include "packing.h"
#include "simd.h"

#ifdef KORVANE_FP_MODULE
#include "pipeline.h"
#endif

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// The names of the choices, in the order of their enums.
const char *const walkNames[] = {"Plain", "Tiles", "Symmetric", "Arrays"};
const char *const expNames[] = {"LibraryExp", "ExactExpFused", "ExactExpUnfused",
                                "ExactExpAarch64", "SleefExp"};

// The exponentials of the tiles, in the order the computations are listed.
const TermExp tileExps[] = {expLibrary, expExactFused, expExactUnfused, expExactAarch64};

static_assert(sizeof walkNames / sizeof walkNames[0] == numPairWalks &&
                  sizeof expNames / sizeof expNames[0] == numTermExps,
              "a name for every walk and exponential");

} // namespace

bool isFpModule()
{
#ifdef KORVANE_FP_MODULE
    return true;
#else
    return false;
#endif
}

std::string rowComputationName(RowComputation c)
{
    if (c == plainLoop) {
        return "PlainLoop";
    }
    return std::string(walkNames[c.walk]) + expNames[c.exp] + lanesName(c.lanes);
}

int rowComputationsOfModule(RowComputation *computations)
{
    RowComputation all[maxRowComputations];
    int count = 0;
    all[count++] = plainLoop;
    for (LaneSet lanes : tileLanesByPreference) {
        if (!tileLanesBuilt(lanes)) {
            continue;
        }
        for (PairWalk walk : {tiledPairs, symmetricPairs}) {
            for (TermExp exp : tileExps) {
                if (tilesBuilt(lanes, exp)) {
                    all[count++] = RowComputation{walk, exp, lanes};
                }
            }
        }
        if (isFpModule()) {
            all[count++] = RowComputation{tiledPairs, expSleef, lanes};
        }
    }
    if (isFpModule()) {
        for (LaneSet lanes : {avx2Lanes, sse2Lanes, scalarLanes}) {
            if (lanes == scalarLanes || KORVANE_X86) {
                all[count++] = RowComputation{wholeArrays, expSleef, lanes};
            }
        }
    }
    if (computations) {
        std::memcpy(computations, all, sizeof(RowComputation) * static_cast<std::size_t>(count));
    }
    return count;
}

LaneSet tileLanesOfCpu()
{
    for (LaneSet lanes : tileLanesByPreference) {
        if (tileLanesBuilt(lanes) && cpuRunsLanes(lanes)) {
            return lanes;
        }
    }
    return scalarLanes;
}

bool rowComputationRuns(RowComputation c)
{
    RowComputation held[maxRowComputations];
    const int count = rowComputationsOfModule(held);
    bool ofModule = false;
    for (int i = 0; i < count; ++i) {
        ofModule = ofModule || held[i] == c;
    }
    return ofModule && cpuRunsLanes(c.lanes) &&
           (!isExactExp(c.exp) || c.exp == exactExpFormOfLibrary());
}

bool symmetricRowsHold(std::ptrdiff_t numPoints, const double *scales, int numParams)
{
    if (roundsUpward() || roundsDownward()) {
        return false;
    }
    const std::ptrdiff_t stride = numPoints;
    for (int j = 0; j < numParams; ++j) {
        const double *column = scales + j * stride;
        std::uint64_t first;
        std::memcpy(&first, column, sizeof first);
        for (std::ptrdiff_t k = 1; k < numPoints; ++k) {
            std::uint64_t bits;
            std::memcpy(&bits, column + k, sizeof bits);
            if (bits != first) {
                return false;
            }
        }
    }
    return true;
}

namespace {

// The share of far pairs of farPairsPrevail's sample.
double farPairsShareOf(const PointSet &points, int tileRows)
{
    // Tiles of the first block (as the plain tiles order its rows) against
    // points spread evenly; a pair is far where the least distance from
    // the point to the tile's box makes a term below e^-37.4, which a sum
    // of at least 1 (each point's own term) cannot gain.
    const int sampleTiles = 8;
    const int samplePoints = 128;
    const std::ptrdiff_t n = points.numRows;
    const int count = static_cast<int>(std::min<std::ptrdiff_t>(blockRowsFor(points.numParams), n));
    int order[maxBlockRows];
    localityOrder(points, Span{0, count}, order);
    const int numTiles = count / tileRows;
    const int usedTiles = std::min(sampleTiles, numTiles);
    const std::ptrdiff_t step = factorStep(points);
    const std::ptrdiff_t stride = factorStride(points);
    long far = 0;
    for (int u = 0; u < usedTiles; ++u) {
        const int *tile = order + u * numTiles / usedTiles * tileRows;
        double sums[samplePoints] = {};
        for (int j = 0; j < points.numParams; ++j) {
            const double *column = points.rows + j * n;
            double low = column[tile[0]];
            double high = low;
            for (int r = 1; r < tileRows; ++r) {
                low = std::min(low, column[tile[r]]);
                high = std::max(high, column[tile[r]]);
            }
            for (int p = 0; p < samplePoints; ++p) {
                const std::ptrdiff_t k = p * (points.numPoints - 1) / (samplePoints - 1);
                const double x = points.data[k + j * points.numPoints];
                const double d = (x < low ? low - x : x > high ? x - high : 0.0) *
                                 points.scales[k * step + j * stride];
                sums[p] += d * d;
            }
        }
        for (double sum : sums) {
            far += 4.0 * sum > 37.4;
        }
    }
    return usedTiles > 0 ? static_cast<double>(far) / (usedTiles * samplePoints) : 0.0;
}

} // namespace

bool farPairsPrevail(const PointSet &points, int tileRows)
{
    return points.numRows >= farPairsPoints &&
           farPairsShareOf(points, tileRows) >= farPairsShareFor(points.numParams, tileRows);
}

RowComputation chooseRowComputation(bool fp, std::ptrdiff_t numPoints, bool haveScratch, LaneSet tileLanes,
                                    TermExp exactForm, bool symmetric)
{
    if (!haveScratch) {
        return plainLoop;
    }
    const PairWalk tiled = symmetric ? symmetricPairs : tiledPairs;
    if (tileLanes != scalarLanes && exactForm != expLibrary) {
        return RowComputation{tiled, exactForm, tileLanes};
    }
    const bool vectorised = fp && numPoints > vectorThreshold;
    if (tileLanes != scalarLanes) {
        return vectorised ? RowComputation{tiledPairs, expSleef, tileLanes}
                          : RowComputation{tiled, expLibrary, tileLanes};
    }
    if (!vectorised) {
        return plainLoop;
    }
    return RowComputation{wholeArrays, expSleef, KORVANE_X86 ? sse2Lanes : scalarLanes};
}

// ----------------------------------------------------------- dispatching

namespace {

// Where this build has no tiles of a computation's lanes and exponential
// (never chosen: rowComputationRuns), the plain loop gives the same
// potentials for the plain tiles.
long tilesNotBuilt(const TileWork &w)
{
    if (w.walk == tiledPairs) {
        computeRowsPlain(*w.points, w.rows, w.cols, w.potentials);
    }
    return 0;
}

template <LaneSet lanes, TermExp exp>
long tilesOfComputation(const TileWork &w)
{
    if constexpr (!tilesBuilt(lanes, exp)) {
        return tilesNotBuilt(w);
    } else if constexpr (exp == expSleef) {
#ifdef KORVANE_FP_MODULE
        return tilesOf<lanes, expSleef>(w);
#else
        return tilesNotBuilt(w);
#endif
    } else {
        return tilesOf<lanes, exp>(w);
    }
}

template <LaneSet lanes>
long tilesOfLanes(TermExp exp, const TileWork &w)
{
    switch (exp) {
    case expLibrary: return tilesOfComputation<lanes, expLibrary>(w);
    case expExactFused: return tilesOfComputation<lanes, expExactFused>(w);
    case expExactUnfused: return tilesOfComputation<lanes, expExactUnfused>(w);
    case expExactAarch64: return tilesOfComputation<lanes, expExactAarch64>(w);
    case expSleef: return tilesOfComputation<lanes, expSleef>(w);
    }
    return tilesNotBuilt(w);
}

// The tiles of either walk, in the computation's lanes with its
// exponential.
long computeTiles(RowComputation c, const TileWork &w)
{
    return withLanes(c.lanes, [&](auto lanes) { return tilesOfLanes<lanes.value>(c.exp, w); });
}

} // namespace

long computeRowsTiled(RowComputation c, const PointSet &points, Span rows, Span cols,
                      bool packRows, double *potentials, double *scratch, long *pointsLeftOut)
{
    return computeTiles(c, TileWork{c.walk, &points, rows, cols, packRows, potentials, scratch,
                                    pointsLeftOut});
}

long computeSymmetricTile(RowComputation c, const PointSet &points, Span rows, Span cols,
                          bool packRows, double *potentials, double *scratch)
{
    return computeTiles(c, TileWork{c.walk, &points, rows, cols, packRows, potentials, scratch,
                                    nullptr});
}

#ifdef KORVANE_FP_MODULE
void computeRowArrays(RowComputation c, const PointSet &points, std::ptrdiff_t row,
                      double *potentials, double *staging)
{
    // Chosen only for korvane_fp's own calls: their rows are the points, at
    // most maxPoints of them, each with its factors.
    computeRowVectorised(static_cast<int>(row), static_cast<int>(points.numPoints),
                         points.numParams, points.data, points.scales, potentials, staging,
                         unitOfLanes(c.lanes));
}
#else
void computeRowArrays(RowComputation, const PointSet &points, std::ptrdiff_t row,
                      double *potentials, double *)
{
    // Never chosen in this module (rowComputationRuns): the same potentials.
    computeRowsPlain(points, Span{row, 1}, Span{0, points.numPoints}, potentials);
}
#endif
