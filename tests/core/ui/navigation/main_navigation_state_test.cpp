// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/navigation/main_navigation_state.h"

#include "core/data/services/app/telemetry_service.h"
#include "core/data/services/location/breadcrumb_data_service.h"
#include "core/data/services/location/own_location_service.h"
#include "core/ui/map/view_models/annotation_view_model.h"
#include "core/ui/map/view_models/disclaimer_view_model.h"
#include "core/ui/map/view_models/heads_up_display_view_model.h"
#include "core/ui/map/view_models/map_view_model.h"
#include "core/ui/map/view_models/route_view_model.h"
#include "core/ui/navigation/vessel_map_builder.h"
#include "core/data/services/instruments/ais_service.h"
#include "tests/core/data/services/location/position_fixes.h"
#include "tests/core/ui/map/recording_map_surface.h"
#include "tests/core/ui/navigation/main_navigation_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_util.h"

#include <QCoreApplication>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace qf::test {
namespace {

// A vessel table and selection the test sets by hand.
class ManualVesselFeed final : public VesselFeed {
public:
    QList<VesselData> vessels;
    std::optional<std::int64_t> selected;
    // Must point at a list before the state taps or clears anything, because both selection
    // methods write through it without a check.
    QStringList *log = nullptr;
    // Holds a single listener, so a second call to listen replaces the first.
    std::function<void()> onChange;

    QList<VesselData> vesselList() const override { return vessels; }
    std::optional<std::int64_t> selectedMmsi() const override { return selected; }
    void selectVessel(std::int64_t mmsi) override
    {
        *log << QStringLiteral("select %1").arg(mmsi);
        selected = mmsi;
    }
    void clearSelection() override
    {
        *log << QStringLiteral("clear");
        selected.reset();
    }
    Subscription listen(std::function<void()> l) override
    {
        onChange = std::move(l);
        // The clean-up captures a bare this, so it must run while the feed still exists.
        return Subscription([this] { onChange = nullptr; });
    }
};

// The inherited parts supply the clock, platform, store, settings and lifecycle that the state
// under test is built from. Time moves in two ways here: deliver runs posted events, while
// clock.advance releases waits that sleep on the fake clock. A step that needs both must do both,
// which is what settle is for.
class MainNavigationStateTest : public ::testing::Test, protected MainNavigationParts {
protected:
    MainNavigationStateTest() { makeState(); }
    ~MainNavigationStateTest() override
    {
        // Pending work first finishes with the state alive. After the reset the clock jumps once
        // more, so a coroutine still sleeping on it wakes and ends while the clock, the surface
        // and the inherited parts exist. Tests that have already reset the state pass through here
        // unharmed.
        settle();
        state.reset();
        clock.advance(10'000);
        deliver();
    }

    // Builds the state from whatever the store, settings and platform hold at this moment. A test
    // that needs other starting values resets the state, changes them and calls this again.
    void makeState()
    {
        // The local variable hides the inherited function of the same name, so the call needs the
        // explicit this.
        MainNavigationDeps deps = this->deps();
        // The body has no suspension point and a QCoro task starts at once, so the counter has
        // already risen when the call returns.
        deps.sharing.sync = [this]() -> QCoro::Task<void> {
            ++syncs;
            co_return;
        };
        // Reads the member on each call, so a test can flip canShare after the state is built.
        deps.sharing.canShare = [this] { return canShare; };
        deps.sharing.refreshEvents = [this]() -> QCoro::Task<void> {
            ++refreshes;
            co_return;
        };
        state = std::make_unique<MainNavigationState>(std::move(deps));
        deliver();
    }

    // One pass can post further events, for example when a resumed coroutine queues its next step,
    // so several passes are made. The fake clock does not move.
    void deliver()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // The first delivery lets queued work begin its waits before the clock jumps. A wait that
    // began only after the jump would count its full time from the later moment and stay pending.
    void settle()
    {
        deliver();
        clock.advance(10'000);
        deliver();
    }
    // Binds the surface and lets the page report ready, as the chart view would.
    void ready()
    {
        runVoidTask(state->disclaimerViewModel().acceptDisclaimer());
        // The surface is bound before the ready report so that the drawing this sets off lands in
        // the recording.
        state->mapViewModel().setSurface(&surface);
        state->mapViewModel().onDesktopMapReady();
        deliver();
    }
    // Leaves the fake clock alone, so two calls in a row carry fixes with no time between them
    // unless the test advances it.
    void emitFix(const PositionFix &f)
    {
        platform.emitFix(f);
        deliver();
    }
    // An id that was never written gives a default-constructed entry instead of an error, so
    // failed checks print the returned text.
    QString src(const char *id) const
    {
        return QString::fromUtf8(surface.sources.value(QString::fromLatin1(id)).toJson());
    }
    QString writeFile(const QString &name, const QByteArray &content)
    {
        QFile f(dir.filePath(name));
        // A fatal assertion is not possible in a function that returns a value, so a failed open
        // is recorded and the test goes on.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        // The file object closes on return, which flushes the content before the caller opens the
        // path.
        return f.fileName();
    }

    RecordingMapSurface surface;
    QTemporaryDir dir;
    int syncs = 0;
    int refreshes = 0;
    bool canShare = true;
    // Declared after the surface so that it is destroyed first, since the surface is handed over
    // as a plain pointer.
    std::unique_ptr<MainNavigationState> state;
};

TEST(MainNavigationHeading, OnlyFiniteNonNegativeHeadingsReachTheChart)
{
    const struct {
        double heading;
        // Zero is a real heading, due north, so it must come through as a value and not be taken
        // for a missing one.
        std::optional<double> expected;
    } cases[] = {{-1, std::nullopt}, {NAN, std::nullopt}, {INFINITY, std::nullopt}, {0, 0.0}, {123, 123.0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.heading);
        EXPECT_EQ(MainNavigationState::chartHeading(fixAt(1, 2, 0, c.heading)), c.expected);
    }
}

TEST(VesselChartData, MapsAndTargetsFollowTheTableAndSkipVesselsWithoutPosition)
{
    VesselData a;
    a.mmsi = 211000001;
    a.lat = 54.5;
    a.lon = 10.25;
    // Has a course but no heading, so the chart heading falls back to the course and the JSON
    // below shows 123.0 twice.
    a.cog = 123;
    a.name = QStringLiteral("ALPHA");
    // Has an identity and a name but no coordinates. It stands between the two others to show that
    // skipping it shifts neither the vessels nor the targets out of step.
    VesselData staticOnly;
    staticOnly.mmsi = 211000002;
    staticOnly.name = QStringLiteral("NO FIX");
    VesselData b;
    b.mmsi = 211000003;
    b.lat = -1;
    // Zero longitude together with a latitude of -1 is a valid position and must not be dropped.
    b.lon = 0;
    // With both values set the heading wins over the course: the expected JSON has heading 45.0
    // and cog 90.0.
    b.heading = 45;
    b.cog = 90;
    b.sog = 7.5;

    const VesselChartData data = buildVesselChartData({a, staticOnly, b});
    ASSERT_EQ(data.vessels.size(), 2u);
    // The text is compared exactly, so key order and number format count: whole numbers keep a
    // decimal point, an unset speed becomes 0.0, and a missing name becomes null in the second
    // vessel.
    EXPECT_EQ(QString::fromUtf8(data.vessels[0].toJson()),
              QStringLiteral(R"({"mmsi":211000001,"lat":54.5,"lng":10.25,"heading":123.0,"cog":123.0,"sog":0.0,"name":"ALPHA"})"));
    EXPECT_EQ(QString::fromUtf8(data.vessels[1].toJson()),
              QStringLiteral(R"({"mmsi":211000003,"lat":-1.0,"lng":0.0,"heading":45.0,"cog":90.0,"sog":7.5,"name":null})"));
    ASSERT_EQ(data.targets.size(), 2);
    // The target id is the MMSI as text, and it must match the drawn vessel for a tap to lead back
    // to the right table entry.
    EXPECT_EQ(data.targets[0], (MapFeatureTarget{QStringLiteral("211000001"), QStringLiteral("ais-layer"), 54.5, 10.25}));
    EXPECT_EQ(data.targets[1].id, QStringLiteral("211000003"));

    // One coordinate is enough to count as a position. With neither heading nor course the chart
    // gets 0.0.
    VesselData still = staticOnly;
    still.lat = 1;
    EXPECT_TRUE(buildVesselChartData({still}).vessels.at(0).toJson().contains("\"heading\":0.0"));
    EXPECT_EQ(selectedVesselMmsi({a, b}, 211000003), std::optional<std::int64_t>(211000003));
    EXPECT_EQ(selectedVesselMmsi({a}, 211000003), std::nullopt);  // left the table
}

TEST_F(MainNavigationStateTest, DefaultPointNameWithoutCatalogue)
{
    EXPECT_EQ(state->defaultPointName(3), QStringLiteral("Point #3"));
}

TEST_F(MainNavigationStateTest, CourseLineNeedsAHeadingWhileTheHeadsUpDisplayIsOn)
{
    ready();
    state->hudViewModel().toggleEnabled();
    settle();
    surface.take();
    emitFix(fixAt(10, 20, 8, 90));
    // A loaded machine may take more than a few event-loop turns to draw.
    EXPECT_TRUE(waitUntil([&] { return src("course-source").contains(QStringLiteral("LineString")); }))
        << src("course-source").toStdString();

    // No heading: the old line goes and no new line is projected in a direction of -1 degree.
    // (The fused fix keeps a heading for 8 s, so the next one comes later.)
    const QString empty = QStringLiteral(R"({"type":"FeatureCollection","features":[]})");
    // Nine seconds outlast the 8 seconds for which the earlier heading of 90 is kept. With a
    // shorter step the old heading would still be in use and the line would rightly stay.
    clock.advance(9'000);
    emitFix(fixAt(10.01, 20, 8, -1));
    EXPECT_TRUE(waitUntil([&] { return src("course-source") == empty; })) << src("course-source").toStdString();
    clock.advance(9'000);
    emitFix(fixAt(10.02, 20, 8, NAN));
    // No wait is needed: the source is already empty, and the check is that a NaN heading does not
    // bring a line back.
    EXPECT_EQ(src("course-source"), empty);
}

TEST_F(MainNavigationStateTest, SwitchingTheHeadsUpDisplayOffClearsBothLinesAndTheSelection)
{
    ready();
    AnnotationViewModel::PointRequest request;
    request.title = QStringLiteral("Reef");
    const MapAnnotation reef = state->annotationViewModel().getOrCreateAnnotationAtPoint({20.5, 10.5}, request).value();
    state->annotationViewModel().selectAndShowSheet(reef);
    // Answers a one-off position request, while the emitted fix below feeds the stream, so both
    // ways of asking see the same place.
    platform.currentFix = fixAt(10, 20, 3, 0);
    state->hudViewModel().toggleEnabled();
    emitFix(fixAt(10, 20, 3, 0));
    settle();
    // The line to the selected annotation has to be there first, or the check for an empty source
    // after switching off would prove nothing.
    EXPECT_TRUE(src("navigation-source").contains(QStringLiteral("LineString")));

    state->hudViewModel().toggleEnabled();
    settle();
    const QString empty = QStringLiteral(R"({"type":"FeatureCollection","features":[]})");
    EXPECT_EQ(src("navigation-source"), empty);
    EXPECT_EQ(src("course-source"), empty);
    EXPECT_FALSE(state->annotationViewModel().selectedAnnotation());
}

TEST_F(MainNavigationStateTest, FirstFixZoomsOnceWhenNoPositionWasKnownAtTheInitialView)
{
    surface.zoomAnswer = 4;
    ready();  // the initial view finds no position
    // Six seconds pass while the platform has no fix to give, so the request ends without an
    // answer and no flight may start.
    clock.advance(6'000);  // the current-position request runs into its limit
    settle();
    EXPECT_EQ(surface.count(QStringLiteral("flyTo")), 0);

    emitFix(fixAt(-33.9, 18.4, 0, 270));
    settle();
    // The recorded arguments are longitude, latitude, zoom and duration in milliseconds, so the
    // order is the reverse of the latitude and longitude passed to fixAt.
    EXPECT_EQ(surface.count(QStringLiteral("flyTo(18.4, -33.9, 8.7, 2500)")), 1) << surface.log.join('\n').toStdString();
    emitFix(fixAt(-33.8, 18.4));
    settle();
    // The bare word matches flights with any arguments, so a total of one shows that the second
    // fix, 0.1 degrees away, did not move the camera.
    EXPECT_EQ(surface.count(QStringLiteral("flyTo")), 1);
}

TEST_F(MainNavigationStateTest, VesselTapSelectsTheMmsiAndVesselsWithoutPositionAreNotDrawn)
{
    QStringList log;
    auto feed = std::make_unique<ManualVesselFeed>();
    // Ownership moves to the state below. This pointer stays usable only as long as the state
    // keeps the feed.
    ManualVesselFeed *vessels = feed.get();
    vessels->log = &log;
    VesselData a;
    a.mmsi = 244000111;
    a.lat = 52;
    a.lon = 4;
    VesselData staticOnly;
    staticOnly.mmsi = 244000222;
    vessels->vessels = {a, staticOnly};
    // Set before the chart is ready so that the first drawing already has the vessels, since
    // nothing here calls the change listener.
    state->setVesselFeed(std::move(feed));
    ready();
    EXPECT_EQ(state->mapViewModel().featureTargets().size(), 1);
    const QString drawn = src("ais-source");
    EXPECT_TRUE(drawn.contains(QStringLiteral("244000111")));
    EXPECT_FALSE(drawn.contains(QStringLiteral("244000222")));

    // A tap next to the vessel: the map tap clears first, then the feature tap selects.
    state->mapViewModel().onDesktopCameraChanged(4, 52, 10, 0, 0, 3, 51, 5, 53, false);
    // The camera is at zoom 10, where 0.0001 degrees is less than one pixel, so the tap falls on
    // the vessel at 4, 52. The handler is started without blocking and settle carries it to its
    // end.
    startDetached(state->mapViewModel().handleMapTapAt(4.0001, 52.0001));
    settle();
    // The list compares order as well as content. If the clear came last, the vessel just tapped
    // would lose its selection.
    EXPECT_EQ(log, (QStringList{QStringLiteral("clear"), QStringLiteral("select 244000111")}));
}

TEST_F(MainNavigationStateTest, GpxImportSwitchesToTheChartAndFailuresOnlyLog)
{
    ready();
    // Starts from another tab, because a switch to the chart could not be seen from index 0.
    state->selectTab(3);
    // The upper-case extension is part of the test: such a file must import like any other.
    const QString good = writeFile(QStringLiteral("Trip.GPX"),
                                   R"(<?xml version="1.0"?><gpx version="1.1" creator="t" xmlns="http://www.topografix.com/GPX/1/1">)"
                                   R"(<wpt lat="10.5" lon="20.5"><name>Reef</name></wpt></gpx>)");
    const QString empty = writeFile(QStringLiteral("empty.gpx"),
                                    R"(<?xml version="1.0"?><gpx version="1.1" creator="t" xmlns="http://www.topografix.com/GPX/1/1"></gpx>)");
    // Cut off inside an attribute, so the parser fails, unlike the file before it, which is well
    // formed but holds no points.
    const QString bad = writeFile(QStringLiteral("bad.gpx"), "<gpx><wpt lat=");
    LogCapture logs;

    runVoidTask(state->importGpxPath(empty));
    EXPECT_EQ(state->selectedIndex(), 3);  // nothing to show: the tab stays
    runVoidTask(state->importGpxPath(bad));
    runVoidTask(state->importGpxPath(dir.filePath(QStringLiteral("missing.gpx"))));
    EXPECT_EQ(state->selectedIndex(), 3);
    EXPECT_EQ(state->annotationViewModel().annotations().size(), 0);
    // Two lines are expected, from the broken and the missing file. The file without points is not
    // a failure and logs none.
    EXPECT_EQ(LogCapture::lines().filter(QStringLiteral("GPX import failed: ")).size(), 2) << LogCapture::lines().join('\n').toStdString();

    runVoidTask(state->importGpxPath(good));
    EXPECT_EQ(state->selectedIndex(), 0);
    EXPECT_EQ(state->annotationViewModel().annotations().size(), 1);
}

TEST_F(MainNavigationStateTest, ReturnsToTheForegroundSyncAtMostEvery30Seconds)
{
    deliver();
    // Building the state may already have synced, so later counts are taken relative to this
    // value.
    const int atStart = syncs;
    // A return is a change from inactive to active, so each one in this test needs both calls.
    lifecycle.setState(Qt::ApplicationInactive);
    lifecycle.setState(Qt::ApplicationActive);
    clock.advance(10'000);
    lifecycle.setState(Qt::ApplicationInactive);
    lifecycle.setState(Qt::ApplicationActive);
    deliver();
    // Returns at 0 and 10 seconds give one sync, as the second is too soon. The event refresh has
    // no such limit and runs both times.
    EXPECT_EQ(syncs - atStart, 1);
    EXPECT_EQ(refreshes, 2);

    clock.advance(30'000);
    // This return comes at 40 seconds. It is not allowed to sync, yet it restarts the 30-second
    // interval.
    canShare = false;  // the time is still recorded
    lifecycle.setState(Qt::ApplicationInactive);
    lifecycle.setState(Qt::ApplicationActive);
    canShare = true;
    clock.advance(20'000);
    lifecycle.setState(Qt::ApplicationInactive);
    lifecycle.setState(Qt::ApplicationActive);
    deliver();
    // At 60 seconds only 20 have passed since the blocked return, so there is still no sync,
    // although the last real one was a minute ago.
    EXPECT_EQ(syncs - atStart, 1);
    clock.advance(10'000);
    lifecycle.setState(Qt::ApplicationInactive);
    lifecycle.setState(Qt::ApplicationActive);
    deliver();
    // At 70 seconds exactly 30 have passed since the blocked return, and that is enough. It also
    // shows that the refused return at 60 did not restart the interval.
    EXPECT_EQ(syncs - atStart, 2);
}

TEST_F(MainNavigationStateTest, SpeciesHandOffPlacesTheCameraWithOneMillisecondThenFliesIn)
{
    ready();
    state->selectTab(1);
    const int generation = state->mapGeneration();
    // The hand-off sleeps on the fake clock, which only this test moves, so waiting for it here
    // would never end.
    startDetached(state->handleSpeciesShowOnMap({FishId::mahi, 25.0, -80.0}));
    EXPECT_TRUE(state->speciesTransitionActive());
    // The generation changes before the first wait. It marks that the chart is to be mounted anew,
    // which is why a surface is bound again further down.
    EXPECT_EQ(state->mapGeneration(), generation + 1);
    EXPECT_EQ(state->mapViewModel().selectedDataType(), std::optional<QString>(QStringLiteral("Productivity")));
    EXPECT_EQ(state->mapViewModel().selectedInstrument(), std::optional<QString>(QStringLiteral("mahi")));
    clock.advance(170);
    deliver();
    EXPECT_EQ(state->selectedIndex(), 0);
    // The remounted chart comes up.
    state->mapViewModel().setSurface(&surface);
    state->mapViewModel().onDesktopMapReady();
    // Small steps let each wait in the hand-off begin before the clock passes it. The loop allows
    // up to 40 times 50, or 2,000 ms, and the check after it catches a hand-off that never ends.
    for (int i = 0; i < 40 && state->speciesTransitionActive(); ++i) {
        clock.advance(50);
        deliver();
    }
    EXPECT_FALSE(state->speciesTransitionActive());
    settle();
    // The first call places the camera at zoom 0.0 in one millisecond and the next flies to 8.7 in
    // 2,200 ms. The last check makes sure the placement never uses a duration of zero.
    EXPECT_EQ(surface.count(QStringLiteral("flyTo(-80.0, 25.0, 0.0, 1)")), 1) << surface.log.join('\n').toStdString();
    EXPECT_EQ(surface.count(QStringLiteral("flyTo(-80.0, 25.0, 8.7, 2200)")), 1);
    EXPECT_EQ(surface.count(QStringLiteral("flyTo(-80.0, 25.0, 0.0, 0)")), 0);
}

TEST_F(MainNavigationStateTest, ContinuationsAfterTheStateIsGoneDoNothing)
{
    ready();
    const QString good = writeFile(QStringLiteral("a.gpx"),
                                   R"(<gpx version="1.1" xmlns="http://www.topografix.com/GPX/1/1"><wpt lat="1" lon="2"/></gpx>)");
    startDetached(state->handleSpeciesShowOnMap({FishId::wahoo, 1.0, 2.0}));
    state->hudViewModel().toggleEnabled();
    emitFix(fixAt(1, 2, 5, 10));
    state.reset();  // mid-wait: the hand-off sleeps on the clock
    // Wakes the sleeping hand-off with its state already destroyed. There is no value to compare:
    // the test passes if the continuations return without touching the state.
    clock.advance(10'000);
    deliver();
    SUCCEED();
}

TEST_F(MainNavigationStateTest, BackgroundModeSwitchedOffWhenPermissionIsMissing)
{
    // The constructor has already built a state with the old settings, so it is dropped before
    // they change.
    state.reset();
    settings.setBackgroundLocationEnabled(true);
    platform.access = LocationAccess::denied;
    // Both the current access and the answer to a new request are denied, so asking the user again
    // cannot rescue the setting.
    platform.requestAnswer = LocationAccess::denied;
    makeState();
    settle();
    EXPECT_FALSE(settings.backgroundLocationEnabled());
}

}  // namespace
}  // namespace qf::test


namespace qf::test {
namespace {

// The instruments over a loopback TCP feed reach the chart as the own position and as vessels.
TEST_F(MainNavigationStateTest, InstrumentFeedOverLoopbackMovesTheMarkerAndDrawsVessels)
{
    QTcpServer feed;
    ASSERT_TRUE(feed.listen(QHostAddress::LocalHost));
    state.reset();
    // Lets waits left over from the first state run out before the second is built on the same
    // clock and store.
    clock.advance(10'000);
    deliver();
    // The configuration must be in the store before makeState. The server chose a free port when
    // it began to listen, and that number is filled in here.
    store.setString(QStringLiteral("instruments_sources"),
                    QStringLiteral(R"([{"id":"src_1","name":"Replay","transport":"tcp","enabled":true,"host":"127.0.0.1",)"
                                   R"("port":%1,"serialPort":"","baudRate":4800,"provides":["position","heading","speed","ais"],)"
                                   R"("antennaOffsetSternMeters":0.0,"antennaOffsetStarboardMeters":0.0}])")
                        .arg(feed.serverPort()));
    makeState();
    ready();
    // Sockets run in real time, so the fake clock is no help. Each round either finds a connection
    // or gives the server up to 50 ms to accept one.
    ASSERT_TRUE(waitUntil([&] { return feed.hasPendingConnections() || feed.waitForNewConnection(50); }, 5000));
    // The socket belongs to the server and is deleted with it.
    QTcpSocket *peer = feed.nextPendingConnection();
    ASSERT_TRUE(peer);
    // Position fields hold degrees and minutes: 3354.0000 S is 33 + 54/60, so -33.9, and
    // 01818.0000 E is 18 + 18/60, so 18.3. The course of 90.0 becomes the marker's heading, since
    // no heading sentence is sent. The last two sentences are parts one and two of a single
    // message and must arrive together to be decoded.
    peer->write("$GPRMC,120000.00,A,3354.0000,S,01818.0000,E,8.0,90.0,271226,,,A*72\r\n"
                "!AIVDM,1,1,,A,18u:8@@P1kQCo<1dWAh382Lt0000,0*39\r\n"
                "!AIVDM,2,1,0,A,58u:8A029E45a=4H001=@5@T>0tpiT0000000016<PD::7>60D0hD1H53mkP,0*7A\r\n"
                "!AIVDM,2,2,0,A,00000000000,2*24\r\n");
    peer->flush();
    ASSERT_TRUE(waitUntil([&] { return surface.count(QStringLiteral("setUserLocation(")) > 0; }, 5000))
        << surface.log.join('\n').toStdString();
    // The recorded order is heading, longitude, latitude.
    EXPECT_TRUE(surface.log.filter(QStringLiteral("setUserLocation(90.0, 18.3, -33.9)")).size() > 0)
        << surface.log.filter(QStringLiteral("setUserLocation")).join('\n').toStdString();
    // The vessel table reaches the chart within a second; the static-only vessel is not drawn.
    clock.advance(1000);
    deliver();
    const QString vessels = src("ais-source");
    EXPECT_TRUE(vessels.contains(QStringLiteral("601000001"))) << vessels.toStdString();
    EXPECT_FALSE(vessels.contains(QStringLiteral("601000004")));
}

}  // namespace
}  // namespace qf::test
