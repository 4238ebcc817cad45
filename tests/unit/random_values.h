// Reproducible uniform random doubles for the tests.
#ifndef KORVANE_RANDOM_VALUES_H
#define KORVANE_RANDOM_VALUES_H

#include <cstddef>
#include <random>
#include <vector>

// Draws count values from low up to, but not including, high; the engine is seeded afresh on each
// call, so equal arguments repeat the same values.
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

#endif
