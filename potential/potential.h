// Point potentials of subtractive clustering.
//
// For numPoints points with numParams coordinates each, the potential of
// point i is
//
//     p(i) = sum over k of exp(-4 * sum over j of ((x(i,j) - x(k,j)) * s(k,j))^2)
//
// where x is `data` and s is `scales`, both point matrices: numPoints rows by
// numParams columns of doubles in column-major order, element (k, j) at index
// k + j * numPoints.  The scale factors used for the pair (i, k) are those of
// the other point k.
//
// Nothing here knows about the host's array types; the only host service the
// kernel uses is mexPrintf, for one progress line per point.
#ifndef KORVANE_POTENTIAL_H
#define KORVANE_POTENTIAL_H

extern "C" int mexPrintf(const char *format, ...);

// Fills potentials[0 .. numPoints-1], which must hold 0.0 on entry; each term
// is added into its element.  Requires 1 <= numPoints, 1 <= numParams, and at
// least numPoints * numParams elements in data and scales.  Prints
// "...i/numPoints..." before row i is computed.
void computePotentials(int numPoints, const double *data, const double *scales,
                       int numParams, double *potentials);

// The plain pair loop for rows firstRow .. firstRow + numRows - 1: each row
// adds its terms over k = 0 .. numPoints-1, in increasing order, into its
// element of potentials, with the ordinary double exponential.
void computeRowsPlain(int firstRow, int numRows, int numPoints,
                      const double *data, const double *scales, int numParams,
                      double *potentials);

// The same rows, tiled: bit for bit the results of computeRowsPlain, on CPUs
// where tiledRowsAvailable() (x86 with AVX2).  numRows is at most
// tiledBlockRows(); scratch holds tiledScratchLength(numParams) doubles.
bool tiledRowsAvailable();
int tiledBlockRows();
long tiledScratchLength(int numParams);
void computeRowsTiled(int firstRow, int numRows, int numPoints, const double *data,
                      const double *scales, int numParams, double *potentials, double *scratch);

#endif
