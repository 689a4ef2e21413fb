// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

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

// Fixed decimals, rounded half away from zero, never "-0"; ASCII digits in every locale.
inline QString formatFixed(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    double r = roundHalfAwayFromZero(value * scale) / scale;
    if (r == 0)
        r = 0;
    return QString::number(r, 'f', decimals);
}

}  // namespace qf
