// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/tiles/color_stops.h"

#include <algorithm>
#include <cmath>

namespace qf::color_stops {

// Spreads colours over a number range and finds the colour or the interval that belongs to a
// value. evenStops builds the list that the lookups take; these need stops in ascending order of
// value. colorAt searches any such list, evenColorAt starts from a computed guess for evenly
// spaced stops, and both mix neighbours through blend.
double log10Of(double x)
{
    return std::log(x) / 2.302585092994046;
}

double pow10Of(double x)
{
    return std::pow(10.0, x);
}

std::vector<ColorStop> evenStops(std::span<const Rgb> colors, double min, double max)
{
    std::vector<ColorStop> stops;
    stops.reserve(colors.size());
    const std::size_t n = colors.size();
    for (std::size_t i = 0; i < n; ++i) {
        // A single colour sits at min, which avoids 0/0. Three colours over 0 to 10 land at 0, 5
        // and 10.
        const double value = n == 1 ? min : min + double(i) / double(n - 1) * (max - min);
        stops.push_back({colors[i].r, colors[i].g, colors[i].b, value});
    }
    return stops;
}

namespace {

Rgb blend(const ColorStop &a, const ColorStop &b, double x)
{
    // Callers pass a.value < x <= b.value, so the divisor is above zero and t stays within 0 to 1.
    const double t = (x - a.value) / (b.value - a.value);
    const auto channel = [t](std::uint8_t from, std::uint8_t to) {
        return static_cast<std::uint8_t>(std::round(from + (to - from) * t));
    };
    return {channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b)};
}

}  // namespace

Rgb colorAt(const std::vector<ColorStop> &stops, double x)
{
    if (stops.empty())
        return {128, 128, 128};
    const ColorStop &first = stops.front();
    const ColorStop &last = stops.back();
    // Also answers for a single stop together with the next test, which sends NaN to the last
    // colour.
    if (x <= first.value)
        return {first.r, first.g, first.b};
    if (x >= last.value || std::isnan(x))
        return {last.r, last.g, last.b};
    // The first stop at or past x closes the first pair that holds x: every earlier stop lies
    // below x, so no earlier pair can hold it.
    const auto it = std::lower_bound(stops.begin() + 1, stops.end(), x,
                                     [](const ColorStop &s, double v) { return s.value < v; });
    return blend(*(it - 1), *it, x);
}

Rgb evenColorAt(const std::vector<ColorStop> &stops, double min, double max, double x)
{
    const std::size_t n = stops.size();
    // The negated comparisons are also true for NaN, so colorAt handles it.
    if (n < 2 || !(x > stops.front().value) || !(x < stops.back().value))
        return colorAt(stops, x);
    // Guess the closing stop j (the first with value >= x), then step to the exact one.
    std::size_t j = std::size_t(std::clamp((x - min) / (max - min) * double(n - 1), 0.0,
                                           double(n - 2))) + 1;
    // With 5 stops over 0 to 100 and x = 60 the guess is 2 + 1 = 3, and neither loop moves; they
    // correct rounding and uneven spacing.
    while (j > 1 && stops[j - 1].value >= x)
        --j;
    while (j < n - 1 && stops[j].value < x)
        ++j;
    return blend(stops[j - 1], stops[j], x);
}

// For stops 0, 5 and 10, x = 0 gives 0, 5 gives 1, 7 gives 2, and 10 or NaN gives 3.
std::size_t partAt(const std::vector<ColorStop> &stops, double x)
{
    if (stops.empty() || x <= stops.front().value)
        return 0;
    if (!(x < stops.back().value))
        return stops.size();
    return std::size_t(std::lower_bound(stops.begin() + 1, stops.end(), x,
                                        [](const ColorStop &s, double v) { return s.value < v; })
                       - stops.begin());
}

}  // namespace qf::color_stops
