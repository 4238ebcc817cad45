// The subtractive steps of subtractive clustering (S. Chiu, 1994), after
// the potentials: the centres, one after the other, and the nearest centre
// of every point.  Free functions over column-major double arrays; nothing
// here knows about the host.
//
// The points are numPoints rows of numParams coordinates in `data`, element
// (i, j) at i + j * numPoints, already scaled as the caller wants them (by
// korvane_cluster, to [0, 1] in each column).  Distances are measured in
// units of a radius per column: the coordinates are divided by the radius
// first, and the squared distance of two points is the sum over j, in
// increasing j, of the squares of the differences of their divided
// coordinates.
#ifndef KORVANE_CENTRES_H
#define KORVANE_CENTRES_H

#include <cstddef>

struct CentreSettings {
    const double *radii = nullptr; // numParams of them, positive
    double squash = 1.25;          // the influence taken off reaches squash * radii
    double accept = 0.5;           // above accept * P1 a candidate is a centre
    double reject = 0.15;          // below reject * P1 the search ends
    int maxCentres = 1;            // the search ends with this many
    // Asked between centres, about every 0.05 s of work: true to stop (null:
    // never asked).
    bool (*stopAsked)() = nullptr;
};

// Whether every coordinate of data divided by radii[j], and by squash *
// radii[j], is finite, as divideByRadii and findCentres divide them: where
// one is not, a point's distance to itself is NaN, and the steps cannot
// measure it.
bool dividedCoordinatesFinite(const double *data, std::ptrdiff_t numPoints, int numParams,
                              const double *radii, double squash);

// The points with coordinate j divided by radii[j], point after point
// (numPoints rows of numParams): the rows that findCentres and labelPoints
// measure distances between.
void divideByRadii(const double *data, std::ptrdiff_t numPoints, int numParams, const double *radii,
                   double *rows);

// Finds the centres, in the order found, into centres[0 .. count-1]
// (indices of points; room for maxCentres of them), and returns count, or
// -1 when settings.stopAsked said to stop.  rows: divideByRadii's of data
// and settings.radii.  potentials holds every point's potential on entry
// and what is left of it on return.  The candidate is the point of the
// highest potential P (the lowest index on a tie); while P > 0:
//   - P > accept * P1 (P1 the first centre's): a centre;
//   - P < reject * P1: the search ends;
//   - otherwise a centre when D + P / P1 >= 1, D being its distance to the
//     nearest centre so far (none before the first, which is so always
//     taken), else its potential is set to 0 and the next is taken.
// A new centre c of potential P(c) takes
//     P(c) * exp(-4 * (squared distance of i and c in units of squash * radii))
// off every potential P(i); a term too small to change P(i) is not computed.
// nearest[i]: the position in centres of the centre nearest to point i in
// units of squash * radii (a guess for labelPoints).  scratch: numPoints *
// (numParams + 2) doubles.
int findCentres(const double *data, const double *rows, std::ptrdiff_t numPoints, int numParams,
                const CentreSettings &settings, double *potentials, std::ptrdiff_t *centres,
                int *nearest,
                double *scratch);

// The nearest centre of every point, between rows (divideByRadii's; ties:
// the lower label), into labels[i] as 1 .. numCentres (0 with no centre).
// guesses (null: none) are a centre's position for each point to measure
// from first, which saves time where it is near.  Asks stopAsked (null:
// never) about every 0.05 s of work, as findCentres does; false when it
// said to stop (the labels are then incomplete).
bool labelPoints(const double *rows, std::ptrdiff_t numPoints, int numParams,
                 const std::ptrdiff_t *centres,
                 int numCentres, const int *guesses, bool (*stopAsked)(), int *labels);

#endif
