// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/tiles/uint16_tile_colorizer.h"

#include "core/data/services/tiles/color_stops.h"
#include "core/data/services/tiles/rgba_image.h"

#include <algorithm>
#include <bit>
#include <array>
#include <cmath>
#include <limits>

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

struct PartColour {
    std::size_t part;  // color_stops::partAt
    Rgb rgb;
    bool operator==(const PartColour &) const = default;
};

// The colours of codes first..last. colourOf(code) never comes back to a part of the ramp it
// has left (color_stops::partAt), so a run whose ends agree has that colour throughout: halving
// runs until their ends agree computes exact colours only around the codes where they change.
template <typename ColourOf>
std::vector<Rgb> colourRun(int first, int last, const ColourOf &colourOf)
{
    std::vector<Rgb> colours(std::size_t(last - first + 1));
    struct Run {
        int a;
        PartColour atA;
        int b;
        PartColour atB;
    };
    std::vector<Run> todo{{first, colourOf(first), last, colourOf(last)}};
    while (!todo.empty()) {
        const Run run = todo.back();
        todo.pop_back();
        if (run.atA == run.atB || run.b - run.a <= 1) {
            std::fill(colours.begin() + (run.a - first), colours.begin() + (run.b - first),
                      run.atA.rgb);
            colours[std::size_t(run.b - first)] = run.atB.rgb;
            continue;
        }
        const int mid = run.a + (run.b - run.a) / 2;
        const PartColour atMid = colourOf(mid);
        todo.push_back({run.a, run.atA, mid, atMid});
        todo.push_back({mid, atMid, run.b, run.atB});
    }
    return colours;
}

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
    auto source = decodePng(png);
    if (!source)
        return std::nullopt;
    const double lo = m_toEncodingDomain(maskMin);
    const double hi = m_toEncodingDomain(maskMax);
    const double span = m_max - m_min;
    if (!std::isfinite(lo) || !std::isfinite(hi) || !(hi - lo > 0) || !(span > 0)
        || !std::isfinite(span))
        return png;

    RgbaImage out = RgbaImage::transparent(source->width, source->height);
    const std::size_t count = out.pixels.size() / 4;
    int minCode = 65535;
    int maxCode = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t *px = source->pixels.data() + i * 4;
        if (px[3] != 0) {
            const int code = px[0] << 8 | px[1];
            minCode = std::min(minCode, code);
            maxCode = std::max(maxCode, code);
        }
    }

    // Values never fall as codes grow, so the codes shown are one run, first..last: those
    // inside the window, or every finite value when saturating.
    const auto encoded = [&](int code) { return m_min + double(code) / 65535 * span; };
    const double lowest = m_saturated ? -std::numeric_limits<double>::max() : lo;
    const double highest = m_saturated ? std::numeric_limits<double>::max() : hi;
    // The first of the tile's codes whose value fails a test that holds below some code.
    const auto partitionPoint = [&](auto holds) {
        int from = minCode;
        int to = maxCode + 1;
        while (from < to) {
            const int mid = from + (to - from) / 2;
            if (holds(encoded(mid)))
                from = mid + 1;
            else
                to = mid;
        }
        return from;
    };
    const int first = partitionPoint([&](double e) { return e < lowest; });
    const int last = partitionPoint([&](double e) { return !(e > highest); }) - 1;
    if (first > last)
        return encodeColourTilePng(out, ColourTileContent::ramp);

    const double window = hi - lo;
    const std::vector<Rgb> colours = colourRun(first, last, [&](int code) {
        const double t = std::clamp((encoded(code) - lo) / window, 0.0, 1.0);
        const double x = m_min + t * span;
        return PartColour{color_stops::partAt(m_stops, x),
                          color_stops::evenColorAt(m_stops, m_min, m_max, x)};
    });
    const std::uint8_t *src = source->pixels.data();
    std::uint8_t *dst = out.pixels.data();
    for (std::size_t i = 0; i < count; ++i, src += 4, dst += 4) {
        const int code = src[0] << 8 | src[1];
        if (src[3] != 0 && code >= first && code <= last)
            put(dst, colours[std::size_t(code - first)]);
    }
    return encodeColourTilePng(out, ColourTileContent::ramp);
}

CurrentVelocityTileColorizer::CurrentVelocityTileColorizer()
    : m_stops(color_stops::evenStops(kCurrentsRamp, 0.0, 1.0))
{
    // The colour of t is constant over most of a fine grid of t, and that is cheap to prove:
    // equal colours of one part of the ramp at both ends of a cell hold for the whole cell
    // (color_stops::partAt). Other cells take the exact path.
    m_cells.resize(kSpeedCells);
    Rgb lo = exactSpeedColor(0.0);
    std::size_t loPart = color_stops::partAt(m_stops, position(0.0));
    for (int i = 0; i < kSpeedCells; ++i) {
        const double t1 = double(i + 1) / kSpeedCells;
        const Rgb hi = exactSpeedColor(t1);
        const std::size_t hiPart = color_stops::partAt(m_stops, position(t1));
        m_cells[std::size_t(i)] = {lo == hi && loPart == hiPart, lo};
        lo = hi;
        loPart = hiPart;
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
    auto source = decodePng(png);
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
    // RGBA on the wire: the tools' independent checks read current colour tiles as RGBA.
    return encodeColourTilePng(out, ColourTileContent::ramp, ColourTileLayout::rgba);
}

}  // namespace qf
