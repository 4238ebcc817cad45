// The plain rows, tiled, with the ordinary exponential lane by lane.
#include "potential.h"

#include "simd.h"

#if KORVANE_X86
#include "tiles.h"

#include <cmath>

namespace {

KORVANE_AVX2 __m256d ordinaryExp(__m256d values)
{
    alignas(32) double lanes[4];
    _mm256_store_pd(lanes, values);
    for (double &lane : lanes) {
        lane = std::exp(lane);
    }
    return _mm256_load_pd(lanes);
}

} // namespace

bool tiledRowsAvailable()
{
    return cpuHasAvx2();
}

int tiledBlockRows()
{
    return tiles::blockRows;
}

long tiledScratchLength(int numParams)
{
    return tiles::scratchLength(numParams);
}

void computeRowsTiled(int firstRow, int numRows, int numPoints, const double *data,
                      const double *scales, int numParams, double *potentials, double *scratch)
{
    tiles::computeBlock<ordinaryExp>(firstRow, numRows, numPoints, data, scales, numParams,
                                     potentials, scratch);
}

#else

bool tiledRowsAvailable()
{
    return false;
}

int tiledBlockRows()
{
    return 1;
}

long tiledScratchLength(int)
{
    return 0;
}

void computeRowsTiled(int firstRow, int numRows, int numPoints, const double *data,
                      const double *scales, int numParams, double *potentials, double *)
{
    computeRowsPlain(firstRow, numRows, numPoints, data, scales, numParams, potentials);
}

#endif
