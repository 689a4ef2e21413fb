// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/utils/coordinate_parsing.h"

#include "core/data/services/app/settings_view_model.h"
#include "core/utils/key_value_store.h"
#include "tests/support/test_util.h"

#include <gtest/gtest.h>

namespace {

using namespace qf;

// Tables of text and expected result drive the parsers for coordinate pairs and for single values,
// and a round trip then feeds them what the settings formatters write. Two forms are covered:
// decimal numbers split by a comma, and degrees, minutes and seconds with a hemisphere letter. An
// empty optional stands for refused text, so the loops assert that a value is present before they
// compare it. The helper here prints such an optional when the single-value test fails.
std::string show(const std::optional<double> &v) { return v ? std::to_string(*v) : "none"; }

TEST(CoordinateParsing, ParsesPairsInBothForms)
{
    // Minutes above 59 are carried, not refused: 10°75'00" reads as 10 + 75 / 60 = 11.25. The
    // range limits apply to the total and include their ends, so 180 passes while 180°00'01", one
    // second more, does not.
    struct Case {
        const char *text;
        std::optional<CoordinatePair> expected;
    } const cases[] = {
        {"  25.7617 , -80.1918 ", CoordinatePair{25.7617, -80.1918}},
        {"90, 180", CoordinatePair{90, 180}},
        {"-90,-180", CoordinatePair{-90, -180}},
        {"1e1, 2e1", CoordinatePair{10, 20}},
        {"+.5, 5.", CoordinatePair{0.5, 5}},
        {"25,7617, -80,1918", std::nullopt},  // four parts, and no degree form either
        {"91, 0", std::nullopt},
        {"0, 180.0001", std::nullopt},
        {"NaN, NaN", std::nullopt},
        {"nan, 0", std::nullopt},
        {"inf, 0", std::nullopt},
        {"0, -Infinity", std::nullopt},
        {"1e999, 0", std::nullopt},
        {"0x10, 5", std::nullopt},
        {"1 0, 5", std::nullopt},
        {", 5", std::nullopt},
        {" , ", std::nullopt},
        {"", std::nullopt},
        {"12.5", std::nullopt},
        {"33°51'37\"N 118°24'24\"W", CoordinatePair{33 + 51 / 60.0 + 37 / 3600.0, -(118 + 24 / 60.0 + 24 / 3600.0)}},
        {"33°51'37\"s118°24'24\"e", CoordinatePair{-(33 + 51 / 60.0 + 37 / 3600.0), 118 + 24 / 60.0 + 24 / 3600.0}},
        {"-10°30'00\" N 20°00'00\" W", CoordinatePair{10.5, -20}},  // only the letter gives the sign
        {"at 10°00'30.5\"N 0°0'0\"E today", CoordinatePair{10 + 30.5 / 3600, 0}},
        {"10°75'00\"N 0°00'00\"E", CoordinatePair{11.25, 0}},
        {"33°51'37\"N, 118°24'24\"W", std::nullopt},  // a comma between the halves
        {"91°00'00\"N 0°00'00\"E", std::nullopt},
        {"0°00'00\"N 180°00'01\"E", std::nullopt},
        {"10°30'N 20°00'00\"E", std::nullopt},
        {"10°30'00\"E 20°00'00\"N", std::nullopt},
        {"٣°00'00\"N 0°00'00\"E", std::nullopt},  // ASCII digits only
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const auto got = CoordinateParsing::parsePair(QString::fromUtf8(c.text));
        // Ends the test on a mismatch, which also guarantees that expected holds a value whenever
        // got does, so both can be dereferenced below.
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            EXPECT_DOUBLE_EQ(got->latitude, c.expected->latitude);
            EXPECT_DOUBLE_EQ(got->longitude, c.expected->longitude);
        }
    }
    // Digit runs too long for a double are refused, not read as infinity.
    const QString huge(400, u'9');
    // Four hundred nines exceed the largest double, about 1.8e308. They stand in for the degrees
    // here and for the seconds in the next check.
    EXPECT_FALSE(CoordinateParsing::parsePair(huge + QStringLiteral("°00'00\"N 0°00'00\"E")));
    EXPECT_FALSE(CoordinateParsing::parsePair(QStringLiteral("0°00'") + huge + QStringLiteral("\"N 0°00'00\"E")));
}

TEST(CoordinateParsing, ParsesSingleValuesForTheirAxis)
{
    // The axis flag selects both the limit and the accepted letters: "100" is refused as a
    // latitude but read as a longitude, and a value marked E is refused as a latitude. The degree
    // form may sit inside other text, with its letter in lower case and after spaces, as in the
    // row that gives -(12 + 30 / 60) = -12.5.
    struct Case {
        const char *text;
        bool isLatitude;
        std::optional<double> expected;
    } const cases[] = {
        {"45.5", true, 45.5},
        {" -0.5 ", true, -0.5},
        {"100", true, std::nullopt},  // a number out of range does not try the degree form
        {"100", false, 100},
        {"12°75'00\"N", true, 13.25},
        {"12°30'00\"W", false, -12.5},
        {"x 12°30'00\"  s y", true, -12.5},
        {"12°30'00\"E", true, std::nullopt},
        {"12°30'00\"N", false, std::nullopt},
        {"100°00'00\"N", true, std::nullopt},
        {"nan", true, std::nullopt},
        {"inf", false, std::nullopt},
        {"", true, std::nullopt},
        {"N", true, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.isLatitude ? " lat" : " lon"));
        const auto got = CoordinateParsing::parseSingle(QString::fromUtf8(c.text), c.isLatitude);
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << show(got);
        if (got) {
            EXPECT_DOUBLE_EQ(*got, *c.expected);
        }
    }
}

// What the settings formatters write reads back to the same position, within the rounding of
// the written form (whole seconds, or four decimals).
TEST(CoordinateParsing, ReadsBackWhatTheFormattersWrite)
{
    MemoryKeyValueStore store;
    SettingsViewModel settings(store, QStringLiteral("en_GB"));
    // Besides the poles and both ends of the longitude range, these include values that round up
    // to a whole degree: 10.99999 is 10°59'59.96", which whole seconds must write as 11°00'00" and
    // not with 60 seconds. For -0.5 the degree part is zero, so the sign cannot come from it.
    const CoordinatePair positions[] = {
        {33.8603, -118.4067}, {25.7617, -80.1918}, {-33.9, 151.2}, {10.99999, 179.99999},
        {-0.5, -0.0}, {0, 0}, {90, -180}, {-90, 180}, {-12.3456789, 45.000001},
    };
    // The tolerance is half of the last written unit: 0.0001 / 2 = 0.00005 for four decimals, and
    // half of 1 / 3600 degree for whole seconds. The added 1e-12 absorbs floating-point error at
    // exactly half a unit.
    struct Format {
        CoordinateFormat format;
        double tolerance;
    } const formats[] = {
        {CoordinateFormat::decimalDegrees, 0.00005 + 1e-12},
        {CoordinateFormat::degreesMinutesSeconds, 0.5 / 3600 + 1e-12},
    };
    for (const auto &f : formats) {
        settings.setCoordinateFormat(f.format);
        for (const auto &p : positions) {
            const QString pair = settings.formatCoordinates(p.latitude, p.longitude);
            SCOPED_TRACE(pair.toStdString());
            const auto back = CoordinateParsing::parsePair(pair);
            ASSERT_TRUE(back);
            EXPECT_NEAR(back->latitude, p.latitude, f.tolerance);
            EXPECT_NEAR(back->longitude, p.longitude, f.tolerance);
            // Each axis is also written and read alone, because that goes through a different
            // formatter and a different parser than the pair.
            const auto lat = CoordinateParsing::parseSingle(settings.formatCoordinate(true, p.latitude), true);
            const auto lon = CoordinateParsing::parseSingle(settings.formatCoordinate(false, p.longitude), false);
            ASSERT_TRUE(lat && lon);
            EXPECT_NEAR(*lat, p.latitude, f.tolerance);
            EXPECT_NEAR(*lon, p.longitude, f.tolerance);
        }
        // The text written for a value that is not a number reads as nothing.
        EXPECT_FALSE(CoordinateParsing::parsePair(settings.formatCoordinates(std::nan(""), 0)));
        EXPECT_FALSE(CoordinateParsing::parseSingle(settings.formatCoordinate(true, std::nan("")), true));
    }
}

}  // namespace
