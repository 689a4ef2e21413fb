// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/instruments/ais_service.h"

#include "tests/core/data/services/instruments/nmea_test_lines.h"
#include "tests/core/data/services/instruments/span_recorder.h"
#include "tests/support/fake_clock.h"
#include "tests/support/test_util.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace {

using qf::AisState;
using qf::NmeaLinkStatus;
using qf::VesselData;
using qf::VesselTable;
using qf::test::ClassAFields;

// Latitude and longitude go into the report as whole ten-thousandths of a minute, 600000 to the
// degree, so 45 degrees becomes 27000000. The cast cuts off any remainder, so a decoded position
// can lie up to one unit, about 0.0000017 degrees, from the one asked for.
QString positionReport(long long mmsi, double latDeg = 45, double lonDeg = 7)
{
    ClassAFields f;
    f.mmsi = mmsi;
    f.lat = (long long)(latDeg * 600000);
    f.lon = (long long)(lonDeg * 600000);
    return QString::fromLatin1(qf::test::aisLine(qf::test::classABits(f)));
}

// Carries the same kind of payload as positionReport(), but under the AIVDO header, which marks a
// report about the receiver's own ship. The position stays at the defaults of ClassAFields because
// only the MMSI matters to the tests using it.
QString ownShipReport(long long mmsi)
{
    ClassAFields f;
    f.mmsi = mmsi;
    return QString::fromLatin1(qf::test::aisLine(qf::test::classABits(f), "!AIVDO"));
}

// A static report has no position in it. A vessel known only from this line therefore counts as a
// vessel but not as a positioned one, which the snapshot test relies on.
QString staticReport(long long mmsi, const char *name)
{
    return QString::fromLatin1(qf::test::aisLine(qf::test::staticVoyageBits(1, 5, 6, 30, name, mmsi)));
}

// The clock and the recorder are declared before the service and so outlive it. States are
// collected through a queued path, so a test sees them only after deliveredNow() has run the event
// loop, while service->state() is current at once.
class AisServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The status callback reads hubStatus each time it is called, so the service starts with
        // whatever value the member holds at construction, here connecting.
        service = std::make_unique<qf::AisService>([this] { return hubStatus; }, clock);
        QObject::connect(service.get(), &qf::AisService::stateChanged, &context,
                         [this](const AisState &s) { delivered.append(s); });
    }
    void TearDown() override
    {
        // The service must go first: the count after it shows that its destructor stopped the
        // periodic timers it had set on the shared clock.
        service.reset();
        EXPECT_EQ(clock.activeTimerCount(), 0);
    }
    // Runs the queued deliveries and then empties the list, so each call returns just the states
    // that arrived since the call before. Tests also use it to throw away states from their
    // preparation.
    QList<AisState> deliveredNow()
    {
        QCoreApplication::processEvents();
        return std::exchange(delivered, {});
    }

    qf::test::SpanRecorder spans;
    qf::test::FakeClock clock;
    NmeaLinkStatus hubStatus = NmeaLinkStatus::connecting;
    std::unique_ptr<qf::AisService> service;
    QObject context;
    QList<AisState> delivered;
};

TEST_F(AisServiceTest, FirstStateCarriesTheHubStatusAndArrivesLater)
{
    EXPECT_EQ(service->state().status, NmeaLinkStatus::connecting);
    service->handleLine(positionReport(1));
    EXPECT_EQ(service->state().vessels.size(), 1);  // current at once
    EXPECT_TRUE(delivered.isEmpty());               // heard from the event loop
    const auto states = deliveredNow();
    ASSERT_EQ(states.size(), 2);  // the initial state, then the report's
    // The report was handled before the first delivery ran, yet the first state is still empty.
    // Each queued state holds the table as it was when the state was made, not as it is on
    // arrival.
    EXPECT_TRUE(states[0].vessels.isEmpty());
}

TEST_F(AisServiceTest, ReportsMergeIntoTheVesselsRecordAndKeepTheirPlace)
{
    // Drops the initial state, so that the count at the end covers the three valid reports alone.
    deliveredNow();
    service->handleLine(positionReport(111, 45, 7));
    service->handleLine(positionReport(222, 46, 8));
    service->handleLine(staticReport(111, "SEA LARK"));
    service->handleLine(QStringLiteral("$GPRMC,garbage"));
    const VesselTable &t = service->state().vessels;
    // Vessel 111 was updated last but stays first: an update keeps the place given by the first
    // report.
    EXPECT_EQ(t.mmsis(), (QList<qint64>{111, 222}));
    const VesselData *v = t.value(111);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->name, QStringLiteral("SEA LARK"));
    EXPECT_NEAR(v->lat, 45, 1e-9);  // the static report kept the position
    EXPECT_EQ(v->length, 295.0);
    EXPECT_EQ(deliveredNow().size(), 3);  // the garbage line changed nothing
}

TEST_F(AisServiceTest, OwnShipReportRemovesItsVesselOnly)
{
    service->handleLine(positionReport(111));
    service->handleLine(positionReport(222));
    deliveredNow();
    // Vessel 333 is not in the table, so nothing changes and no state is sent. The same kind of
    // report for 111 removes it and sends exactly one state.
    service->handleLine(ownShipReport(333));
    EXPECT_TRUE(deliveredNow().isEmpty());
    service->handleLine(ownShipReport(111));
    EXPECT_EQ(service->state().vessels.mmsis(), QList<qint64>{222});
    EXPECT_EQ(deliveredNow().size(), 1);
}

// Every delivered state is a snapshot: later reports never change a table handed out before.
TEST_F(AisServiceTest, DeliveredTablesNeverChangeAfterwards)
{
    service->handleLine(positionReport(111, 45, 7));
    service->handleLine(positionReport(111, 50, 9));
    service->handleLine(positionReport(222, 1, 1));
    // Delivery is held back until all three reports are in. Were the table shared and changed in
    // place, the second state would already show latitude 50 here instead of 45.
    const auto states = deliveredNow();
    ASSERT_EQ(states.size(), 4);
    EXPECT_TRUE(states[0].vessels.isEmpty());
    EXPECT_NEAR(states[1].vessels.value(111)->lat, 45, 1e-9);
    EXPECT_NEAR(states[2].vessels.value(111)->lat, 50, 1e-9);
    EXPECT_EQ(states[2].vessels.size(), 1);
    EXPECT_EQ(states[3].vessels.size(), 2);
}

TEST_F(AisServiceTest, LinkStatusesSendSpansAndADisconnectClearsTheTable)
{
    service->handleLinkStatus(NmeaLinkStatus::connected);
    service->handleLine(positionReport(111));
    service->handleLinkStatus(NmeaLinkStatus::disconnected);
    EXPECT_EQ(spans.names(), (QStringList{"ais_connection_success", "ais_disconnected"}));
    // A disconnect resets the whole state to its default, the status as well as the vessels.
    EXPECT_EQ(service->state(), AisState{});

    spans.clear();
    service->handleLine(positionReport(111));
    service->handleLinkStatus(NmeaLinkStatus::error);
    EXPECT_EQ(service->state().status, NmeaLinkStatus::error);
    EXPECT_EQ(service->state().vessels.size(), 1);  // the table survives the error
    service->handleLinkStatus(NmeaLinkStatus::disconnected);
    // The list still holds only the failure span, so a disconnect that follows an error clears the
    // table without sending ais_disconnected.
    EXPECT_EQ(spans.names(), QStringList{"ais_connection_failed"});
    EXPECT_TRUE(service->state().vessels.isEmpty());
}

TEST_F(AisServiceTest, SilentVesselsGoBetweenTenAndElevenMinutes)
{
    // Sweeps run at 60 s, 120 s, ... from construction.
    service->handleLine(positionReport(111));
    clock.advance(1000);
    service->handleLine(positionReport(222));
    clock.advance(599'000);  // 600 s after 111: the sweep at 600 s keeps it (not strictly older)
    EXPECT_EQ(service->state().vessels.size(), 2);
    // At the 600 s sweep vessel 222 was 599 s old and stayed as well. The next sweep finds ages of
    // 660 s and 659 s and removes both, so the time a silent vessel remains depends on where its
    // last report fell between two sweeps.
    clock.advance(60'000);
    EXPECT_EQ(service->state().vessels.mmsis(), QList<qint64>{});  // both gone at 660 s
}

TEST_F(AisServiceTest, SnapshotReportsTheHundredMostRecentlyHeard)
{
    service->handleLinkStatus(NmeaLinkStatus::connected);
    for (int i = 0; i < 150; ++i) {
        service->handleLine(positionReport(1000 + i, 10 + i * 0.01, 20));
        // Gives each report its own time of hearing, 10 ms after the one before. With equal times
        // the newest-first order checked below would not be defined.
        clock.setNow(clock.now().addMSecs(10));
    }
    for (int i = 0; i < 20; ++i)
        service->handleLine(staticReport(5000 + i, "NO FIX"));
    spans.clear();
    clock.advance(300'000);
    const auto snapshot = spans.named(QStringLiteral("ais_snapshot"));
    ASSERT_EQ(snapshot.size(), 1);
    using A = qf::test::SpanRecorder;
    // The 20 static-only vessels count here, giving 150 + 20 = 170, but not among the positioned
    // ones. Of those 150, only 100 are reported, which sets the limit flag.
    EXPECT_EQ(std::get<std::int64_t>(*A::attribute(snapshot[0], "vessel_count")), 170);
    EXPECT_EQ(std::get<std::int64_t>(*A::attribute(snapshot[0], "positioned_vessel_count")), 150);
    EXPECT_EQ(std::get<std::int64_t>(*A::attribute(snapshot[0], "reported_vessel_count")), 100);
    EXPECT_EQ(std::get<bool>(*A::attribute(snapshot[0], "vessel_limit_hit")), true);
    // The centre covers all 150 positioned vessels: latitudes 10.00 to 11.49 give 10.745. Taking
    // just the 100 reported ones would give 10.995. The tolerance leaves room for the cut-off in
    // positionReport().
    EXPECT_NEAR(std::get<double>(*A::attribute(snapshot[0], "center_lat")), 10 + 149 * 0.01 / 2, 1e-5);
    const auto vessels = spans.named(QStringLiteral("ais_vessel_position"));
    ASSERT_EQ(vessels.size(), 100u);
    EXPECT_EQ(std::get<std::int64_t>(*A::attribute(vessels.front(), "mmsi")), 1149);  // newest first
    EXPECT_EQ(std::get<std::int64_t>(*A::attribute(vessels.back(), "mmsi")), 1050);
    EXPECT_EQ(A::attribute(vessels.front(), "snapshot_id"), A::attribute(snapshot[0], "snapshot_id"));
    EXPECT_FALSE(A::attribute(vessels.front(), "name"));  // absent fields are left out

    // No positioned vessels: no centre and no vessel span. Not connected: no snapshot at all.
    service->handleLinkStatus(NmeaLinkStatus::disconnected);
    service->handleLinkStatus(NmeaLinkStatus::connected);
    service->handleLine(staticReport(5000, "NO FIX"));
    // Removes the spans of the status changes, so the next list holds only what the timer sends.
    spans.clear();
    clock.advance(300'000);
    ASSERT_EQ(spans.names(), QStringList{"ais_snapshot"});
    EXPECT_FALSE(A::attribute(spans.spans()[0], "center_lat"));
    service->handleLinkStatus(NmeaLinkStatus::error);
    spans.clear();
    clock.advance(300'000);
    EXPECT_TRUE(spans.names().isEmpty());
}

// Random inserts, updates and removals against a plain map with an order list.
TEST(VesselTableTest, MatchesAPlainOrderedMapUnderRandomChanges)
{
    std::mt19937 random(7);
    VesselTable table;
    std::map<qint64, VesselData> reference;
    QList<qint64> order;
    QList<VesselTable> history;
    for (int step = 0; step < 20000; ++step) {
        // Draws from 6000 possible keys, so inserts, updates, and removals of present and absent
        // vessels all occur often. Half of the keys have bit 40 set, which shows up any loss of
        // the bits above 32.
        const qint64 mmsi = qint64(random() % 3000) * 7919 + (random() % 2 ? 0 : (qint64(1) << 40));
        if (random() % 4 == 0) {
            table = table.removed(mmsi);
            if (reference.erase(mmsi))
                order.removeOne(mmsi);
        } else {
            VesselData v;
            v.mmsi = mmsi;
            // The step number serves as a latitude that no other step uses, so an update that was
            // lost or went to the wrong vessel is noticed.
            v.lat = double(step);
            table = table.inserted(v);
            // Only a new key is added to the order. A vessel that was removed and then inserted
            // again therefore moves to the end, while an updated one keeps its place.
            if (!reference.count(mmsi))
                order.append(mmsi);
            reference[mmsi] = v;
        }
        if (step % 5000 == 0)
            history.append(table);
    }
    ASSERT_EQ(table.size(), qsizetype(reference.size()));
    EXPECT_EQ(table.mmsis(), order);
    for (const auto &[mmsi, v] : reference) {
        ASSERT_TRUE(table.value(mmsi)) << mmsi;
        EXPECT_EQ(table.value(mmsi)->lat, v.lat);
    }
    // Older versions still hold what they held: the first was taken after one step.
    EXPECT_LE(history[0].size(), 1);

    int removed = 0;
    // Drops the vessels last written in an even step. Those kept and those counted as removed must
    // add up to the source table, which itself stays unchanged.
    const VesselTable even = table.removedIf([](const VesselData &v) { return qint64(v.lat) % 2 == 0; }, &removed);
    EXPECT_EQ(even.size() + removed, table.size());
    even.forEach([](const VesselData &v) {
        EXPECT_EQ(qint64(v.lat) % 2, 1);
        return true;
    });
    EXPECT_TRUE(VesselTable().removed(5).isEmpty());
}

}  // namespace
