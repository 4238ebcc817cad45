// The entry below computePotentials that runs a whole call as the tests
// and benchmarks say, and what a call reports of what it chose and did.
#ifndef KORVANE_CALLS_H
#define KORVANE_CALLS_H

#include "computations.h"

#include <cstddef>

// How a call is to be run, for the tests and benchmarks (the modules choose
// for themselves and take no setting).
struct CallSettings {
    bool choose = true;                     // choose the computation as computePotentials does
    RowComputation computation = plainLoop; // otherwise this one
    int maxWorkers = 0;                     // 0: one per CPU available, as computePotentials
    // To stand for memory or threads that cannot be had: the most scratch
    // blocks and threads the call may obtain (-1: as many as it asks for).
    int scratchLimit = -1;
    int threadLimit = -1;
    // Walk the call's blocks and pieces, and report them, without computing
    // or printing anything.
    bool dryRun = false;
    // Where the progress goes instead of the progress lines (null: the
    // lines).
    ProgressHook progress = nullptr;
    void *progressContext = nullptr;
};

// What a call chose and did.
struct CallReport {
    RowComputation computation = plainLoop;
    int workers = 0;           // threads that computed blocks (1: the calling thread alone)
    int numBlocks = 0;         // blocks handed out, in row order
    int firstBlockRows = 0;
    int largestBlockRows = 0;
    long long largestPiecePairs = 0; // the most pairs computed between two checks for an interrupt
    int blocksInFlight = 0;     // the most blocks handed to workers and not yet done (0: none)
    long long rowsOfBlocks = 0; // the rows of all the blocks handed out
    double totalPairs = 0.0;    // the pairs of the whole call
    // The tiles' vectors of terms that were not formed, every lane's term
    // too small to change its sum, and the terms in them (lanes each).
    long long skippedVectors = 0;
    long long skippedTerms = 0;
    // The points the plain tiles left out of a tile of rows whole, too far
    // from its rows' box for any term to count (their vectors counted
    // above).
    long long pointsLeftOut = 0;
    // The rows the tiles packed: a block's rows once for all its pieces (or,
    // for the symmetric rows, once for all its tiles on a worker).
    long long rowsPacked = 0;
};

// The whole call of computePotentials, run as settings say, with what it
// did in *report (when report is not null); everything else, the progress
// lines and the interrupt checks included, as computePotentials does.  A
// computation given must run here.
bool computePotentialsWith(const CallSettings &settings, std::ptrdiff_t numPoints,
                           const double *data, const double *scales, int numParams,
                           double *potentials, CallReport *report);

// The same for any points and rows: potentials[0 .. points.numRows-1] at
// the rows (computeFieldReporting).  Symmetric rows only where the rows
// are the points; korvane_fp's whole arrays only there too, with a factor
// for every point.
bool computeFieldWith(const CallSettings &settings, const PointSet &points, double *potentials,
                      CallReport *report);

// The settings of computePotentials itself.
inline CallSettings chosenByTheKernel()
{
    return CallSettings();
}

// The settings that run the given computation on up to maxWorkers workers.
inline CallSettings runningWith(RowComputation computation, int maxWorkers)
{
    CallSettings settings;
    settings.choose = false;
    settings.computation = computation;
    settings.maxWorkers = maxWorkers;
    return settings;
}

#endif
