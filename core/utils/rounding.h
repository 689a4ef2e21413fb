// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cmath>
#include <cstdint>

namespace qf {

// Half away from zero (2.5 -> 3, -2.5 -> -3), never banker's or printf rounding.
inline double roundHalfAwayFromZero(double value) { return std::round(value); }

// Rounded and clamped into [lo, hi]; NaN gives lo.
inline std::int64_t roundToInt(double value, std::int64_t lo, std::int64_t hi)
{
    if (std::isnan(value))
        return lo;
    const double r = std::round(value);
    if (r <= static_cast<double>(lo))
        return lo;
    if (r >= static_cast<double>(hi))
        return hi;
    return static_cast<std::int64_t>(r);
}

}  // namespace qf
