// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <optional>

namespace qf {

// A position in degrees, latitude first, north and east positive.
struct CoordinatePair {
    double latitude = 0;
    double longitude = 0;
    friend bool operator==(const CoordinatePair &, const CoordinatePair &) = default;
};

// Reads positions typed by the user, in the forms the settings formatters write: decimal
// degrees ("25.7617, -80.1918") and degrees, minutes and seconds with hemisphere letters
// (33°51'37"N 118°24'24"W). Only the letter gives the sign in the second form. Values
// outside -90..90 / -180..180, and numbers that are not finite, give none.
namespace CoordinateParsing {

std::optional<CoordinatePair> parsePair(const QString &text);
std::optional<double> parseSingle(const QString &text, bool isLatitude);

}  // namespace CoordinateParsing

}  // namespace qf
