// The packing of the tiles (tiles.h): points and rows copied into the
// order in which a register tile reads them, once per panel or per call.
// Plain copies, the same for every instruction set.
#ifndef KORVANE_PACKING_H
#define KORVANE_PACKING_H

#include "points.h"

// points.first .. points.first+points.count-1 of a point matrix (step
// doubles from one point to the next, 0 for one row shared by every point;
// stride from one coordinate to the next), j-major in groups of `group`
// (1, 4 or 8): numParams · group doubles a group, a last, partial group
// filled out with zeros.
void packPoints(const double *matrix, std::ptrdiff_t step, std::ptrdiff_t stride, Span points,
                int numParams, int group, double *packed);

// The rows rows.first .. rows.first+rows.count-1 of points.rows (at most
// maxBlockRows) in an order of their places: order[r] is the row (from
// rows.first) that goes r-th, so that the rows of a tile's vector lie near
// each other and their lanes meet alike pairs, near or far alike.  The
// order interleaves the bits of the rows' places in the (up to) three
// columns of widest range within the rows (a Morton order), ties in row
// order; it depends on the rows' values alone.
void localityOrder(const PointSet &points, Span rows, int *order);

// Rows rows.first + order[r], r = 0 .. rows.count-1, of points.rows, tile by
// tile (tileRows rows, the lanes' own), j-major within a tile; a last,
// partial tile repeats its last row in the spare lanes, whose results are
// dropped.  Their potentials so far go to rowSums (zero in the spare lanes).
void packRows(const PointSet &points, Span rows, const int *order, int tileRows,
              const double *potentials, double *rowX, double *rowSums);

// The points span.first .. span.first+span.count-1 of points.data as the
// symmetric tiles read them: j-major in groups of `group`, zero from the
// last point on up to paddedCount points (rounded up to whole groups).
void packForSymmetricRows(const PointSet &points, Span span, int paddedCount, int group,
                          double *packed);

#endif
