// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/tiles/uint16_tile_colorizer.h"

#include "core/data/services/tiles/color_stops.h"
#include "core/data/services/tiles/rgba_image.h"

#include <algorithm>
#include <bit>
#include <array>
#include <cmath>

namespace qf {

namespace {

double identity(double x)
{
    return x;
}

// IEEE half precision from its high and low byte; infinities and NaN read as 0. Every finite
// half is a double exactly, so the value is assembled from its bits.
double halfFloat(std::uint8_t hi, std::uint8_t lo)
{
    const std::uint64_t bits = std::uint64_t(hi) << 8 | lo;
    const std::uint64_t sign = bits >> 15;
    const std::uint64_t exponent = (bits >> 10) & 0x1f;
    const std::uint64_t mantissa = bits & 0x3ff;
    if (exponent == 31)
        return 0;
    if (exponent == 0) {
        const double v = double(mantissa) * 0x1p-24;
        return sign ? -v : v;
    }
    return std::bit_cast<double>(sign << 63 | (exponent - 15 + 1023) << 52 | mantissa << 42);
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
                lastColor = color_stops::evenColorAt(m_stops, m_min, m_max, m_min + t * span);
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
    // The colour of t is constant over most of a fine grid of t, and that is cheap to prove:
    // within one pair of stops every channel is monotonic in t, so equal colours at both ends of
    // a cell (and the same pair) hold for the whole cell. Other cells take the exact path.
    m_cells.resize(kSpeedCells);
    Rgb lo = exactSpeedColor(0.0);
    std::size_t loPair = pairOf(0.0);
    for (int i = 0; i < kSpeedCells; ++i) {
        const double t1 = double(i + 1) / kSpeedCells;
        const Rgb hi = exactSpeedColor(t1);
        const std::size_t hiPair = pairOf(t1);
        m_cells[std::size_t(i)] = {lo == hi && loPair == hiPair && loPair != 0, lo};
        lo = hi;
        loPair = hiPair;
    }
}

double CurrentVelocityTileColorizer::position(double t)
{
    return t == 1 ? 1.0 : (t == 0 ? 0.0 : std::pow(t, 0.4));
}

Rgb CurrentVelocityTileColorizer::exactSpeedColor(double t) const
{
    return color_stops::evenColorAt(m_stops, 0.0, 1.0, position(t));
}

// The index of the stop closing the pair that blends the colour of t; 0 at or outside the ends.
std::size_t CurrentVelocityTileColorizer::pairOf(double t) const
{
    const double p = position(t);
    if (!(p > m_stops.front().value) || !(p < m_stops.back().value))
        return 0;
    std::size_t j = 1;
    while (m_stops[j].value < p)
        ++j;
    return j;
}

Rgb CurrentVelocityTileColorizer::speedColor(double t) const
{
    const double scaled = t * kSpeedCells;
    if (scaled >= 0 && scaled < kSpeedCells) {
        const Cell &cell = m_cells[std::size_t(scaled)];
        if (cell.constant)
            return cell.color;
    }
    return exactSpeedColor(t);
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
                lastColor = speedColor(t);
            }
        }
        if (lastVisible)
            put(dst, lastColor);
    }
    return encodePng(out);
}

}  // namespace qf
