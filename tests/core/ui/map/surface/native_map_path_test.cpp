// SPDX-License-Identifier: GPL-3.0-or-later
// The view model driving a native map: creation, the one initialisation, the base map, proxy
// restarts, camera frames, ornaments and the view that hands the map over.
#include "core/ui/map/map_container.h"
#include "core/ui/map/surface/mapbox_map_surface.h"
#include "core/ui/map/surface/native_base_map.h"
#include "core/ui/map/surface/particle_camera_state.h"
#include "tests/core/ui/map/fake_native_map.h"
#include "tests/core/ui/map/map_view_model_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_util.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <optional>

namespace qf::test {
namespace {

// Each test hands the view model this fixture's fake map, plays the native callbacks by hand and
// reads the result from what the fake recorded. Time moves only through the fixture's clock and
// queued work only through processEvents, so the order of these two calls is part of each
// scenario.
class NativeMapPathTest : public MapViewModelFixture {
protected:
    // The port gets its value before create(), so the view model starts with a proxy address at
    // hand; a test that needs another port changes it later. The log capture begins after
    // create(), which keeps lines written during construction out of initLines(). The three layers
    // stand for a loaded base style, and the stacking tests look for the application's layers
    // around them.
    NativeMapPathTest()
    {
        map.layers = {QStringLiteral("land"), QStringLiteral("country-boundaries"), QStringLiteral("place-labels")};
        port.setValue(47123);
        create();
        m_log.emplace();
    }
    // The map is a member of this class and the view model belongs to the base class, so the map
    // would be destroyed first. Disposing it here makes the view model let go while the map still
    // exists. A test may already have put another map in its place, so onMapDisposed has to accept
    // a map that is not the current one.
    ~NativeMapPathTest() override
    {
        m_log.reset();
        if (vm)
            vm->onMapDisposed(map);
    }

    // Matches "init" in any case and anywhere in a line, so "Initializing" counts as well. A new
    // log message with these letters in it would change the exact lists that the tests compare.
    QStringList initLines() const
    {
        QStringList lines;
        for (const QString &line : LogCapture::lines()) {
            if (line.contains(QLatin1String("init"), Qt::CaseInsensitive))
                lines << line;
        }
        return lines;
    }
    QString firstTile(const QString &source) const
    {
        const OrderedJson &tiles = map.sources.value(source)[u"tiles"];
        // Without a filled tiles array the result is an empty string, so a startsWith check fails
        // with a message instead of reading a missing element.
        return tiles.isArray() && tiles.size() > 0 ? tiles.toArray().front().toString() : QString();
    }
    // Indices in the layer stack, bottom first.
    qsizetype at(const char *layer) const { return map.layers.indexOf(QString::fromUtf8(layer)); }

    static NativeWindowMetrics window(double width, double height, double top = 0, double bottom = 0)
    {
        return {QSizeF(width, height), top, bottom, 1};
    }

    FakeNativeMap map;

private:
    std::optional<LogCapture> m_log;  // from the view model's creation on
};

TEST_F(NativeMapPathTest, InitialisesOnceWhenBothTheMapAndItsStyleAreThere)
{
    // The map comes first and its style later, so this call can only log that it is waiting. The
    // first onStyleLoaded() then starts the run, and the repeated one must add no third line.
    vm->onMapCreated(map, window(800, 600));
    EXPECT_TRUE(dynamic_cast<MapboxMapSurface *>(vm->surface()));
    EXPECT_FALSE(vm->isMapReady());
    vm->onStyleLoaded();
    vm->onStyleLoaded();
    EXPECT_EQ(initLines(), QStringList({QStringLiteral("Waiting for init... Controller: true, StyleLoaded: false"),
                                        QStringLiteral("Controller and Style ready. Initializing Map...")}));
    EXPECT_TRUE(vm->isMapReady());
    EXPECT_EQ(vm->selectedDataType(), QStringLiteral("SST"));
    EXPECT_EQ(vm->proxyBaseUrl(), QStringLiteral("http://127.0.0.1:47123/tiles"));
    // Each application of the data layers adds a generation (the range mask's own load asks for
    // one more at the next turn); the older ones go after the cross-fade.
    QCoreApplication::processEvents();
    clock.advance(MapBasemapConfig::dataLayerCrossfadeMs);
    QCoreApplication::processEvents();
    EXPECT_EQ(map.layers.filter(QStringLiteral("data-layer-")).size(), 1) << map.layers.join(QLatin1Char(' ')).toStdString();

    // The initial view waits five seconds after the map-ready callback.
    surface.log.clear();
    // The clock has already moved by the cross-fade time since the map became ready, so that part
    // is subtracted: both steps together make 4999 ms. The one millisecond that follows reaches
    // the five seconds exactly.
    clock.advance(4'999 - MapBasemapConfig::dataLayerCrossfadeMs);
    EXPECT_FALSE(surface.log.contains(QStringLiteral("onInitialView()")));
    clock.advance(1);
    EXPECT_TRUE(surface.log.contains(QStringLiteral("onInitialView()")));
}

TEST_F(NativeMapPathTest, AMapMadeDuringAnInitialisationIsInitialisedAfterIt)
{
    FakeNativeMap second;
    second.layers = map.layers;
    // The closed gate holds the first map's initialisation half way, which leaves time for a
    // second map to arrive while it is in flight.
    map.styleGate.close();
    vm->onMapCreated(map, window(800, 600));
    vm->onStyleLoaded();
    vm->onMapCreated(second, window(800, 600));
    vm->onStyleLoaded();
    // The attempt for the second map is turned away rather than run alongside the first, and the
    // view model must not call itself ready yet. The request must not be lost either, which the
    // checks after the gate opens prove.
    EXPECT_EQ(initLines().last(), QStringLiteral("Init already in flight, skipping duplicate _attemptInitMap."));
    EXPECT_FALSE(vm->isMapReady());

    // Opening the gate lets the held run end; the second map is then initialised in its turn. The
    // events have to be processed before readiness is checked.
    map.styleGate.open();
    QCoreApplication::processEvents();
    EXPECT_TRUE(vm->isMapReady());
    EXPECT_EQ(vm->mapController(), &second);
    EXPECT_TRUE(second.sources.contains(QStringLiteral("bathymetry-source")));
    EXPECT_TRUE(map.layers.filter(QStringLiteral("data-layer-")).isEmpty()) << "the replaced map gets no data";
    // The second map is a local of this test and the fixture's destructor disposes only its own,
    // so it must be handed back here before it goes out of scope.
    vm->onMapDisposed(second);
    EXPECT_EQ(vm->surface(), nullptr);
}

TEST_F(NativeMapPathTest, TheBaseMapStacksItsLayersAroundTheBaseStyle)
{
    vm->onMapCreated(map, window(800, 600));
    vm->onStyleLoaded();
    QCoreApplication::processEvents();
    clock.advance(MapBasemapConfig::dataLayerCrossfadeMs);
    QCoreApplication::processEvents();
    // Bottom first. The style's own "land" stays lowest, the bathymetry and the data go below
    // "country-boundaries", and the zone layers go above it. The raster's name is looked up
    // because it changes with each generation; after the cross-fade there is just one to find.
    const QStringList expected = {
        QStringLiteral("land"),
        QStringLiteral("background"),
        QStringLiteral("bathymetry-layer"),
        map.layers.filter(QStringLiteral("data-layer-")).value(0),
        QStringLiteral("isobaths"),
        QStringLiteral("data-contour-layer"),
        QStringLiteral("country-boundaries"),
        QStringLiteral("eez-layer"),
        QStringLiteral("eez_label"),
    };
    EXPECT_EQ(map.layers.mid(0, expected.size()), expected);
    // The style's labels must still be there once, somewhere above the nine layers just compared.
    EXPECT_EQ(map.layers.mid(expected.size()).filter(QStringLiteral("place-labels")).size(), 1);

    // Relative places of the layers the application fills.
    EXPECT_LT(at("route-layer-hit"), at("route-layer-outline"));
    // A difference of exactly one means that no other layer may slip between an outline and its
    // core, or between the route and the route builder. The hit layer only has to lie somewhere
    // below the outline.
    EXPECT_EQ(at("route-layer-outline") + 1, at("route-layer-core"));
    EXPECT_EQ(at("route-builder-layer"), at("route-layer-core") + 1);
    EXPECT_EQ(at("navigation-layer-outline"), at("route-builder-layer") + 1);
    EXPECT_EQ(at("navigation-layer-core"), at("navigation-layer-outline") + 1);
    EXPECT_EQ(at("course-layer-core"), at("course-layer-outline") + 1);
    EXPECT_EQ(at("breadcrumb-layer-fg"), at("breadcrumb-layer-bg") + 1);
    // These layers have no fixed neighbours here. A missing layer has index -1, so the check is
    // only that they exist.
    for (const char *layer : {"annotation-layer-bottom", "annotation-layer-top", "annotation-layer-label", "ais-layer",
                              "report-layer-border", "report-layer"})
        EXPECT_GE(at(layer), 0) << layer;

    const QString proxy = QStringLiteral("http://127.0.0.1:47123");
    const auto tiles = [&](const char *source) { return firstTile(QString::fromUtf8(source)); };
    // The proxy address carries the tile pattern, and the upstream address follows in the url
    // parameter. Only the part before that parameter is compared: png for raster tiles, pbf for
    // vector tiles, and a path of its own for the elevation tiles.
    EXPECT_TRUE(tiles("bathymetry-source").startsWith(proxy + QStringLiteral("/tiles/{z}/{x}/{y}.png?url=")));
    EXPECT_TRUE(tiles("depth-contour-source").startsWith(proxy + QStringLiteral("/tiles/{z}/{x}/{y}.pbf?url=")));
    EXPECT_TRUE(tiles("eez-source").startsWith(proxy + QStringLiteral("/tiles/{z}/{x}/{y}.pbf?url=")));
    EXPECT_TRUE(tiles("dem-source").startsWith(proxy + QStringLiteral("/terrain-dem/{z}/{x}/{y}.png?url=")));
    EXPECT_EQ(map.sources[QStringLiteral("dem-source")][u"maxzoom"].toDouble(), 9);
    // Mapbox can draw a gradient along a line only if its source was created with lineMetrics, so
    // the flag has to be there from the start. For the annotation source the key must be absent,
    // not just false.
    for (const char *source : {"course-source", "route-source", "breadcrumb-source", "navigation-source"})
        EXPECT_TRUE(map.sources[QString::fromUtf8(source)][u"lineMetrics"].toBool()) << source;
    EXPECT_FALSE(map.sources[QStringLiteral("annotation-source")].contains(u"lineMetrics"));

    EXPECT_EQ(map.images.keys(), QStringList({QStringLiteral("ais-vessel-icon-default"), QStringLiteral("ais-vessel-icon-selected")}));
    // The keys are sorted, so first() is the default icon and last() the selected one. The pixel
    // at 30, 35 lies just below the centre of the 60 by 60 image, inside the filled shape.
    EXPECT_EQ(map.images.first().size(), QSize(60, 60));
    EXPECT_EQ(map.images.first().pixelColor(30, 35), QColor(0xDE, 0xDE, 0xDE)) << "the default fill";
    EXPECT_EQ(map.images.last().pixelColor(30, 35), QColor(Qt::white));
    ASSERT_TRUE(map.puck);
    EXPECT_EQ(map.puck->aboveLayer, QStringLiteral("ais-layer"));
    EXPECT_EQ(map.puck->topImage.size(), QSize(40, 20));
    EXPECT_EQ(map.puck->shadowImage.size(), QSize(1, 1));
    EXPECT_TRUE(map.log.contains(QStringLiteral(R"(terrain {"source":"dem-source","exaggeration":1.6})")));

    // Setting the base map up again on the same style adds nothing twice.
    const QStringList before = map.layers;
    // This goes straight to the base map code, past the view model's guard against a second
    // initialisation, so the setup itself has to notice what is already on the map.
    ASSERT_TRUE(runVoidTask(NativeBaseMap::setupBaseMap(map, proxy + QStringLiteral("/tiles"),
                                                        MapBasemapConfig::toBootJson(proxy), 2)));
    // Equal sets show that no layer was lost or newly named, and the equal count below shows that
    // none was added twice, which a set would hide. The order is not compared.
    EXPECT_EQ(QSet<QString>(map.layers.begin(), map.layers.end()), QSet<QString>(before.begin(), before.end()));
    EXPECT_EQ(map.layers.size(), before.size());
}

TEST_F(NativeMapPathTest, BackgroundLayersOfTheStyleTurnNavy)
{
    // One layer of type "background" and one of another type. Only the first may be changed, and
    // since it exists no background of the application's own is needed.
    map.style = QStringLiteral(R"({"layers": [{"id": "bg", "type": "background"}, {"id": "water", "type": "fill"}]})");
    ASSERT_TRUE(runVoidTask(NativeBaseMap::ensureNavyBackground(map)));
    EXPECT_EQ(map.take(), QStringList({QStringLiteral(R"(layerProperty bg background-color "#00021D")"),
                                       QStringLiteral(R"(layerProperty bg background-opacity 1.0)")}));
    EXPECT_FALSE(map.layers.contains(QStringLiteral("background")));

    // A style that can't be parsed is not an error: no background is found in it, so the
    // application adds its own at index 1, directly above "land".
    map.style = QStringLiteral("not json");
    ASSERT_TRUE(runVoidTask(NativeBaseMap::ensureNavyBackground(map)));
    EXPECT_EQ(map.layers.value(1), QStringLiteral("background"));
    ASSERT_TRUE(runVoidTask(NativeBaseMap::ensureNavyBackground(map))) << "an existing background is not added again";
}

TEST_F(NativeMapPathTest, ANewProxyPortRepointsTheSourcesAndTheDataLayer)
{
    vm->onMapCreated(map, window(800, 600));
    vm->onStyleLoaded();
    const QString firstRaster = map.layers.filter(QStringLiteral("data-layer-")).value(0);
    // take() returns the recorded calls and empties the record, so what is counted below can only
    // come from the new port.
    map.take();
    port.setValue(47200);
    QCoreApplication::processEvents();
    // The data contours of this layer come straight from their service; the fixed four through the proxy.
    QStringList fixedTiles = map.take().filter(QStringLiteral(" tiles "));
    fixedTiles.removeIf([](const QString &line) { return line.contains(QLatin1String("data-contour-source")); });
    // The four are the bathymetry, the depth contours, the zones and the elevation model. All must
    // name the new port, and exactly one of them must keep the elevation path instead of the
    // common tile path.
    EXPECT_EQ(fixedTiles.size(), 4);
    EXPECT_EQ(fixedTiles.filter(QStringLiteral("127.0.0.1:47200")).size(), 4);
    EXPECT_EQ(fixedTiles.filter(QStringLiteral("/terrain-dem/")).size(), 1);
    clock.advance(MapBasemapConfig::dataLayerCrossfadeMs);
    QCoreApplication::processEvents();
    const QStringList rasters = map.layers.filter(QStringLiteral("data-layer-"));
    ASSERT_EQ(rasters.size(), 1);
    // The data raster is not repointed in place: a new generation with a new name takes over, and
    // the old one is gone after the cross-fade. Its source has the same name with "source" for
    // "layer", which is how the next line finds it.
    EXPECT_NE(rasters.first(), firstRaster);
    const QString source = QString(rasters.first()).replace(QStringLiteral("layer"), QStringLiteral("source"));
    EXPECT_TRUE(firstTile(source).startsWith(QStringLiteral("http://127.0.0.1:47200/tiles/")));
}

TEST_F(NativeMapPathTest, CameraFramesUpdateTheSnapshotAndTheBoundsAtMostEvery100Ms)
{
    vm->onMapCreated(map, window(800, 600));
    vm->onStyleLoaded();
    map.camera = NativeCamera{10.0, 20.0, 6.0, 15.0, 30.0};
    map.bounds = NativeBounds{5, 15, 15, 25};
    QSignalSpy changed(vm.get(), &MapViewModel::changed);
    // This frame reads the bounds, west = 5, and starts the 100 ms interval. The clock then stands
    // still until the second frame, which must take over the new centre and zoom but leave the new
    // bounds, west = -5, unread.
    vm->onCameraChangeListener(map.camera);
    map.bounds = NativeBounds{-5, 0, 20, 30};
    vm->onCameraChangeListener(NativeCamera{11.0, 21.0, 6.5, 15.0, 30.0});
    ParticleCameraState &cam = vm->particleCamera();
    EXPECT_EQ(cam.lng(), 11);
    EXPECT_EQ(cam.zoom(), 6.5);
    EXPECT_EQ(cam.west(), 5) << "the second frame within 100 ms reads no bounds";
    EXPECT_EQ(vm->pitch(), 30);
    // Both frames reached the particle camera, but the view model's listeners were notified only
    // once.
    EXPECT_EQ(changed.count(), 1);

    // Exactly 100 ms is enough for the bounds to be read again.
    clock.advance(100);
    vm->onCameraChangeListener(map.camera);
    EXPECT_EQ(cam.west(), -5);
}

TEST_F(NativeMapPathTest, OrnamentsFollowTheWindowAndTheDistanceUnit)
{
    // The compass sits at 220 plus the top inset, so 240 in the first row. The scale bar sits 30
    // above the bottom inset: 768 - 10 - 30 = 728 and 500 - 30 = 470. The widths 700 and 701 mark
    // the limit: up to 700 the scale bar may take half the width, above it a quarter.
    const struct {
        NativeWindowMetrics window;
        DistanceUnit unit;
        QPointF compass, scaleBar;
        NativeScaleUnit scaleUnit;
        double ratio;
    } cases[] = {
        {window(1024, 768, 20, 10), DistanceUnit::kilometers, {8, 240}, {10, 728}, NativeScaleUnit::metric, 0.25},
        {window(700, 500), DistanceUnit::nauticalMiles, {8, 220}, {10, 470}, NativeScaleUnit::nautical, 0.5},
        {window(701, 500), DistanceUnit::miles, {8, 220}, {10, 470}, NativeScaleUnit::imperial, 0.25},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.window.size.width());
        const NativeOrnaments o = NativeBaseMap::ornamentsFor(c.window, c.unit);
        EXPECT_EQ(o.compassMargins, c.compass);
        EXPECT_EQ(o.scaleBarMargins, c.scaleBar);
        EXPECT_EQ(o.scaleBarUnit, c.scaleUnit);
        EXPECT_EQ(o.scaleBarWidthRatio, c.ratio);
        EXPECT_FALSE(o.attributionVisible);
    }

    vm->onMapCreated(map, window(600, 400));
    ASSERT_TRUE(map.ornaments);
    EXPECT_EQ(map.ornaments->scaleBarWidthRatio, 0.5) << "set at creation";
    EXPECT_TRUE(map.take().contains(QStringLiteral("zoomBounds 1 13.9")));
    // A width of 1000 would give 0.25, but before the map is ready a change of the window leaves
    // the ornaments as they were set at creation.
    vm->didChangeMetrics(window(1000, 400));
    EXPECT_EQ(map.ornaments->scaleBarWidthRatio, 0.5) << "not before the map is ready";

    vm->onStyleLoaded();
    vm->didChangeMetrics(window(1000, 400));
    EXPECT_EQ(map.ornaments->scaleBarWidthRatio, 0.25);
    map.take();
    // The new unit must reach the map without another change of the window. The record was emptied
    // just before, so the report layer's visibility call also comes from the setting.
    settings.setDistanceUnit(DistanceUnit::kilometers);
    EXPECT_EQ(map.ornaments->scaleBarUnit, NativeScaleUnit::metric);
    EXPECT_TRUE(map.take().contains(QStringLiteral(R"(layerProperty report-layer visibility "visible")")));
}

TEST_F(NativeMapPathTest, TheNativeViewHandsItsMapOverAndPassesItsGesturesOn)
{
    FakeNativeMap *made = nullptr;
    NativeMapEvents events;
    // Replaces the platform view with a fake. The events are moved out to the test, which can then
    // raise the native callbacks itself.
    NativeMapView::factory = [&](QWidget *, NativeMapEvents e) {
        events = std::move(e);
        auto fake = std::make_unique<FakeNativeMap>();
        fake->layers = map.layers;
        // The raw pointer is taken before ownership leaves with the return value; it is good only
        // while the container lives.
        made = fake.get();
        return fake;
    };
    {
        MapContainer container(MapContainerContext{*vm, settings});
        // The factory is static and its lambda refers to locals of this test, so it is cleared as
        // soon as the container has made its view. Otherwise a later test could call it after
        // those locals are gone.
        NativeMapView::factory = {};
        ASSERT_TRUE(made);
        EXPECT_EQ(vm->mapController(), made);
        events.styleLoaded();
        EXPECT_TRUE(vm->isMapReady());
        // Longitude comes first in this callback, so the latitude expected below is 41.25. The
        // point is made when the events are processed, not in the call itself.
        events.longPress(-70.5, 41.25);
        QCoreApplication::processEvents();
        ASSERT_EQ(points.annotations().size(), 1);
        EXPECT_EQ(points.annotations().begin()->lat(), 41.25);
        EXPECT_TRUE(made->log.filter(QStringLiteral("flyTo")).size() >= 1) << "the new point is flown to";
        settle();
    }
    // The test never calls onMapDisposed() for this map: the end of the container alone must take
    // it from the view model.
    EXPECT_EQ(vm->mapController(), nullptr);
    EXPECT_EQ(vm->surface(), nullptr);
}

}  // namespace
}  // namespace qf::test
