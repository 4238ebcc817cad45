// Reproducible uniform random doubles for the tests.
#ifndef KORVANE_RANDOM_VALUES_H
#define KORVANE_RANDOM_VALUES_H

#include <cstddef>
#include <random>
#include <vector>

inline std::vector<double> randomValues(std::size_t count, double low, double high, unsigned seed)
{
    std::mt19937_64 engine(seed);
    std::uniform_real_distribution<double> uniform(low, high);
    std::vector<double> values(count);
    for (double &v : values) {
        v = uniform(engine);
    }
    return values;
}

// One column of points where a term too small to change one sum may change
// another: a cluster A near 0, a cluster B at exp arguments of -28 to -46
// from it, whose sums are still tiny while only A's terms have reached
// them, and far points C beyond underflow from both, in this order.
inline std::vector<double> smallTermPoints()
{
    std::vector<double> x = randomValues(200, 0.0, 0.05, 31);
    for (double b : randomValues(200, 2.65, 3.4, 32)) {
        x.push_back(b);
    }
    for (double c : randomValues(60, 100.0, 100.05, 33)) {
        x.push_back(c);
    }
    return x;
}

#endif
