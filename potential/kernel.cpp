#include "potential.h"

#include "simd.h"

#include <algorithm>
#include <cstdlib>

#ifdef KORVANE_PIPELINE
#include "pipeline.h"
#endif

namespace {

double *obtainDoubles(long count)
{
    return static_cast<double *>(std::malloc(sizeof(double) * static_cast<std::size_t>(count)));
}

void printProgress(int firstRow, int numRows, int numPoints)
{
    for (int i = firstRow; i < firstRow + numRows; ++i) {
        mexPrintf("...%d/%d...\n", i, numPoints);
    }
}

// Row by row, where the tiled rows cannot run: the pipeline's whole-array
// form, or the plain loop.
void computeRowByRow(int numPoints, const double *data, const double *scales, int numParams,
                     double *potentials, bool pipeline)
{
#ifdef KORVANE_PIPELINE
    double *staging = pipeline ? obtainDoubles(stagingLength(numPoints, numParams)) : nullptr;
    if (staging) {
        for (int i = 0; i < numPoints; ++i) {
            printProgress(i, 1, numPoints);
            computeRowVectorised(i, numPoints, numParams, data, scales, potentials, staging);
        }
        std::free(staging);
        return;
    }
#else
    (void)pipeline;
#endif
    for (int i = 0; i < numPoints; ++i) {
        printProgress(i, 1, numPoints);
        computeRowsPlain(i, 1, numPoints, data, scales, numParams, potentials);
    }
}

} // namespace

void computePotentials(int numPoints, const double *data, const double *scales,
                       int numParams, double *potentials)
{
    // The row computation is chosen once for the whole call.  Without the
    // tiles (no AVX2, or no scratch memory) the call goes row by row; if the
    // pipeline's staging cannot be had either, it takes the plain rows,
    // which give the same potentials but for the rounding of the exponential.
#ifdef KORVANE_PIPELINE
    const bool pipeline = numPoints > vectorThreshold;
#else
    const bool pipeline = false;
#endif
    double *scratch = tiledRowsAvailable() ? obtainDoubles(tiledScratchLength(numParams)) : nullptr;
    if (!scratch) {
        computeRowByRow(numPoints, data, scales, numParams, potentials, pipeline);
        return;
    }
    // The progress lines of a block of rows come just before the block.
    for (int first = 0; first < numPoints; first += tiledBlockRows()) {
        const int count = std::min(tiledBlockRows(), numPoints - first);
        printProgress(first, count, numPoints);
#if defined(KORVANE_PIPELINE) && KORVANE_X86
        if (pipeline) {
            computeRowsTiledVectorised(first, count, numPoints, data, scales, numParams, potentials,
                                       scratch);
            continue;
        }
#endif
        computeRowsTiled(first, count, numPoints, data, scales, numParams, potentials, scratch);
    }
    std::free(scratch);
}
