// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/content/app_constants.h"

#include "tests/support/test_util.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace std::chrono_literals;
using qf::AppConstants;
using qf::DatePickerConfig;

// Pins down the catalogue of map data layers and the rules that hang on a layer's source label.
// The first test fixes the order of types and labels and the product identifier for a pair of type
// and source. The other two show that the date range and the coverage check depend on the source
// label. The labels helper turns an unknown type into an empty list, so a missing layer fails a
// comparison instead of dereferencing null.
QStringList labels(const char *dataType)
{
    const auto *layer = AppConstants::dataLayer(QString::fromLatin1(dataType));
    return layer ? layer->sourceLabels() : QStringList();
}

TEST(AppConstants, CatalogueKeepsItsOrderAndProductIdentifiers)
{
    QStringList types;
    for (const auto &layer : AppConstants::dataLayers())
        types << layer.dataType;
    EXPECT_EQ(types, (QStringList{"Productivity", "Chl", "True", "SST", "Currents", "Dive Visibility",
                                  "Sea Surface Height", "Mixed Layer Depth", "SSS", "Dissolved Oxygen"}));
    // Two calls give the same address, so the catalogue is one shared object and not a list
    // rebuilt for each caller.
    EXPECT_EQ(&AppConstants::dataLayers(), &AppConstants::dataLayers());

    const QStringList species = {"bluefinAtlantic", "bluefinPacific", "bluefinSouthern", "sailfish", "bigeye",
                                 "marlinBlue", "marlinBlack", "mahi", "marlinStriped", "marlinWhite",
                                 "swordfish", "wahoo", "yellowfin"};
    // Aggregation comes first and the 13 species follow, which makes 14 labels in exactly this
    // order.
    EXPECT_EQ(labels("Productivity"), QStringList{"Aggregation"} + species);
    // For species the identifier is the label behind a fixed prefix, so mahi gives
    // productivity_mahi. Renaming a label would therefore change the product it asks for.
    for (const auto &s : species)
        EXPECT_EQ(AppConstants::productId(QStringLiteral("Productivity"), s), QStringLiteral("productivity_") + s);

    const QStringList sst = labels("SST");
    // Stops the test on a wrong size, because last() on an empty list is not allowed.
    ASSERT_EQ(sst.size(), 12);
    EXPECT_EQ(sst.mid(0, 2), (QStringList{"GOES-EAST", "GOES-WEST"}));
    EXPECT_EQ(sst.last(), QStringLiteral("Smoothed"));
    const QStringList chl = labels("Chl");
    ASSERT_EQ(chl.size(), 8);
    EXPECT_EQ(chl.first(), QStringLiteral("PACE"));
    EXPECT_EQ(chl.last(), QStringLiteral("Smoothed"));

    // A source label is only meaningful with its data type.
    struct Case {
        // Smoothed and NEMO each appear under two types with different products. RTOFS has a
        // product under Currents but none under Mixed Layer Depth, so the pair is looked up as a
        // whole.
        const char *type, *source;
        // Empty when the type is unknown or does not offer that source.
        std::optional<QString> product;
    } const cases[] = {
        {"Productivity", "Aggregation", QStringLiteral("pelagic_predator_aggregation")},
        {"SST", "Smoothed", QStringLiteral("MUR_L4_Smoothed")},
        {"Chl", "Smoothed", QStringLiteral("Smoothed_Chlorophyll")},
        {"SST", "GOES-WEST", QStringLiteral("GOES18_Hourly_SST")},
        {"True", "SNPP", QStringLiteral("VIIRS_SNPP_CorrectedReflectance_TrueColor")},
        {"Currents", "RTOFS", QStringLiteral("rtofs_ocean_currents_speed")},
        {"Mixed Layer Depth", "NEMO", QStringLiteral("ocean_mixed_layer")},
        {"SSS", "NEMO", QStringLiteral("sea_surface_salinity")},
        {"Dive Visibility", "Kelvane Analysis", QStringLiteral("secchi_depth")},
        {"Dissolved Oxygen", "NEMO-PISCES", QStringLiteral("dissolved_oxygen")},
        {"Mixed Layer Depth", "RTOFS", std::nullopt},
        {"Wind", "NEMO", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.type) + "/" + c.source);
        EXPECT_EQ(AppConstants::productId(QString::fromLatin1(c.type), QString::fromLatin1(c.source)), c.product);
    }
}

TEST(AppConstants, DateConfigDependsOnTheGeostationarySourceOnly)
{
    // Chl with GOES-EAST is hourly just like SST, so the type plays no part. The label must match
    // in case, since goes-east gets the daily setup, as do an empty source and an unknown type.
    struct Case {
        const char *type, *source;
        bool hourly;
    } const cases[] = {
        {"SST", "GOES-WEST", true},   {"SST", "GOES-EAST", true},       {"Chl", "GOES-EAST", true},
        {"SST", "NASA/JPL Composite", false}, {"Currents", "", false}, {"Wind", "x", false},
        {"SST", "goes-east", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.type) + "/" + c.source);
        const DatePickerConfig config =
            AppConstants::dateConfigFor(QString::fromLatin1(c.type), QString::fromLatin1(c.source));
        EXPECT_EQ(config, c.hourly ? DatePickerConfig::hourly() : DatePickerConfig::daily());
        // The daily lookback is 24h * 14, or 336 hours. With the steps checked below, that makes
        // 14 steps back for daily data and 48 for hourly data.
        EXPECT_EQ(config.lookback(), c.hourly ? DatePickerConfig::Duration(48h) : DatePickerConfig::Duration(24h * 14));
        EXPECT_EQ(config.step(), c.hourly ? DatePickerConfig::Duration(1h) : DatePickerConfig::Duration(24h));
        // Neither setup reaches into the future.
        EXPECT_EQ(config.lookahead(), 0ms);
        EXPECT_FALSE(config.rangeEndOverride());
    }
}

TEST(AppConstants, GeostationaryCoverage)
{
    // Stands for a coordinate that is not known.
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    // The two rows at longitude -75.2 close in on the range limit. A degree of latitude is about
    // 111.2 km, so 60 degrees from the equator is 6,672 km and covered, while 61 degrees is 6,783
    // km and not. The limit must lie between them.
    struct Case {
        const char *source;
        double lon, lat;
        bool covered;
    } const cases[] = {
        {"GOES-EAST", -75.2, 0, true},
        {"GOES-EAST", 2.35, 48.85, false},     // about 9,100 km
        {"GOES-WEST", -118.2, 34.0, true},     // about 4,170 km
        {"GOES-WEST", 2.35, 48.85, false},
        {"GOES-EAST", -75.2, 60.0, true},      // 6,672 km
        {"GOES-EAST", -75.2, 61.0, false},     // 6,783 km
        {"NASA/JPL Composite", 2.35, 48.85, true},
        {"NASA/JPL Composite", nan, nan, true},
        {"GOES-EAST", nan, 0, false},
        {"GOES-WEST", -135, nan, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.source) + " " + std::to_string(c.lon) + "," + std::to_string(c.lat));
        // A source that is not geostationary counts as covering any place, even one with NaN
        // coordinates. For the two GOES sources, NaN in either coordinate means not covered.
        EXPECT_EQ(AppConstants::isInGoesRange(QString::fromLatin1(c.source), c.lon, c.lat), c.covered);
    }
}

}  // namespace
