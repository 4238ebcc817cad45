/*
 * Turns the core's L2 cache size into one budget of doubles, from which staging panels and a
 * worker's scratch are sized.
 */
#include "blocking.h"

#include <algorithm>
#include <cstddef>

#if defined(__linux__)
#include <unistd.h>
#endif

namespace {

int cacheBudgetOfCpu()
{
    long bytes = 0;
#if defined(__linux__) && defined(_SC_LEVEL2_CACHE_SIZE)
    bytes = sysconf(_SC_LEVEL2_CACHE_SIZE);
#endif
    if (bytes <= 0) {
        return 32768;
    }
    // A 2 MiB cache gives 2097152 / 4 / 8 = 65536 doubles.
    return static_cast<int>(std::min(131072L, std::max(16384L, bytes / 4 / 8)));
}

} // namespace

int cacheBudget()
{
    // Fixed on first use, so that lengths and layouts computed separately agree.
    static const int budget = cacheBudgetOfCpu();
    return budget;
}

int stagingPanelPoints(int numPoints, int numParams)
{
    const long perPoint = 3L * numParams + 1;
    // With a budget of 32768 and 10 parameters, 32768 / 31 gives 1057 points; the floor of 8 may
    // exceed the budget, but numPoints still caps it.
    return static_cast<int>(std::min<long>(numPoints, std::max<long>(8, cacheBudget() / perPoint)));
}

long stagingLength(int numPoints, int numParams)
{
    return static_cast<long>(stagingPanelPoints(numPoints, numParams)) * (3L * numParams + 1);
}

long callScratchLength(int numParams, int wholeArrayPoints)
{
    const long length = std::max(tileScratchLength(numParams), symmetricScratchLength(numParams));
    return wholeArrayPoints > 0 ? std::max(length, stagingLength(wholeArrayPoints, numParams))
                                : length;
}
