// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Helpers shared by the colourisers; not part of their interface.

#include "core/data/services/tiles/tile_colorizer.h"

#include <span>
#include <vector>

namespace qf::color_stops {

// ln x / ln 10 with ln 10 as the literal below (1000 gives 2.9999999999999996), not std::log10.
double log10Of(double x);
// 10^x, exact for the whole powers 0..3.
double pow10Of(double x);

// Stop i of n at min + i / (n - 1) * (max - min); one colour sits at min.
std::vector<ColorStop> evenStops(std::span<const Rgb> colors, double min, double max);

// The ramp colour at position x: the end colours outside the stops, else the first adjacent
// pair (a, b) with a <= x <= b blended linearly, channels rounded half away from zero. Grey
// (128, 128, 128) without stops. NaN x falls between no pair and gives the last colour.
Rgb colorAt(const std::vector<ColorStop> &stops, double x);

// colorAt for stops made by evenStops over [min, max]: the pair is found by arithmetic and
// then checked against the stops, so the colour is exactly colorAt's.
Rgb evenColorAt(const std::vector<ColorStop> &stops, double min, double max, double x);

// Which part of the ramp gives colorAt(stops, x): 0 at or below the first stop, stops.size()
// at or above the last (and for NaN), else the index of the stop closing the blended pair. It
// never falls as x grows, and within one part every channel of the colour is monotonic in x,
// so equal colours of one part at two positions hold for every position between them.
std::size_t partAt(const std::vector<ColorStop> &stops, double x);

}  // namespace qf::color_stops
