// The formula written out as a plain loop, for the tests to hold the
// kernel's rows against, and the bits of a double.
#ifndef KORVANE_REFERENCE_H
#define KORVANE_REFERENCE_H

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

// The formula in the order of the formula: difference, product, square,
// sums over j and k in increasing order, exp of sum * (-4.0), with the given
// exponential; with leeway, also one ulp of every term of a row, summed.
inline std::vector<double> formulaWith(double (*exponential)(double), int n,
                                       const std::vector<double> &x,
                                       const std::vector<double> &s, int m,
                                       std::vector<double> *leeway = nullptr)
{
    std::vector<double> potentials(n, 0.0);
    if (leeway) {
        leeway->assign(n, 0.0);
    }
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < n; ++k) {
            double sum = 0.0;
            for (int j = 0; j < m; ++j) {
                const double d = (x[i + j * n] - x[k + j * n]) * s[k + j * n];
                sum = sum + d * d;
            }
            const double term = exponential(sum * (-4.0));
            potentials[i] = potentials[i] + term;
            if (leeway) {
                (*leeway)[i] += std::nextafter(term, 2.0) - term;
            }
        }
    }
    return potentials;
}

inline double libraryExp(double x)
{
    return std::exp(x);
}

// The formula with std::exp, and the inputs, for references with another
// exponential.
struct Reference {
    std::vector<double> potentials; // the formula in its order, with std::exp
    std::vector<double> leeway;     // per row: one ulp of every term, summed
    int n;
    int m;
    std::vector<double> x;
    std::vector<double> s;
};

inline Reference referencePotentials(int n, const std::vector<double> &x,
                                     const std::vector<double> &s, int m)
{
    Reference ref{{}, {}, n, m, x, s};
    ref.potentials = formulaWith(libraryExp, n, x, s, m, &ref.leeway);
    return ref;
}

inline std::uint64_t bitsOf(double value)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

#endif
