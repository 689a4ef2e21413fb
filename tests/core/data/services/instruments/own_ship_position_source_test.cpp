// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/instruments/own_ship_position_source.h"

#include "core/data/services/instruments/nmea_instrument_hub.h"
#include "tests/core/data/services/instruments/nmea_test_lines.h"
#include "tests/support/fake_clock.h"
#include "tests/support/test_util.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cmath>

namespace qf {
// Drives the position fusion with hand-written NMEA sentences on a fake clock, and checks which
// source wins for position, heading and speed and which fixes come out. The fixture gives the
// fusion two callbacks that read its matrix and sources fields, so a test fills these before it
// feeds a line and may change them midway. A new selection lands in actives during the call that
// causes it, while fixes wait for the event loop and are collected by takeFixes(). This printer
// shows a selection readably when a comparison fails; it has to be in the namespace of its
// argument for gtest to find it.
inline void PrintTo(const ActiveNavSources &a, std::ostream *os)
{
    const auto s = [](const std::optional<QString> &id) { return id ? id->toStdString() : std::string("none"); };
    *os << "{pos " << s(a.positionSourceId) << ", hdg " << s(a.headingSourceId) << ", spd " << s(a.speedSourceId)
        << '}';
}
}  // namespace qf

namespace {

using qf::ActiveNavSources;
using qf::NavFailoverMatrix;
using qf::NmeaDataKind;
using qf::NmeaSourceConfig;
using qf::PositionFix;
using qf::SourceLiveSignals;
using qf::TaggedNmeaLine;
using qf::test::withChecksum;

// ddmm.mmmm / dddmm.mmmm with the hemisphere, as receivers write them.
QByteArray coordinate(double degrees, int degreeDigits, char positive, char negative)
{
    // The sign goes into the hemisphere letter alone. With three degree digits, -70.5 gives 70
    // whole degrees and 30 minutes, so "07030.000000,W".
    const double a = std::abs(degrees);
    const int whole = int(a);
    const double minutes = (a - whole) * 60;
    // Nine characters are two minute digits, the point and six decimals: 48.1173 leaves 7.038
    // minutes, padded to "07.038000". Rounding there shifts a position by less than 1e-8 degree,
    // well inside the tolerances below.
    return QByteArray::number(whole).rightJustified(degreeDigits, '0') + QByteArray::number(minutes, 'f', 6).rightJustified(9, '0')
           + ',' + (degrees >= 0 ? positive : negative);
}

// One such sentence makes a source live for position, heading and speed together, the course
// serving as heading. Its time and date never change, because freshness follows the fake clock and
// not the sentence.
QString rmc(double lat, double lon, double knots = 5, double course = 90)
{
    return QString::fromLatin1(withChecksum("$GPRMC,120000,A," + coordinate(lat, 2, 'N', 'S') + ','
                                            + coordinate(lon, 3, 'E', 'W') + ',' + QByteArray::number(knots) + ','
                                            + QByteArray::number(course) + ",150626,,"));
}

// Renews a source's heading without touching its position, which lets a test age the two apart.
QString hdt(double heading) { return QString::fromLatin1(withChecksum("$HEHDT," + QByteArray::number(heading) + ",T")); }

// The id must equal the one given to line(), since that is how a sentence finds its configuration.
// Transport, host and port only fill the structure; the tests hand their lines straight to
// ingestLine().
NmeaSourceConfig source(const QString &id, QList<NmeaDataKind> provides = qf::allNmeaDataKinds())
{
    NmeaSourceConfig c;
    c.id = id;
    c.transport = qf::NmeaTransport::tcp;
    c.host = QStringLiteral("127.0.0.1");
    c.port = 10110;
    c.provides = std::move(provides);
    return c;
}

// Each test starts with no sources and an empty matrix. The fusion sits behind a pointer so that a
// test can dispose of it and build another on the same clock.
class OwnShipPositionSourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The callbacks return the fields as they are at the time of the call, so a later
        // assignment to matrix or sources reaches the fusion without rebuilding it.
        fusion = std::make_unique<qf::OwnShipPositionSource>(
            nullptr, [this] { return matrix; }, [this] { return sources; }, clock);
        subscription = fusion->positions().listen([this](const PositionFix &f) { fixes.append(f); });
        QObject::connect(fusion.get(), &qf::OwnShipPositionSource::activeSourcesChanged, &context,
                         [this](const ActiveNavSources &a) { actives.append(a); });
    }
    void TearDown() override
    {
        // The order counts: only when the fusion is disposed of and gone does the timer count
        // below show whether it left a timer running on the clock.
        fusion->dispose();
        fusion.reset();
        EXPECT_EQ(clock.activeTimerCount(), 0);
    }

    void line(const char *id, const QString &text) { fusion->ingestLine(TaggedNmeaLine{QString::fromLatin1(id), text}); }
    // Fixes arrive from the event loop.
    QList<PositionFix> takeFixes()
    {
        QCoreApplication::processEvents();
        // Emptying the list here means that each call returns only the fixes since the one before.
        return std::exchange(fixes, {});
    }
    // The result is empty both before the first selection and when the last selection names no
    // position source.
    std::optional<QString> positionSource() const
    {
        return actives.isEmpty() ? std::nullopt : actives.last().positionSourceId;
    }
    // Advances in one-second steps, as a feed's once-a-second sentence would.
    void advanceSeconds(int seconds, const std::function<void()> &everySecond = {})
    {
        for (int i = 0; i < seconds; ++i) {
            clock.advance(1000);
            if (everySecond)
                everySecond();
        }
    }

    qf::test::FakeClock clock;
    NavFailoverMatrix matrix;
    QList<NmeaSourceConfig> sources;
    std::unique_ptr<qf::OwnShipPositionSource> fusion;
    qf::Subscription subscription;
    QObject context;
    QList<PositionFix> fixes;
    QList<ActiveNavSources> actives;
};

TEST_F(OwnShipPositionSourceTest, OneGnssSourceGivesPositionHeadingAndSpeedWithEveryLine)
{
    sources = {source(QStringLiteral("a"))};
    matrix = NavFailoverMatrix{}.ensureSources(sources);
    line("a", rmc(48.1173, 11.516666, 22.4, 84.4));
    // Only the latitude differs, and by little, yet this line must give a fix of its own.
    line("a", rmc(48.1174, 11.516666, 22.4, 84.4));
    const auto got = takeFixes();
    ASSERT_EQ(got.size(), 2);
    EXPECT_NEAR(got[0].latitude, 48.1173, 1e-6);
    EXPECT_NEAR(got[0].longitude, 11.516666, 1e-6);
    EXPECT_DOUBLE_EQ(got[0].heading, 84.4);
    // Sentences carry knots and fixes metres per second: 22.4 * 0.514444 is about 11.52.
    EXPECT_NEAR(got[0].speed, 22.4 * 0.514444, 1e-9);
    EXPECT_EQ(got[0].accuracy, 0);
    EXPECT_FALSE(got[0].mocked);
    EXPECT_EQ(actives.last(), (ActiveNavSources{QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("a")}));
    EXPECT_EQ(fusion->lastLiveBySource().value(QStringLiteral("a")), (SourceLiveSignals{true, true, true, false}));
}

// A before B: B takes over within 9 s of A's last line, and A's first line takes it back.
TEST_F(OwnShipPositionSourceTest, PositionFailsOverToTheNextFreshSourceAndBack)
{
    sources = {source(QStringLiteral("a")), source(QStringLiteral("b"))};
    matrix.positionOrder = matrix.headingOrder = matrix.speedOrder = {QStringLiteral("a"), QStringLiteral("b")};
    // Both sources are live after the next line. A stays chosen although B spoke last, because the
    // order in the matrix decides and not the latest arrival.
    line("a", rmc(10, 20));
    line("b", rmc(11, 21));
    EXPECT_EQ(positionSource(), QStringLiteral("a"));

    // A falls silent; B keeps sending every second.
    int switchedAfter = -1;
    // The selection is read twice in each second, since the switch may come from the clock's tick
    // or from B's next line. The -1 means no switch yet and lets the loop stop at the first one.
    for (int s = 1; s <= 10 && switchedAfter < 0; ++s) {
        clock.advance(1000);
        if (positionSource() == QStringLiteral("b"))
            switchedAfter = s;
        line("b", rmc(11, 21));
        if (switchedAfter < 0 && positionSource() == QStringLiteral("b"))
            switchedAfter = s;
    }
    EXPECT_GT(switchedAfter, 8);  // 8 s old is still fresh
    EXPECT_LE(switchedAfter, 9);
    // Drops the fixes from before and during the switch, so that the next one can only come from
    // B's line below.
    takeFixes();
    line("b", rmc(11, 21));
    auto got = takeFixes();
    ASSERT_FALSE(got.isEmpty());
    EXPECT_NEAR(got.last().latitude, 11, 1e-6);

    // A single line is enough for A to return; there is no waiting period.
    line("a", rmc(10, 20));
    EXPECT_EQ(positionSource(), QStringLiteral("a"));
    got = takeFixes();
    ASSERT_FALSE(got.isEmpty());
    EXPECT_NEAR(got.last().latitude, 10, 1e-6);
}

TEST_F(OwnShipPositionSourceTest, FreshnessEndsAfterExactlyEightSeconds)
{
    sources = {source(QStringLiteral("a"))};
    matrix = NavFailoverMatrix{}.ensureSources(sources);
    line("a", rmc(10, 20));
    clock.advance(8000);
    line("a", hdt(12));  // fuses: the 8 s old position still stands
    EXPECT_EQ(positionSource(), QStringLiteral("a"));
    EXPECT_EQ(takeFixes().size(), 2);
    // One millisecond more makes the position 8001 ms old, which is past the limit; at 8000 ms it
    // still counted.
    clock.advance(1);
    line("a", hdt(13));
    // The heading is live at this point, yet all three parts are empty: without a position source,
    // no heading or speed source is named either.
    EXPECT_EQ(actives.last(), ActiveNavSources{});
    EXPECT_TRUE(takeFixes().isEmpty());
    EXPECT_FALSE(fusion->lastLiveBySource().value(QStringLiteral("a")).positionLive);
    EXPECT_TRUE(fusion->lastLiveBySource().value(QStringLiteral("a")).headingLive);
}

TEST_F(OwnShipPositionSourceTest, StalePositionPublishesOneEmptySelectionAtTheNextTick)
{
    sources = {source(QStringLiteral("a"))};
    matrix = NavFailoverMatrix{}.ensureSources(sources);
    line("a", rmc(10, 20));
    // Forgets the selection that the first line published, so that only what silence causes is
    // counted.
    actives.clear();
    advanceSeconds(8);
    EXPECT_TRUE(actives.isEmpty());
    // The ninth second makes the position stale. The two after it show that the empty selection is
    // not published again at each tick.
    advanceSeconds(3);
    ASSERT_EQ(actives.size(), 1);
    EXPECT_EQ(actives[0], ActiveNavSources{});
    EXPECT_EQ(fusion->lastLiveBySource().value(QStringLiteral("a")), SourceLiveSignals{});
}

TEST_F(OwnShipPositionSourceTest, HeadingSourceFirstInHeadingOrderLendsItsHeading)
{
    sources = {source(QStringLiteral("gnss")), source(QStringLiteral("compass"), {NmeaDataKind::heading})};
    matrix = NavFailoverMatrix{}.ensureSources(sources);
    // Set after ensureSources() so that the compass comes before the receiver, which could offer
    // its course as well.
    matrix.headingOrder = {QStringLiteral("compass"), QStringLiteral("gnss")};
    line("compass", hdt(274.5));
    EXPECT_TRUE(takeFixes().isEmpty());  // no position yet
    EXPECT_TRUE(actives.isEmpty());
    // The course of 80 must lose to the compass's 274.5, while the speed still comes from this
    // sentence.
    line("gnss", rmc(10, 20, 6, 80));
    const auto got = takeFixes();
    ASSERT_EQ(got.size(), 1);
    EXPECT_DOUBLE_EQ(got[0].heading, 274.5);
    EXPECT_NEAR(got[0].speed, 6 * 0.514444, 1e-9);
    EXPECT_EQ(actives.last(),
              (ActiveNavSources{QStringLiteral("gnss"), QStringLiteral("compass"), QStringLiteral("gnss")}));
}

TEST_F(OwnShipPositionSourceTest, SourceNotProvidingPositionIsNeverChosenForIt)
{
    sources = {source(QStringLiteral("compass"), {NmeaDataKind::heading})};
    matrix.positionOrder = {QStringLiteral("compass")};  // even when a stale list names it
    line("compass", rmc(10, 20));
    EXPECT_TRUE(takeFixes().isEmpty());
    // The live signals tell what was received, not what the source is set to provide, so the
    // position counts as live although it is never used.
    EXPECT_TRUE(fusion->lastLiveBySource().value(QStringLiteral("compass")).positionLive);
}

TEST_F(OwnShipPositionSourceTest, AntennaOffsetMovesTheFixToTheReferencePoint)
{
    NmeaSourceConfig a = source(QStringLiteral("a"));
    a.antennaOffsetSternMeters = 10;
    sources = {a};
    matrix = NavFailoverMatrix{}.ensureSources(sources);
    const double lat = 40;
    // No compass is configured, so the course in the sentence gives the direction in which the
    // offset is applied.
    line("a", rmc(lat, 20, 5, 0));
    auto got = takeFixes();
    ASSERT_EQ(got.size(), 1);
    EXPECT_NEAR(got[0].latitude, lat + 10 / 111320.0, 1e-7);  // 10 m astern at heading 0: fix 10 m north
    EXPECT_NEAR(got[0].longitude, 20, 1e-7);

    line("a", rmc(lat, 20, 5, 90));
    got = takeFixes();
    ASSERT_EQ(got.size(), 1);
    EXPECT_NEAR(got[0].latitude, lat, 1e-7);
    // A degree of longitude shrinks with the cosine of the latitude: at 40 degrees, 10 m east is
    // about 0.000117 degree, against 0.00009 degree for the same distance north.
    EXPECT_NEAR(got[0].longitude, 20 + 10 / (std::cos(lat * M_PI / 180) * 111320), 1e-7);

    // Without any heading (a GGA-only receiver) nothing is corrected.
    fusion->dispose();
    // The clock has not moved, so the old instance would still hold a fresh course of 90 and
    // correct by it.
    fusion = std::make_unique<qf::OwnShipPositionSource>(
        nullptr, [this] { return matrix; }, [this] { return sources; }, clock);
    // The earlier subscription belonged to the old instance's stream. The signal connection is not
    // renewed, so actives no longer fills in this test.
    subscription = fusion->positions().listen([this](const PositionFix &f) { fixes.append(f); });
    line("a", QString::fromLatin1(withChecksum("$GPGGA,120000," + coordinate(lat, 2, 'N', 'S') + ','
                                                + coordinate(20, 3, 'E', 'W') + ",1,08,0.9,10,M,,M,,")));
    got = takeFixes();
    ASSERT_EQ(got.size(), 1);
    EXPECT_NEAR(got[0].latitude, lat, 1e-7);
    // -1 stands for a heading that is not known.
    EXPECT_EQ(got[0].heading, -1);
}

// Calls the formula directly. No sentence rounds the input here, which is why the tolerance can be
// as tight as 1e-12.
TEST(AntennaToCcrpTest, StarboardOffsetAndThePoles)
{
    // 5 m to starboard at heading 0: the reference point lies 5 m to port (west).
    auto p = qf::antennaToCcrp(0, 0, 0, 5, 0);
    EXPECT_NEAR(p.lat, 0, 1e-12);
    // The cosine is 1 at the equator, so 5 m is 5 / 111320, about 0.000045 degree, and west is
    // negative.
    EXPECT_NEAR(p.lon, -5 / 111320.0, 1e-12);
    // At the pole cos is not exactly 0 in doubles; the formula stays finite.
    p = qf::antennaToCcrp(90, 90, 0, 5, 5);
    EXPECT_TRUE(std::isfinite(p.lat));
    EXPECT_TRUE(std::isfinite(p.lon));
}

TEST_F(OwnShipPositionSourceTest, DeviceLocationStandsInLastAndKeepsItsOwnHeadingAndSpeed)
{
    PositionFix device;
    device.latitude = 1;
    device.longitude = 2;
    device.heading = -1;
    device.speed = -1;
    // Neither sources nor matrix is set: the device location takes part without being configured.
    fusion->ingestDevicePosition(device);
    auto got = takeFixes();
    ASSERT_EQ(got.size(), 1);
    // The two gaps come out differently: a missing heading stays -1, while a missing speed is
    // published as 0. Neither gets a source in the selection.
    EXPECT_EQ(got[0].heading, -1);
    EXPECT_EQ(got[0].speed, 0);
    EXPECT_EQ(actives.last(), (ActiveNavSources{QStringLiteral("device_location"), std::nullopt, std::nullopt}));

    device.heading = 45;
    device.speed = 3;
    fusion->ingestDevicePosition(device);
    device.heading = -1;
    device.speed = -1;
    fusion->ingestDevicePosition(device);  // keeps the earlier heading and speed while fresh
    got = takeFixes();
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[1].heading, 45);
    EXPECT_EQ(got[1].speed, 3);

    // A fresh instrument goes first, even when the stored list names the device first.
    sources = {source(QStringLiteral("a"))};
    matrix.positionOrder = {QStringLiteral("device_location"), QStringLiteral("a")};
    line("a", rmc(10, 20));
    EXPECT_EQ(positionSource(), QStringLiteral("a"));
    // Losing the selection does not remove the device from the live signals.
    EXPECT_TRUE(fusion->lastLiveBySource().contains(QStringLiteral("device_location")));
}

TEST_F(OwnShipPositionSourceTest, OwnShipTransponderReportGivesAPosition)
{
    sources = {source(QStringLiteral("ais"))};
    matrix = NavFailoverMatrix{}.ensureSources(sources);
    qf::test::ClassAFields f;
    f.lat = 600000 * 45;  // 45° N in 1/10000 minute
    f.lon = 600000 * 7;
    // Speed is in tenths of a knot and course in tenths of a degree, so these are 10 knots and 90
    // degrees.
    f.sog = 100;
    f.cog = 900;
    f.heading = 511;  // not available: the course stands in
    // VDO sentences carry the own ship's report, where VDM would carry another ship's.
    line("ais", QString::fromLatin1(qf::test::aisLine(qf::test::classABits(f), "!AIVDO")));
    auto got = takeFixes();
    ASSERT_EQ(got.size(), 1);
    EXPECT_NEAR(got[0].latitude, 45, 1e-9);
    EXPECT_NEAR(got[0].longitude, 7, 1e-9);
    EXPECT_NEAR(got[0].heading, 90, 1e-9);
    EXPECT_NEAR(got[0].speed, 10 * 0.514444, 1e-9);
    EXPECT_TRUE(fusion->lastLiveBySource().value(QStringLiteral("ais")).aisLive);

    // A report at exactly 0, 0 gives no fix, and it does not bring out the earlier position again
    // although that is still fresh.
    f.lat = 0;
    f.lon = 0;
    line("ais", QString::fromLatin1(qf::test::aisLine(qf::test::classABits(f), "!AIVDO")));
    EXPECT_TRUE(takeFixes().isEmpty());
}

TEST_F(OwnShipPositionSourceTest, LiveSignalsKeepADeletedSourceAllFalse)
{
    sources = {source(QStringLiteral("a"))};
    matrix = NavFailoverMatrix{}.ensureSources(sources);
    line("a", rmc(10, 20));
    // Takes the source out of both the configuration and the order while the fusion is running.
    sources.clear();
    matrix = {};
    advanceSeconds(9);
    // The entry stays with every flag false instead of disappearing, so a reader of the map sees
    // the source go quiet.
    ASSERT_TRUE(fusion->lastLiveBySource().contains(QStringLiteral("a")));
    EXPECT_EQ(fusion->lastLiveBySource().value(QStringLiteral("a")), SourceLiveSignals{});
}

}  // namespace
