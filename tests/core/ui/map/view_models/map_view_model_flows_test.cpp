// SPDX-License-Identifier: GPL-3.0-or-later
// The map view model's flows between the chart and the rest of the app: one layer update per
// change, the initial view once per session, dates, routes, waiting for the chart, the GeoJSON
// pushes and availability probes that answer late.
#include "core/ui/map/view_models/map_view_model.h"

#include "core/utils/build_settings.h"
#include "tests/core/ui/map/map_view_model_fixture.h"

#include <QCoreApplication>
#include <QSignalSpy>

namespace qf {
namespace {

using test::MapViewModelFixture;
using test::matching;

// Most flows need a chart that is past its start-up. Tests that look at the start-up itself, or
// count calls from the beginning, call create() and ready() on their own and not the helper here.
class MapViewModelFlowsTest : public MapViewModelFixture {
protected:
    void readyAt(int proxyPort = 40123)
    {
        create();
        port.setValue(proxyPort);
        ready();
        // Start-up has its own calls, such as the initial view and the first layers. They are
        // allowed to finish and are then emptied from the log, so a test sees only what it caused.
        settle();
        surface.take();
    }
};

// A layer change notifies the range mask too; the chart still gets one raster generation and
// one terrain and pitch call for it, and a burst of changes in one turn makes one update.
TEST_F(MapViewModelFlowsTest, OneLayerUpdatePerChange)
{
    readyAt();
    vm->setLayer(QStringLiteral("SSS"), QStringLiteral("NEMO"));
    // Layer updates wait for the next turn of the event loop, so the log has to be read after this
    // call.
    QCoreApplication::processEvents();
    QStringList log = surface.take();
    EXPECT_EQ(matching(log, QStringLiteral("setDataRaster")).size(), 1) << log.join(QLatin1Char('\n')).toStdString();
    // value(0) gives an empty string when nothing matched, so a missing call fails the check
    // instead of reading past the end of the list.
    EXPECT_TRUE(matching(log, QStringLiteral("setDataRaster")).value(0).endsWith(QStringLiteral(", true, false, false)")))
        << "the change replaces the raster at once";
    EXPECT_EQ(matching(log, QStringLiteral("setTerrain")).size(), 1);
    EXPECT_EQ(matching(log, QStringLiteral("setPitchEnabled")).size(), 1);

    // Two dates and an overlay change in the same turn. The single update that follows carries the
    // final state: the date two days back, never the one in between, together with the new
    // overlay.
    const QDateTime day = vm->selectedDate();
    vm->setDate(day.addDays(-1));
    vm->setDate(day.addDays(-2));
    vm->toggleOverlayInstrument(QStringLiteral("Chl"), QStringLiteral("PACE"));
    EXPECT_TRUE(surface.log.isEmpty()) << "nothing before the next turn";
    QCoreApplication::processEvents();
    log = surface.take();
    const QStringList rasters = matching(log, QStringLiteral("setDataRaster"));
    // Stops the test here when the count is wrong, because the next line indexes the list.
    ASSERT_EQ(rasters.size(), 1);
    EXPECT_TRUE(rasters[0].contains(day.addDays(-2).toString(QStringLiteral("yyyyMMdd")))) << rasters[0].toStdString();
    EXPECT_EQ(matching(log, QStringLiteral("setOverlayContours")).size(), 1);
}

// A page rebuilt for a new proxy port, or after its renderer died, reports ready again; the
// user's view stays and the initial view does not run twice.
TEST_F(MapViewModelFlowsTest, TheInitialViewRunsOncePerSession)
{
    // The log is kept from the beginning, since the counts below are totals for the session:
    // onInitialView() stays at 1 while onMapReady() goes from 1 to 2.
    create();
    port.setValue(40123);
    ready();
    settle();
    EXPECT_EQ(surface.count(QStringLiteral("onInitialView()")), 1);
    port.setValue(40200);
    vm->onDesktopMapReady();
    settle();
    EXPECT_EQ(surface.count(QStringLiteral("onInitialView()")), 1);
    EXPECT_EQ(surface.count(QStringLiteral("onMapReady()")), 2) << "the layers are pushed to the new page";
    EXPECT_TRUE(vm->isMapReady());
}

TEST_F(MapViewModelFlowsTest, SetDateReappliesTheLayersAndTheReadout)
{
    readyAt();
    // Gives the read-out a centre to sample. The clock then passes its 100 ms interval, so no late
    // sample of the old date is left to land in the log checked below.
    camera(-70, 40, 6);
    clock.advance(200);
    surface.take();
    QSignalSpy changed(vm.get(), &MapViewModel::changed);

    vm->setDate(vm->selectedDate());
    QCoreApplication::processEvents();
    EXPECT_TRUE(surface.take().isEmpty()) << "the same date changes nothing";
    EXPECT_EQ(changed.count(), 0);

    // The new date is visible through the getter and the signal at once. The layers follow at the
    // next turn, and the read-out needs the clock as well, hence both steps before the log is
    // taken.
    const QDateTime earlier = vm->selectedDate().addDays(-3);
    vm->setDate(earlier);
    EXPECT_EQ(vm->selectedDate(), earlier);
    EXPECT_GE(changed.count(), 1);
    QCoreApplication::processEvents();
    clock.advance(100);
    const QString day = earlier.toString(QStringLiteral("yyyyMMdd"));
    const QStringList log = surface.take();
    EXPECT_TRUE(matching(log, QStringLiteral("setDataRaster")).value(0).contains(day)) << log.join('\n').toStdString();
    EXPECT_TRUE(matching(log, QStringLiteral("readout value 40.0,-70.0")).value(0).contains(day))
        << "the read-out samples the new date";
}

TEST_F(MapViewModelFlowsTest, FinishingARouteShowsItOrTheOnePoint)
{
    readyAt();
    // Two points: the camera fits the finished route.
    routes.beginFromAnnotation(point(40, -70));
    // Longitude comes first here but latitude first in point(), so the route runs from 40, -70 to
    // 42, -68. The expected bounds are these two corners.
    routes.addWaypointAtCoordinates(-68, 42);
    vm->finishRouteAndZoom();
    QCoreApplication::processEvents();
    EXPECT_TRUE(routes.selectedRoute());
    EXPECT_EQ(matching(surface.take(), QStringLiteral("fitBounds")),
              QStringList{QStringLiteral("fitBounds(800, -70.0, 40.0, -68.0, 42.0)")});
    // Lets the camera move of the first route end before the second half starts another.
    settle();

    // One point makes no route: the camera pans to the point in 400 ms.
    routes.clearSelection();
    routes.beginFromAnnotation(point(10, 20, QStringLiteral("Lone")));
    vm->finishRouteAndZoom();
    QCoreApplication::processEvents();
    const QStringList log = surface.take();
    EXPECT_TRUE(matching(log, QStringLiteral("fitBounds")).isEmpty());
    // The third place is the zoom; none means that the pan asks for no zoom of its own.
    EXPECT_EQ(matching(log, QStringLiteral("flyTo")), QStringList{QStringLiteral("flyTo(20.0, 10.0, none, 400)")});
}

TEST_F(MapViewModelFlowsTest, WaitingForTheChartEndsWhenReadyOrAfterEightSeconds)
{
    create();
    port.setValue(40123);
    bool done = false;
    // The coroutine takes pointers as parameters and captures nothing: its frame keeps the
    // parameters across a suspension, whereas captures would live in the lambda object.
    const auto wait = [](MapViewModel *vm, bool *done) -> QCoro::Task<void> {
        co_await vm->waitUntilMapReady();
        *done = true;
    };
    // A QCoro task starts at once and runs on after the returned object is dropped, so the flag is
    // the only sign of its end. The flag has to outlive the wait, which it does since both waits
    // finish within this test.
    wait(vm.get(), &done);
    clock.advance(2000);
    EXPECT_FALSE(done);
    ready();
    clock.advance(40);
    EXPECT_TRUE(done) << "within one 40 ms poll of ready";

    // Without a bound surface the wait gives up after 8 s.
    vm->setSurface(nullptr);
    done = false;
    wait(vm.get(), &done);
    // 7.9 s lies just under the limit. The next step brings the total to 8.1 s, past the limit by
    // more than one 40 ms poll, so the result does not hang on where the polls fall.
    clock.advance(7900);
    EXPECT_FALSE(done);
    clock.advance(200);
    EXPECT_TRUE(done);
    vm->setSurface(&surface);
}

TEST_F(MapViewModelFlowsTest, PushesReachOnlyAReadyChart)
{
    // Coordinates are longitude first. The second segment has a single point on purpose: of the
    // two segments only the first may reach the source.
    const TrackSegments track = {{{-70, 40}, {-69, 41}}, {{-60, 30}}};
    const std::vector<LngLat> course = {{-70, 40}, {-65, 41}};
    const OrderedJson navigation = OrderedJson::object(
        {{QStringLiteral("type"), QStringLiteral("Feature")}, {QStringLiteral("properties"), OrderedJson::object()},
         {QStringLiteral("geometry"),
          OrderedJson::object({{QStringLiteral("type"), QStringLiteral("LineString")},
                               {QStringLiteral("coordinates"), OrderedJson::array({OrderedJson::array({-70.0, 40.0}),
                                                                                   OrderedJson::array({-60.0, 41.0})})}})}});
    // The first vessel has a course but no name, heading or speed, and the second has no course.
    // Together they show which values are filled in when a field is absent.
    const OrderedJson::Array vessels = {
        OrderedJson::object({{QStringLiteral("mmsi"), 366000001}, {QStringLiteral("lng"), -70.5},
                             {QStringLiteral("lat"), 40.5}, {QStringLiteral("cog"), 90.0}}),
        OrderedJson::object({{QStringLiteral("mmsi"), 366000002}, {QStringLiteral("name"), QStringLiteral("Tern")},
                             {QStringLiteral("lng"), -71.0}, {QStringLiteral("lat"), 41.0},
                             {QStringLiteral("heading"), 180.0}, {QStringLiteral("sog"), 6.5}}),
    };
    const auto pushAll = [&] {
        vm->pushBreadcrumbs(track);
        vm->pushCourseLine(course);
        vm->pushNavigationLine(navigation);
        vm->pushAisVessels(vessels, 366000002);
    };

    create();
    port.setValue(40123);
    // Pushed first with no surface bound, then with one whose chart is not ready. Neither round
    // may put a setSourceData call in the log.
    pushAll();
    vm->setSurface(&surface);
    pushAll();
    EXPECT_TRUE(matching(surface.take(), QStringLiteral("setSourceData")).isEmpty()) << "dropped before ready";

    ready();
    settle();
    surface.take();
    pushAll();
    EXPECT_EQ(surface.take(), (QStringList{QStringLiteral("setSourceData(breadcrumb-source, MultiLineString)"),
                                           QStringLiteral("setSourceData(course-source, LineString)"),
                                           QStringLiteral("setSourceData(navigation-source, LineString)"),
                                           QStringLiteral("setSourceData(ais-source, 2 features)")}));
    const OrderedJson &crumbs = surface.sources.value(QStringLiteral("breadcrumb-source"));
    EXPECT_EQ(crumbs[u"geometry"][u"coordinates"].size(), 1) << "a one-point segment draws nothing";
    const OrderedJson &ais = surface.sources.value(QStringLiteral("ais-source"));
    // The missing heading is taken from cog, 90.0, the missing name becomes an empty string and
    // the missing speed 0.0. The comparison is on text, so the order of the keys counts too.
    EXPECT_EQ(ais[u"features"].toArray().at(0)[u"properties"].toJsonString(),
              QStringLiteral(R"({"mmsi":366000001,"name":"","heading":90.0,"sog":0.0,"selected":false})"));
    EXPECT_TRUE(ais[u"features"].toArray().at(1)[u"properties"][u"selected"].toBool());

    // Nothing to show empties each source.
    vm->pushBreadcrumbs(std::nullopt);
    vm->pushCourseLine(std::nullopt);
    vm->pushNavigationLine(std::nullopt);
    vm->pushAisVessels({}, std::nullopt);
    EXPECT_EQ(surface.take(), (QStringList{QStringLiteral("setSourceData(breadcrumb-source, 0 features)"),
                                           QStringLiteral("setSourceData(course-source, 0 features)"),
                                           QStringLiteral("setSourceData(navigation-source, 0 features)"),
                                           QStringLiteral("setSourceData(ais-source, 0 features)")}));
}

// The newest date of a layer the user has left never moves the date of the one now shown.
TEST_F(MapViewModelFlowsTest, AProbeThatAnswersAfterTheLayerChangedIsDropped)
{
    readyAt();
    vm->setLayer(QStringLiteral("Chl"), QStringLiteral("PACE"));
    QCoreApplication::processEvents();
    // The date and its version before any late answer. The version must still be the same at the
    // end, so neither probe may count as a change of date.
    const QDateTime chlDate = vm->selectedDate();
    const int version = vm->dateVersion();

    // With the gate closed both probes stay unanswered while the layer goes to SSS and back. The
    // answer nine days back belongs to the SSS probe and the Chl probe finds nothing, so a date
    // nine days back could only come from the wrong layer.
    probeGate.close();
    probeAnswer = chlDate.addDays(-9);
    vm->setLayer(QStringLiteral("SSS"), QStringLiteral("NEMO"));  // its probe waits
    probeAnswer = std::nullopt;
    vm->setLayer(QStringLiteral("Chl"), QStringLiteral("PACE"));  // and so does this one
    QCoreApplication::processEvents();
    // Taken while both probes still wait, so the comparison after the gate opens shows just what
    // their answers did.
    const QDateTime shown = vm->selectedDate();
    surface.take();

    probeGate.open();
    QCoreApplication::processEvents();
    EXPECT_EQ(vm->selectedDate(), shown) << "the SSS answer is dropped";
    EXPECT_EQ(vm->dateVersion(), version);
    EXPECT_NE(vm->datePickerConfig().rangeEnd(clock), chlDate.addDays(-9)) << "nor the picker's window";
    // No raster at all also passes here; only one that carries the salinity host would fail.
    for (const QString &raster : matching(surface.take(), QStringLiteral("setDataRaster")))
        EXPECT_FALSE(raster.contains(QLatin1String(build::kHostSalinity))) << raster.toStdString();
}

}  // namespace
}  // namespace qf
