#include "centres.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

// A squared distance from which on exp(-4 * d) is 0 in double (exp of
// anything below about -745.13 is): the term takes nothing off, and is not
// computed.
const double farSquared = 746.0 / 4.0;
const double logTwo = 0.69314718055994531;

std::size_t at(std::ptrdiff_t i, int j, std::ptrdiff_t numPoints)
{
    return static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * static_cast<std::size_t>(numPoints);
}

// data with column j divided by factor * radii[j], column-major.
void divideColumns(const double *data, std::ptrdiff_t numPoints, int numParams, const double *radii,
                   double factor, double *out)
{
    for (int j = 0; j < numParams; ++j) {
        const double r = factor * radii[j];
        for (std::ptrdiff_t i = 0; i < numPoints; ++i) {
            out[at(i, j, numPoints)] = data[at(i, j, numPoints)] / r;
        }
    }
}

// Coordinates' work between two questions to the host: about 0.05 s.
const long long workPerQuestion = 1LL << 26;

// Row i of the divided points.
const double *rowOf(const double *rows, std::ptrdiff_t i, int numParams)
{
    return rows + static_cast<std::size_t>(i) * numParams;
}

// The squared distance of two divided rows, or a partial sum above bound
// as soon as one is.
double squaredDistance(const double *a, const double *b, int numParams, double bound)
{
    double sum = 0.0;
    for (int j = 0; j < numParams; ++j) {
        const double d = a[j] - b[j];
        sum += d * d;
        if (sum > bound) {
            break;
        }
    }
    return sum;
}

// The point of the highest potential, the lowest index on a tie.
std::ptrdiff_t candidate(const double *potentials, std::ptrdiff_t numPoints)
{
    std::ptrdiff_t c = 0;
    for (std::ptrdiff_t i = 1; i < numPoints; ++i) {
        if (potentials[i] > potentials[c]) {
            c = i;
        }
    }
    return c;
}

// Whether this thread's arithmetic rounds to nearest, the one rounding in
// which a term below half a potential's spacing leaves it as it is
// (downward and toward zero take p - it to the double below p, upward
// takes 0 - it below 0): 1 + 2^-60 and 1 - 2^-60 are both 1 then, and
// under no other rounding.  The arithmetic is asked itself, not
// fegetround, which reads the x87's rounding on x86 (a caller may set the
// SSE's apart from it); the volatile keeps the compiler from working the
// sums out itself.
bool roundsToNearest()
{
    volatile double kept = 0x1p-60;
    const double tiny = kept;
    return 1.0 + tiny == 1.0 && 1.0 - tiny == 1.0;
}

// Whether best * exp(-4 * sum) is so small beside p that p - it is p:
// below a 2^-59th of p's binade, far below half its spacing (the bound is
// taken on logarithms, with a factor of 2 to spare for their rounding).
// Never for p 0, which the term would make negative.
bool leavesAsItIs(double p, double sum, double logBest)
{
    if (p == 0.0) {
        return false;
    }
    int e = 0;
    std::frexp(p, &e); // |p| in [2^(e-1), 2^e)
    return -4.0 * sum < (e - 61) * logTwo - logBest;
}

// Takes the influence of the count-th centre c, of potential best, off every
// potential: the squared distances to c summed column by column into sums;
// where one is the least so far, nearest[i] becomes count.  With skipping,
// the terms that would leave a potential as it is (in rounding to nearest)
// are not computed; without, every one is.
void subtractCentre(const double *divided, std::ptrdiff_t numPoints, int numParams, std::ptrdiff_t c, int count,
                    double best, bool skipping, double *potentials, double *sums,
                    double *nearestSums, int *nearest)
{
    for (std::ptrdiff_t i = 0; i < numPoints; ++i) {
        sums[i] = 0.0;
    }
    for (int j = 0; j < numParams; ++j) {
        const double *column = divided + at(0, j, numPoints);
        const double zc = column[c];
        for (std::ptrdiff_t i = 0; i < numPoints; ++i) {
            const double d = column[i] - zc;
            sums[i] += d * d;
        }
    }
    const double logBest = std::log(best);
    for (std::ptrdiff_t i = 0; i < numPoints; ++i) {
        if (sums[i] < nearestSums[i]) {
            nearestSums[i] = sums[i];
            nearest[i] = count;
        }
        if (!skipping || (sums[i] < farSquared && !leavesAsItIs(potentials[i], sums[i], logBest))) {
            potentials[i] = potentials[i] - best * std::exp(-4.0 * sums[i]);
        }
    }
}

} // namespace

bool dividedCoordinatesFinite(const double *data, std::ptrdiff_t numPoints, int numParams,
                              const double *radii, double squash)
{
    for (int j = 0; j < numParams; ++j) {
        // A quotient's magnitude grows with the dividend's, so the largest
        // tells for the whole column.
        double largest = 0.0;
        for (std::ptrdiff_t i = 0; i < numPoints; ++i) {
            largest = std::max(largest, std::fabs(data[at(i, j, numPoints)]));
        }
        if (!std::isfinite(largest / radii[j]) || !std::isfinite(largest / (squash * radii[j]))) {
            return false;
        }
    }
    return true;
}

void divideByRadii(const double *data, std::ptrdiff_t numPoints, int numParams, const double *radii,
                   double *rows)
{
    for (std::ptrdiff_t i = 0; i < numPoints; ++i) {
        for (int j = 0; j < numParams; ++j) {
            rows[static_cast<std::size_t>(i) * numParams + j] = data[at(i, j, numPoints)] / radii[j];
        }
    }
}

int findCentres(const double *data, const double *rows, std::ptrdiff_t numPoints, int numParams,
                const CentreSettings &settings, double *potentials, std::ptrdiff_t *centres, int *nearest,
                double *scratch)
{
    const std::size_t size = static_cast<std::size_t>(numPoints) * numParams;
    double *far = scratch; // divided by squash * radii, column by column
    double *sums = scratch + size;
    double *nearestSums = sums + numPoints;
    for (std::ptrdiff_t i = 0; i < numPoints; ++i) {
        nearestSums[i] = INFINITY;
        nearest[i] = 0;
    }
    divideColumns(data, numPoints, numParams, settings.radii, settings.squash, far);

    // Centres between two questions.
    const long long perQuestion =
        std::max(1LL, workPerQuestion / (static_cast<long long>(numPoints) * numParams));
    long long sinceAsked = perQuestion - 1; // asked before the first centre too
    int count = 0;
    double first = 0.0;
    const bool skipping = roundsToNearest();
    while (count < settings.maxCentres) {
        if (settings.stopAsked && ++sinceAsked >= perQuestion) {
            sinceAsked = 0;
            if (settings.stopAsked()) {
                return -1;
            }
        }
        const std::ptrdiff_t c = candidate(potentials, numPoints);
        const double best = potentials[c];
        if (!(best > 0.0)) {
            break;
        }
        bool take = true;
        if (count == 0) {
            first = best;
        } else if (best > settings.accept * first) {
            take = true;
        } else if (best < settings.reject * first) {
            break;
        } else {
            // Far enough from the centres so far.
            const double *row = rowOf(rows, c, numParams);
            double least = INFINITY;
            for (int k = 0; k < count; ++k) {
                const double d =
                    squaredDistance(row, rowOf(rows, centres[k], numParams), numParams, least);
                if (d < least) {
                    least = d;
                }
            }
            take = std::sqrt(least) + best / first >= 1.0;
        }
        if (take) {
            subtractCentre(far, numPoints, numParams, c, count, best, skipping, potentials,
                           sums, nearestSums, nearest);
            centres[count++] = c;
        } else {
            potentials[c] = 0.0;
        }
    }
    return count;
}

bool labelPoints(const double *rows, std::ptrdiff_t numPoints, int numParams, const std::ptrdiff_t *centres,
                 int numCentres, const int *guesses, bool (*stopAsked)(), int *labels)
{
    if (numCentres == 0) {
        for (std::ptrdiff_t i = 0; i < numPoints; ++i) {
            labels[i] = 0;
        }
        return true;
    }
    // Points between two questions, by the most work a point takes.
    const long long perQuestion =
        std::max(1LL, workPerQuestion / (static_cast<long long>(numCentres) * numParams));
    for (std::ptrdiff_t i = 0; i < numPoints; ++i) {
        if (stopAsked && i % perQuestion == perQuestion - 1 && stopAsked()) {
            return false;
        }
        const double *row = rowOf(rows, i, numParams);
        const int guess = guesses ? guesses[i] : 0;
        // From the guess's distance, every centre nearer, or as near with a
        // lower label; the others stop as soon as their sum passes it.
        double best = squaredDistance(row, rowOf(rows, centres[guess], numParams), numParams, INFINITY);
        int label = guess;
        for (int k = 0; k < numCentres; ++k) {
            if (k == guess) {
                continue;
            }
            const double d = squaredDistance(row, rowOf(rows, centres[k], numParams), numParams, best);
            if (d < best || (d == best && k < label)) {
                best = d;
                label = k;
            }
        }
        labels[i] = label + 1;
    }
    return true;
}
