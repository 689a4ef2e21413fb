// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace qf::sample {

// A position on the unit sphere, kept both as degrees and as a 3-D vector so that the noise is
// seamless across the antimeridian and the poles.
struct SpherePoint {
    double lon = 0;  // degrees east
    double lat = 0;  // degrees north
    double x = 0, y = 0, z = 0;

    static SpherePoint fromLonLat(double lon, double lat);
};

// Days since 2000-01-01 00:00 UTC; the fields drift with it, so every date has its own data.
using Day = double;

// A made-up but self-consistent world: one terrain with continents, shelves, slopes and abyss,
// and surface fields that follow it (warm tropics, a meandering front in each hemisphere,
// eddies shed along it, productive coasts). Every function is pure and safe on any thread.
// Ocean fields are NaN over land.
namespace ocean {

// Signed distance to the nearest coast in degrees, positive inland. Fewer octaves give a
// smoother coast (zone lines follow that one).
double coastDistance(const SpherePoint &p, int octaves = 8);
// Height in metres, sea floor negative.
double elevation(const SpherePoint &p);
inline bool isLand(const SpherePoint &p) { return coastDistance(p) > 0; }

// Sea-surface temperature in degrees Fahrenheit (32 to 90). smoothed drops the small scales;
// utcHour >= 0 adds the afternoon warming of hourly products.
double seaTemperatureF(const SpherePoint &p, Day day, bool smoothed, double utcHour = -1);
double chlorophyll(const SpherePoint &p, Day day, bool smoothed);  // mg/m3, 0.001 to 21
// Sea-surface height in metres; geostrophic currents follow its slope.
double seaHeight(const SpherePoint &p, Day day);
double mixedLayerDepth(const SpherePoint &p, Day day);  // metres, 5 to 999
double salinity(const SpherePoint &p, Day day);         // PSU
double oxygen(const SpherePoint &p, Day day);           // mmol/m3, 150 to 400
double aggregation(const SpherePoint &p, Day day);      // index 0 to 1
double visibility(const SpherePoint &p, Day day);       // metres
double cloudCover(const SpherePoint &p, Day day);       // 0 clear to 1 overcast, land too

}  // namespace ocean

}  // namespace qf::sample
