// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/tiles/uint16_tile_colorizer.h"

#include "core/data/services/tiles/color_stops.h"
#include "core/data/services/tiles/rgba_image.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace qf {

namespace {

double identity(double x)
{
    return x;
}

// IEEE half precision from its high and low byte; infinities and NaN read as 0.
double halfFloat(std::uint8_t hi, std::uint8_t lo)
{
    const unsigned bits = unsigned(hi) << 8 | lo;
    const double sign = (bits & 0x8000u) ? -1.0 : 1.0;
    const int exponent = int((bits >> 10) & 0x1f);
    const unsigned mantissa = bits & 0x3ffu;
    if (exponent == 0)
        return sign * std::ldexp(double(mantissa), -24);
    if (exponent == 31)
        return 0;
    return sign * std::ldexp(1.0 + double(mantissa) / 1024, exponent - 15);
}

constexpr std::array<Rgb, 9> kCurrentsRamp = {{
    {68, 1, 84},    {71, 44, 122},  {59, 81, 139},  {44, 113, 142},  {33, 144, 141},
    {39, 173, 129}, {92, 200, 99},  {170, 220, 50}, {253, 231, 37},
}};

inline void put(std::uint8_t *dst, Rgb c)
{
    dst[0] = c.r;
    dst[1] = c.g;
    dst[2] = c.b;
    dst[3] = 255;
}

}  // namespace

Uint16TileColorizer::Uint16TileColorizer(std::span<const Rgb> colors, double min, double max,
                                         QString id, int version, Options options)
    : m_id(std::move(id))
    , m_version(version)
    , m_min(min)
    , m_max(max)
    , m_saturated(options.saturatedOutOfRange)
    , m_toEncodingDomain(options.toEncodingDomain ? options.toEncodingDomain : identity)
    , m_stops(color_stops::evenStops(colors, min, max))
{
}

std::optional<QByteArray> Uint16TileColorizer::colorize(const QByteArray &png, double maskMin,
                                                        double maskMax) const
{
    auto source = decodeTilePng(png);
    if (!source)
        return std::nullopt;
    const double lo = m_toEncodingDomain(maskMin);
    const double hi = m_toEncodingDomain(maskMax);
    if (!std::isfinite(lo) || !std::isfinite(hi) || !(hi - lo > 0) || !(m_max - m_min > 0))
        return png;

    RgbaImage out = RgbaImage::transparent(source->width, source->height);
    const std::size_t count = out.pixels.size() / 4;
    const std::uint8_t *src = source->pixels.data();
    std::uint8_t *dst = out.pixels.data();
    const double span = m_max - m_min;
    const double window = hi - lo;
    // Tiles are smooth, so neighbours often repeat a code: remember the last one.
    int lastCode = -1;
    bool lastVisible = false;
    Rgb lastColor{0, 0, 0};
    for (std::size_t i = 0; i < count; ++i, src += 4, dst += 4) {
        if (src[3] == 0)
            continue;
        const int code = src[0] << 8 | src[1];
        if (code != lastCode) {
            lastCode = code;
            const double e = m_min + double(code) / 65535 * span;
            lastVisible = std::isfinite(e) && (m_saturated || !(e < lo || e > hi));
            if (lastVisible) {
                const double t = std::clamp((e - lo) / window, 0.0, 1.0);
                lastColor = color_stops::colorAt(m_stops, m_min + t * span);
            }
        }
        if (lastVisible)
            put(dst, lastColor);
    }
    return encodePng(out);
}

CurrentVelocityTileColorizer::CurrentVelocityTileColorizer()
    : m_stops(color_stops::evenStops(kCurrentsRamp, 0.0, 1.0))
{
}

QString CurrentVelocityTileColorizer::id() const
{
    return QStringLiteral("currents_speed");
}

std::optional<QByteArray> CurrentVelocityTileColorizer::colorize(const QByteArray &png,
                                                                 double maskMin,
                                                                 double maskMax) const
{
    auto source = decodeTilePng(png);
    if (!source)
        return std::nullopt;
    const double range = maskMax - maskMin;
    if (!(range > 0))
        return png;

    RgbaImage out = RgbaImage::transparent(source->width, source->height);
    const std::size_t count = out.pixels.size() / 4;
    const std::uint8_t *src = source->pixels.data();
    std::uint8_t *dst = out.pixels.data();
    std::uint32_t lastBits = 0;
    bool lastVisible = false;
    Rgb lastColor{0, 0, 0};
    for (std::size_t i = 0; i < count; ++i, src += 4, dst += 4) {
        std::uint32_t bits = std::uint32_t(src[0]) << 24 | std::uint32_t(src[1]) << 16
                             | std::uint32_t(src[2]) << 8 | src[3];
        if (bits == 0)
            continue;
        if (bits != lastBits) {
            lastBits = bits;
            const double u = halfFloat(src[0], src[1]);
            const double v = halfFloat(src[2], src[3]);
            const double speed = std::sqrt(u * u + v * v);
            lastVisible = std::isfinite(speed);
            if (lastVisible) {
                const double t = std::clamp((speed - maskMin) / range, 0.0, 1.0);
                const double p = t == 1 ? 1.0 : (t == 0 ? 0.0 : std::pow(t, 0.4));
                lastColor = color_stops::colorAt(m_stops, p);
            }
        }
        if (lastVisible)
            put(dst, lastColor);
    }
    return encodePng(out);
}

}  // namespace qf
