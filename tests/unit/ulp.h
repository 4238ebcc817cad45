// Distance in units in the last place between two doubles of the same sign.
#ifndef KORVANE_ULP_H
#define KORVANE_ULP_H

#include <cmath>
#include <cstdint>
#include <cstring>

inline std::int64_t ulpDistance(double a, double b)
{
    if (a == b) {
        return 0;
    }
    if (std::isnan(a) || std::isnan(b) || std::signbit(a) != std::signbit(b)) {
        return INT64_MAX;
    }
    std::int64_t ia;
    std::int64_t ib;
    std::memcpy(&ia, &a, sizeof ia);
    std::memcpy(&ib, &b, sizeof ib);
    return ia > ib ? ia - ib : ib - ia;
}

#endif
