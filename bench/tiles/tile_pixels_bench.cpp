// SPDX-License-Identifier: GPL-3.0-or-later
// Per-tile medians of the tile pixel operations on synthetic but realistic 256 x 256 tiles
// (smooth fields with a little pixel noise; one row with ten times as much), each beside its
// yardstick:
//   - transcode / colourise: the whole operation against decoding its source plus encoding a
//     tile of the same size at deflate level 1 with the sub filter (budget 1.5x), and its size
//     against level 6 with adaptive filters (budget 1.3x);
//   - productivity: pixels and encoding once the sources are decoded (budget 15 ms);
//   - colour tables: first build in this process (budget 50 ms).
// Run a release build: build/release/bench/tile_pixels_bench [iterations]

#include "core/data/services/tiles/productivity_tile_service.h"
#include "core/data/models/fish_base_data.h"
#include "core/data/services/tiles/terrain_dem_tile_service.h"
#include "core/data/services/tiles/tile_registries.h"

#include <QByteArray>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using qf::RgbaImage;

// Times tile operations on generated images and prints the median of each beside a yardstick
// measured on the same machine. The generators fill an image through one shared pixel loop, the
// result is compressed to a PNG source, and the comparison runs an operation on that source
// against a plain decode and encode. Productivity is timed separately on images that are already
// decoded. The colour tables have to be timed before anything else uses them, because only their
// first use carries the cost of building them.
double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Runs the work the given number of times and returns the middle time, so a few slow runs do not
// move the result. With 101 runs that is index 50 of the sorted times; an even count gives the
// upper of the two middle values. The count must be at least 1, since an empty list has no element
// to return.
double median(int iterations, const std::function<void()> &work)
{
    std::vector<double> times;
    for (int i = 0; i < iterations; ++i) {
        const auto start = Clock::now();
        work();
        times.push_back(msSince(start));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// A small generator with a fixed seed, so each image built from a fresh instance has the same
// noise in every run and timings can be compared between runs.
struct Noise {
    std::uint32_t state = 12345;
    int next(int spread)
    {
        // Unsigned arithmetic wraps at 32 bits by definition, which the sequence relies on.
        state = state * 1664525u + 1013904223u;
        // Takes the upper 16 bits and maps them to -spread to spread, both included: a spread of 4
        // gives a remainder of 0 to 8 and so -4 to 4.
        return int(state >> 16) % (2 * spread + 1) - spread;
    }
};

// Calls the callback for each pixel, row by row. The order matters to callbacks that draw noise,
// as each draw advances the sequence. A callback that returns without writing leaves its pixel
// transparent.
RgbaImage field(const std::function<void(int, int, std::uint8_t *)> &pixel)
{
    RgbaImage image = RgbaImage::transparent(qf::kTileSize, qf::kTileSize);
    for (int y = 0; y < qf::kTileSize; ++y)
        for (int x = 0; x < qf::kTileSize; ++x)
            pixel(x, y, image.pixel(x, y));
    return image;
}

// A smooth field in [0, 1] with a land corner (alpha 0 in data tiles).
double smooth(int x, int y)
{
    return 0.5 + 0.35 * std::sin(x / 41.0) * std::cos(y / 57.0) + 0.1 * std::sin((x + y) / 13.0);
}
bool land(int x, int y)
{
    return x + y < 60;
}

// Stores a 16-bit code with its high byte in red and its low byte in green. A code of 32767
// becomes 127 and 255. Blue is not written, and land pixels stay transparent.
RgbaImage uint16Field(int noise)
{
    Noise n;
    return field([&](int x, int y, std::uint8_t *p) {
        if (land(x, y))
            return;
        const int code = std::clamp(int(smooth(x, y) * 65535) + n.next(noise), 0, 65535);
        p[0] = std::uint8_t(code >> 8);
        p[1] = std::uint8_t(code & 255);
        p[3] = 255;
    });
}

// Packs a value into a 16-bit half float: a sign bit, five exponent bits with a bias of 15, and
// ten fraction bits.
std::uint16_t half(double v)
{
    if (v == 0)
        return 0;
    int e = 0;
    // frexp returns a fraction from 0.5 up to 1, while the format wants 1 up to 2, hence m * 2 and
    // e - 1 below. For 0.75, m is 0.75 and e is 0, so the exponent field is 14, the fraction is
    // 512 and the result is 0x3A00.
    const double m = std::frexp(std::abs(v), &e);
    return std::uint16_t((v < 0 ? 0x8000 : 0) | (e - 1 + 15) << 10 | std::lround((m * 2 - 1) * 1024) % 1024);
}

// Uses all four channels for data: u in red and green, v in blue and alpha, high byte first. Alpha
// is therefore the low byte of v and not an opacity, so sea pixels can have any alpha value.
RgbaImage currentsField()
{
    Noise n;
    return field([&](int x, int y, std::uint8_t *p) {
        if (land(x, y))
            return;
        const std::uint16_t u = half(1.2 * std::sin(x / 30.0) + n.next(3) * 0.001);
        const std::uint16_t v = half(0.8 * std::cos(y / 25.0) + n.next(3) * 0.001);
        p[0] = std::uint8_t(u >> 8);
        p[1] = std::uint8_t(u & 255);
        p[2] = std::uint8_t(v >> 8);
        p[3] = std::uint8_t(v & 255);
    });
}

// Palette imagery: each pixel the colour of the palette value nearest the field.
RgbaImage paletteField(std::span<const qf::ColorMapEntry> lut, bool logarithmic)
{
    Noise n;
    return field([&](int x, int y, std::uint8_t *p) {
        if (land(x, y))
            return;
        const double t = std::clamp(smooth(x, y) + n.next(4) * 0.002, 0.0, 1.0);
        const double lo = logarithmic ? std::log(lut.front().value) : lut.front().value;
        const double hi = logarithmic ? std::log(lut.back().value) : lut.back().value;
        // With logarithmic set, the interpolation runs over the logarithms, so ends of 0.01 and
        // 100 would give 1 at t = 0.5. This needs palette values above zero.
        const double target = lo + t * (hi - lo);
        const qf::ColorMapEntry *best = &lut.front();
        for (const auto &e : lut) {
            const double v = logarithmic ? std::log(e.value) : e.value;
            // The strict comparison keeps the earlier entry when two are equally near.
            if (std::abs(v - target) < std::abs((logarithmic ? std::log(best->value) : best->value) - target))
                best = &e;
        }
        int r = 0, g = 0, b = 0;
        // The key holds the entry's colour as decimal red, green and blue separated by commas.
        std::sscanf(best->key, "%d,%d,%d", &r, &g, &b);
        p[0] = std::uint8_t(r);
        p[1] = std::uint8_t(g);
        p[2] = std::uint8_t(b);
        p[3] = 255;
    });
}

// Writes a 24-bit code across red, green and blue, high byte first, and leaves no pixel
// transparent. A depth of 1000 gives 150000, stored as 2, 73 and 240.
RgbaImage depthField()
{
    Noise n;
    return field([&](int x, int y, std::uint8_t *p) {
        const double depth = 50 + 3000 * smooth(x, y) * smooth(y, x) + n.next(20);
        const auto code = std::uint32_t(160000 - 10 * depth);
        p[0] = std::uint8_t(code >> 16);
        p[1] = std::uint8_t(code >> 8);
        p[2] = std::uint8_t(code);
        p[3] = 255;
    });
}

// Upstream tiles arrive compressed as their servers make them.
QByteArray upstream(const RgbaImage &image)
{
    return qf::encodePng(image, {6, false}).value();
}

// Runs the operation once untimed to get its output, and prints a row without timings if there is
// none. The yardstick decodes the source and encodes the operation's own output pixels, so both
// sides handle the same content. A time ratio of 1.5 means the operation took half as long again
// as that plain round trip.
void compare(const char *name, int iterations, const QByteArray &source,
             const std::function<std::optional<QByteArray>(const QByteArray &)> &op)
{
    const auto out = op(source);
    if (!out) {
        std::printf("%-34s no tile\n", name);
        return;
    }
    const RgbaImage outImage = qf::decodePng(*out).value();
    const double opMs = median(iterations, [&] { op(source); });
    const double decodeMs = median(iterations, [&] { qf::decodePng(source); });
    const double encodeMs = median(iterations, [&] { qf::encodePng(outImage, {1, true}); });
    const auto level6 = qf::encodePng(outImage, {6, false}).value();
    std::printf("%-34s %6.3f ms  vs decode %5.3f + encode L1/sub %5.3f = %5.3f ms  ratio %4.2f  "
                "size %6lld B vs L6 %6lld B  ratio %4.2f\n",
                name, opMs, decodeMs, encodeMs, decodeMs + encodeMs, opMs / (decodeMs + encodeMs),
                static_cast<long long>(out->size()), static_cast<long long>(level6.size()),
                double(out->size()) / double(level6.size()));
}

}  // namespace

int main(int argc, char **argv)
{
    // Text that is not a number counts as 0 and is raised to 1, which keeps median away from an
    // empty list.
    const int iterations = argc > 1 ? std::max(1, std::atoi(argv[1])) : 101;

    // Stays ahead of the image setup below, which already reads the palettes.
    const auto tablesStart = Clock::now();
    qf::warmTileTables();
    std::printf("%-34s %6.3f ms (first use, once per process)\n", "colour tables", msSince(tablesStart));

    const QByteArray sstImagery = upstream(paletteField(qf::kSstLut(), false));
    const QByteArray chlImagery = upstream(paletteField(qf::kChlLut(), true));
    const QByteArray data = upstream(uint16Field(4));
    const QByteArray noisyData = upstream(uint16Field(40));
    const QByteArray currents = upstream(currentsField());

    const auto transcoder = [](const char *id) {
        // The registry lookup happens inside the returned function, so it is part of the measured
        // time. The result is dereferenced unchecked, so the id must be registered.
        return [id](const QByteArray &src) { return qf::kTileDecoders.find(QString::fromLatin1(id))->transcode(src); };
    };
    const auto colorizer = [](const char *id, double lo, double hi) {
        return [=](const QByteArray &src) { return qf::kTileColorizers.find(QString::fromLatin1(id))->colorize(src, lo, hi); };
    };
    compare("transcode sst_f", iterations, sstImagery, transcoder("sst_f"));
    compare("transcode chl_log10", iterations, chlImagery, transcoder("chl_log10"));
    compare("colorize sst_f 50..80", iterations, sstImagery, colorizer("sst_f", 50, 80));
    compare("colorize chl_log10 0.01..5", iterations, chlImagery, colorizer("chl_log10", 0.01, 5));
    compare("colorize aggregation 0..1", iterations, data, colorizer("aggregation", 0, 1));
    compare("colorize aggregation, noisy data", iterations, noisyData, colorizer("aggregation", 0, 1));
    compare("colorize sla -0.3..0.3", iterations, data, colorizer("sla", -0.3, 0.3));
    compare("colorize mld_log10 10..500", iterations, data, colorizer("mld_log10", 10, 500));
    compare("colorize sss 30..38", iterations, data, colorizer("sss", 30, 38));
    compare("colorize dissolved_oxygen", iterations, data, colorizer("dissolved_oxygen", 180, 320));
    compare("colorize sst_uint16 50..80", iterations, data, colorizer("sst_uint16", 50, 80));
    compare("colorize chl_uint16 0.01..5", iterations, data, colorizer("chl_uint16", 0.01, 5));
    compare("colorize currents_speed 0..1.5", iterations, currents, colorizer("currents_speed", 0, 1.5));
    compare("terrain clamp", iterations, upstream(depthField()), [](const QByteArray &src) {
        return qf::TerrainDemTileService::renderTile(src);
    });

    // Productivity over the Gulf Stream at zoom 6 (depth and structure from one tile) and at
    // zoom 9 (structure from a zoom-7 tile).
    const RgbaImage sst = uint16Field(30), chl = uint16Field(60), agg = uint16Field(80), dem = depthField();
    const qf::HabitatEnvelope mahi = qf::HabitatEnvelope::fromFish(*qf::fishBaseDataById(u"mahi"));
    // The second tile lies inside the first: three zoom levels divide by 8, taking 145 and 203 to
    // 18 and 25.
    for (const auto &[z, x, y] : {std::array{6, 18, 25}, std::array{9, 145, 203}}) {
        // Holds pointers to the images above, which must stay alive while the renders run. One
        // depth image fills both of the last two inputs.
        const qf::ProductivityTileInputs inputs{&sst, &chl, &agg, &dem, &dem};
        for (const char16_t *mode : {u"visual", u"data"}) {
            const double pixels = median(iterations, [&] {
                qf::ProductivityTileService::renderPixels(inputs, mode, mahi, u"mahi", x, y, z);
            });
            // Renders again before encoding, so this figure includes the pixel time and is not to
            // be added to it.
            const double total = median(iterations, [&] {
                qf::encodePng(*qf::ProductivityTileService::renderPixels(inputs, mode, mahi, u"mahi", x, y, z));
            });
            std::printf("productivity z%-2d %-7s %16.3f ms pixels, %6.3f ms with encoding (budget 15 ms)\n", z,
                        QString::fromUtf16(mode).toLatin1().constData(), pixels, total);
        }
    }
    return 0;
}
