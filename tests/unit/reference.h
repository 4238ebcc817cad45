// The formula written out as a plain loop, for the tests to hold the
// kernel's rows against, and the bits of a double.
#ifndef KORVANE_REFERENCE_H
#define KORVANE_REFERENCE_H

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

struct Reference {
    std::vector<double> potentials; // the formula in its order, with std::exp
    std::vector<double> leeway;     // per row: one ulp of every term, summed
};

// The formula in the order of the formula: difference, product, square,
// sums over j and k in increasing order, exp of sum * (-4.0).
inline Reference referencePotentials(int n, const std::vector<double> &x,
                                     const std::vector<double> &s, int m)
{
    Reference ref{std::vector<double>(n, 0.0), std::vector<double>(n, 0.0)};
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < n; ++k) {
            double sum = 0.0;
            for (int j = 0; j < m; ++j) {
                const double d = (x[i + j * n] - x[k + j * n]) * s[k + j * n];
                sum = sum + d * d;
            }
            const double term = std::exp(sum * (-4.0));
            ref.potentials[i] = ref.potentials[i] + term;
            ref.leeway[i] += std::nextafter(term, 2.0) - term;
        }
    }
    return ref;
}

inline std::uint64_t bitsOf(double value)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

#endif
