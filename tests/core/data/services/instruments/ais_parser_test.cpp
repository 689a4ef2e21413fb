// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/instruments/ais_parser.h"

#include "tests/core/data/services/instruments/nmea_test_lines.h"
#include "tests/support/fake_clock.h"
#include "tests/support/test_util.h"

#include <gtest/gtest.h>

namespace qf {
namespace {

using test::AisBitWriter;
using test::aisLine;
using test::ClassAFields;
using test::classABits;
using test::staticVoyageBits;
using test::withChecksum;

// The clock is declared before the parser because the parser is built on it. Each test gets a new
// pair, so no half-received message carries over, and the fixed date makes the year of an ETA
// predictable.
class AisParserTest : public ::testing::Test {
protected:
    test::FakeClock clock{QDateTime(QDate(2026, 6, 15), QTime(12, 0), Qt::UTC)};
    AisParser parser{clock};
};

TEST_F(AisParserTest, DecodesRealPositionReports)
{
    // The first payload character gives the message type: '1' is 49 - 48 = 1, a class A position
    // report, and the 'B' of the second line is 66 - 48 = 18, a class B one.
    const auto a = parser.parse("!AIVDM,1,1,,B,177KQJ5000G?tO`K>RA1wUbN0TKH,0*5C");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->mmsi, 477553000);
    EXPECT_NEAR(a->lat, 47.582833, 1e-6);
    EXPECT_NEAR(a->lon, -122.345833, 1e-6);
    EXPECT_EQ(a->sog, 0.0);
    EXPECT_EQ(a->cog, 51.0);
    EXPECT_EQ(a->heading, 181.0);
    EXPECT_EQ(a->navStatus, 5);
    EXPECT_EQ(a->rateOfTurn, 0.0);
    // The time comes from the injected clock, not from the message.
    EXPECT_EQ(a->lastUpdated, clock.now());
    EXPECT_FALSE(a->name || a->shipType || a->eta);

    const auto b = parser.parse("!AIVDM,1,1,,B,B52K>;h00Fc>jpUlNV@ikwpUoP06,0*4F");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->mmsi, 338087471);
    // Positions are sent in 1/10000 of a minute, so a degree is 600000 units: 24410724 / 600000 is
    // about 40.6845 degrees north, and a negative longitude is west.
    EXPECT_NEAR(b->lat, 24410724 / 600000.0, 1e-9);
    EXPECT_NEAR(b->lon, -44443279 / 600000.0, 1e-9);
    EXPECT_EQ(b->sog, 0.1);
    EXPECT_EQ(b->cog, 79.6);
    // Class B reports carry no navigation status or rate of turn, and this one's heading is the
    // value for not available. All three have to be absent rather than zero.
    EXPECT_FALSE(b->heading || b->navStatus || b->rateOfTurn);
}

TEST_F(AisParserTest, AcceptsAnyTalkerAndChecksLines)
{
    // The body has no checksum, so each case can add a right one, a wrong one or none. Its first
    // six characters are the start mark, talker and type; mid(6) keeps everything from the first
    // comma on, which lets a case swap the head.
    const QByteArray body = "!AIVDM,1,1,,B,177KQJ5000G?tO`K>RA1wUbN0TKH,0";
    const struct {
        QByteArray line;
        bool decoded;
    } cases[] = {
        {withChecksum(body), true},
        {withChecksum("!BSVDO" + body.mid(6)), true},
        {withChecksum("!ABVDM" + body.mid(6)), true},
        {"garbage,*1F" + withChecksum(body) + "\r\n", true},
        {body, true},
        {body + "*00", false},
        {withChecksum("!AIALR" + body.mid(6)), false},
        {withChecksum("$GPVDM" + body.mid(6)), false},
        {withChecksum("!AIVDM,1,1,,B,177KQJ5000G?tO`K>RA1wUbN0TKH"), false},  // six fields
        {withChecksum("!AIVDM,1,1,,B,,0"), false},
        {withChecksum("!AIVDM,1,1,,B,1234567,0"), false},  // 42 bits, too short for type 1
        {"!AIVDM", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        EXPECT_EQ(parser.parse(c.line).has_value(), c.decoded);
    }
}

TEST_F(AisParserTest, ClassAFieldsAndSentinels)
{
    // Fields left out keep the defaults of ClassAFields, which decode to the values of the plain
    // case. Speed and course are sent in tenths, and 1023, 3600, 511 and -128 mean not available,
    // so those optionals stay empty while the position still counts.
    const struct {
        const char *what;
        ClassAFields fields;
        bool decoded;
        // The defaults let a refused case stop after its flag; nothing below reads its expected
        // values.
        std::optional<double> rot = {}, sog = {}, cog = {}, heading = {};
        std::optional<int> status = {};
    } cases[] = {
        {"plain", {}, true, 0.0, 12.3, 234.5, 234.0, 0},
        {"unavailable values", {.status = 15, .rot = -128, .sog = 1023, .cog = 3600, .heading = 511}, true,
         std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"turn 127", {.rot = 127}, true, std::nullopt, 12.3, 234.5, 234.0, 0},
        {"turn -127", {.rot = -127}, true, std::nullopt, 12.3, 234.5, 234.0, 0},
        {"turn -126", {.rot = -126}, true, -708.7092, 12.3, 234.5, 234.0, 0},
        {"turn 10", {.type = 3, .rot = 10}, true, 4.4640, 12.3, 234.5, 234.0, 0},
        {"at 0,0", {.lon = 0, .lat = 0}, false},
        {"latitude 91", {.lat = 54600000}, false},
        {"longitude 181", {.lon = 108600000}, false},
        {"latitude 90.5", {.lat = 54300000}, false},
        {"south-west limits", {.type = 2, .lon = -108000000, .lat = -54000000}, true, 0.0, 12.3, 234.5, 234.0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto v = parser.parse(aisLine(classABits(c.fields)));
        ASSERT_EQ(v.has_value(), c.decoded);
        // A refused position has no vessel to compare, and the assertion above has already checked
        // that this was expected.
        if (!v)
            continue;
        EXPECT_EQ(v->mmsi, 244123456);
        EXPECT_NEAR(v->lat, c.fields.lat / 600000.0, 1e-12);
        EXPECT_NEAR(v->lon, c.fields.lon / 600000.0, 1e-12);
        EXPECT_EQ(v->rateOfTurn.has_value(), c.rot.has_value());
        // Both sides are tested because the expectation before it doesn't stop the test, and
        // reading an empty optional would be undefined.
        if (c.rot && v->rateOfTurn) {
            EXPECT_NEAR(*v->rateOfTurn, *c.rot, 1e-3);
        }
        EXPECT_EQ(v->sog, c.sog);
        EXPECT_EQ(v->cog, c.cog);
        EXPECT_EQ(v->heading, c.heading);
        EXPECT_EQ(v->navStatus, c.status);
    }
}

TEST_F(AisParserTest, ReassemblesStaticVoyageData)
{
    // The first half gives no vessel and is held under its key until the second arrives. The 2
    // before the checksum of the second line counts the fill bits that round the last character up
    // to six.
    const auto first = parser.parse("!AIVDM,2,1,1,A,55?MbV02;H;s<HtKR20EHE:0@T4@Dn2222222216L961O5Gf0NSQEp6ClRp8,0*1C");
    EXPECT_FALSE(first);
    EXPECT_EQ(parser.pendingMessages(), 1);
    const auto v = parser.parse("!AIVDM,2,2,1,A,88888888880,2*25");
    ASSERT_TRUE(v);
    EXPECT_EQ(parser.pendingMessages(), 0);
    EXPECT_EQ(v->mmsi, 351759000);
    EXPECT_EQ(v->imo, 9134270);
    EXPECT_EQ(v->callSign, QStringLiteral("3FOF8"));
    EXPECT_EQ(v->name, QStringLiteral("EVER DIADEM"));
    EXPECT_EQ(v->shipType, 70);
    EXPECT_EQ(v->length, 295.0);
    EXPECT_EQ(v->beam, 32.0);
    EXPECT_EQ(v->draught, 12.2);
    EXPECT_EQ(v->destination, QStringLiteral("NEW YORK"));
    // The message has no year. 15 May lies a month behind the fixture's 15 June and still counts
    // as this year, so a ship that is a little late isn't moved to 2027.
    EXPECT_EQ(v->eta, QDateTime(QDate(2026, 5, 15), QTime(14, 0), Qt::UTC));
    EXPECT_FALSE(v->hasPosition());
    EXPECT_FALSE(v->sog || v->cog || v->navStatus);
}

TEST_F(AisParserTest, StaticVoyageEtaAndText)
{
    // The clock decides the year: seen from 20 December, 5 January of the same year lies 349 days
    // back, so the next one is meant. Day 31 of February runs on into March, 31 - 28 = 3. Month 0,
    // hour 24 and minute 60 give no ETA, but the vessel is still decoded.
    const struct {
        const char *what;
        QDateTime now;
        AisBitWriter bits;
        std::optional<QDateTime> eta;
        std::optional<QString> name;
    } cases[] = {
        {"next year", QDateTime(QDate(2026, 12, 20), QTime(8, 0), Qt::UTC), staticVoyageBits(1, 5, 6, 30),
         QDateTime(QDate(2027, 1, 5), QTime(6, 30), Qt::UTC), QStringLiteral("EVER DIADEM")},
        {"this year", QDateTime(QDate(2026, 1, 2), QTime(8, 0), Qt::UTC), staticVoyageBits(1, 5, 6, 30),
         QDateTime(QDate(2026, 1, 5), QTime(6, 30), Qt::UTC), QStringLiteral("EVER DIADEM")},
        {"day past month end", QDateTime(QDate(2026, 2, 1), QTime(0, 0), Qt::UTC), staticVoyageBits(2, 31, 0, 0),
         QDateTime(QDate(2026, 3, 3), QTime(0, 0), Qt::UTC), QStringLiteral("EVER DIADEM")},
        {"month 0", QDateTime(QDate(2026, 6, 1), QTime(0, 0), Qt::UTC), staticVoyageBits(0, 5, 6, 30), std::nullopt,
         QStringLiteral("EVER DIADEM")},
        {"hour 24, blank name", QDateTime(QDate(2026, 6, 1), QTime(0, 0), Qt::UTC), staticVoyageBits(6, 5, 24, 0, ""),
         std::nullopt, std::nullopt},
        {"minute 60, padded name", QDateTime(QDate(2026, 6, 1), QTime(0, 0), Qt::UTC),
         staticVoyageBits(6, 5, 1, 60, "  SEA LARK   "), std::nullopt, QStringLiteral("SEA LARK")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Set before parsing, since the year is chosen while the message is decoded.
        clock.setNow(c.now);
        const auto v = parser.parse(aisLine(c.bits));
        ASSERT_TRUE(v);
        EXPECT_EQ(v->eta, c.eta);
        EXPECT_EQ(v->name, c.name);
    }

    // Transponders that send 420 or 422 bits leave out the spares and the destination's last
    // bits: read as zero, the vessel still gets its name. 419 bits are too few.
    const QByteArray full = staticVoyageBits(1, 5, 6, 30).payload();
    // A character holds six bits and the fill is taken off the end: 70 * 6 - 0 = 420 and 71 * 6 -
    // 4 = 422.
    for (const auto &[chars, fill] : {std::pair{70, 0}, std::pair{71, 4}}) {
        SCOPED_TRACE(chars * 6 - fill);
        const auto v = parser.parse(withChecksum("!AIVDM,1,1,,A," + full.left(chars) + ',' + QByteArray::number(fill)));
        ASSERT_TRUE(v);
        EXPECT_EQ(v->name, QStringLiteral("EVER DIADEM"));
        EXPECT_EQ(v->destination, QStringLiteral("NEW YORK"));
        EXPECT_EQ(v->draught, 12.2);
    }
    // The same 70 characters with one fill bit come to 419.
    EXPECT_FALSE(parser.parse(withChecksum("!AIVDM,1,1,,A," + full.left(70) + ",1")));
}

TEST_F(AisParserTest, ClassBStaticParts)
{
    // Type 24 comes in two parts that are parsed on their own: part A has the name, part B the
    // ship type, call sign and dimensions. Each gives a vessel with the other part's fields empty,
    // so joining them is left to the caller.
    const auto a = parser.parse("!AIVDM,1,1,,A,H42O55i18tMET00000000000000,2*6D");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->mmsi, 271041815);
    EXPECT_EQ(a->name, QStringLiteral("PROGUY"));
    EXPECT_FALSE(a->hasPosition());
    EXPECT_FALSE(a->callSign || a->shipType);

    const auto b = parser.parse("!AIVDM,1,1,,A,H42O55lti4hhhilD3nink000?050,0*40");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->shipType, 60);
    EXPECT_EQ(b->callSign, QStringLiteral("TC6163"));
    EXPECT_EQ(b->length, 15.0);
    EXPECT_EQ(b->beam, 5.0);
    EXPECT_FALSE(b->name);

    // An auxiliary craft's part B carries the mother ship's MMSI where others put dimensions.
    AisBitWriter auxiliary;
    // An MMSI that begins with 98 marks an auxiliary craft. The fields before the mother ship's
    // number add up to 6 + 2 + 30 + 2 + 8 + 42 + 42 = 132 bits, where the 30 bits of dimensions
    // would otherwise begin; read as such they would give a false length and beam.
    auxiliary.put(24, 6).put(0, 2).put(981234567, 30).put(1, 2).put(0, 8).text("TENDER", 7).text("AUX", 7);
    auxiliary.put(244123456, 30).padTo(168);
    const auto tender = parser.parse(aisLine(auxiliary));
    ASSERT_TRUE(tender);
    EXPECT_EQ(tender->callSign, QStringLiteral("AUX"));
    EXPECT_FALSE(tender->length);
    EXPECT_FALSE(tender->beam);

    AisBitWriter partC;
    // The part number is 2 here; just 0 and 1 stand for a part, so a message of full length is
    // refused too.
    partC.put(24, 6).put(0, 2).put(271041815, 30).put(2, 2).padTo(168);
    EXPECT_FALSE(parser.parse(aisLine(partC)));
    AisBitWriter shortB;
    // 162 bits are one character short of the 168 that the part B above has.
    shortB.put(24, 6).put(0, 2).put(271041815, 30).put(1, 2).padTo(162);
    EXPECT_FALSE(parser.parse(aisLine(shortB)));
    AisBitWriter unsupported;
    // Type 4 is a base station report: well formed and long enough, but not a type that gives a
    // vessel.
    unsupported.put(4, 6).put(0, 2).put(3669702, 30).padTo(168);
    EXPECT_FALSE(parser.parse(aisLine(unsupported)));
}

// Two fragments of a message on each of two channels (and two sources) with one sequential id.
TEST_F(AisParserTest, FragmentsMeetOnlyTheirOwnKey)
{
    const QByteArray payload = staticVoyageBits(1, 5, 6, 30).payload();
    // Cuts one payload after 40 characters. The sequential id is 3 for every fragment, so channel
    // and source are all that keeps the halves apart.
    auto fragment = [&](int n, char channel) {
        const QByteArray half = n == 1 ? payload.left(40) : payload.mid(40);
        return withChecksum("!AIVDM,2," + QByteArray::number(n) + ",3," + channel + ',' + half + ",0");
    };
    EXPECT_FALSE(parser.parse(fragment(1, 'A')));
    EXPECT_FALSE(parser.parse(fragment(1, 'B')));
    // The source is part of the key as well; a call without one uses a key of its own, apart from
    // "tcp-1".
    EXPECT_FALSE(parser.parse(fragment(1, 'A'), u"tcp-1"));
    EXPECT_EQ(parser.pendingMessages(), 3);
    EXPECT_TRUE(parser.parse(fragment(2, 'B')));
    EXPECT_TRUE(parser.parse(fragment(2, 'A'), u"tcp-1"));
    EXPECT_TRUE(parser.parse(fragment(2, 'A')));
    EXPECT_EQ(parser.pendingMessages(), 0);

    // The second receiver's half alone never completes the first receiver's message.
    EXPECT_FALSE(parser.parse(fragment(1, 'A'), u"tcp-1"));
    EXPECT_FALSE(parser.parse(fragment(2, 'A'), u"udp-2"));
    EXPECT_EQ(parser.pendingMessages(), 2);

    // A repeated number replaces its payload; completion needs as many distinct numbers as
    // announced; numbers outside 1..count are no part of the message.
    parser.clearBuffers();
    // This false part 1 has to give way to the real one that follows, or the name would come out
    // wrong. Were parts 3 or 0 counted, the message would reach two parts before its real second
    // half.
    EXPECT_FALSE(parser.parse(withChecksum("!AIVDM,2,1,3,A,0000,0")));
    EXPECT_FALSE(parser.parse(fragment(1, 'A')));
    EXPECT_FALSE(parser.parse(withChecksum("!AIVDM,2,3,3,A,0000,0")));
    EXPECT_FALSE(parser.parse(withChecksum("!AIVDM,2,0,3,A,0000,0")));
    const auto v = parser.parse(fragment(2, 'A'));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->name, QStringLiteral("EVER DIADEM"));
}

// The fragment count is one digit: a larger one is refused, so no key holds more than nine parts.
TEST_F(AisParserTest, FragmentCountsAboveNineAreRefused)
{
    for (int n = 1; n <= 12; ++n)
        EXPECT_FALSE(parser.parse(withChecksum("!AIVDM,1000000," + QByteArray::number(n) + ",4,A,0000,0")));
    EXPECT_FALSE(parser.parse(withChecksum("!AIVDM,10,1,4,A,0000,0")));
    EXPECT_EQ(parser.pendingMessages(), 0);

    // Nine is the most a message may have, and it completes.
    const QByteArray payload = staticVoyageBits(1, 5, 6, 30).payload();
    std::optional<qf::VesselData> v;
    for (int n = 1; n <= 9; ++n) {
        // Eight parts take 8 characters each and the ninth takes the rest from offset 64, since -1
        // means up to the end.
        const QByteArray part = payload.mid((n - 1) * 8, n == 9 ? -1 : 8);
        v = parser.parse(withChecksum("!AIVDM,9," + QByteArray::number(n) + ",5,B," + part + ",0"));
        EXPECT_EQ(bool(v), n == 9);
    }
    ASSERT_TRUE(v);
    EXPECT_EQ(v->name, QStringLiteral("EVER DIADEM"));
}

TEST_F(AisParserTest, PendingTableIsEmptiedPastItsLimit)
{
    // The id is one digit, so the source has to vary as well to get 33 different keys: i = 32
    // gives id 2 from source "3".
    for (int i = 0; i < 33; ++i)
        parser.parse(withChecksum("!AIVDM,2,1," + QByteArray::number(i % 10) + ",A,0000,0"), QString::number(i / 10));
    EXPECT_EQ(parser.pendingMessages(), 33);
    // The size is tested before a new key goes in: 33 entries are still held, and the next key
    // empties the table and then enters alone. Every half-received message is lost at that point,
    // which keeps the memory bounded. The empty id is accepted as a key too.
    EXPECT_FALSE(parser.parse(withChecksum("!AIVDM,2,1,,B,0000,0")));
    EXPECT_EQ(parser.pendingMessages(), 1);
    parser.clearBuffers();
    EXPECT_EQ(parser.pendingMessages(), 0);
}

}  // namespace
}  // namespace qf
