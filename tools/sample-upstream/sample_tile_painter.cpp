// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/sample-upstream/sample_tile_painter.h"

#include "core/data/services/tiles/raster_layer_catalogue.h"
#include "core/data/services/tiles/rgba_image.h"
#include "core/data/services/tiles/tile_registries.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace qf::sample {

namespace {

// Renders a synthetic ocean into 256 x 256 PNG tiles, with one function for each pixel encoding. A
// tile address becomes pixel-centre points on the sphere, the ocean model is sampled at each
// point, and the result is packed into the four bytes of the pixel. All painters but currents
// share the paint loop, which starts from a transparent image, so a pixel left unwritten means no
// value. The currents painter runs its own loop because it needs the heights of neighbouring
// pixels. The only state kept between calls is constant tables built on first use.
constexpr double kPi = 3.14159265358979323846;
constexpr double kEarthRadius = 6371000.0;
constexpr double kGravity = 9.81;
constexpr double kOmega = 7.2921e-5;
// Geostationary discs end where the app stops trusting them, a little beyond.
constexpr double kSatelliteReachDeg = 62.0;

// With log10 set, lo and hi bound the logarithm of the value, not the value itself.
struct Encoding {
    double lo;
    double hi;
    bool log10;
};

// The encodings are the catalogue's, so tiles and read-outs can never disagree.
Encoding encodingOf(OceanField field)
{
    const auto key = [field]() -> std::pair<QString, QString> {
        switch (field) {
        case OceanField::seaTemperature: return {QStringLiteral("SST"), QStringLiteral("GOES-EAST")};
        case OceanField::chlorophyll: return {QStringLiteral("Chl"), QStringLiteral("Smoothed")};
        case OceanField::seaHeight: return {QStringLiteral("Sea Surface Height"), {}};
        case OceanField::mixedLayerDepth: return {QStringLiteral("Mixed Layer Depth"), {}};
        case OceanField::salinity: return {QStringLiteral("SSS"), {}};
        case OceanField::oxygen: return {QStringLiteral("Dissolved Oxygen"), {}};
        case OceanField::aggregation: return {QStringLiteral("Productivity"), QStringLiteral("Aggregation")};
        case OceanField::visibility: break;
        }
        return {};
    }();
    const RasterLayerSpec *spec = specFor(key.first, key.second.isEmpty() ? std::nullopt : std::optional(key.second));
    // A field without a catalogue range, or without an entry, is coded linearly over 0 to 1.
    if (!spec || !spec->encodingRange)
        return {0, 1, false};
    return {spec->encodingRange->min, spec->encodingRange->max, spec->encodeLog10};
}

double angularDistanceDeg(double lon1, double lat1, double lon2, double lat2)
{
    // The dot product of two unit vectors is the cosine of their angle. Rounding can push it just
    // past 1, where acos would give NaN, hence the clamp.
    const SpherePoint a = SpherePoint::fromLonLat(lon1, lat1), b = SpherePoint::fromLonLat(lon2, lat2);
    return std::acos(std::clamp(a.x * b.x + a.y * b.y + a.z * b.z, -1.0, 1.0)) * 180.0 / kPi;
}

// Calls pixelFn once per pixel with its centre point and its four bytes. Latitude depends on the
// row alone, so it is computed outside the inner loop. If the PNG encoder fails, the result is an
// empty array.
template <typename PixelFn>
QByteArray paint(const TileAddress &tile, PixelFn &&pixelFn)
{
    RgbaImage image = RgbaImage::transparent(kTileSize, kTileSize);
    for (int py = 0; py < kTileSize; ++py) {
        const double lat = tile.latAt((py + 0.5) / kTileSize);
        for (int px = 0; px < kTileSize; ++px) {
            const SpherePoint p = SpherePoint::fromLonLat(tile.lonAt((px + 0.5) / kTileSize), lat);
            pixelFn(p, image.pixel(px, py));
        }
    }
    return encodePng(image).value_or(QByteArray());
}

void put(std::uint8_t *px, int r, int g, int b, int a = 255)
{
    px[0] = std::uint8_t(r);
    px[1] = std::uint8_t(g);
    px[2] = std::uint8_t(b);
    px[3] = std::uint8_t(a);
}

// Rounds a finite double to the bits of an IEEE half: sign, 5 exponent bits with bias 15, 10
// mantissa bits. For 2.8, frexp gives 0.7 and 2, so the exponent is 16, the mantissa 410 and the
// result 0x419A.
std::uint16_t toHalf(double v)
{
    const std::uint16_t sign = v < 0 ? 0x8000 : 0;
    const double a = std::fabs(v);
    if (a < 6.103515625e-05)  // subnormal: m x 2^-24 (m = 1024 is the smallest normal)
        return std::uint16_t(sign | std::uint16_t(std::lround(a / 5.960464477539063e-08)));
    int e = 0;
    const double f = std::frexp(a, &e);
    int exponent = e - 1 + 15;
    long mantissa = std::lround((f * 2 - 1) * 1024);
    // Rounding can fill the mantissa: 1.9999 gives 1024, which must carry into the exponent to
    // become 2.0.
    if (mantissa == 1024) {
        mantissa = 0;
        ++exponent;
    }
    // Too large for a half: hold at the largest finite value, 65504, rather than spill into the
    // infinity pattern.
    if (exponent >= 31)
        return std::uint16_t(sign | 0x7BFF);
    return std::uint16_t(sign | (exponent << 10) | mantissa);
}

struct Rgb {
    int r, g, b;
};

Rgb mix(Rgb a, Rgb b, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return {int(std::lround(a.r + (b.r - a.r) * t)), int(std::lround(a.g + (b.g - a.g) * t)),
            int(std::lround(a.b + (b.b - a.b) * t))};
}

// Spreads the colours evenly over t = 0 to 1 and needs at least two of them. With five colours, t
// = 0.375 scales to 1.5, halfway between the second and the third. The index stops at the last
// pair, so t = 1 does not read past the end.
Rgb ramp(const std::vector<Rgb> &colours, double t)
{
    t = std::clamp(t, 0.0, 1.0) * double(colours.size() - 1);
    const std::size_t i = std::min(std::size_t(t), colours.size() - 2);
    return mix(colours[i], colours[i + 1], t - double(i));
}

struct PaletteEntry {
    int r, g, b;
    double position;  // value, or its logarithm for chlorophyll
};

// Keys are "r,g,b" texts. The order of the map is kept, and nearestEntry relies on it ascending by
// value.
std::vector<PaletteEntry> parsePalette(std::span<const ColorMapEntry> map, bool log10)
{
    std::vector<PaletteEntry> out;
    for (const ColorMapEntry &e : map) {
        const QList<QByteArray> rgb = QByteArray(e.key).split(',');
        out.push_back({rgb.value(0).toInt(), rgb.value(1).toInt(), rgb.value(2).toInt(),
                       log10 ? std::log10(e.value) : e.value});
    }
    return out;
}

// Binary search, so the palette must be sorted by position and hold at least one entry. Positions
// beyond either end take the end colour, and a tie goes to the lower entry: between 10 and 20, 15
// picks 10.
const PaletteEntry &nearestEntry(const std::vector<PaletteEntry> &palette, double position)
{
    const auto it = std::lower_bound(palette.begin(), palette.end(), position,
                                     [](const PaletteEntry &e, double v) { return e.position < v; });
    if (it == palette.begin())
        return *it;
    if (it == palette.end())
        return palette.back();
    return (position - std::prev(it)->position) <= (it->position - position) ? *std::prev(it) : *it;
}

// Splits a 24-bit code into R, G, B, highest byte first: 160128 becomes 2, 113, 128.
void putTerrainRgb(std::uint8_t *px, std::int64_t code, int alpha = 255)
{
    code = std::clamp<std::int64_t>(code, 0, 0xFFFFFF);
    put(px, int(code >> 16), int((code >> 8) & 255), int(code & 255), alpha);
}

}  // namespace

bool TileAddress::isValid() const
{
    // The zoom is tested first, which keeps the shifts below within the width of an int.
    return z >= 0 && z <= kMaxZoom && x >= 0 && y >= 0 && x < (1 << z) && y < (1 << z);
}

double TileAddress::lonAt(double fx) const { return (x + fx) / double(1 << z) * 360.0 - 180.0; }

// Inverse Web Mercator: the top edge of zoom 0 is about 85.05 degrees north, its middle the
// equator. Fractions outside 0 to 1 reach into the neighbouring tile, which currents uses for its
// border.
double TileAddress::latAt(double fy) const
{
    return std::atan(std::sinh(kPi * (1.0 - 2.0 * (y + fy) / double(1 << z)))) * 180.0 / kPi;
}

double fieldValue(const FieldSpec &spec, const SpherePoint &p)
{
    // The disc is centred on the equator below the satellite; past the reach there is no value,
    // whatever the field.
    if (spec.satelliteLon && angularDistanceDeg(p.lon, p.lat, *spec.satelliteLon, 0) > kSatelliteReachDeg)
        return std::nan("");
    switch (spec.field) {
    case OceanField::seaTemperature: return ocean::seaTemperatureF(p, spec.day, spec.smoothed, spec.utcHour);
    case OceanField::chlorophyll: return ocean::chlorophyll(p, spec.day, spec.smoothed);
    case OceanField::seaHeight: return ocean::seaHeight(p, spec.day);
    case OceanField::mixedLayerDepth: return ocean::mixedLayerDepth(p, spec.day);
    case OceanField::salinity: return ocean::salinity(p, spec.day);
    case OceanField::oxygen: return ocean::oxygen(p, spec.day);
    case OceanField::aggregation: return ocean::aggregation(p, spec.day);
    case OceanField::visibility: return ocean::visibility(p, spec.day);
    }
    return std::nan("");
}

namespace tiles {

// Scales the value to 0..65535 and stores the high byte in R, the low byte in G. Over a range of 0
// to 1, 0.5 becomes 32768, so R = 128 and G = 0. Values outside the range are held at its ends.
QByteArray uint16Data(const FieldSpec &spec, const TileAddress &tile)
{
    const Encoding enc = encodingOf(spec.field);
    return paint(tile, [&](const SpherePoint &p, std::uint8_t *px) {
        double v = fieldValue(spec, p);
        if (enc.log10)
            v = std::log10(v);
        // Catches NaN as well as the logarithm of zero or less; the pixel stays transparent.
        if (!std::isfinite(v))
            return;
        const long code = std::clamp(std::lround((v - enc.lo) / (enc.hi - enc.lo) * 65535.0), 0L, 65535L);
        put(px, int(code >> 8), int(code & 255), 0);
    });
}

QByteArray currents(Day day, const TileAddress &tile)
{
    // Geostrophic flow along the slope of the sea surface, from a height grid one pixel wider
    // than the tile on every side.
    constexpr int kGrid = kTileSize + 2;
    // Grid index 1 is pixel 0, so indices 0 and 257 are the border rows and columns.
    std::vector<double> height(std::size_t(kGrid) * kGrid);
    std::vector<double> lats(kGrid);
    for (int j = 0; j < kGrid; ++j) {
        lats[j] = tile.latAt((j - 0.5) / kTileSize);
        for (int i = 0; i < kGrid; ++i)
            height[std::size_t(j) * kGrid + i] =
                ocean::seaHeight(SpherePoint::fromLonLat(tile.lonAt((i - 0.5) / kTileSize), lats[j]), day);
    }
    // Width of one pixel in radians of longitude.
    const double dLon = 360.0 / (double(kTileSize) * (1 << tile.z)) * kPi / 180.0;
    RgbaImage image = RgbaImage::transparent(kTileSize, kTileSize);
    for (int py = 0; py < kTileSize; ++py) {
        const int j = py + 1;
        const double phi = lats[j] * kPi / 180.0;
        // The Coriolis parameter vanishes at the equator and would make the flow infinite.
        // Latitude is therefore held at 5 degrees or more in size, keeping its hemisphere's sign.
        const double f = 2 * kOmega * std::sin(std::copysign(std::max(std::abs(phi), 5.0 * kPi / 180.0), phi));
        // Both distances span two pixels, matching the central differences below.
        const double dx = 2 * kEarthRadius * std::cos(phi) * dLon;
        const double dy = kEarthRadius * (lats[j - 1] - lats[j + 1]) * kPi / 180.0;
        for (int px = 0; px < kTileSize; ++px) {
            const int i = px + 1;
            // A neighbour without a height takes the centre's, so land adds no slope of its own to
            // the water beside it.
            const auto at = [&](int ii, int jj) {
                const double h = height[std::size_t(jj) * kGrid + ii];
                return std::isfinite(h) ? h : height[std::size_t(j) * kGrid + i];
            };
            const double centre = height[std::size_t(j) * kGrid + i];
            if (!std::isfinite(centre))
                continue;
            const double dhdx = (at(i + 1, j) - at(i - 1, j)) / dx;
            const double dhdy = (at(i, j - 1) - at(i, j + 1)) / dy;
            // The second term is a westward drift near the equator: 0.3 at latitude 0, about 0.11
            // at 5 degrees.
            double u = -kGravity / f * dhdy - 0.3 * std::exp(-std::pow(lats[j] / 5.0, 2));
            double v = kGravity / f * dhdx;
            const double speed = std::hypot(u, v);
            // Scaling both components caps the speed and keeps the direction.
            if (speed > 2.8) {
                u *= 2.8 / speed;
                v *= 2.8 / speed;
            }
            std::uint16_t hu = toHalf(u);
            const std::uint16_t hv = toHalf(v);
            if (hu == 0 && hv == 0)
                hu = 1;  // all four bytes 0 would read as land
            put(image.pixel(px, py), hu >> 8, hu & 255, hv >> 8, hv & 255);
        }
    }
    return encodePng(image).value_or(QByteArray());
}

QByteArray visibilityData(Day day, const TileAddress &tile)
{
    return paint(tile, [&](const SpherePoint &p, std::uint8_t *px) {
        const double v = ocean::visibility(p, day);
        if (!std::isfinite(v))
            return;
        // The alpha byte is part of the number, not opacity: a visibility of 20 gives 30.0f, bytes
        // 65, 240, 0, 0.
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(float(v * 1.5));
        put(px, int(bits >> 24), int((bits >> 16) & 255), int((bits >> 8) & 255), int(bits & 255));
    });
}

QByteArray visibilityVisual(Day day, const TileAddress &tile)
{
    static const std::vector<Rgb> kRamp{{110, 90, 40}, {60, 140, 90}, {30, 150, 170}, {20, 90, 200}, {10, 40, 160}};
    return paint(tile, [&](const SpherePoint &p, std::uint8_t *px) {
        const double v = ocean::visibility(p, day);
        if (!std::isfinite(v))
            return;
        const Rgb c = ramp(kRamp, v / 40.0);
        put(px, c.r, c.g, c.b);
    });
}

QByteArray paletteImagery(Palette palette, Day day, bool withClouds, const TileAddress &tile)
{
    const bool chl = palette == Palette::chlorophyll;
    static const std::vector<PaletteEntry> kSst = parsePalette(kSstLut(), false);
    static const std::vector<PaletteEntry> kChl = parsePalette(kChlLut(), true);
    const std::vector<PaletteEntry> &entries = chl ? kChl : kSst;
    return paint(tile, [&](const SpherePoint &p, std::uint8_t *px) {
        // Tested before the field is sampled, so clouds hide the sea whatever its value.
        if (withClouds && ocean::cloudCover(p, day) > 0.55)
            return;
        const double v = chl ? ocean::chlorophyll(p, day, false) : ocean::seaTemperatureF(p, day, false);
        if (!std::isfinite(v))
            return;
        const PaletteEntry &e = nearestEntry(entries, chl ? std::log10(v) : v);
        put(px, e.r, e.g, e.b);
    });
}

QByteArray trueColor(Day day, const TileAddress &tile)
{
    const Rgb deep{8, 24, 64}, green{20, 70, 60}, shallow{40, 140, 160}, forest{46, 84, 38},
        desert{190, 160, 110}, ice{235, 240, 245}, cloud{242, 244, 246};
    return paint(tile, [&](const SpherePoint &p, std::uint8_t *px) {
        const double h = ocean::elevation(p);
        Rgb c;
        if (h < 0) {
            const double chl = ocean::chlorophyll(p, day, false);
            // Runs from deep blue at a chlorophyll of about 0.03 to full green at about 3.2.
            c = mix(deep, green, (std::log10(chl) + 1.5) / 2.0);
            // Shallows brighten within 40 m of the surface: 10 m of water takes three quarters of
            // the shallow colour.
            c = mix(c, shallow, 1.0 - std::min(1.0, -h / 40.0));
        } else {
            // Desert peaks at 24 degrees in either hemisphere and fades to about 37 percent nine
            // degrees away.
            const double dry = std::exp(-std::pow((std::abs(p.lat) - 24.0) / 9.0, 2));
            c = mix(forest, desert, dry);
            // Ice builds between 66 and 72 degrees or between 2400 and 3000 m, whichever is
            // further along; mix clamps negative shares to none.
            c = mix(c, ice, std::max((std::abs(p.lat) - 66.0) / 6.0, (h - 2400.0) / 600.0));
        }
        c = mix(c, cloud, ocean::cloudCover(p, day) * 1.15);
        put(px, c.r, c.g, c.b);
    });
}

QByteArray terrain(const TileAddress &tile)
{
    return paint(tile, [](const SpherePoint &p, std::uint8_t *px) {
        putTerrainRgb(px, std::llround((ocean::elevation(p) + 10000.0) * 10.0));
    });
}

QByteArray bathymetry(const TileAddress &tile)
{
    // The chart shows these tiles as they are, so the lowest byte is held at 128: a smooth tint
    // instead of a band every 25.6 m, at the cost of depths in 25.6 m steps.
    constexpr std::int64_t kZeroDepthCode = 160000;  // 6000 m in terrain-RGB
    return paint(tile, [](const SpherePoint &p, std::uint8_t *px) {
        const double h = ocean::elevation(p);
        const std::int64_t exact = std::llround((6000.0 + h + 10000.0) * 10.0);
        // The zero code is 625 x 256, so a step boundary falls exactly on the coast. Water less
        // than about 5 cm deep can still round up to it, giving 160128, which the next test moves
        // to 159872, or 12.8 m deep.
        std::int64_t code = (exact & ~std::int64_t(255)) | 128;
        if (h < 0 && code >= kZeroDepthCode)
            code -= 256;  // keep the shallowest water wet
        if (h >= 0 && code < kZeroDepthCode)
            code += 256;  // and the land dry
        putTerrainRgb(px, code);
    });
}

}  // namespace tiles

}  // namespace qf::sample
