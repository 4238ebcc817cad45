// The tiles in the shape of the AVX-512 lanes (32 rows by 4 points, the
// copy in groups of 8), over the portable lanes of lanes_portable8.h, on
// every CPU: the plain tiles in blocks, the symmetric tiles in the order of
// the kernel's blocks on one thread, against the formula, bit for bit.
#include "lanes_portable8.h"

#include "random_values.h"
#include "reference.h"
#include "tiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The same factors for every point: those of point 0.
std::vector<double> sameFactors(int n, int m, unsigned seed)
{
    const std::vector<double> factors = randomValues(m, 1.0, 4.0, seed);
    std::vector<double> s(static_cast<std::size_t>(n) * m);
    for (int j = 0; j < m; ++j) {
        std::fill(s.begin() + static_cast<std::ptrdiff_t>(j) * n,
                  s.begin() + static_cast<std::ptrdiff_t>(j + 1) * n, factors[j]);
    }
    return s;
}

void expectSameBits(const Reference &expected, const std::vector<double> &p)
{
    for (int i = 0; i < expected.n; ++i) {
        ASSERT_EQ(bitsOf(p[i]), bitsOf(expected.potentials[i])) << "row " << i;
    }
}

constexpr tiles::TermsFunction libraryTerms = tiles::termsOf<tiles::libraryExpLanes>;

// A scratch of `length` doubles with a guard after it, which no tile may
// write: a scratch too short for what the tiles keep there.
const std::size_t guardLength = 64;
const double guardValue = -1.25e300;

std::vector<double> guardedScratch(long length)
{
    return std::vector<double>(static_cast<std::size_t>(length) + guardLength, guardValue);
}

void expectGuardKept(const std::vector<double> &scratch)
{
    for (std::size_t g = scratch.size() - guardLength; g < scratch.size(); ++g) {
        ASSERT_EQ(bitsOf(scratch[g]), bitsOf(guardValue)) << "written past the scratch at " << g;
    }
}

// The plain tiles, in blocks of 64 rows and of the most, each against
// every point at once or in pieces of 20 points, which go on from the rows
// their block's first piece left in scratch.
void expectPlainTilesGiveTheFormula(int n, const std::vector<double> &x,
                                    const std::vector<double> &s, int m)
{
    const PointSet points = pointsAtThemselves(x.data(), s.data(), n, m);
    const Reference expected = referencePotentials(n, x, s, m);
    for (int blockRows : {64, maxBlockRows}) {
        for (int piecePoints : {n, 20}) {
            SCOPED_TRACE("blocks of " + std::to_string(blockRows) + ", pieces of " +
                         std::to_string(piecePoints));
            std::vector<double> p(n, 0.0);
            std::vector<double> scratch = guardedScratch(tileScratchLength(m));
            for (int first = 0; first < n; first += blockRows) {
                const Span rows{first, std::min(blockRows, n - first)};
                for (int point = 0; point < n; point += piecePoints) {
                    tiles::computeBlock<libraryTerms>(
                        points, rows, Span{point, std::min(piecePoints, n - point)}, point == 0,
                        p.data(), scratch.data(), nullptr);
                }
            }
            expectGuardKept(scratch);
            expectSameBits(expected, p);
        }
    }
}

// The symmetric tiles (the same factors s for every point): block I
// against the points of blocks I, I+1, ... in turn, block by block, as one
// thread does, in blocks of 64 rows and of the most.
void expectSymmetricTilesGiveTheFormula(int n, const std::vector<double> &x,
                                        const std::vector<double> &same, int m)
{
    const PointSet points = pointsAtThemselves(x.data(), same.data(), n, m);
    const Reference expected = referencePotentials(n, x, same, m);
    for (int blockRows : {64, maxSymmetricRows}) {
        SCOPED_TRACE("symmetric blocks of " + std::to_string(blockRows));
        std::vector<double> p(n, 0.0);
        std::vector<double> scratch = guardedScratch(symmetricScratchLength(m));
        for (int first = 0; first < n; first += blockRows) {
            const Span rows{first, std::min(blockRows, n - first)};
            for (int point = first; point < n; point += blockRows) {
                tiles::computeSymmetricTile<libraryTerms>(
                    points, rows, Span{point, std::min(blockRows, n - point)}, point == first,
                    p.data(), scratch.data());
            }
        }
        expectGuardKept(scratch);
        expectSameBits(expected, p);
    }
}

TEST(PortableTiles, EightLanesGiveTheFormula)
{
    for (int n : {1, 5, 31, 32, 33, 64, 100, 257, 600}) {
        for (int m : {1, 3, 40}) {
            SCOPED_TRACE(std::to_string(n) + " points, " + std::to_string(m) + " parameters");
            const std::vector<double> x = randomValues(static_cast<std::size_t>(n) * m, -1.0, 1.0, n + m);
            expectPlainTilesGiveTheFormula(
                n, x, randomValues(static_cast<std::size_t>(n) * m, 1.0, 4.0, n), m);
            expectSymmetricTilesGiveTheFormula(n, x, sameFactors(n, m, n), m);
        }
    }
}

// Terms too small for their rows' sums that still count for their points'
// (smallTermPoints), in both orders.
TEST(PortableTiles, SmallTermsCountWhereTheSumIsSmall)
{
    std::vector<double> x = smallTermPoints();
    const int n = static_cast<int>(x.size());
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "C, B, A" : "A, B, C");
        if (reversed) {
            std::reverse(x.begin(), x.end());
        }
        expectPlainTilesGiveTheFormula(n, x, randomValues(n, 0.9, 1.1, 34), 1);
        expectSymmetricTilesGiveTheFormula(n, x, std::vector<double>(n, 1.0), 1);
    }
}

// The tiles look at their boxes at every tile while looks leave out one
// point in 4 or more; after a look that leaves out fewer, the next look
// comes after a gap of tiles that doubles, up to 63; a look that leaves
// out more looks at every tile again.  A look while some row's sum is
// still below 2^-90 (few terms can be negligible yet) is no evidence.
TEST(PortableTiles, LooksAtTheBoxesAfterGapsThatDoubleWhereTheyLeaveOutFew)
{
    const int count = 400;
    struct Phase {
        int tiles;
        bool grown;
        int left;
        std::vector<int> looks; // the tiles of the phase that look
    };
    std::vector<int> every(40);
    for (int t = 0; t < 40; ++t) {
        every[t] = t;
    }
    const std::vector<Phase> phases = {
        {10, false, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}, // sums not grown yet
        {190, true, 99, {0, 2, 6, 14, 30, 62, 126}},    // fewer than one in 4
        {40, true, 100, every},                         // one in 4: the gap of 63 has passed
    };
    tiles::BoxWindows windows{0, 0};
    int first = 0;
    for (const Phase &phase : phases) {
        std::vector<int> looked;
        for (int t = 0; t < phase.tiles; ++t) {
            const bool looks = windows.untested <= 0;
            if (looks) {
                looked.push_back(t);
            }
            tiles::nextTileLooks(&windows, looks, phase.grown, phase.left, count);
        }
        SCOPED_TRACE("the phase from tile " + std::to_string(first));
        EXPECT_EQ(looked, phase.looks);
        first += phase.tiles;
    }
}

} // namespace
