// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/utils/geo.h"

#include <cmath>
#include <numbers>

namespace qf {

namespace {
// Great-circle distance and starting bearing on a sphere, and a range check for positions. Angles
// come in as degrees and pass through the radian conversion here before any sine or cosine. The
// distance and bearing functions check nothing themselves, so a NaN coordinate comes out as a NaN
// result.
constexpr double toRad(double d) { return d * std::numbers::pi / 180.0; }
}  // namespace

double haversineDistance(double lat1, double lon1, double lat2, double lon2, double radiusMeters)
{
    const double dLat = toRad(lat2 - lat1);
    const double dLon = toRad(lon2 - lon1);
    const double a = std::sin(dLat / 2) * std::sin(dLat / 2)
        + std::cos(toRad(lat1)) * std::cos(toRad(lat2)) * std::sin(dLon / 2) * std::sin(dLon / 2);
    const double c = 2 * std::atan2(std::sqrt(a), std::sqrt(1 - a));
    return radiusMeters * c;
}

double initialBearing(double lat1, double lon1, double lat2, double lon2)
{
    const double phi1 = toRad(lat1);
    const double phi2 = toRad(lat2);
    const double dLon = toRad(lon2 - lon1);
    const double y = std::sin(dLon) * std::cos(phi2);
    const double x = std::cos(phi1) * std::sin(phi2) - std::sin(phi1) * std::cos(phi2) * std::cos(dLon);
    // atan2 takes the quadrant from both signs: from (0, 0) to (0, -1), y is negative and x is 0,
    // which gives -90, due west.
    return std::atan2(y, x) * 180.0 / std::numbers::pi;
}

bool isValidLatLng(double lat, double lon)
{
    return std::isfinite(lat) && std::isfinite(lon) && lat >= -90.0 && lat <= 90.0 && lon >= -180.0
        && lon <= 180.0;
}

}  // namespace qf
