// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/tiles/color_stops.h"
#include "core/data/services/tiles/tile_registries.h"
#include "core/data/services/tiles/uint16_tile_colorizer.h"

#include "tests/core/data/services/tiles/test_png.h"
#include "tests/support/test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

namespace qf {
namespace {

using Px = std::array<std::uint8_t, 4>;

// Checks the tile decoders and colourisers against slow, direct versions of the same rules.
// Palette entries are parsed from the lookup tables and searched in full to confirm valueOf, and
// the colourisers are compared with formulas computed here for every 16-bit code and every
// half-precision value. Tiles are built by the test_png helpers, passed through transcode or
// colorize, and read back as pixels. The objects under test come from the registries by id.
const TileDecoder &sst() { return *kTileDecoders.find(u"sst_f"); }
const TileDecoder &chl() { return *kTileDecoders.find(u"chl_log10"); }

struct Entry {
    int r, g, b;
    double value;
};

std::vector<Entry> entriesOf(std::span<const ColorMapEntry> map)
{
    std::vector<Entry> out;
    for (const ColorMapEntry &e : map) {
        // Zeroed first, since sscanf leaves the fields it cannot parse untouched.
        Entry x{};
        std::sscanf(e.key, "%d,%d,%d", &x.r, &x.g, &x.b);
        x.value = e.value;
        out.push_back(x);
    }
    return out;
}

// The nearest-colour rule written the slow, obvious way: every entry for every cell.
std::optional<double> bruteForceCell(const std::vector<Entry> &entries, int i, int j, int k)
{
    int best = std::numeric_limits<int>::max();
    const Entry *found = nullptr;
    for (const Entry &e : entries) {
        // A cell is 8 levels wide in each channel, and the distance is taken from its centre: cell
        // 5 covers 40 to 47 and is measured from 44.
        const int dr = e.r - 8 * i - 4, dg = e.g - 8 * j - 4, db = e.b - 8 * k - 4;
        const int d = dr * dr + dg * dg + db * db;
        // The strict comparison keeps the first entry in table order when two are equally near, so
        // the decoder has to break ties the same way.
        if (d < best) {
            best = d;
            found = &e;
        }
    }
    // 64 is a squared distance: an entry exactly 8 levels from the centre still counts, one
    // further away leaves the cell without a value.
    if (!found || best > 64)
        return std::nullopt;
    return found->value;
}

TEST(TileDecoder, NearestCellTableMatchesAFullSearch)
{
    for (const TileDecoder *decoder : {&sst(), &chl()}) {
        SCOPED_TRACE(decoder->id().toStdString());
        const auto entries = entriesOf(decoder == &sst() ? kSstLut() : kChlLut());
        int checked = 0;
        for (int i = 0; i < 32; ++i) {
            for (int j = 0; j < 32; ++j) {
                for (int k = 0; k < 32; ++k) {
                    // A colour of the cell that no entry has, so only the cell table answers.
                    for (int corner = 0; corner < 8; ++corner) {
                        // The bits of corner choose the low or high end of the cell for red, green
                        // and blue. Corner 5 is binary 101, so red and blue get +7 and green +0.
                        // The highest cell reaches 8 * 31 + 7 = 255, which still fits a byte.
                        const int r = 8 * i + (corner & 1) * 7, g = 8 * j + (corner >> 1 & 1) * 7,
                                  b = 8 * k + (corner >> 2) * 7;
                        const bool exact = std::any_of(entries.begin(), entries.end(), [&](const Entry &e) {
                            return e.r == r && e.g == g && e.b == b;
                        });
                        // A colour that is itself in the palette is answered by the exact match
                        // and would say nothing about the cell table, so the next corner is tried.
                        if (exact)
                            continue;
                        const auto expected = bruteForceCell(entries, i, j, k);
                        const auto got = decoder->valueOf(std::uint8_t(r), std::uint8_t(g), std::uint8_t(b), 255);
                        ASSERT_EQ(got.has_value(), expected.has_value()) << r << "," << g << "," << b;
                        if (got) {
                            ASSERT_EQ(*got, *expected) << r << "," << g << "," << b;
                        }
                        // Counts cells, not corners, because the loop stops at the first usable
                        // corner.
                        ++checked;
                        break;
                    }
                }
            }
        }
        // There are 32 * 32 * 32 = 32768 cells, so fewer than 768 may be passed over because all
        // their corners are palette colours.
        EXPECT_GT(checked, 32000);
    }
}

TEST(TileDecoder, ColourLookup)
{
    // An exact palette colour wins even where its cell's nearest entry is another one.
    const auto entries = entriesOf(kSstLut());
    int exactWins = 0;
    for (const Entry &e : entries) {
        // Shifting by 3 gives the cell index: red 45 falls in cell 5.
        const auto cell = bruteForceCell(entries, e.r >> 3, e.g >> 3, e.b >> 3);
        if (cell && *cell != e.value) {
            EXPECT_EQ(sst().valueOf(std::uint8_t(e.r), std::uint8_t(e.g), std::uint8_t(e.b), 255), e.value);
            ++exactWins;
        }
    }
    // Makes sure the palette really holds such conflicts; without one the loop above would pass
    // having compared nothing.
    EXPECT_GT(exactWins, 0);

    // The near colour differs from {45, 156, 233} by one level in each channel and falls in the
    // same cell (5, 19, 29). That entry is at squared distance 1 + 0 + 9 = 10 from the centre (44,
    // 156, 236), well within 64.
    const struct {
        const char *name;
        Px pixel;
        std::optional<double> value;
    } cases[] = {
        {"alpha 250 counts", {45, 156, 233, 250}, 60.2},
        {"alpha 249 does not", {45, 156, 233, 249}, std::nullopt},
        {"far from every colour", {255, 255, 255, 255}, std::nullopt},
        {"near a colour", {44, 157, 232, 255}, 60.2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sst().valueOf(c.pixel[0], c.pixel[1], c.pixel[2], c.pixel[3]), c.value);
    }
}

TEST(TileDecoder, TranscodeWritesCodesOverTheRange)
{
    // A code is the value's position in the decoder's range times 65535, high byte in red and low
    // byte in green. For 60.2 in 32 to 90 that is 28.2 / 58 * 65535, rounded to 31864 = 124 * 256
    // + 120. Chlorophyll is spaced by log10: 0.1 lies 2 decades above 0.001 in a range of about
    // 4.322, which gives 30325. Pixels without a value become four zeros, so alpha separates them
    // from code 0.
    const struct {
        const TileDecoder *decoder;
        Px source;
        Px expected;
    } cases[] = {
        {&sst(), {43, 0, 26, 255}, {0, 0, 0, 255}},        // 32.0
        {&sst(), {45, 156, 233, 255}, {124, 120, 0, 255}},  // 60.2, code 31864
        {&sst(), {107, 2, 0, 255}, {254, 59, 0, 255}},      // 89.6, code 65083
        {&sst(), {45, 156, 233, 100}, {0, 0, 0, 0}},        // no value
        {&sst(), {255, 255, 255, 255}, {0, 0, 0, 0}},
        {&chl(), {147, 0, 108, 255}, {0, 0, 0, 255}},       // 0.001
        {&chl(), {0, 149, 255, 255}, {118, 117, 0, 255}},   // 0.1, code 30325
        {&chl(), {105, 0, 0, 255}, {255, 255, 0, 255}},     // 21.0
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.decoder->id().toStdString() + " " + std::to_string(c.source[0]));
        const auto out = c.decoder->transcode(test::solidTilePng(c.source[0], c.source[1], c.source[2], c.source[3]));
        ASSERT_TRUE(out);
        EXPECT_EQ(test::pixelOf(*out, 17, 200), c.expected);
    }
    EXPECT_FALSE(sst().transcode(QByteArray("not a png")));
}

TEST(TileDecoder, DecodePointValue)
{
    // Code 30325 decodes to slightly more than 0.1 because the code was rounded. Blue is 99 here
    // to show that it plays no part.
    EXPECT_EQ(chl().decodePointValue(118, 117, 99, 255), 0.10000456807620582);
    EXPECT_EQ(chl().decodePointValue(118, 117, 0, 0), std::nullopt);
    EXPECT_EQ(chl().decodePointValue(0, 0, 0, 255), 0.001);
    // An alpha of 1 is enough for a value here, unlike valueOf, which wants at least 250.
    EXPECT_EQ(sst().decodePointValue(0, 0, 0, 1), 32.0);
    EXPECT_EQ(sst().decodePointValue(255, 255, 0, 255), 90.0);
}

TEST(Colorizers, RegistryIdentity)
{
    // The lists are compared in order, so moving an entry in a registry fails here too.
    EXPECT_EQ(kTileDecoders.ids(), (QStringList{"sst_f", "chl_log10"}));
    EXPECT_EQ(kTileColorizers.ids(),
              (QStringList{"sst_f", "chl_log10", "aggregation", "currents_speed", "sla", "mld_log10",
                           "sss", "dissolved_oxygen", "sst_uint16", "chl_uint16"}));
    // Compares pointers: both registries must hand out the same object, not two equal ones.
    EXPECT_EQ(kTileColorizers.find(u"sst_f"), kTileDecoders.find(u"sst_f"));
    EXPECT_EQ(kTileColorizers.find(u"chl_log10"), kTileDecoders.find(u"chl_log10"));
    EXPECT_EQ(kTileColorizers.find(u"nope"), nullptr);
    EXPECT_EQ(kTileDecoders.find(u""), nullptr);
    EXPECT_EQ(kTileDecoders.find(u"aggregation"), nullptr);
    // Pins the version of each colouriser and whether it paints values outside the window instead
    // of leaving them clear. A version raised on purpose has to be raised here as well.
    const struct {
        const char16_t *id;
        int version;
        bool saturates;
    } cases[] = {
        {u"sst_f", 15, false}, {u"chl_log10", 15, false}, {u"aggregation", 1, false},
        {u"currents_speed", 2, true}, {u"sla", 1, true}, {u"mld_log10", 1, false},
        {u"sss", 2, false}, {u"dissolved_oxygen", 6, false}, {u"sst_uint16", 1, false},
        {u"chl_uint16", 1, false},
    };
    for (const auto &c : cases) {
        const TileColorizer *colorizer = kTileColorizers.find(c.id);
        ASSERT_NE(colorizer, nullptr);
        SCOPED_TRACE(colorizer->id().toStdString());
        EXPECT_EQ(colorizer->id(), QString::fromUtf16(c.id));
        EXPECT_EQ(colorizer->version(), c.version);
        EXPECT_EQ(colorizer->saturatedOutOfRange(), c.saturates);
    }
}

TEST(Colorizers, EvenStopLookupMatchesTheScan)
{
    // The channels rise and fall between stops, so interpolation is tried in both directions.
    const std::vector<Rgb> ramp = {{0, 0, 0}, {255, 10, 3}, {7, 200, 90}, {30, 30, 30}, {255, 255, 255}};
    // The last range starts at log10(5) and ends at log10(1000), so its stop positions are not
    // round numbers.
    for (const auto &[min, max] : {std::pair{0.0, 1.0}, std::pair{-2.0, 2.0}, std::pair{0.6989700043360189, 3.0}}) {
        const auto stops = color_stops::evenStops(ramp, min, max);
        // Runs 10 steps past both ends, so the clamping outside the range is compared as well.
        for (int i = -10; i <= 4010; ++i) {
            const double x = min + (max - min) * i / 4000.0;
            ASSERT_EQ(color_stops::evenColorAt(stops, min, max, x), color_stops::colorAt(stops, x)) << x;
        }
        // On a stop the colour must be exactly the stop's own, with no rounding error from the
        // segment next to it.
        for (const ColorStop &stop : stops)
            EXPECT_EQ(color_stops::evenColorAt(stops, min, max, stop.value), (Rgb{stop.r, stop.g, stop.b}));
    }
    // Without stops there is nothing to interpolate, and a middle grey comes back.
    EXPECT_EQ(color_stops::colorAt({}, 0.5), (Rgb{128, 128, 128}));
}

TEST(Colorizers, SampledStops)
{
    const auto &sstStops = kSstStopsFromLut();
    ASSERT_EQ(sstStops.size(), 32u);
    EXPECT_EQ(sstStops.front(), (Rgb{43, 0, 26}));
    EXPECT_EQ(sstStops.back(), (Rgb{107, 2, 0}));
    const auto &chlStops = kChlStopsFromLut();
    ASSERT_EQ(chlStops.size(), 32u);
    // 0.001 is the only entry below 0.01, so the low end repeats its colour.
    EXPECT_EQ(chlStops[0], (Rgb{147, 0, 108}));
    EXPECT_EQ(chlStops[1], chlStops[0]);
    EXPECT_EQ(chlStops.back(), (Rgb{105, 0, 0}));
    // The cast is unchecked, so this id has to stay registered as a Uint16TileColorizer.
    const auto *sstUint16 = static_cast<const Uint16TileColorizer *>(kTileColorizers.find(u"sst_uint16"));
    EXPECT_EQ(sstUint16->min(), 32.0);
    EXPECT_EQ(sstUint16->max(), 90.0);
}

// A uint16 tile pixel holding value v of a colouriser's encoding range.
Px uint16Pixel(double v, double lo, double hi)
{
    // v must lie in lo to hi, or the code no longer fits two bytes. For 1.5 in -2 to 2: 3.5 / 4 *
    // 65535 rounds to 57343, giving the bytes 223 and 255.
    const auto code = int(std::round((v - lo) / (hi - lo) * 65535));
    return {std::uint8_t(code >> 8), std::uint8_t(code & 255), 0, 255};
}

// Half-precision bytes (high, low) of a float the format can hold exactly.
std::array<std::uint8_t, 2> half(double v)
{
    // Zero has no leading 1 bit, so the formula below would give it a wrong exponent.
    if (v == 0)
        return {0, 0};
    int e = 0;
    const double m = std::frexp(std::abs(v), &e);  // v = m * 2^e, m in [0.5, 1)
    // frexp puts the leading bit at 0.5 and the format puts it at 1, hence e - 1 and m * 2 - 1; 15
    // is the exponent bias. For -3, m = 0.75 and e = 2, so the exponent field is 16, the fraction
    // 512 and the result 0xC200.
    const unsigned bits = (v < 0 ? 0x8000u : 0) | unsigned(e - 1 + 15) << 10
                          | unsigned(std::lround((m * 2 - 1) * 1024));
    return {std::uint8_t(bits >> 8), std::uint8_t(bits & 255)};
}

TEST(Colorizers, PaintWindows)
{
    // The window is stretched over the whole ramp and both its ends belong to it. For currents the
    // four bytes are two half floats, so alpha is data and only four zero bytes mean no value.
    // Speed 1 in 0 to 2 gives t = 0.5, and 0.5 to the power 0.4 is about 0.758. Over the 8 ramp
    // segments that is 6.06, just past the seventh colour, hence {97, 201, 96}. The components -3
    // and 4 make speed 5, which is clamped to the last colour.
    const struct {
        const char *name;
        const char16_t *id;
        Px source;
        double maskMin, maskMax;
        Px expected;
    } cases[] = {
        {"temperature at the window minimum takes the first colour", u"sst_f", {45, 156, 233, 255}, 60.2, 80, {43, 0, 26, 255}},
        {"temperature above the window stays clear", u"sst_f", {45, 156, 233, 255}, 40, 60, {0, 0, 0, 0}},
        {"temperature at the window maximum takes the last colour", u"sst_f", {107, 2, 0, 255}, 32, 89.6, {107, 2, 0, 255}},
        {"sea level below the window saturates", u"sla", uint16Pixel(-1.0, -2, 2), -0.3, 0.3, {226, 217, 226, 255}},
        {"sea level above the window saturates", u"sla", uint16Pixel(1.5, -2, 2), -0.3, 0.3, {226, 217, 226, 255}},
        {"salinity below the window stays clear", u"sss", uint16Pixel(20, 0, 50), 28, 42, {0, 0, 0, 0}},
        {"salinity at the window minimum", u"sss", uint16Pixel(28, 0, 50), 28, 42, {253, 237, 175, 255}},
        {"oxygen at the window maximum", u"dissolved_oxygen", uint16Pixel(400, 150, 400), 150, 400, {168, 120, 13, 255}},
        {"uint16 pixel without alpha stays clear", u"aggregation", {200, 10, 0, 0}, 0, 1, {0, 0, 0, 0}},
        {"currents: all zero stays clear", u"currents_speed", {0, 0, 0, 0}, 0, 2, {0, 0, 0, 0}},
        {"currents: infinities read as still water", u"currents_speed", {124, 0, 124, 0}, 0, 2, {68, 1, 84, 255}},
        {"currents: middle of the window", u"currents_speed", {half(1.0)[0], half(1.0)[1], 0, 0}, 0, 2, {97, 201, 96, 255}},
        {"currents: above the window", u"currents_speed", {half(-3.0)[0], half(-3.0)[1], half(4.0)[0], half(4.0)[1]}, 0, 2, {253, 231, 37, 255}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const TileColorizer *colorizer = kTileColorizers.find(c.id);
        const QByteArray source = test::solidTilePng(c.source[0], c.source[1], c.source[2], c.source[3]);
        const auto out = colorizer->colorize(source, c.maskMin, c.maskMax);
        ASSERT_TRUE(out);
        EXPECT_EQ(test::pixelOf(*out, 255, 255), c.expected);
    }
}

TEST(Colorizers, CurrentsMatchTheDirectFormulaForEveryHalf)
{
    // Pixel i carries the half-precision bits i as u (v = 0): every positive and negative half.
    const RgbaImage source = test::tileImage([](int x, int y) {
        // x is the low byte and y the high byte, so the 256 x 256 pixels hold each 16-bit pattern
        // once.
        const int bits = y * 256 + x;
        return Px{std::uint8_t(bits >> 8), std::uint8_t(bits & 255), 0, 0};
    });
    const std::vector<Rgb> ramp = {{68, 1, 84}, {71, 44, 122}, {59, 81, 139}, {44, 113, 142}, {33, 144, 141},
                                   {39, 173, 129}, {92, 200, 99}, {170, 220, 50}, {253, 231, 37}};
    const auto stops = color_stops::evenStops(ramp, 0, 1);
    // With a minimum of -1 even speed 0 lies above the start of the ramp. The maximum of 30000 is
    // still below the largest half, 65504, so the upper clamp is reached too.
    for (const auto &[lo, hi] : {std::pair{0.0, 2.0}, std::pair{0.25, 0.5}, std::pair{-1.0, 30000.0}}) {
        SCOPED_TRACE(lo);
        const auto out = decodePng(*kTileColorizers.find(u"currents_speed")->colorize(*encodePng(source), lo, hi));
        ASSERT_TRUE(out);
        // Starts at 1 because pattern 0 is the all-zero pixel, which stays clear. Negative zero,
        // 0x8000, has a byte set and is painted as speed 0.
        for (int bits = 1; bits < 65536; ++bits) {
            const int e = bits >> 10 & 31, m = bits & 1023;
            // Exponent 31 holds the infinities and NaNs, which count as 0. Exponent 0 holds the
            // subnormals, m * 2^-24 with no leading 1. The sign bit is left out because only the
            // magnitude is used.
            const double u = e == 31 ? 0 : (e == 0 ? std::ldexp(m, -24) : std::ldexp(1 + m / 1024.0, e - 15));
            const double t = std::clamp(std::abs(u) - lo, 0.0, hi - lo) / (hi - lo);
            // The power of 0.4 gives slow water more of the ramp. Both ends are passed on exactly,
            // so they meet the first and last stop.
            const Rgb c = color_stops::colorAt(stops, t == 1 ? 1.0 : t == 0 ? 0.0 : std::pow(t, 0.4));
            const std::uint8_t *p = out->pixel(bits % 256, bits / 256);
            ASSERT_EQ((Px{p[0], p[1], p[2], p[3]}), (Px{c.r, c.g, c.b, 255})) << bits;
        }
    }
}

TEST(Colorizers, Uint16MatchesTheDirectFormulaForEveryCode)
{
    // Pixel i carries code i; the last row's odd pixels are clear.
    const RgbaImage source = test::tileImage([](int x, int y) {
        // An odd pixel in the last row has a high code but alpha 0, so it must stay clear even
        // where the colouriser saturates.
        return Px{std::uint8_t(y), std::uint8_t(x), 0, std::uint8_t(y == 255 && x % 2 ? 0 : 255)};
    });
    const QByteArray png = *encodePng(source);
    const struct {
        const char16_t *id;
        double maskMin, maskMax;
        bool logarithmic;
    } cases[] = {
        {u"aggregation", 0, 1, false},
        {u"aggregation", 0.3, 0.30001, false},   // a window narrower than one code
        {u"aggregation", 0.41, 0.43, false},
        {u"aggregation", -5, -4, false},         // nothing shown
        {u"sla", -0.3, 0.3, false},              // saturated on both sides
        {u"sla", 1.9, 2.5, false},
        {u"sss", 30, 38, false},
        {u"mld_log10", 10, 500, true},
        {u"chl_uint16", 0.01, 5, true},
        {u"sst_uint16", 50, 80, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.id).toStdString() + " " + std::to_string(c.maskMin));
        const auto *colorizer = static_cast<const Uint16TileColorizer *>(kTileColorizers.find(c.id));
        const auto out = decodePng(*colorizer->colorize(png, c.maskMin, c.maskMax));
        ASSERT_TRUE(out);
        // A logarithmic colouriser keeps min, max and stops in log10 units, so the window is moved
        // to that scale first: 10 to 500 becomes 1 to about 2.699.
        const double lo = c.logarithmic ? color_stops::log10Of(c.maskMin) : c.maskMin;
        const double hi = c.logarithmic ? color_stops::log10Of(c.maskMax) : c.maskMax;
        const double min = colorizer->min(), span = colorizer->max() - min;
        for (int code = 0; code < 65536; ++code) {
            const std::uint8_t *p = out->pixel(code % 256, code / 256);
            const double e = min + double(code) / 65535 * span;
            Px expected{0, 0, 0, 0};
            // Alpha 0 wins over everything. After that a saturating colouriser paints every code,
            // the others only those in the window, ends included.
            if (source.pixel(code % 256, code / 256)[3] != 0
                && (colorizer->saturatedOutOfRange() || (e >= lo && e <= hi))) {
                const double t = std::clamp((e - lo) / (hi - lo), 0.0, 1.0);
                // The position in the window is mapped onto the full stop range. With sea level
                // from -2 to 2 and a window of -0.3 to 0.3, the value 0.15 has t = 0.75 and takes
                // the colour at 1.0.
                const Rgb rgb = color_stops::colorAt(colorizer->stops(), min + t * span);
                expected = {rgb.r, rgb.g, rgb.b, 255};
            }
            ASSERT_EQ((Px{p[0], p[1], p[2], p[3]}), expected) << code;
        }
    }
}

TEST(Colorizers, UnusableWindowsReturnTheSourceAndBadTilesNothing)
{
    const QByteArray source = test::solidTilePng(10, 20, 30, 255);
    // Windows that are empty, reversed or bounded by NaN, and logarithmic ones with a bound at or
    // below 0, which has no logarithm.
    const struct {
        const char16_t *id;
        double maskMin, maskMax;
    } cases[] = {
        {u"aggregation", 0.5, 0.5}, {u"sla", 0.3, -0.3}, {u"chl_uint16", 0, 1}, {u"mld_log10", 0, 100},
        {u"chl_log10", -1, 1}, {u"sst_f", 60, 60}, {u"sst_f", NAN, 60}, {u"currents_speed", 1, 1},
        {u"currents_speed", 2, NAN},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.id).toStdString() + " " + std::to_string(c.maskMin));
        const TileColorizer *colorizer = kTileColorizers.find(c.id);
        EXPECT_EQ(colorizer->colorize(source, c.maskMin, c.maskMax), source);
        // A tile that is only a signature gives nullopt whatever the window. For chl_uint16 the
        // window 0 to 1 is itself unusable, so a broken tile has to be noticed even then.
        EXPECT_EQ(colorizer->colorize(QByteArray("\x89PNG\r\n\x1a\n", 8), 0, 1), std::nullopt);
    }
    // A colouriser that is itself empty follows the same rule: the source comes back, not nullopt.
    const Uint16TileColorizer empty({}, 1, 1, QStringLiteral("empty"), 1, {});
    EXPECT_EQ(empty.colorize(source, 0, 1), source);
}

}  // namespace
}  // namespace qf
