// The subtractive steps against the same steps written out plainly: every
// term computed, every centre measured in full.  The centres, what is left
// of the potentials and the labels must be the same to the last bit: the
// terms too small to change a potential, and the centres a point's sum
// passes early, are left out only where that changes nothing.
#include "centres.h"

#include "random_values.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <string>
#include <vector>

namespace {

struct Outcome {
    std::vector<std::ptrdiff_t> centres;
    std::vector<double> left;
    std::vector<int> labels;
};

double divided(const std::vector<double> &x, int n, int i, int j, double r)
{
    return x[i + static_cast<std::size_t>(j) * n] / r;
}

// The squared distance of points i and k, each coordinate j divided by
// factor * radii[j] first.
double squaredDistance(const std::vector<double> &x, int n, int m, int i, int k,
                       const std::vector<double> &radii, double factor)
{
    double d = 0.0;
    for (int j = 0; j < m; ++j) {
        const double e = divided(x, n, i, j, factor * radii[j]) - divided(x, n, k, j, factor * radii[j]);
        d += e * e;
    }
    return d;
}

// The steps as centres.h says them.
Outcome written(const std::vector<double> &x, int n, int m, const std::vector<double> &radii,
                std::vector<double> p, double squash, double accept, double reject, int most)
{
    Outcome out;
    double first = 0.0;
    while (static_cast<int>(out.centres.size()) < most) {
        int c = 0;
        for (int i = 1; i < n; ++i) {
            if (p[i] > p[c]) {
                c = i;
            }
        }
        if (!(p[c] > 0.0)) {
            break;
        }
        bool take = true;
        if (out.centres.empty()) {
            first = p[c];
        } else if (p[c] > accept * first) {
        } else if (p[c] < reject * first) {
            break;
        } else {
            double nearest = INFINITY;
            for (int k : out.centres) {
                nearest = std::min(nearest, std::sqrt(squaredDistance(x, n, m, c, k, radii, 1.0)));
            }
            take = nearest + p[c] / first >= 1.0;
        }
        if (take) {
            out.centres.push_back(c);
            const double best = p[c];
            for (int i = 0; i < n; ++i) {
                p[i] = p[i] - best * std::exp(-4.0 * squaredDistance(x, n, m, i, c, radii, squash));
            }
        } else {
            p[c] = 0.0;
        }
    }
    out.left = p;
    for (int i = 0; i < n; ++i) {
        double best = INFINITY;
        int label = 0;
        for (std::size_t k = 0; k < out.centres.size(); ++k) {
            const double d = squaredDistance(x, n, m, i, out.centres[k], radii, 1.0);
            if (d < best) {
                best = d;
                label = static_cast<int>(k) + 1;
            }
        }
        out.labels.push_back(label);
    }
    return out;
}

std::vector<double> dividedRows(const std::vector<double> &x, int n, int m,
                                const std::vector<double> &radii)
{
    std::vector<double> rows(static_cast<std::size_t>(n) * m);
    divideByRadii(x.data(), n, m, radii.data(), rows.data());
    return rows;
}

Outcome computed(const std::vector<double> &x, int n, int m, const std::vector<double> &radii,
                 std::vector<double> p, double squash, double accept, double reject, int most)
{
    Outcome out;
    std::vector<std::ptrdiff_t> centres(most);
    std::vector<int> nearest(n);
    const std::vector<double> rows = dividedRows(x, n, m, radii);
    std::vector<double> scratch(static_cast<std::size_t>(n) * (m + 2));
    const CentreSettings settings{radii.data(), squash, accept, reject, most, nullptr};
    const int count = findCentres(x.data(), rows.data(), n, m, settings, p.data(), centres.data(),
                                  nearest.data(), scratch.data());
    out.centres.assign(centres.begin(), centres.begin() + count);
    out.left = p;
    out.labels.resize(n);
    labelPoints(rows.data(), n, m, centres.data(), count, nearest.data(), nullptr, out.labels.data());
    return out;
}

// Potentials of x with the factors 1 / radii, the formula in its order.
std::vector<double> potentialsOf(const std::vector<double> &x, int n, int m,
                                 const std::vector<double> &radii)
{
    std::vector<double> p(n, 0.0);
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < n; ++k) {
            double d = 0.0;
            for (int j = 0; j < m; ++j) {
                const double e = (x[i + static_cast<std::size_t>(j) * n] -
                                  x[k + static_cast<std::size_t>(j) * n]) / radii[j];
                d += e * e;
            }
            p[i] += std::exp(-4.0 * d);
        }
    }
    return p;
}

// Points about a few centres in [0, 1]^m, column by column.
std::vector<double> clusters(int n, int m, int k, double width, unsigned seed)
{
    const std::vector<double> centres = randomValues(static_cast<std::size_t>(k) * m, 0.0, 1.0, seed);
    const std::vector<double> noise = randomValues(static_cast<std::size_t>(n) * m, -width, width, seed + 1);
    std::vector<double> x(static_cast<std::size_t>(n) * m);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < m; ++j) {
            x[i + static_cast<std::size_t>(j) * n] = centres[i % k + static_cast<std::size_t>(j) * k] +
                                                     noise[i + static_cast<std::size_t>(j) * n];
        }
    }
    return x;
}

struct Case {
    const char *what;
    std::vector<double> x;
    int n;
    int m;
    std::vector<double> radii;
    double squash, accept, reject;
    int most;
};

std::vector<Case> cases()
{
    std::vector<double> twins = clusters(40, 2, 4, 0.02, 5);
    for (int j = 0; j < 2; ++j) {
        // Points 20 .. 39 are points 0 .. 19 again: equal potentials, ties.
        for (int i = 20; i < 40; ++i) {
            twins[i + j * 40] = twins[i - 20 + j * 40];
        }
    }
    return {
        {"four clusters in 3 columns", clusters(300, 3, 4, 0.1, 1), 300, 3, {0.3, 0.3, 0.3}, 1.5, 0.5, 0.15, 300},
        {"radii of their own per column", clusters(200, 4, 3, 0.15, 2), 200, 4, {0.2, 0.5, 0.3, 0.8}, 1.25, 0.5, 0.15, 200},
        // Nearly every point a centre: most terms too small to count, most
        // labels from a point's own centre.
        {"small radii in 20 columns", randomValues(400 * 20, 0.0, 1.0, 3), 400, 20,
         std::vector<double>(20, 0.15), 1.5, 0.5, 0.15, 400},
        // Candidates set to 0 and then taken more off: negative potentials.
        {"many candidates refused", clusters(250, 2, 5, 0.2, 4), 250, 2, {0.1, 0.1}, 1.5, 0.95, 0.0, 250},
        {"Accept 1: the first always a centre", clusters(100, 2, 2, 0.1, 6), 100, 2, {0.3, 0.3}, 1.5, 1.0, 0.15, 100},
        {"Accept 0: every candidate", clusters(60, 2, 3, 0.1, 7), 60, 2, {0.05, 0.05}, 1.5, 0.0, 0.0, 60},
        {"at most 3 centres", clusters(200, 2, 6, 0.05, 8), 200, 2, {0.1, 0.1}, 1.5, 0.5, 0.15, 3},
        {"equal points: ties to the lower index", twins, 40, 2, {0.2, 0.2}, 1.5, 0.5, 0.15, 40},
        {"far apart: terms that underflow", clusters(100, 3, 4, 0.01, 9), 100, 3, {0.01, 0.01, 0.01}, 1.5, 0.5, 0.15, 100},
    };
}

// In each rounding the caller may have set: the steps as written, in the
// same rounding.
TEST(Centres, TheStepsAsWrittenBitForBit)
{
    const struct {
        int mode;
        const char *name;
    } roundings[] = {{FE_TONEAREST, "to nearest"},
                     {FE_UPWARD, "upward"},
                     {FE_DOWNWARD, "downward"},
                     {FE_TOWARDZERO, "toward zero"}};
    for (const auto &rounding : roundings) {
        for (const Case &c : cases()) {
            SCOPED_TRACE(std::string(c.what) + ", rounding " + rounding.name);
            const std::vector<double> p = potentialsOf(c.x, c.n, c.m, c.radii);
            ASSERT_EQ(std::fesetround(rounding.mode), 0);
            const Outcome expected =
                written(c.x, c.n, c.m, c.radii, p, c.squash, c.accept, c.reject, c.most);
            const Outcome got =
                computed(c.x, c.n, c.m, c.radii, p, c.squash, c.accept, c.reject, c.most);
            std::fesetround(FE_TONEAREST);
            ASSERT_FALSE(expected.centres.empty());
            EXPECT_EQ(got.centres, expected.centres);
            EXPECT_EQ(got.labels, expected.labels);
            ASSERT_EQ(got.left.size(), expected.left.size());
            int differing = 0;
            for (std::size_t i = 0; i < got.left.size(); ++i) {
                differing += got.left[i] != expected.left[i];
            }
            EXPECT_EQ(differing, 0) << "of " << got.left.size() << " potentials left";
        }
    }
}

// The rules at their edges, on potentials given, with a squash so small
// that no centre takes anything off another point: a candidate at D + P/P1
// exactly 1 is a centre; one at exactly Accept * P1 is not taken for that
// alone but measured (and refused when near); one at exactly Reject * P1 is
// measured too (and taken when far).
TEST(Centres, TheRulesAtTheirEdges)
{
    struct Edge {
        const char *what;
        std::vector<double> x, p;
        double accept, reject;
        std::vector<std::ptrdiff_t> centres;
        std::vector<double> left;
    };
    const std::vector<Edge> edges{
        {"D 0.5, P/P1 0.5", {0.0, 0.5}, {2.0, 1.0}, 0.6, 0.1, {0, 1}, {0.0, 0.0}},
        {"P at Accept * P1, D 0.1", {0.0, 0.1, 5.0}, {1.0, 0.5, 0.1}, 0.5, 0.15, {0}, {0.0, 0.0, 0.1}},
        {"P at Reject * P1, D 5", {0.0, 5.0}, {1.0, 0.25}, 0.5, 0.25, {0, 1}, {0.0, 0.0}},
    };
    const std::vector<double> radii{1.0};
    for (const Edge &e : edges) {
        SCOPED_TRACE(e.what);
        const int n = static_cast<int>(e.x.size());
        const Outcome got = computed(e.x, n, 1, radii, e.p, 0.001, e.accept, e.reject, n);
        EXPECT_EQ(got.centres, e.centres);
        EXPECT_EQ(got.left, e.left);
    }
}

// Asked between centres whether to stop, about every 2^26 coordinates'
// work and before the first centre: told to stop, -1 at once; told to go
// on, the centres as without being asked.  The labels are asked as often,
// by the most work a point takes (a distance to every centre): told to
// stop, false; told to go on, the labels as without being asked.
int questions = 0;
bool stopAlways()
{
    ++questions;
    return true;
}
bool stopNever()
{
    ++questions;
    return false;
}

TEST(Centres, StopWhenAsked)
{
    for (const Case &c : {cases()[2], Case{"2048 points of 1024 coordinates", {}, 2048, 1024, {}, 1.5, 0.5, 0.15, 70}}) {
        SCOPED_TRACE(c.what);
        std::vector<double> x = c.x;
        std::vector<double> radii = c.radii;
        if (x.empty()) {
            // Far apart in one coordinate, so that each is a centre: 2^21
            // coordinates, a question every 32 centres, 3 in all.
            x.assign(static_cast<std::size_t>(c.n) * c.m, 0.0);
            for (int i = 0; i < c.n; ++i) {
                x[i] = i;
            }
            radii.assign(c.m, 0.01);
        }
        const std::vector<double> p(c.n, 1.0);
        std::vector<std::ptrdiff_t> centres(c.most);
        std::vector<int> nearest(c.n);
        const std::vector<double> rows = dividedRows(x, c.n, c.m, radii);
        std::vector<double> scratch(static_cast<std::size_t>(c.n) * (c.m + 2));
        std::vector<double> left = p;
        questions = 0;
        CentreSettings settings{radii.data(), c.squash, c.accept, c.reject, c.most, stopAlways};
        EXPECT_EQ(findCentres(x.data(), rows.data(), c.n, c.m, settings, left.data(),
                              centres.data(), nearest.data(), scratch.data()),
                  -1);
        EXPECT_EQ(questions, 1);
        questions = 0;
        left = p;
        settings.stopAsked = stopNever;
        const int count = findCentres(x.data(), rows.data(), c.n, c.m, settings, left.data(),
                                      centres.data(), nearest.data(), scratch.data());
        const Outcome expected = written(x, c.n, c.m, radii, p, c.squash, c.accept, c.reject, c.most);
        EXPECT_EQ(std::vector<std::ptrdiff_t>(centres.begin(), centres.begin() + count),
                  expected.centres);
        const int perQuestion = std::max(1, (1 << 26) / (c.n * c.m));
        EXPECT_EQ(questions, (count + perQuestion - 1) / perQuestion);

        const int pointsPerQuestion = std::max(1, (1 << 26) / (count * c.m));
        std::vector<int> labels(c.n);
        questions = 0;
        EXPECT_EQ(labelPoints(rows.data(), c.n, c.m, centres.data(), count, nearest.data(),
                              stopAlways, labels.data()),
                  c.n < pointsPerQuestion);
        EXPECT_EQ(questions, c.n < pointsPerQuestion ? 0 : 1);
        questions = 0;
        EXPECT_TRUE(labelPoints(rows.data(), c.n, c.m, centres.data(), count, nearest.data(),
                                stopNever, labels.data()));
        EXPECT_EQ(questions, c.n / pointsPerQuestion);
        EXPECT_EQ(labels, expected.labels);
    }
}

// The labels do not depend on the guesses, which only save time: none, the
// first centre, the last, or findCentres's; a point halfway between two
// centres goes to the lower label whichever it is measured from first.
TEST(Centres, LabelsWhateverTheGuesses)
{
    std::vector<Case> all = cases();
    // Two groups and a point exactly halfway (in units of the radius).
    std::vector<double> halfway(21, 0.0);
    for (int i = 10; i < 20; ++i) {
        halfway[i] = 1.0;
    }
    halfway[20] = 0.5;
    all.push_back({"a point halfway", halfway, 21, 1, {0.25}, 1.5, 0.5, 0.15, 21});
    for (const Case &c : all) {
        SCOPED_TRACE(c.what);
        const std::vector<double> p = potentialsOf(c.x, c.n, c.m, c.radii);
        const Outcome expected = written(c.x, c.n, c.m, c.radii, p, c.squash, c.accept, c.reject, c.most);
        const int count = static_cast<int>(expected.centres.size());
        const std::vector<double> rows = dividedRows(c.x, c.n, c.m, c.radii);
        for (int guess : {-1, 0, count - 1}) {
            std::vector<int> guesses(c.n, guess);
            std::vector<int> labels(c.n);
            labelPoints(rows.data(), c.n, c.m, expected.centres.data(), count,
                        guess < 0 ? nullptr : guesses.data(), nullptr, labels.data());
            EXPECT_EQ(labels, expected.labels) << "guess " << guess;
        }
    }
    // A centre whose partial sum equals the guess's distance before its
    // last column: measured in full (2, not 1), so not taken for the tie.
    const std::vector<double> x{1.0, 1.0, 0.0, 1.0, 0.0, 0.0}; // (1,1) (1,0) (0,0)
    const std::vector<double> rows = dividedRows(x, 3, 2, {1.0, 1.0});
    const std::vector<std::ptrdiff_t> centres{0, 1};
    const std::vector<int> guesses{1, 1, 1};
    std::vector<int> labels(3);
    labelPoints(rows.data(), 3, 2, centres.data(), 2, guesses.data(), nullptr, labels.data());
    EXPECT_EQ(labels, (std::vector<int>{1, 2, 2}));
}

} // namespace
