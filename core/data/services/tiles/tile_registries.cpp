// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/tiles/tile_registries.h"

#include "core/data/services/tiles/color_stops.h"
#include "core/data/services/tiles/colour_maps.h"
#include "core/data/services/tiles/uint16_tile_colorizer.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cmath>
#include <memory>

namespace qf {

namespace {

using color_stops::log10Of;
using color_stops::pow10Of;

// Holds the colour ramps and builds, in one shared static object, the decoders, sampled palettes
// and colorizers that tile code looks up by id. The two palette decoders come first because their
// ranges feed the sampled stops, which in turn feed two of the 16-bit colorizers. Lookups return
// plain pointers into that object, so callers never own or free them.
constexpr std::array<Rgb, 9> kAggregationRamp = {{
    {13, 8, 135}, {75, 3, 161}, {125, 3, 168}, {168, 34, 150}, {203, 70, 121},
    {229, 107, 93}, {248, 148, 65}, {253, 195, 40}, {240, 249, 33},
}};
// The first and last colours are equal, so both ends of the range look the same; the oxygen ramp
// is built the same way.
constexpr std::array<Rgb, 16> kSeaLevelRamp = {{
    {226, 217, 226}, {190, 190, 218}, {149, 172, 210}, {106, 143, 190}, {75, 107, 169},
    {71, 65, 140},   {58, 42, 103},   {38, 29, 58},    {41, 23, 33},    {89, 30, 45},
    {133, 50, 65},   {171, 82, 84},   {197, 122, 107}, {211, 166, 148}, {221, 202, 196},
    {226, 217, 226},
}};
constexpr std::array<Rgb, 16> kMixedLayerRamp = {{
    {0, 0, 4},      {11, 9, 36},    {32, 17, 75},   {60, 15, 111},  {87, 21, 126},
    {114, 31, 129}, {140, 41, 129}, {167, 50, 126}, {194, 59, 117}, {219, 71, 105},
    {240, 90, 92},  {251, 119, 86}, {254, 150, 90}, {254, 181, 102}, {253, 211, 124},
    {252, 253, 191},
}};
constexpr std::array<Rgb, 16> kSalinityRamp = {{
    {253, 237, 175}, {236, 226, 113}, {212, 218, 92}, {180, 211, 87}, {144, 202, 91},
    {108, 191, 102}, {76, 178, 116},  {54, 162, 129}, {44, 145, 137}, {40, 127, 144},
    {37, 109, 151},  {33, 91, 158},   {33, 73, 161},  {40, 53, 158},  {42, 36, 137},
    {41, 24, 107},
}};
constexpr std::array<Rgb, 16> kOxygenRamp = {{
    {168, 120, 13}, {222, 40, 154}, {197, 60, 225}, {158, 95, 244}, {115, 120, 237},
    {74, 135, 215}, {42, 144, 186}, {26, 148, 160}, {16, 151, 136}, {14, 153, 110},
    {36, 154, 82},  {71, 151, 50},  {107, 144, 23}, {132, 137, 14}, {151, 129, 13},
    {168, 120, 13},
}};

// With the lower bound of -3 the chlorophyll range runs from 0.001 to 21 mg/m³.
constexpr double kChlMax = 1.3222192947339193;  // log10 21

// Everything is built together on first use (a function-local static, so once and
// thread-safely) and only read afterwards.
struct Catalogue {
    // Members are initialised in declaration order, and the stops read min() and max() from the
    // decoders, so the decoders must stay above them.
    std::unique_ptr<TileDecoder> sst;
    std::unique_ptr<TileDecoder> chl;
    std::vector<Rgb> sstStops;
    std::vector<Rgb> chlStops;
    // Keeps alive the colorizers that are not decoders. Each sits behind its own pointer, so its
    // address holds when the vector grows, and the raw pointers in the table below stay valid.
    std::vector<std::unique_ptr<TileColorizer>> owned;
    // The order here is the order ids() reports. Lookup is a linear search.
    std::vector<std::pair<QString, const TileColorizer *>> colorizers;

    Catalogue()
        : sst(TileDecoder::fromColorMap(QStringLiteral("sst_f"), kSstColorMap, 32.0, 90.0))
        , chl(TileDecoder::fromColorMap(QStringLiteral("chl_log10"), kChlColorMap, -3.0, kChlMax,
                                        log10Of, pow10Of))
        , sstStops(sampleColormapStops(kSstColorMap, nullptr, sst->min(), sst->max()))
        , chlStops(sampleColormapStops(kChlColorMap, log10Of, chl->min(), chl->max()))
    {
        using Options = Uint16TileColorizer::Options;
        // Stores the new colorizer in owned and returns a plain pointer for the table, so one
        // expression both creates and registers an entry.
        const auto uint16 = [this](std::span<const Rgb> colors, double min, double max,
                                   const char *id, int version, Options options) {
            owned.push_back(std::make_unique<Uint16TileColorizer>(
                colors, min, max, QLatin1String(id), version, options));
            return owned.back().get();
        };
        owned.push_back(std::make_unique<CurrentVelocityTileColorizer>());
        const TileColorizer *currents = owned.back().get();
        // Bounds are in the encoding domain: for "mld_log10", 0.69897 to 3 means 5 to 1000. The
        // true given to "sla" paints values outside the mask window in the end colours, where the
        // other 16-bit entries leave them transparent. The last two entries take range and stops
        // from the decoders, so they follow the colour-mapped imagery.
        colorizers = {
            {QStringLiteral("sst_f"), sst.get()},
            {QStringLiteral("chl_log10"), chl.get()},
            {QStringLiteral("aggregation"), uint16(kAggregationRamp, 0.0, 1.0, "aggregation", 1, {})},
            {QStringLiteral("currents_speed"), currents},
            {QStringLiteral("sla"), uint16(kSeaLevelRamp, -2.0, 2.0, "sla", 1, {true, nullptr})},
            {QStringLiteral("mld_log10"),
             uint16(kMixedLayerRamp, 0.6989700043360189, 3.0, "mld_log10", 1, {false, log10Of})},
            {QStringLiteral("sss"), uint16(kSalinityRamp, 0.0, 50.0, "sss", 2, {})},
            {QStringLiteral("dissolved_oxygen"),
             uint16(kOxygenRamp, 150.0, 400.0, "dissolved_oxygen", 6, {})},
            {QStringLiteral("sst_uint16"),
             uint16(sstStops, sst->min(), sst->max(), "sst_uint16", 1, {})},
            {QStringLiteral("chl_uint16"),
             uint16(chlStops, chl->min(), chl->max(), "chl_uint16", 1, {false, log10Of})},
        };
    }
};

const Catalogue &catalogue()
{
    // Nothing the constructor calls may come back to this function, since re-entering a static's
    // initialisation is undefined behaviour. sampleColormapStops() takes its map and range as
    // arguments for that reason and must not read the catalogue.
    static const Catalogue c;
    return c;
}

}  // namespace

const TileDecoder *TileDecoderRegistry::find(QStringView id) const
{
    const Catalogue &c = catalogue();
    if (id == QLatin1String("sst_f"))
        return c.sst.get();
    if (id == QLatin1String("chl_log10"))
        return c.chl.get();
    return nullptr;
}

QStringList TileDecoderRegistry::ids() const
{
    // Written by hand, so a decoder added to find() has to be added here too. Unlike find(), this
    // does not build the catalogue.
    return {QStringLiteral("sst_f"), QStringLiteral("chl_log10")};
}

const TileColorizer *TileColorizerRegistry::find(QStringView id) const
{
    for (const auto &[key, colorizer] : catalogue().colorizers) {
        // The match is exact and case-sensitive.
        if (key == id)
            return colorizer;
    }
    return nullptr;
}

QStringList TileColorizerRegistry::ids() const
{
    QStringList out;
    for (const auto &entry : catalogue().colorizers)
        out << entry.first;
    return out;
}

std::span<const ColorMapEntry> kSstLut()
{
    return kSstColorMap;
}

std::span<const ColorMapEntry> kChlLut()
{
    return kChlColorMap;
}

// Parses and sorts the map's entries by encoded value, then picks the nearest entry's colour for
// each of 32 targets. Colours are not blended, so a coarse map gives repeated stops. The result is
// empty when no entry can be parsed.
std::vector<Rgb> sampleColormapStops(std::span<const ColorMapEntry> colorMap,
                                     EncodingFunction toEncodingDomain, double min, double max)
{
    struct Sample {
        Rgb rgb;
        double value;
    };
    std::vector<Sample> samples;
    samples.reserve(colorMap.size());
    for (const ColorMapEntry &e : colorMap) {
        int r = 0, g = 0, b = 0;
        // Keys hold the colour as text, such as "12,34,56". An entry without three numbers is
        // skipped, and channels must lie in 0..255 because the cast below keeps only the low 8
        // bits.
        if (std::sscanf(e.key, "%d,%d,%d", &r, &g, &b) != 3)
            continue;
        const double v = toEncodingDomain ? toEncodingDomain(e.value) : e.value;
        samples.push_back({{std::uint8_t(r), std::uint8_t(g), std::uint8_t(b)}, v});
    }
    // Being stable, the sort keeps table order among equal values. Together with the strict
    // comparison below, a tie goes to the lower value, or to the earlier entry when values are
    // equal.
    std::stable_sort(samples.begin(), samples.end(),
                     [](const Sample &a, const Sample &b) { return a.value < b.value; });
    std::vector<Rgb> out;
    if (samples.empty())
        return out;
    out.reserve(32);
    for (int i = 0; i < 32; ++i) {
        // Both ends are included, hence 31 steps for 32 stops. For 32 to 90, i = 0 gives 32, i = 1
        // about 33.87 and i = 31 exactly 90.
        const double target = min + double(i) / 31 * (max - min);
        const Sample *best = nullptr;
        double bestDistance = INFINITY;
        for (const Sample &s : samples) {
            const double d = std::abs(s.value - target);
            if (d < bestDistance) {
                best = &s;
                bestDistance = d;
            }
        }
        // best stays null when no distance is finite, for example with a NaN bound; the lowest
        // sample then stands in.
        out.push_back(best ? best->rgb : samples.front().rgb);
    }
    return out;
}

const std::vector<Rgb> &kSstStopsFromLut()
{
    return catalogue().sstStops;
}

const std::vector<Rgb> &kChlStopsFromLut()
{
    return catalogue().chlStops;
}

void warmTileTables()
{
    // One call is enough because the decoders, the stops and the colorizer table share a single
    // static object.
    catalogue();
}

}  // namespace qf
