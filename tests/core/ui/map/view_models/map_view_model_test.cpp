// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/view_models/map_view_model.h"

#include "core/ui/map/surface/particle_camera_state.h"
#include "core/utils/build_settings.h"
#include "tests/core/ui/map/map_view_model_fixture.h"
#include "tests/support/test_util.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <iostream>

namespace qf {
namespace {

using test::MapViewModelFixture;
using test::matching;

// This follows from port.setValue(40123), so a test that compares proxied URLs has to set that
// same port.
const QString kBase = QStringLiteral("http://127.0.0.1:40123/tiles");
const QString kSst = QLatin1String(build::kHostTemperature);

// Adds nothing to the shared fixture but a suite name of its own. The tests mostly build the view
// model with create(), set the port, then call ready(), and stop between these steps when the step
// itself is under test.
class MapViewModelTest : public MapViewModelFixture {};

// Follows one start-up through a single ordered log. State gathered before a surface is bound must
// appear in the first push, and the probe's earlier date must then lead to a second push of the
// same layers.
TEST_F(MapViewModelTest, FromConstructionThroughAPortToTheLoadedStyle)
{
    // A window stored earlier today, the sea level and the currents on as overlays.
    store.setInt(QStringLiteral("range_mask_last_save"), clock.nowEpochMs());
    // These three values come back below as maskMin=60.0 and maskMax=75.0 in the raster URL and as
    // the two bounds of the contour filter.
    store.setBool(QStringLiteral("range_mask_enabled_SST"), true);
    store.setDouble(QStringLiteral("range_mask_min_SST"), 60);
    store.setDouble(QStringLiteral("range_mask_max_SST"), 75);
    // One day before the clock's today, 15 June. The layers are therefore expected twice, first
    // for the 15th and after the answer for the 14th.
    probeAnswer = QDateTime(QDate(2026, 6, 14), QTime(0, 0));

    create();
    EXPECT_EQ(vm->selectedDate(), QDateTime(QDate(2026, 6, 15), QTime(0, 0)));
    port.setValue(40123);
    EXPECT_EQ(vm->proxyBaseUrl(), kBase);
    EXPECT_EQ(vm->particleCamera().proxyBaseUrl(), kBase);
    // Both overlays are switched on while no surface is bound, so they can reach the chart only
    // through the state that is pushed once it is ready.
    vm->toggleOverlayInstrument(QStringLiteral("Sea Surface Height"), QStringLiteral("DUACS"));
    vm->toggleOverlayInstrument(QStringLiteral("Currents"), QStringLiteral("RTOFS"));
    camera(-70, 40, 6);
    EXPECT_TRUE(surface.log.isEmpty()) << "nothing reaches a surface before one is bound";

    ready();
    // The read-out sampled the centre when the camera came; the layer updates since fall inside
    // its 100 ms and end in one sample of the final layer.
    clock.advance(100);
    std::cout << "--- surface call log ---\n";
    for (const QString &line : surface.log)
        std::cout << line.toStdString() << '\n';

    const QString day15 = kSst + QStringLiteral("/20260615");
    const QString day14 = kSst + QStringLiteral("/20260614");
    const QString ssh = QLatin1String(build::kHostSeaLevel);
    const QString mask = QStringLiteral("&colorize=sst_uint16&maskMin=60.0&maskMax=75.0");
    const QString filter = QStringLiteral(R"(["all",[">=",["get","value"],60.0],["<=",["get","value"],75.0]])");
    // The calls of one layer update in their order, with only the date differing between the two
    // uses. The raster goes through the proxy with the real tile address in its url parameter,
    // while the contours name their host directly. The currents overlay has no entry among the
    // overlay contours, since setCurrents carries it.
    const auto layers = [&](const QString &sstDay, const QString &date) {
        return QStringList{
            QStringLiteral("setDataRaster(%1/{z}/{x}/{y}.png?url=%2/data/{z}/{x}/{y}.png%3, 8.0, false, false, false)")
                .arg(kBase, sstDay, mask),
            QStringLiteral("setDataContours(%1/contours_snapshot/{z}/{x}/{y}.pbf, %2)").arg(sstDay, filter),
            // GPU-coloured layers' contours are not routed through the proxy.
            QStringLiteral(R"(setOverlayContours([{"id":"sea-surface-height","url":"%1/%2/contours/{z}/{x}/{y}.pbf"}]))")
                .arg(ssh, date),
            QStringLiteral("setCurrents(%1/rtofs/%2/{z}/{x}/{y}.png)").arg(QLatin1String(build::kHostCurrents), date),
            QStringLiteral("setTerrain(false)"),
            QStringLiteral("setPitchEnabled(false)"),
        };
    };
    QStringList expected = layers(day15, QStringLiteral("20260615"));
    expected << QStringLiteral("onMapReady()") << QStringLiteral("probe(SST, NASA/JPL Composite)");
    // The first probe's date becomes the selected date; its layers go at the next turn.
    expected << QStringLiteral("onInitialView()");
    expected << layers(day14, QStringLiteral("20260614"));
    // The three sources are pushed even though they are empty. The read-out comes last and already
    // samples the 14th, and its address has none of the mask parameters that the raster's has.
    expected << QStringLiteral("setSourceData(annotation-source, 0 features)")
             << QStringLiteral("setSourceData(route-source, 0 features)")
             << QStringLiteral("setSourceData(route-builder-source, 0 features)")
             << QStringLiteral("readout value 40.0,-70.0 %1/{z}/{x}/{y}.png?url=%2/data/{z}/{x}/{y}.png").arg(kBase, day14);
    // These entries are taken out before the comparison, so neither their number nor their place
    // is fixed by this test.
    surface.log.removeAll(QStringLiteral("onSettingsChanged()"));
    EXPECT_EQ(surface.log, expected);
    EXPECT_TRUE(vm->isMapReady());
    EXPECT_EQ(vm->selectedDate(), *probeAnswer);
    EXPECT_EQ(vm->activeLayers().last(), (QPair<QString, QString>("SST", "NASA/JPL Composite")));
}

TEST_F(MapViewModelTest, CurrentsLockThePitchAndTurnTerrainOffLeavingRestoresThem)
{
    create();
    port.setValue(40123);
    ready();
    // The fourth argument is the pitch. Starting from 60 gives the change to the currents
    // something to flatten.
    camera(-70, 40, 6, 60);
    EXPECT_EQ(vm->pitch(), 60);
    surface.take();

    vm->setLayer(QStringLiteral("Currents"), QStringLiteral("NEMO"));
    QCoreApplication::processEvents();
    QStringList log = surface.take();
    EXPECT_EQ(matching(log, QStringLiteral("setTerrain")).value(0), QStringLiteral("setTerrain(false)"));
    EXPECT_EQ(matching(log, QStringLiteral("setPitchEnabled")).value(0), QStringLiteral("setPitchEnabled(false)"));
    EXPECT_EQ(matching(log, QStringLiteral("setPitch(")), QStringList{QStringLiteral("setPitch(400, 0.0)")});
    EXPECT_EQ(matching(log, QStringLiteral("setCurrents")).value(0),
              QStringLiteral("setCurrents(%1/20260615/{z}/{x}/{y}.png)").arg(QLatin1String(build::kHostCurrents)));
    // The view model holds the new pitch as soon as it has asked for the flattening, without
    // waiting for a camera frame to report it.
    EXPECT_EQ(vm->pitch(), 0);

    camera(-70, 40, 6, 30);
    EXPECT_EQ(vm->pitch(), 0) << "camera pitches are ignored while the flattening settles";
    vm->toggle3DMode();
    EXPECT_TRUE(surface.take().isEmpty()) << "no 3D while the currents run";

    clock.advance(600);
    vm->setLayer(QStringLiteral("SST"), QStringLiteral("NASA/JPL Composite"));
    QCoreApplication::processEvents();
    log = surface.take();
    // Terrain and the freedom to pitch come back with the other layer. No return to the earlier 60
    // degrees is checked.
    EXPECT_TRUE(log.contains(QStringLiteral("setTerrain(true)")));
    EXPECT_TRUE(log.contains(QStringLiteral("setPitchEnabled(true)")));
    EXPECT_TRUE(log.contains(QStringLiteral("setCurrents(none)")));
}

TEST_F(MapViewModelTest, TapsHitVesselsWithinTheSnapRadiusOfTheZoom)
{
    create();
    port.setValue(40123);
    ready();
    struct Case {
        const char *name;
        double zoom;
        QStringList expected;
    };
    // The vessels lie 0.0078125 degrees from the tap. At zoom 10 the radius is 150 / 10^4 = 0.015,
    // which includes them, and at zoom 4 it is far wider. At 2.5 the formula would give 3.84
    // degrees, yet no vessel may be hit, so a low zoom is a case of its own. The flight uses the
    // current zoom but at least 6.
    const Case cases[] = {
        {"zoom 10, within 0.015 degrees", 10,
         {"getZoom()", "queryRouteAt(-70.0, 40.0)", "onMapTap()", "onFeatureTap(ais-layer, 366000002)",
          "flyTo(-70.0, 40.0078125, 10.0, 500)"}},
        {"zoom 4 flies at 6", 4,
         {"getZoom()", "queryRouteAt(-70.0, 40.0)", "onMapTap()", "onFeatureTap(ais-layer, 366000002)",
          "flyTo(-70.0, 40.0078125, 6.0, 500)"}},
        {"zoom 2.5 hits nothing", 2.5, {"getZoom()", "queryRouteAt(-70.0, 40.0)", "onMapTap()"}},
    };
    // Two at the same distance (exactly, in binary): the earlier one wins.
    vm->setFeatureTargets({{QStringLiteral("366000002"), QStringLiteral("ais-layer"), 40.0078125, -70},
                           {QStringLiteral("366000003"), QStringLiteral("ais-layer"), 39.9921875, -70}});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Opened before each tap, so the check at the end of the loop shows that a tap closes the
        // picker even when it hits nothing.
        vm->toggleLayerPickerDrawer();
        surface.zoomAnswer = c.zoom;
        surface.take();
        vm->handleMapTapAt(-70, 40);
        QCoreApplication::processEvents();
        // Read-outs and source pushes may come beside a tap and are filtered out; the order of all
        // the other calls is compared.
        EXPECT_EQ(matching(surface.take(), QString()).filter(QRegularExpression(QStringLiteral("^(?!readout|setSourceData)"))),
                  c.expected);
        EXPECT_FALSE(vm->isLayerPickerOpen());
        // Ends the flight of this case before the next one starts.
        settle();
    }
}

TEST_F(MapViewModelTest, LongPressCreatesOrReopensAPointAndFliesToIt)
{
    create();
    port.setValue(40123);
    ready();
    const MapAnnotation existing = point(40, -70, QStringLiteral("Ledge"));
    // At zoom 12 the snap radius is 150 / 20736, about 0.0072 degrees. The press below is 0.0005
    // degrees from the point, well inside.
    surface.zoomAnswer = 12;
    surface.take();

    vm->handleMapLongPressAt(-70.0004, 40.0003);
    EXPECT_EQ(points.selectedAnnotation(), existing) << "snapped to the point within 150 / 12^4 degrees";
    EXPECT_EQ(points.annotations().size(), 1);
    // The flight goes to the stored point, not to the place that was pressed.
    EXPECT_TRUE(surface.log.contains(QStringLiteral("flyTo(-70.0, 40.0, 12.0, 500)")));
    settle();

    routes.beginFromAnnotation(existing);
    // The next press adds a waypoint only while a route is being built, so the test stops if
    // building did not begin.
    ASSERT_NE(routes.buildMode(), BuildMode::none);
    // At zoom 4 the radius is 150 / 256, about 0.59 degrees. The press is a full degree away in
    // both directions, so it cannot snap to the existing point.
    surface.zoomAnswer = 4;
    vm->handleMapLongPressAt(-69, 41);
    EXPECT_EQ(points.annotations().size(), 2) << "building: the press adds a waypoint";
    EXPECT_TRUE(surface.log.contains(QStringLiteral("flyTo(-69.0, 41.0, none, 1000)")));
    settle();

    // Ends building, so the same gesture creates and selects a point again. Two points exist by
    // now, which makes the new title Point 3, and the zoom answer of 4 is raised to 6 for the
    // flight.
    routes.finishRoute();
    vm->handleMapLongPressAt(-60, 30);
    ASSERT_TRUE(points.selectedAnnotation());
    EXPECT_EQ(points.selectedAnnotation()->title, QStringLiteral("Point 3"));
    EXPECT_TRUE(points.isSheetVisible());
    EXPECT_TRUE(surface.log.contains(QStringLiteral("flyTo(-60.0, 30.0, 6.0, 500)")));
}

TEST_F(MapViewModelTest, OnlyTheUsersOwnPansCloseTheRouteDetails)
{
    create();
    port.setValue(40123);
    ready();
    settle();
    // The details have to be open first, or the later checks for their closing would prove
    // nothing.
    const MapRoute r = route({{40, -70}, {41, -69}});
    ASSERT_TRUE(routes.isDetailsVisible());

    vm->zoomToRoute(r);
    EXPECT_TRUE(surface.log.contains(QStringLiteral("fitBounds(800, -70.0, 40.0, -69.0, 41.0)")));
    camera(-69.5, 40.5, 8);
    EXPECT_TRUE(routes.isDetailsVisible()) << "the fit is the program's move";
    // Lets the time of the program's own move run out. The frame after it differs by only a tenth
    // of a degree, but it now counts as the user's pan.
    clock.advance(1000);
    camera(-69.4, 40.5, 8);
    EXPECT_FALSE(routes.isDetailsVisible());
}

TEST_F(MapViewModelTest, AnAbandonedInitialViewEndsItsProgrammaticMove)
{
    create();
    port.setValue(40123);
    vm->handleDeepLink(QStringLiteral("Canyon"), 39.9, -69.9);  // pending until the chart is ready
    // Called while the deep link still waits for the chart. It drops the waiting flight and the
    // initial view with it, so ready() below starts neither.
    vm->prepareSpeciesMapRemount();
    ready();
    settle();
    EXPECT_FALSE(surface.log.contains(QStringLiteral("onInitialView()")));
    EXPECT_EQ(surface.count(QStringLiteral("flyTo")), 0) << "the pending action was dropped";

    // If the dropped initial view had left its programmatic move open, the next camera frame would
    // be taken for the program's own and the details would stay open.
    route({{40, -70}, {41, -69}});
    camera(-69.5, 40.5, 8);
    EXPECT_FALSE(routes.isDetailsVisible()) << "a user pan after the hand-off closes the details";
}

TEST_F(MapViewModelTest, DeepLinkBeforeReadyReplacesTheInitialView)
{
    create();
    port.setValue(40123);
    // The point is created and selected at once; only the flight to it waits for the chart.
    vm->handleDeepLink(QStringLiteral("Canyon"), 39.9, -69.9);
    EXPECT_EQ(points.selectedAnnotation()->title, QStringLiteral("Canyon"));
    ready();
    // Ready alone does not start the flight. It comes from the clock within the next 100 ms, in
    // place of the initial view.
    EXPECT_EQ(surface.count(QStringLiteral("flyTo")), 0);
    clock.advance(100);
    EXPECT_EQ(matching(surface.log, QStringLiteral("flyTo")), QStringList{QStringLiteral("flyTo(-69.9, 39.9, 10.0, 2000)")});
    EXPECT_FALSE(surface.log.contains(QStringLiteral("onInitialView()")));
}

TEST_F(MapViewModelTest, BuilderLinePushesKeepOneInFlightAndCoalesceTheRest)
{
    create();
    port.setValue(40123);
    ready();
    settle();
    routes.beginFromAnnotation(point(40, -70));
    QCoreApplication::processEvents();
    // The closed gate keeps the push caused by the next camera frame in flight. The log is emptied
    // after that frame, so the counts below leave it out.
    surface.builderLineGate.close();
    camera(-69, 40, 8);
    surface.take();
    // Fifty frames arrive during that one push. None may start another, and only the newest
    // position is kept for when the gate opens.
    for (int i = 0; i < 50; ++i)
        camera(-69 + i * 0.01, 40.5, 8);
    EXPECT_EQ(surface.count(QStringLiteral("setSourceData(route-builder-source")), 0);
    surface.builderLineGate.open();
    QCoreApplication::processEvents();
    EXPECT_EQ(surface.count(QStringLiteral("setSourceData(route-builder-source")), 1);
    const auto &coords = surface.sources.value(QStringLiteral("route-builder-source"))[u"geometry"][u"coordinates"];
    // The line is sent as 33 coordinates, that is 32 pieces, and not as its two ends. Its first
    // coordinate is the camera's end: -69 + 0.49 = -68.51, from the last of the fifty frames.
    EXPECT_EQ(coords.size(), 33);
    EXPECT_NEAR(coords.toArray().front().toArray().front().toDouble(), -69 + 49 * 0.01, 1e-9) << "the latest position";
}

TEST_F(MapViewModelTest, ManyPointChangesInOneTurnArePushedOnce)
{
    create();
    port.setValue(40123);
    ready();
    surface.take();
    // Each point changes the collection, but nothing is pushed within the turn. The push that
    // follows sends all three sources together, including the two that did not change.
    for (int i = 0; i < 20; ++i)
        point(40 + i * 0.1, -70);
    EXPECT_EQ(surface.count(QStringLiteral("setSourceData")), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(matching(surface.log, QStringLiteral("setSourceData")),
              (QStringList{"setSourceData(annotation-source, 20 features)", "setSourceData(route-source, 0 features)",
                           "setSourceData(route-builder-source, 0 features)"}));
}

TEST_F(MapViewModelTest, LayerSelectionAndAvailability)
{
    create();
    port.setValue(40123);
    ready();
    surface.take();

    // Without a data type there is no layer, whatever source is named. The raster is cleared,
    // nothing is probed and the read-out has no address to sample.
    vm->setLayer(std::nullopt, QStringLiteral("X"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(vm->selectedInstrument());
    EXPECT_TRUE(vm->activeLayers().isEmpty());
    EXPECT_TRUE(surface.log.contains(QStringLiteral("clearDataRaster()")));
    EXPECT_EQ(surface.count(QStringLiteral("probe")), 0);
    EXPECT_FALSE(vm->reticleDataUrl());

    // A user change whose probe clamps the date counts a date version; the first probe already
    // found nothing, so this one also moves the date to its answer.
    probeAnswer = QDateTime(QDate(2026, 6, 10), QTime(0, 0));
    vm->setLayer(QStringLiteral("Chl"), QStringLiteral("PACE"));
    EXPECT_EQ(vm->selectedDate(), *probeAnswer);
    EXPECT_EQ(vm->datePickerConfig().rangeEnd(clock), *probeAnswer);
    // The baseline for the rest of the test: the clamp after a change of source must add exactly
    // one, and the clamp after a return to the foreground must add none.
    const int version = vm->dateVersion();

    // A range window and an overlay are both set, to see which of them outlives a change of source
    // within Chl. The window stays, while the overlay goes and leaves the main layer as the single
    // active one.
    vm->setRangeMask(0.5, 3);
    vm->toggleOverlayInstrument(QStringLiteral("SSS"), QStringLiteral("NEMO"));
    probeAnswer = QDateTime(QDate(2026, 6, 8), QTime(0, 0));
    vm->setLayer(QStringLiteral("Chl"), QStringLiteral("MODIS-A"));
    EXPECT_EQ(vm->selectedDate(), *probeAnswer);
    EXPECT_EQ(vm->dateVersion(), version + 1);
    EXPECT_TRUE(vm->rangeMaskEnabled()) << "another source of the same data type keeps the window";
    EXPECT_EQ(vm->activeLayers().size(), 1) << "but no overlay";

    probeAnswer = QDateTime(QDate(2026, 6, 5), QTime(0, 0));
    // The application has to leave the active state first, so that the second call is a return.
    // The return probes again, and the new answer moves the date.
    lifecycle.setState(Qt::ApplicationInactive);
    lifecycle.setState(Qt::ApplicationActive);
    EXPECT_EQ(vm->selectedDate(), *probeAnswer);
    EXPECT_EQ(vm->dateVersion(), version + 1) << "a foreground return clamps without a version";
}

TEST_F(MapViewModelTest, HourlySourcesSnapToTheSlotSevenHoursBack)
{
    // Seven hours before 10:40 is 03:40, and the expected slot is 04:00, the full hour after it
    // and not the one before. Neither a port nor a ready chart is needed, as the date is chosen in
    // setLayer.
    clock.setNow(QDateTime(QDate(2026, 6, 15), QTime(10, 40)));
    create();
    vm->setLayer(QStringLiteral("SST"), QStringLiteral("GOES-EAST"));
    EXPECT_EQ(vm->selectedDate(), QDateTime(QDate(2026, 6, 15), QTime(4, 0)));
}

TEST_F(MapViewModelTest, OverlaysAndTheirContourRoutes)
{
    create();
    port.setValue(40123);
    ready();
    surface.take();
    vm->toggleOverlayInstrument(QStringLiteral("Chl"), QStringLiteral("PACE"));
    vm->toggleOverlayInstrument(QStringLiteral("Currents"), QStringLiteral("NEMO"));
    QCoreApplication::processEvents();
    const QString overlays = matching(surface.take(), QStringLiteral("setOverlayContours")).last();
    // The contours of this overlay do go through the proxy, unlike those of the sea surface height
    // in the first test. Only the start is compared, up to where the tile's own address begins.
    EXPECT_TRUE(overlays.startsWith(QStringLiteral(R"(setOverlayContours([{"id":"chl","url":")") + kBase
                                    + QStringLiteral("/{z}/{x}/{y}.pbf?url=")))
        << overlays.toStdString();
    // The currents are switched on as an overlay too, but they are drawn by setCurrents and must
    // not appear as contours.
    EXPECT_FALSE(overlays.contains(QStringLiteral("currents")));

    // This is the main layer itself, so the toggle does not add an overlay: it takes the layer's
    // own contours away and leaves its raster.
    vm->toggleOverlayInstrument(QStringLiteral("SST"), QStringLiteral("NASA/JPL Composite"));
    QCoreApplication::processEvents();
    const QStringList log = surface.take();
    EXPECT_EQ(matching(log, QStringLiteral("setDataContours")), QStringList{QStringLiteral("setDataContours(none, none)")});
    EXPECT_EQ(matching(log, QStringLiteral("setDataRaster")).size(), 1) << "the raster stays";
}

TEST_F(MapViewModelTest, ContoursOfASaturatingLayerGetNoRangeFilter)
{
    create();
    port.setValue(40123);
    ready();
    struct Case {
        const char *type, *source;
        double min, max;
        bool filtered;
    };
    // Both layers get a window, and both must still get contours. Only the filter differs: the
    // first case ends in none although a window is set, the second carries one.
    const Case cases[] = {{"Sea Surface Height", "DUACS", -0.1, 0.1, false}, {"SSS", "NEMO", 30, 35, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        vm->setLayer(QString::fromUtf8(c.type), QString::fromUtf8(c.source));
        // The window is set after the layer is chosen, so each case has the window of its own data
        // type.
        vm->setRangeMask(c.min, c.max);
        QCoreApplication::processEvents();
        const QString contours = matching(surface.take(), QStringLiteral("setDataContours")).last();
        EXPECT_FALSE(contours.startsWith(QStringLiteral("setDataContours(none")));
        EXPECT_EQ(contours.endsWith(QStringLiteral(", none)")), !c.filtered) << contours.toStdString();
    }
}

TEST_F(MapViewModelTest, CameraFramesNotifyOnlyForARealPitchChange)
{
    create();
    port.setValue(40123);
    ready();
    // Two signals are watched because they follow different rules: the particle camera reports the
    // frame, while the view model speaks up only when the pitch changes enough to matter.
    QSignalSpy spy(vm.get(), &MapViewModel::changed);
    QSignalSpy frames(&vm->particleCamera(), &ParticleCameraState::changed);
    // The small pitch is stored exactly but not announced. The step from 0.4 to 2 below is large
    // enough for one notification.
    camera(-70, 40, 6, 0.4);
    EXPECT_EQ(vm->pitch(), 0.4);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(frames.count(), 1);
    camera(-70, 40, 6, 2);
    EXPECT_EQ(spy.count(), 1);

    // A pitch of 2 already counts as tilted, so the first toggle flattens the chart and the
    // second, starting from 0, tilts it to 75.
    vm->toggle3DMode();
    EXPECT_EQ(vm->pitch(), 0);
    clock.advance(200);
    vm->toggle3DMode();
    EXPECT_EQ(vm->pitch(), 75);
    EXPECT_EQ(matching(surface.log, QStringLiteral("setPitch(")),
              (QStringList{"setPitch(400, 0.0)", "setPitch(400, 75.0)"}));
}

TEST_F(MapViewModelTest, HoverSamplesThePointerUntilItEnds)
{
    create();
    port.setValue(40123);
    ready();
    camera(-70, 40, 6);
    // Passes the read-out's interval, so no sample of the centre is still due when the log is
    // emptied.
    clock.advance(200);
    surface.take();
    vm->onDesktopHover(120, 80, -71, 41, false);
    EXPECT_EQ(reticle.cursorPosition.value(), QPointF(120, 80));
    clock.advance(200);
    // While the pointer hovers, a camera move must not bring the read-out back to the centre.
    // After the full wait, the sample at the pointer is still the only one.
    camera(-70.5, 40, 6);
    clock.advance(200);
    EXPECT_EQ(matching(surface.log, QStringLiteral("readout")).size(), 1);
    EXPECT_TRUE(surface.log.first().startsWith(QStringLiteral("readout value 41.0,-71.0")));

    vm->onDesktopHoverEnded();
    // With the hover over, the next camera frame samples the centre again and needs no clock step,
    // as enough time has passed since the last sample. The stored cursor position is left as it
    // was.
    camera(-70.25, 40, 6);
    EXPECT_TRUE(surface.log.last().startsWith(QStringLiteral("readout value 40.0,-70.25")));
    EXPECT_EQ(reticle.cursorPosition.value(), QPointF(120, 80));

    vm->onDesktopOverlayHover(QPointF(5, 6));
    EXPECT_EQ(surface.log.last(), QStringLiteral("hoverAtScreen(5.0, 6.0)"));
}

TEST_F(MapViewModelTest, SourcesOfADataTypeFollowFeaturesAndPosition)
{
    create();
    // No position means no regional limit, which gives 11 sources. Smoothed is not among them.
    const QStringList all = vm->instrumentsForDataType(QStringLiteral("SST"), std::nullopt, std::nullopt);
    EXPECT_EQ(all.size(), 11);
    EXPECT_FALSE(all.contains(QStringLiteral("Smoothed")));
    // At latitude 48, longitude 5 both GOES sources drop out. The position 0, 0 below gives the
    // full 11 again, the same number as with no position.
    const QStringList europe = vm->instrumentsForDataType(QStringLiteral("SST"), 48.0, 5.0);
    EXPECT_FALSE(europe.contains(QStringLiteral("GOES-EAST")));
    EXPECT_FALSE(europe.contains(QStringLiteral("GOES-WEST")));
    EXPECT_EQ(vm->instrumentsForDataType(QStringLiteral("SST"), 0.0, 0.0).size(), 11);
    EXPECT_TRUE(vm->instrumentsForDataType(QStringLiteral("Nope"), std::nullopt, std::nullopt).isEmpty());
}

TEST_F(MapViewModelTest, GoingAwayLeavesTheViewModelsItWasHanded)
{
    create();
    port.setValue(40123);
    ready();
    settle();
    // The view model goes first, while the points, the read-out and the observed values live on
    // and are used again below.
    vm.reset();
    point(12, 34);  // would reach a dead listener if one were left
    reticle.onCameraMoveAt(std::nullopt, std::nullopt, std::nullopt, QString(), true, 1, 2, 3);
    EXPECT_TRUE(reticle.state().visible);
    // Zero listeners on each value shows that the view model took its own away; one left behind
    // would be called on a destroyed object at the next change.
    EXPECT_EQ(port.listenerCount(), 0u);
    EXPECT_EQ(inFlight.listenerCount(), 0u);
    EXPECT_EQ(disclaimerVisible.listenerCount(), 0u);
}

TEST_F(MapViewModelTest, TheInitialViewWaitsForTheDisclaimerAndIdle)
{
    // Shown before the view model exists, so the disclaimer holds back the initial view from the
    // very start, even when the chart reports ready.
    disclaimerVisible.setValue(true);
    create();
    port.setValue(40123);
    ready();
    EXPECT_FALSE(surface.log.contains(QStringLiteral("onInitialView()")));
    // Three tiles are in flight when the disclaimer closes, yet the view runs at once. This first
    // run waits for the disclaimer alone.
    inFlight.setValue(3);
    disclaimerVisible.setValue(false);
    EXPECT_EQ(surface.count(QStringLiteral("onInitialView()")), 1);

    // Arms the initial view a second time, and this one waits for an idle chart. The idle report
    // alone is not enough while three tiles are loading; the count falling to 0 afterwards
    // releases it, without a second report.
    vm->deferInitialZoom();
    camera(-70, 40, 6);
    vm->onDesktopMapIdle();
    EXPECT_EQ(surface.count(QStringLiteral("onInitialView()")), 1) << "tiles still in flight";
    inFlight.setValue(0);
    EXPECT_EQ(surface.count(QStringLiteral("onInitialView()")), 2);
}

}  // namespace
}  // namespace qf
