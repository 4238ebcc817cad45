// The sizes of the kernel's blocks, tiles, panels and scratch: the one
// place that computes them (blocking.cpp), from the cache a core has.  No
// result depends on them: every row still adds its terms in increasing k.
#ifndef KORVANE_BLOCKING_H
#define KORVANE_BLOCKING_H

#include "simd.h"

#include <algorithm>
#include <cstddef>

// Doubles of scratch memory for a worker's panel of points: a quarter of a
// core's L2 cache as the C library reports it (the rest holds the block's
// rows, up to 512 · numParams doubles, and what the tiles touch besides),
// between 128 KiB and 1 MiB, found once per process; 256 KiB where it
// cannot be read.  Both the tiles' packed panels of points and the
// pipeline's staging arrays are cut to it (no result depends on it: every
// row still adds its terms in increasing k).
int cacheBudget();

// Blocks of rows come in multiples of tileRows, or of the lanes' own tile
// rows for the tiles (simd.h: tileRowsOf), and tiles meet tilePoints points
// at a time.
const int tileRows = 8;
const int tilePoints = 4;
static_assert(tileRowsOf(avx512Lanes) % tileRows == 0 && tileRowsOf(avx2Lanes) % tileRows == 0,
              "the blocks hold whole tiles");
// The rows whose box a look of the tiles at a panel's points takes
// (tiles.h): a tile's, but from sharedLookParams parameters on those of
// lookRows, four tiles of 8 sharing one look.  A look costs a point
// numParams operations however few rows it serves, and with many columns
// the rows' order, which follows three of them, makes the box of 8 rows
// nearly as wide as that of 32.
const int lookRows = 32;
const int sharedLookParams = 40;
constexpr int lookRowsOf(int tileRows, int numParams)
{
    return numParams >= sharedLookParams ? lookRows : tileRows;
}
static_assert(lookRows % tileRowsOf(avx512Lanes) == 0 && lookRows % tileRowsOf(avx2Lanes) == 0,
              "a look serves whole tiles");
// The most rows a block of tiles takes; they share each packed panel, so
// the more rows a block, the fewer times the points are read from memory
// and packed (a few per cent of the time at 40 to 80 parameters with 512
// rows).  With many parameters a block takes fewer rows, down to
// minBlockRows, so that its rows' coordinates stay within
// blockCoordinates doubles (640 KiB); always a multiple of lookRows, so of
// every lane set's tiles.
const int maxBlockRows = 1024;
const int minBlockRows = 512;
const int blockCoordinates = 81920;
constexpr int blockRowsFor(int numParams)
{
    return std::max(minBlockRows,
                    std::min(maxBlockRows, blockCoordinates / numParams / lookRows * lookRows));
}
// The most rows a block of symmetric rows takes, and points a tile.
const int maxSymmetricRows = 256;

// Points of one packed panel of the tiles: coordinates and factors of each,
// in the cache budget; at most maxPanelPoints, since a piece of a block
// (between two checks for an interrupt) is a whole number of panels.
const int maxPanelPoints = 8192;
inline int tilePanelPoints(int numParams)
{
    const int points = std::min(maxPanelPoints, cacheBudget() / (2 * numParams));
    const int group = copyGroupOf(avx512Lanes);
    return std::max(group, points / group * group);
}

// Where a block of tiles of at most blockRowsFor(numParams) rows keeps
// each part of its scratch, in doubles from its start: the rows'
// coordinates (at 0), their sums, a packed panel of points (coordinates and
// factors), the boxes of its sets of tiles (least and greatest), the rows'
// order and which sets have a box; length, the whole.
struct TileScratchLayout {
    long rowSums;
    long pointX;
    long pointS;
    long low;
    long high;
    long order;
    long boxed;
    long length;
};

inline TileScratchLayout tileScratchLayout(int numParams)
{
    const long rows = blockRowsFor(numParams);
    const long tiles = rows / tileRows;
    const long panel = tilePanelPoints(numParams);
    TileScratchLayout at;
    at.rowSums = rows * numParams;
    at.pointX = at.rowSums + rows;
    at.pointS = at.pointX + panel * numParams;
    at.low = at.pointS + panel * numParams;
    at.high = at.low + tiles * numParams;
    at.order = at.high + tiles * numParams;
    at.boxed = at.order + rows;
    at.length = at.boxed + tiles;
    return at;
}

// Doubles of scratch for a block of tiles.
inline long tileScratchLength(int numParams)
{
    return tileScratchLayout(numParams).length;
}

// Where a tile of symmetric rows keeps each part of its scratch, in
// doubles from its start: its rows' sums (at 0), its points' sums and their
// limits (tiles.h), the factors shared by every point, and its rows and
// points packed; length, the whole.
struct SymmetricScratchLayout {
    long pointSums;
    long pointLimits;
    long factors;
    long packedRows;
    long packedPoints;
    long length;
};

inline SymmetricScratchLayout symmetricScratchLayout(int numParams)
{
    const long packed = static_cast<long>(maxSymmetricRows) * numParams;
    SymmetricScratchLayout at;
    at.pointSums = maxSymmetricRows;
    at.pointLimits = at.pointSums + maxSymmetricRows;
    at.factors = at.pointLimits + maxSymmetricRows;
    at.packedRows = at.factors + numParams;
    at.packedPoints = at.packedRows + packed;
    at.length = at.packedPoints + packed;
    return at;
}

// Doubles of scratch for a tile of symmetric rows.
inline long symmetricScratchLength(int numParams)
{
    return symmetricScratchLayout(numParams).length;
}

// korvane_fp's whole arrays: points of one staging panel, and the doubles
// of staging for a row (pipeline.h).
int stagingPanelPoints(int numPoints, int numParams);
long stagingLength(int numPoints, int numParams);

// Doubles of scratch for a worker of a call: the most of what the tiles,
// the symmetric rows and korvane_fp's whole arrays of wholeArrayPoints
// points (0: none) take.
long callScratchLength(int numParams, int wholeArrayPoints);

#endif
