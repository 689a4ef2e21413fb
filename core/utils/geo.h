// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace qf {

// Radius of the sphere on which the system measures distances, in metres.
inline constexpr double kEarthRadiusMeters = 6378137.0;

// Haversine great-circle distance in metres between two positions given latitude first, in
// degrees, on a sphere of the caller's radius.
double haversineDistance(double lat1, double lon1, double lat2, double lon2,
                         double radiusMeters = kEarthRadiusMeters);

// Initial great-circle bearing from the first position to the second, latitude first, in
// degrees clockwise from north in [-180, 180].
double initialBearing(double lat1, double lon1, double lat2, double lon2);

// True when lat and lon are finite and within [-90, 90] and [-180, 180].
bool isValidLatLng(double lat, double lon);

}  // namespace qf
