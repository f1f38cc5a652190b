#pragma once

#include <algorithm>
#include <climits>
#include <cmath>

// Rounds to the nearest whole number, halves to the even neighbour (12.5 gives 12, 37.5 gives 38), as the
// progress values have always been rounded. Out-of-range values saturate instead of overflowing.
inline int RoundHalfEven(double value)
{
    if (std::isnan(value))
        return 0;
    const double rounded = std::nearbyint(std::clamp(value, double(INT_MIN), double(INT_MAX)));
    return static_cast<int>(rounded);
}
