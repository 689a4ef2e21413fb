// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/instruments/gnss_position_parser.h"
#include "core/data/services/instruments/nmea_sentence.h"

#include "tests/core/data/services/instruments/nmea_test_lines.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qf {
namespace {

using test::withChecksum;

// Marks a value that the parser must leave unset. NaN is not equal to itself, so it has to be
// recognised with std::isnan() and never with a comparison.
constexpr double kNone = NAN;

// By default no value is expected at all, so a row names only what its sentence supplies.
// hasPosition is separate from the coordinates because a heading or speed sentence is a valid
// update without a position.
struct Expect {
    double lat = kNone, lon = kNone, heading = kNone, speed = kNone;
    bool hasPosition = false;
};

// The ASSERT inside leaves only this helper, so the caller still checks the remaining values.
// Reading *got in the message is fine for an empty optional, because GoogleTest evaluates the
// streamed part only when the check fails, which means that a value is present.
void expectValue(const char *what, std::optional<double> got, double want)
{
    SCOPED_TRACE(what);
    if (std::isnan(want)) {
        EXPECT_FALSE(got.has_value()) << *got;
    } else {
        ASSERT_TRUE(got.has_value());
        EXPECT_NEAR(*got, want, 1e-6);
    }
}

constexpr char kRmc[] = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W";
// Worked from the sentence above: 48 degrees and 7.038 minutes give 48 + 7.038 / 60 = 48.1173, 11
// degrees and 31 minutes give 11.5166667, and 22.4 knots times 0.514444 gives 11.5235456 m/s.
const Expect kRmcFix{48.1173, 11.5166666667, 84.4, 11.5235456, true};

TEST(GnssPositionParser, DecodesEachSentenceType)
{
    // The first rows fix the checksum rules: either letter case is accepted, a wrong value is
    // refused, and a checksum that is absent or empty after the star passes. Text before the
    // dollar sign is skipped, even when it contains a star of its own.
    const struct {
        // Lines built with withChecksum() have a matching checksum, so a refusal there comes from
        // the fields. Examples are RMC status V, GGA quality 0 or empty, GLL mode N, GNS mode NN
        // or empty, and THS mode V. A GLL or THS line that ends before its mode field is still
        // accepted.
        QByteArray line;
        // No value means that parse() must refuse the line. VTG takes its speed from the knots
        // field: 5.5 knots give 2.829442 m/s, where the 10.2 km/h beside it would give 2.833333. A
        // negative HDT heading is handed on unchanged.
        std::optional<Expect> want;
    } cases[] = {
        {"$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A", kRmcFix},
        {"$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6a", kRmcFix},
        {"$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6B", std::nullopt},
        {kRmc, kRmcFix},
        {QByteArray(kRmc) + '*', kRmcFix},
        {"xx,4807.038,N*3$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n", kRmcFix},
        {withChecksum("$GNRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W"), kRmcFix},
        {withChecksum("$GPRMC,123519,V,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W"), std::nullopt},
        {withChecksum("$GPRMC,123519,A,4807.038,N,01131.000,E"), Expect{48.1173, 11.5166666667, kNone, kNone, true}},
        {withChecksum("$GPRMC,123519,A,4807.038,N,01131.000,E,,"), Expect{48.1173, 11.5166666667, kNone, kNone, true}},
        {withChecksum("$GPRMC,123519,A,4807.038,,01131.000,E,022.4,084.4"), std::nullopt},
        {withChecksum("$GPRMC,123519,A,3352.128,S,15112.558,W,0.0,,"), Expect{-33.8688, -151.2093, kNone, 0.0, true}},
        {withChecksum("$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"), Expect{48.1173, 11.5166666667, kNone, kNone, true}},
        {withChecksum("$GPGGA,123519,4807.038,N,01131.000,E,2,08,0.9,545.4,M,46.9,M,,"), Expect{48.1173, 11.5166666667, kNone, kNone, true}},
        {withChecksum("$GPGGA,123519,4807.038,N,01131.000,E,0,08,0.9,545.4,M,46.9,M,,"), std::nullopt},
        {withChecksum("$GPGGA,123519,4807.038,N,01131.000,E,,08,0.9,545.4,M,46.9,M,,"), std::nullopt},
        {withChecksum("$GPGLL,4916.45,N,12311.12,W,225444,A,A"), Expect{49.274166667, -123.185333333, kNone, kNone, true}},
        {withChecksum("$GPGLL,4916.45,N,12311.12,W,225444,A,N"), std::nullopt},
        {withChecksum("$GPGLL,4916.45,N,12311.12,W,225444,V"), std::nullopt},
        {withChecksum("$GPGLL,4916.45,N,12311.12,W"), Expect{49.274166667, -123.185333333, kNone, kNone, true}},
        {withChecksum("$GNGNS,014035.00,4332.69262,S,17235.48549,E,AN,13,0.9,25.63,11.24,,"), Expect{-43.544877, 172.591425, kNone, kNone, true}},
        {withChecksum("$GNGNS,014035.00,4332.69262,S,17235.48549,E,NN,13,0.9,25.63,11.24,,"), std::nullopt},
        {withChecksum("$GNGNS,014035.00,4332.69262,S,17235.48549,E,,13"), std::nullopt},
        {withChecksum("$GPVTG,054.7,T,034.4,M,005.5,N,010.2,K"), Expect{kNone, kNone, 54.7, 2.829442, false}},
        {withChecksum("$GPVTG,,T,,M,5.0,N,9.3,K"), Expect{kNone, kNone, kNone, 2.57222, false}},
        {withChecksum("$GPVTG,054.7,T,,M,,N,,K"), Expect{kNone, kNone, 54.7, kNone, false}},
        {withChecksum("$GPVTG,,T,,M,,N,,K"), std::nullopt},
        {withChecksum("$HEHDT,274.5,T"), Expect{kNone, kNone, 274.5, kNone, false}},
        {withChecksum("$IIHDT,274.5,T"), Expect{kNone, kNone, 274.5, kNone, false}},
        {withChecksum("$HEHDT,,T"), std::nullopt},
        {withChecksum("$HEHDT,-12.5,T"), Expect{kNone, kNone, -12.5, kNone, false}},
        {withChecksum("$GPTHS,274.5,A"), Expect{kNone, kNone, 274.5, kNone, false}},
        {withChecksum("$GPTHS,274.5,V"), std::nullopt},
        {withChecksum("$GPTHS,274.5"), Expect{kNone, kNone, 274.5, kNone, false}},
        // Sentences of no listed type, and AIS lines, are not own-ship updates.
        {withChecksum("$HCHDG,101.1,,,7.1,W"), std::nullopt},
        {withChecksum("$HCHDM,238.5,M"), std::nullopt},
        {"!AIVDM,1,1,,B,177KQJ5000G?tO`K>RA1wUbN0TKH,0*5C", std::nullopt},
        {"$GPRM", std::nullopt},
        {"", std::nullopt},
    };
    const GnssPositionParser parser;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        const auto got = parser.parse(c.line);
        // Stops the whole test on a mismatch, because the lines below dereference both optionals.
        // After it, an empty result means that the row expected none.
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (!got)
            continue;
        expectValue("lat", got->lat, c.want->lat);
        expectValue("lon", got->lon, c.want->lon);
        expectValue("heading", got->heading, c.want->heading);
        expectValue("speed", got->speedMps, c.want->speed);
        EXPECT_EQ(got->hasPosition, c.want->hasPosition);
    }
}

// Coordinates out of range would otherwise reach the fix, the track and exported GPX.
TEST(GnssPositionParser, RejectsCoordinatesOutOfRange)
{
    // Each refused row pairs one bad coordinate with a good one, so only that coordinate can be
    // the cause. The limits of 90 and 180 degrees are themselves allowed, but minutes must stay
    // below 60, and a sign inside the digits is refused.
    const struct {
        const char *lat, *lon;
        bool accepted;
    } cases[] = {
        {"4807.038,N", "255.804,W", false},   // unpadded longitude: 255 degrees
        {"9100.000,N", "01131.000,E", false},
        {"9000.000,S", "18000.000,W", true},  // the limits themselves
        {"9000.001,N", "01131.000,E", false},
        {"4860.000,N", "01131.000,E", false},  // 60 minutes
        {"4807.038,N", "01175.000,E", false},
        {"48-7.038,N", "01131.000,E", false},
        {"4807.038,N", "-1131.000,E", false},
        {"4807.038,X", "01131.000,E", false},
        {"48,N", "01131.000,E", false},
    };
    const GnssPositionParser parser;
    for (const auto &c : cases) {
        // Quality 1 and a matching checksum make everything else in the sentence acceptable, which
        // leaves the outcome to the two coordinates.
        const QByteArray line = withChecksum(QByteArray("$GPGGA,123519,") + c.lat + ',' + c.lon + ",1,08,0.9,545.4,M,46.9,M,,");
        SCOPED_TRACE(line.toStdString());
        EXPECT_EQ(parser.parse(line).has_value(), c.accepted);
    }
}

TEST(NmeaSentence, LineOperations)
{
    EXPECT_EQ(NmeaSentence::trim("  $GPHDT,1,T\r\n"), "$GPHDT,1,T");
    EXPECT_EQ(NmeaSentence::stripToMarker("junk!AIVDM,1", '!'), "!AIVDM,1");
    // The search stops at the first marker, so a second one later in the line stays part of the
    // text. Without a marker the line is only trimmed.
    EXPECT_EQ(NmeaSentence::stripToMarker("!AIVDM,1!x", '!'), "!AIVDM,1!x");
    EXPECT_EQ(NmeaSentence::stripToMarker(" no marker ", '$'), "no marker");

    // The split is made at the first star, and everything after it belongs to the checksum, a
    // second star included.
    const auto parts = NmeaSentence::splitBody("$A,1*7F*00");
    EXPECT_EQ(parts.body, "$A,1");
    EXPECT_EQ(parts.checksum, QByteArrayView("7F*00"));
    EXPECT_FALSE(NmeaSentence::splitBody("$A,1").checksum.has_value());
    // A star with nothing behind it gives a checksum that is present but empty, unlike a line
    // without a star. Both pass checksumOk(), while a single space does not.
    EXPECT_EQ(NmeaSentence::splitBody("$A,1*").checksum, QByteArrayView(""));

    EXPECT_TRUE(NmeaSentence::checksumOk("$HEHDT,274.5,T", std::nullopt));
    EXPECT_TRUE(NmeaSentence::checksumOk("$HEHDT,274.5,T", QByteArrayView("")));
    EXPECT_FALSE(NmeaSentence::checksumOk("$HEHDT,274.5,T", QByteArrayView(" ")));
    EXPECT_FALSE(NmeaSentence::checksumOk("$HEHDT,274.5,T", QByteArrayView("zz")));
    const QByteArray good = withChecksum("$HEHDT,274.5,T");
    // The view does not own its bytes, so the line has to be kept in a named variable while its
    // last two characters are read.
    EXPECT_TRUE(NmeaSentence::checksumOk("$HEHDT,274.5,T", QByteArrayView(good).sliced(good.size() - 2)));
    // Leading zeros are allowed, so the checksum is compared as a number and not as two
    // characters. The next value has 21 hex digits, more than 64 bits can hold. Its low digits are
    // the correct ones, so a conversion that dropped the overflow would wrongly accept it.
    EXPECT_TRUE(NmeaSentence::checksumOk("$HEHDT,274.5,T", QByteArray("000" + good.right(2))));
    EXPECT_FALSE(NmeaSentence::checksumOk("$HEHDT,274.5,T", QByteArray("1000000000000000000" + good.right(2))));
}

TEST(NmeaSentence, RecognisesAisSentences)
{
    // In these rows each own-ship sentence also counts as AIS. The header alone decides: "!AIVDO"
    // without fields is enough, and "!AIVD" is one character short. Text before the marker does no
    // harm.
    const struct {
        const char *line;
        bool ais, ownShip;
    } cases[] = {
        {"!AIVDM,1,1,,A,x,0*00", true, false},
        {"noise!AIVDM,1,1,,A,x,0*00", true, false},
        {"!AIVDO,1,1,,A,x,0*00", true, true},
        {"!BSVDO,1,1,,A,x,0*00", true, true},
        {"!ABVDM,1,1,,A,x,0*00", true, false},  // any talker, as the decoder accepts
        {"!AIALR,1,1", false, false},
        {"$GPRMC,1,2,3", false, false},
        {"!AIVD", false, false},
        {"!AIVDO", true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(NmeaSentence::isAisSentence(c.line), c.ais);
        EXPECT_EQ(NmeaSentence::isOwnShipVdo(c.line), c.ownShip);
    }
}

}  // namespace
}  // namespace qf
