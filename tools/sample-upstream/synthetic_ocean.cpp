// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/sample-upstream/synthetic_ocean.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace qf::sample {

namespace {

// Computes an invented but repeatable ocean: a point on the sphere and a day go through formulas
// over gradient noise, so a value never depends on which tile asks for it. Land is a union of
// warped spherical caps, and coastDistance gives the signed distance to its edge in degrees,
// positive on land. The sea fields start from surface(), which bundles base temperature, eddies
// and coast distance, so that fronts, eddies and shelves coincide from field to field; they return
// NaN on land. The only shared data are the permutation table and the cap vectors, both constant
// once built.
constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Advances the caller's state, so repeated calls give a sequence fixed by the starting value.
// Unsigned overflow wraps, which the mixing relies on.
constexpr std::uint64_t splitMix(std::uint64_t &state)
{
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Our own shuffle, so that the world is the same with every standard library.
constexpr std::array<std::uint8_t, 512> makePermutation()
{
    std::array<std::uint8_t, 256> p{};
    for (int i = 0; i < 256; ++i)
        p[i] = std::uint8_t(i);
    std::uint64_t state = 0x51A7F1Eull;
    // Swaps each entry, from the top down, with one at or below it, so the table keeps every value
    // from 0 to 255 exactly once.
    for (int i = 255; i > 0; --i) {
        const int j = int(splitMix(state) % std::uint64_t(i + 1));
        const std::uint8_t t = p[i];
        p[i] = p[j];
        p[j] = t;
    }
    // The second copy spares noise() a wrap on nested lookups: an entry plus a coordinate plus 1
    // is at most 255 + 255 + 1 = 511.
    std::array<std::uint8_t, 512> doubled{};
    for (int i = 0; i < 512; ++i)
        doubled[i] = p[i & 255];
    return doubled;
}
constexpr std::array<std::uint8_t, 512> kPerm = makePermutation();

// Runs from 0 to 1 with zero slope and curvature at both ends, so no creases show where noise
// cells meet.
double fade(double t) { return t * t * t * (t * (t * 6 - 15) + 10); }
double lerp(double t, double a, double b) { return a + t * (b - a); }

// Dot product of the offset with a direction picked by the low four bits: hash 0 gives x + y, hash
// 5 gives -x + z.
double grad(int hash, double x, double y, double z)
{
    const int h = hash & 15;
    const double u = h < 8 ? x : y;
    const double v = h < 4 ? y : (h == 12 || h == 14 ? x : z);
    return ((h & 1) ? -u : u) + ((h & 2) ? -v : v);
}

// Gradient noise in about [-1, 1].
double noise(double x, double y, double z)
{
    // Floor rather than truncation keeps the fraction within 0 to 1 for negative input: -0.3 lies
    // in cell -1 (255 after the mask) at 0.7. The pattern repeats every 256 units.
    const double fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
    const int X = int(fx) & 255, Y = int(fy) & 255, Z = int(fz) & 255;
    x -= fx;
    y -= fy;
    z -= fz;
    const double u = fade(x), v = fade(y), w = fade(z);
    // Hashes the cell's eight corners; the blend below weighs their gradients along x, then y,
    // then z.
    const int A = kPerm[X] + Y, AA = kPerm[A] + Z, AB = kPerm[A + 1] + Z;
    const int B = kPerm[X + 1] + Y, BA = kPerm[B] + Z, BB = kPerm[B + 1] + Z;
    return lerp(w,
                lerp(v, lerp(u, grad(kPerm[AA], x, y, z), grad(kPerm[BA], x - 1, y, z)),
                     lerp(u, grad(kPerm[AB], x, y - 1, z), grad(kPerm[BB], x - 1, y - 1, z))),
                lerp(v, lerp(u, grad(kPerm[AA + 1], x, y, z - 1), grad(kPerm[BA + 1], x - 1, y, z - 1)),
                     lerp(u, grad(kPerm[AB + 1], x, y - 1, z - 1),
                          grad(kPerm[BB + 1], x - 1, y - 1, z - 1))));
}

struct Vec3 {
    double x, y, z;
};

// Fractal sum normalised to about [-1, 1]; offset decorrelates the fields from each other.
double fbm(const SpherePoint &p, double frequency, int octaves, Vec3 offset = {0, 0, 0})
{
    double sum = 0, amplitude = 1, norm = 0, f = frequency;
    for (int i = 0; i < octaves; ++i) {
        sum += amplitude * noise(p.x * f + offset.x, p.y * f + offset.y, p.z * f + offset.z);
        // Dividing by the summed amplitudes, 1.75 for three octaves, keeps the range alike for any
        // octave count.
        norm += amplitude;
        amplitude *= 0.5;
        f *= 2.0;
        // Shifts each octave, so that their lattice points, where noise is zero, do not coincide.
        offset = {offset.x + 17.3, offset.y - 9.1, offset.z + 4.7};
    }
    return sum / norm * 1.6;
}

// 0 up to e0, 1 from e1 on and a smooth rise between: (30, 60, 45) gives 0.5. The edges must
// differ, as their distance is a divisor.
double smoothstep(double e0, double e1, double x)
{
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// Land masses as overlapping spherical caps (lon, lat, radius in degrees), roughly where the
// real continents lie so that the globe reads at a glance.
struct Cap {
    double lon, lat, radius;
};
constexpr Cap kCaps[] = {
    // North and Central America, Greenland
    {-100, 50, 16}, {-88, 40, 10}, {-112, 38, 10}, {-120, 58, 12}, {-150, 64, 7}, {-95, 63, 11},
    {-75, 52, 8},   {-80, 35, 4},  {-102, 23, 6},  {-89, 16, 3.5}, {-82, 10, 2},  {-42, 72, 9},
    // South America
    {-60, -10, 15}, {-66, -28, 10}, {-70, -43, 5}, {-72, 4, 7}, {-40, -8, 5},
    // Europe, Africa, Arabia
    {15, 50, 9}, {32, 56, 12}, {-4, 40, 4.5}, {14, 63, 6}, {-2, 54, 2.5}, {12, 43, 3},
    {18, 10, 17}, {26, -14, 13}, {23, -28, 7}, {40, 6, 7}, {2, 22, 11}, {47, -19, 2.5}, {46, 24, 8},
    // Asia
    {90, 50, 22}, {60, 56, 14}, {110, 33, 13}, {78, 19, 7}, {104, 14, 6}, {130, 62, 13},
    {140, 37, 2.5}, {114, -1, 3.5}, {122, -5, 2.5}, {136, -4, 3}, {150, 66, 8},
    // Australia, New Zealand, Antarctica
    {134, -25, 13}, {146, -36, 4}, {172, -42, 2.5}, {0, -90, 22},
};

// A cap with its centre as a unit vector, so the angle to a point needs only a dot product and an
// acos; the radius stays in degrees.
struct CapVector {
    double x, y, z, radius;
};

// Built on first use. C++ guards the initialisation of a local static, so several workers may
// arrive here at once.
const std::vector<CapVector> &capVectors()
{
    static const std::vector<CapVector> caps = [] {
        std::vector<CapVector> out;
        for (const Cap &c : kCaps) {
            const SpherePoint p = SpherePoint::fromLonLat(c.lon, c.lat);
            out.push_back({p.x, p.y, p.z, c.radius});
        }
        return out;
    }();
    return caps;
}

// Eddies on a jittered 5-degree grid that drifts west; signed, about [-1, 1].
double eddyField(const SpherePoint &p, Day day)
{
    constexpr double kCell = 5.0;
    constexpr int kColumns = 72;
    const double lon = p.lon + 0.06 * day;
    const int cx = int(std::floor(lon / kCell));
    const int cy = int(std::floor(p.lat / kCell));
    const double cosLat = std::cos(p.lat * kDeg);
    double sum = 0;
    // Neighbouring cells count because an eddy reaches past its own. One two rows away is at least
    // 5.75 degrees off, against a largest radius of 1.5.
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            // The remainder of a negative number is negative in C++, hence the second step: column
            // -1 becomes 71. Both sides of the date line thus seed the same eddies.
            const int ix = ((cx + dx) % kColumns + kColumns) % kColumns;
            const int iy = cy + dy;
            std::uint64_t state = std::uint64_t(ix) * 0x9E37u + std::uint64_t(iy + 1000) * 0x85EBCA6Bu;
            // Keeps the top 53 bits, as many as a double holds exactly, giving a value from 0 to
            // just below 1.
            const auto unit = [&state] { return double(splitMix(state) >> 11) / double(1ull << 53); };
            if (unit() > 0.5)
                continue;
            // Placed by the unwrapped column, so the eddy stays beside the point even where the
            // seed column wraps.
            const double ex = (cx + dx + 0.15 + 0.7 * unit()) * kCell;
            const double ey = (iy + 0.15 + 0.7 * unit()) * kCell;
            const double radius = 0.6 + 0.9 * unit();
            const double amplitude = (unit() < 0.5 ? -1.0 : 1.0) * (0.4 + 0.6 * unit());
            // Degrees of longitude shrink towards the poles; the cosine keeps the eddies round.
            const double ddx = (lon - ex) * cosLat;
            const double ddy = p.lat - ey;
            sum += amplitude * std::exp(-(ddx * ddx + ddy * ddy) / (radius * radius));
        }
    }
    return sum;
}

// The second fmod brings negative days into range: -1 becomes 364.25.
double dayOfYear(Day day) { return std::fmod(std::fmod(day, 365.25) + 365.25, 365.25); }

// What the surface fields share: the temperature before its front is sharpened, the eddies and
// the distance to the coast.
struct Surface {
    double baseF;
    double eddy;
    double coast;
};

Surface surface(const SpherePoint &p, Day day, bool smoothed)
{
    // Moves the temperature bands up to 4 degrees north, peaking around day 171, and as far south
    // half a year later.
    const double season = 4.0 * std::sin(2 * kPi * (dayOfYear(day) - 80) / 365.25);
    const Vec3 drift{day * 0.004, day * 0.0027, -day * 0.0031};
    const double warp = 9.0 * fbm(p, 2.2, smoothed ? 2 : 4, drift);
    const double latW = std::clamp(p.lat - season + warp, -90.0, 90.0);
    // A negative base with the exponent 1.3 would give NaN.
    const double c = std::max(0.0, std::cos(latW * kDeg));
    return {30.0 + 56.0 * std::pow(c, 1.3), eddyField(p, day), ocean::coastDistance(p)};
}

// Steepens the temperature around 65: a base of 63.7 drops by about 3.8 and 66.3 gains as much, so
// a step of 2.6 becomes about 10.2.
double frontF(double baseF) { return 5.0 * std::tanh((baseF - 65.0) / 1.3); }

double temperatureOf(const Surface &s, const SpherePoint &p, bool smoothed)
{
    // Eddies act in full at the front and fade to a fifth of their strength far from it.
    const double nearFront = 0.2 + 0.8 * std::exp(-std::pow((s.baseF - 65.0) / 9.0, 2));
    double t = s.baseF + frontF(s.baseF) + 4.0 * s.eddy * nearFront;
    if (!smoothed)
        t += 0.35 * fbm(p, 14.0, 3, {3.1, 7.7, 1.3});
    return std::clamp(t, 32.0, 89.9);
}

double chlorophyllOf(const Surface &s, double temperature, const SpherePoint &p, bool smoothed)
{
    const double absLat = std::abs(p.lat);
    // Terms are added in log10, so each one multiplies the concentration. The base of -1.35 is
    // about 0.045; high latitudes, the equator, coasts and the front raise it, and positive eddies
    // lower it.
    double log10c = -1.35 + 1.0 * smoothstep(30, 60, absLat) + 0.45 * std::exp(-std::pow(p.lat / 4, 2))
                    + 1.2 * std::exp(std::min(s.coast, 0.0) / 1.0)
                    + 0.5 * std::exp(-std::pow((temperature - 65) / 4, 2)) - 0.35 * s.eddy
                    + 0.15 * fbm(p, 3.0, 2, {11, 5, 2});
    if (!smoothed)
        log10c += 0.35 * fbm(p, 10.0, 4, {2, 13, 8});
    return std::pow(10.0, std::clamp(log10c, -3.0, std::log10(21.0)));
}

}  // namespace

// Noise is sampled on x, y and z rather than on longitude and latitude, which avoids a seam at the
// date line and pinching at the poles.
SpherePoint SpherePoint::fromLonLat(double lon, double lat)
{
    const double la = lat * kDeg, lo = lon * kDeg;
    return {lon, lat, std::cos(la) * std::cos(lo), std::cos(la) * std::sin(lo), std::sin(la)};
}

namespace ocean {

double coastDistance(const SpherePoint &p, int octaves)
{
    // The caps are bent out of round by a slow warp, then roughened by finer noise.
    constexpr double kWarp = 0.11;
    double wx = p.x + kWarp * fbm(p, 1.7, 3, {3.3, 0.7, 9.1});
    double wy = p.y + kWarp * fbm(p, 1.7, 3, {8.2, 5.5, 1.9});
    double wz = p.z + kWarp * fbm(p, 1.7, 3, {0.4, 6.6, 4.4});
    // The warp moves the point off the unit sphere; without rescaling, the dot products below
    // would not be cosines.
    const double norm = std::sqrt(wx * wx + wy * wy + wz * wz);
    wx /= norm;
    wy /= norm;
    wz /= norm;
    double best = -180;
    for (const CapVector &c : capVectors()) {
        // Rounding can push the product just past 1, where acos returns NaN.
        const double dot = std::clamp(wx * c.x + wy * c.y + wz * c.z, -1.0, 1.0);
        // The largest value wins, which merges overlapping caps: 10 degrees from the centre of a
        // cap of radius 16 gives 6, 20 degrees gives -4.
        best = std::max(best, c.radius - std::acos(dot) / kDeg);
    }
    // octaves affects only this roughening, so a lower count smooths the coast without moving the
    // land masses.
    return best + 2.5 * fbm(p, 4.0, octaves, {0.5, 0.25, 0.125});
}

double elevation(const SpherePoint &p)
{
    const double d = coastDistance(p);
    if (d > 0) {
        // Highest where the noise crosses zero, which draws crests as lines; the fourth power
        // below narrows them.
        const double ridge = 1.0 - std::abs(fbm(p, 5.0, 3, {5, 0, 0}) / 1.6);
        const double hills = 0.5 + 0.5 * fbm(p, 20.0, 4, {1, 2, 3});
        return 2.0 + 90.0 * std::min(d, 6.0) + 2600.0 * std::pow(ridge, 4) * smoothstep(0.3, 3.0, d)
               + 250.0 * hills * smoothstep(0.0, 1.0, d);
    }
    const double s = -d;  // degrees offshore
    // The shelf falls from 5 at the coast to 150 one degree out; the next line takes it to 3200 at
    // 2.5 degrees and 4700 at 9.
    double depth = 5.0 + 145.0 * std::pow(std::min(s, 1.0), 1.3);
    depth += 3050.0 * smoothstep(1.0, 2.5, s) + 1500.0 * smoothstep(2.5, 9.0, s);
    depth += 250.0 * fbm(p, 30.0, 3, {7, 1, 4}) * smoothstep(1.5, 4.0, s);
    const double ridgeLine = noise(p.x * 0.9 + 40, p.y * 0.9, p.z * 0.9);
    depth -= 1600.0 * std::exp(-std::pow(ridgeLine / 0.12, 2)) * smoothstep(8.0, 14.0, s);
    // The minimum depth keeps sea points below zero, so the sign of the result tells land from
    // sea.
    return -std::max(depth, 3.0);
}

double seaTemperatureF(const SpherePoint &p, Day day, bool smoothed, double utcHour)
{
    const Surface s = surface(p, day, smoothed);
    if (s.coast > 0)
        return kNaN;
    double t = temperatureOf(s, p, smoothed);
    // A negative hour leaves the daily warming out.
    if (utcHour >= 0) {
        // Solar time, one hour per 15 degrees; the 48 keeps the sum positive. At 20 UTC and
        // longitude -90 it is 14, which adds about 1.14.
        const double local = std::fmod(utcHour + p.lon / 15.0 + 48.0, 24.0);
        if (local > 8 && local < 18)
            t += 1.2 * std::sin(kPi * (local - 8) / 10);
    }
    return std::clamp(t, 32.0, 89.9);
}

double chlorophyll(const SpherePoint &p, Day day, bool smoothed)
{
    const Surface s = surface(p, day, smoothed);
    if (s.coast > 0)
        return kNaN;
    return chlorophyllOf(s, temperatureOf(s, p, smoothed), p, smoothed);
}

double seaHeight(const SpherePoint &p, Day day)
{
    const Surface s = surface(p, day, false);
    if (s.coast > 0)
        return kNaN;
    return 0.45 * std::tanh((s.baseF - 65.0) / 1.8) + 0.25 * s.eddy + 0.04 * fbm(p, 6.0, 3, {9, 9, 1});
}

double mixedLayerDepth(const SpherePoint &p, Day day)
{
    const Surface s = surface(p, day, false);
    if (s.coast > 0)
        return kNaN;
    const double annual = std::cos(2 * kPi * (dayOfYear(day) - 15) / 365.25);
    // Runs from 0 in summer to 1 in winter, with the sign turned for the southern hemisphere.
    const double winter = 0.5 + 0.5 * (p.lat >= 0 ? annual : -annual);
    const double log10m = 1.35 + 0.9 * smoothstep(25, 60, std::abs(p.lat)) * winter + 0.25 * s.eddy
                          + 0.15 * fbm(p, 5.0, 3, {4, 4, 9});
    return std::clamp(std::pow(10.0, log10m), 5.0, 999.0);
}

double salinity(const SpherePoint &p, Day day)
{
    const Surface s = surface(p, day, false);
    if (s.coast > 0)
        return kNaN;
    const double absLat = std::abs(p.lat);
    // Saltiest near 24 degrees, fresher at the equator, in high latitudes and by the coast, where
    // the coastal term fades to about 0.37 of its strength one degree out.
    const double psu = 34.6 + 1.6 * std::exp(-std::pow((absLat - 24) / 11, 2))
                       - 0.6 * std::exp(-std::pow(p.lat / 7, 2)) - 1.8 * std::exp(s.coast / 1.0)
                       - 1.2 * smoothstep(50, 75, absLat) + 0.25 * fbm(p, 6.0, 3, {1, 8, 8})
                       - 0.2 * s.eddy;
    return std::clamp(psu, 28.0, 41.0);
}

double oxygen(const SpherePoint &p, Day day)
{
    const Surface s = surface(p, day, false);
    if (s.coast > 0)
        return kNaN;
    const double t = temperatureOf(s, p, false);
    // Colder water holds more: before noise, 32 gives 360 and 82 gives 240.
    return std::clamp(360.0 - 2.4 * (t - 32.0) + 10.0 * fbm(p, 5.0, 3, {6, 2, 6}), 150.0, 400.0);
}

double aggregation(const SpherePoint &p, Day day)
{
    const Surface s = surface(p, day, false);
    if (s.coast > 0)
        return kNaN;
    const double front = std::exp(-std::pow((s.baseF - 65.0) / 5.0, 2));
    const double shelf = std::exp(s.coast / 1.5);
    return std::clamp(0.08 + 0.55 * front + 0.3 * shelf + 0.2 * std::abs(s.eddy)
                          + 0.12 * fbm(p, 8.0, 3, {5, 5, 5}),
                      0.0, 1.0);
}

double visibility(const SpherePoint &p, Day day)
{
    const Surface s = surface(p, day, false);
    if (s.coast > 0)
        return kNaN;
    const double chl = chlorophyllOf(s, temperatureOf(s, p, false), p, false);
    // Clearest at low chlorophyll, near 40, and about 8.3 at a concentration of 1; the next line
    // halves it at the coast.
    const double clear = 3.0 + 37.0 / (1.0 + 6.0 * std::pow(chl, 0.75));
    return clear * (1.0 - 0.5 * std::exp(s.coast / 0.4));
}

double cloudCover(const SpherePoint &p, Day day)
{
    // Whole days jump to unrelated weather; hours within a day move it along.
    const double whole = std::floor(day);
    // Day 10.5 shifts x by 37 + 0.3, while y and z change only at whole days.
    const Vec3 offset{whole * 3.7 + (day - whole) * 0.6, whole * 1.9, whole * 2.3};
    const double absLat = std::abs(p.lat);
    const double c = fbm(p, 4.0, 5, offset) + 0.15 * smoothstep(40, 60, absLat)
                     + 0.12 * std::exp(-std::pow((p.lat - 6) / 5, 2));
    // Below 0.1 the sky is clear and above 0.5 fully covered. Land gets a value too, as no coast
    // test applies.
    return smoothstep(0.1, 0.5, c);
}

}  // namespace ocean

}  // namespace qf::sample
