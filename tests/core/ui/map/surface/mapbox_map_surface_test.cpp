// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/surface/mapbox_map_surface.h"

#include "tests/core/ui/map/fake_native_map.h"

#include "tests/support/fake_clock.h"
#include "tests/support/test_util.h"

#include <QMap>

#include <gtest/gtest.h>

#include <stdexcept>

namespace qf::test {
namespace {

// Drives the surface against a fake native map that keeps layers, sources and a log of calls, with
// a fake clock for the timed removal of old layers. A raster call is only recorded; the contour
// call that follows puts both on the map, so the tests make the calls in that order. Layer names
// carry the generation number, which lets two rasters be present during a cross-fade. Tests empty
// the log with take() before the step they want to check.
template <typename T>
std::optional<std::optional<T>> answered(std::optional<T> value)
{
    // The outer optional belongs to runTask and the inner one is the surface's own answer.
    // Building in place keeps the outer one filled, so answered(nullopt) means an answer of
    // "nothing here".
    return std::optional<std::optional<T>>(std::in_place, std::move(value));
}

class MapboxMapSurfaceTest : public ::testing::Test {
protected:
    MapboxMapSurfaceTest()
    {
        // Runs after the surface member is built, so these layers appear only once the surface
        // exists. The list order is the stacking order that the raster's position is checked
        // against.
        map.layers = {QStringLiteral("bathymetry-layer"), QStringLiteral("isobaths"), QStringLiteral("country-boundaries")};
    }

    // A failed ASSERT leaves just this helper, so the calling test carries on with its next line.
    void run(QCoro::Task<void> task) { ASSERT_TRUE(runVoidTask(std::move(task))); }
    QStringList dataLayers() const { return map.layers.filter(QStringLiteral("data-")); }

    static OrderedJson boot()
    {
        OrderedJson b = MapBasemapConfig::toBootJson(QStringLiteral("http://127.0.0.1:1/tiles"));
        // A padding without "left".
        b.insert(QStringLiteral("fitBoundsPadding"),
                 OrderedJson::object({{QStringLiteral("top"), 10}, {QStringLiteral("bottom"), 20}, {QStringLiteral("right"), 30}}));
        return b;
    }

    FakeClock clock;
    FakeNativeMap map;
    NativeDataLayerState state;
    // Declared last because it is built from the members above, and members are created in
    // declaration order and destroyed in reverse.
    MapboxMapSurface surface{map, state, clock, boot()};
};

TEST_F(MapboxMapSurfaceTest, EachContourCallAfterARasterAddsOneGeneration)
{
    run(surface.setDataRaster(QStringLiteral("r1"), 7, false, false, false));
    EXPECT_TRUE(map.take().isEmpty()) << "the raster waits for its contours";
    run(surface.setDataContours(QStringLiteral("c1"), std::nullopt));
    EXPECT_EQ(dataLayers(), QStringList({QStringLiteral("data-layer-1"), QStringLiteral("data-contour-layer")}));
    EXPECT_EQ(map.sources[QStringLiteral("data-source-1")].toJsonString(),
              QStringLiteral(R"({"type":"raster","tiles":["r1"],"tileSize":256,"maxzoom":7.0,"volatile":true})"));
    // The raster goes directly before isobaths in the list, not at the end, which would put it
    // after country-boundaries as well.
    EXPECT_EQ(map.layers.indexOf(QStringLiteral("data-layer-1")) + 1, map.layers.indexOf(QStringLiteral("isobaths")));
    EXPECT_EQ(map.layerProperties[QStringLiteral("data-layer-1")][u"paint"][u"raster-opacity"],
              boot()[u"rasterOpacityExpression"]);

    // The raster stays recorded: the next contours add the next generation, and the old one
    // goes after the cross-fade.
    map.take();
    run(surface.setDataContours(QStringLiteral("c2"), std::nullopt));
    // Both generations are present until the cross-fade ends. The contour layer comes after them
    // and is cut off here.
    EXPECT_EQ(dataLayers().mid(0, 2), QStringList({QStringLiteral("data-layer-1"), QStringLiteral("data-layer-2")}));
    clock.advance(MapBasemapConfig::dataLayerCrossfadeMs);
    // Advancing the clock is not enough by itself: work posted to the event loop has to run before
    // the removal can be seen.
    QCoreApplication::processEvents();
    EXPECT_EQ(dataLayers(), QStringList({QStringLiteral("data-layer-2"), QStringLiteral("data-contour-layer")}));
    EXPECT_FALSE(map.sources.contains(QStringLiteral("data-source-1")));

    // Replacing at once removes the old generation before the contours; a true-colour raster
    // is capped at zoom 9 with its own opacity.
    run(surface.setDataRaster(QStringLiteral("tc"), 12, true, true, false));
    // Contours without a url still put the recorded raster on the map, and the contour layer left
    // from "c2" goes away.
    run(surface.setDataContours(std::nullopt, std::nullopt));
    EXPECT_EQ(dataLayers(), QStringList({QStringLiteral("data-layer-3")}));
    EXPECT_EQ(map.sources[QStringLiteral("data-source-3")][u"maxzoom"].toDouble(), 9);
    EXPECT_EQ(map.layerProperties[QStringLiteral("data-layer-3")][u"paint"][u"raster-opacity"],
              boot()[u"trueColorRasterOpacityExpression"]);

    run(surface.clearDataRaster());
    EXPECT_TRUE(dataLayers().isEmpty());
    // The three rasters used generations 1 to 3. Clearing takes the next number although it adds
    // no layer.
    EXPECT_EQ(state.generation, 4);
    map.take();
    run(surface.setDataContours(QStringLiteral("c3"), std::nullopt));
    EXPECT_EQ(dataLayers(), QStringList({QStringLiteral("data-contour-layer")})) << "no raster is recorded any more";
}

TEST_F(MapboxMapSurfaceTest, AContourFilterGivesAWindowOnlyWithBothEnds)
{
    const auto filter = [](const char *json) { return OrderedJson::parse(QByteArray(json)); };
    const struct {
        const char *filter;
        // Both ends must be present and be numbers: 2 and 5.5 give a window, while a lone lower
        // end, the string "5", a comparison without its value or an object in place of the array
        // gives none.
        std::optional<std::pair<double, double>> window;
    } cases[] = {
        {R"(["all", [">=", ["get", "value"], 2], ["<=", ["get", "value"], 5.5]])", std::pair(2.0, 5.5)},
        {R"(["all", [">=", ["get", "value"], 2]])", std::nullopt},
        {R"(["all", [">=", ["get", "value"], 2], ["<=", ["get", "value"], "5"]])", std::nullopt},
        {R"(["all", [">=", ["get", "value"]], ["<=", ["get", "value"], 5]])", std::nullopt},
        {R"({"all": 1})", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.filter);
        EXPECT_EQ(NativeMapStyle::contourRangeFromFilter(filter(c.filter)), c.window);
    }

    run(surface.setDataContours(QStringLiteral("c"), filter(R"(["all", [">=", ["get", "value"], 2]])")));
    EXPECT_FALSE(map.layerProperties[QStringLiteral("data-contour-layer")].contains(u"filter"));
    map.take();
    // The layer exists by now, so it is updated in place. Without a window the filter is set to
    // one that lets everything through, because merely leaving it out would keep a window from an
    // earlier call.
    run(surface.setDataContours(QStringLiteral("d"), filter(cases[1].filter)));
    EXPECT_EQ(map.take(), QStringList({QStringLiteral(R"(sourceProperty data-contour-source tiles ["d"])"),
                                       QStringLiteral(R"(layerProperty data-contour-layer filter ["literal",true])")}));
    run(surface.setDataContours(QStringLiteral("d"), filter(cases[0].filter)));
    EXPECT_EQ(map.take().last(),
              QStringLiteral(R"(layerProperty data-contour-layer filter ["all",[">=",["get","value"],2.0],["<=",["get","value"],5.5]])"));
}

TEST_F(MapboxMapSurfaceTest, OverlaysBecomeExactlyTheGivenSet)
{
    // The name is lowercased and hyphenated to make the layer and source ids; an entry with an
    // empty name is passed over.
    run(surface.setOverlayContours({{QStringLiteral("Sea Surface Height"), QStringLiteral("u1")},
                                    {QStringLiteral(""), QStringLiteral("skipped")}}));
    EXPECT_TRUE(map.layers.contains(QStringLiteral("overlay-sea-surface-height-layer")));
    // This spelling gives the same ids as "Sea Surface Height", so there is still one layer and
    // its source now holds u2.
    run(surface.setOverlayContours({{QStringLiteral("sea-surface-height"), QStringLiteral("u2")}}));
    EXPECT_EQ(map.layers.filter(QStringLiteral("overlay-")), QStringList({QStringLiteral("overlay-sea-surface-height-layer")}));
    EXPECT_EQ(map.sources[QStringLiteral("overlay-sea-surface-height-source")][u"tiles"].toJsonString(),
              QStringLiteral(R"(["u2"])"));
    run(surface.setOverlayContours({}));
    EXPECT_TRUE(map.layers.filter(QStringLiteral("overlay-")).isEmpty());
}

TEST_F(MapboxMapSurfaceTest, CameraTerrainAndQueries)
{
    run(surface.fitBounds(5000, -10, -5, 10, 5));
    run(surface.setPitch(1, 60));
    run(surface.setTerrain(true));
    run(surface.setTerrain(false));
    run(surface.setPitchEnabled(false));
    run(surface.hoverAtScreen(1, 2));
    run(surface.setCurrents(QStringLiteral("x")));
    run(surface.setUserLocation(90, 1, 2));
    // The padding reads top, left, bottom, right, and the left value missing from boot() comes out
    // as 25. The 5000 ms asked for becomes 800 and the 1 ms becomes 400. Switching terrain off
    // keeps the source and sets the exaggeration to 0. Comparing the whole list also shows that
    // the hover, currents and user location calls send nothing to the native map.
    EXPECT_EQ(map.take(), QStringList({QStringLiteral("cameraForBounds 10 25 20 30"), QStringLiteral("flyTo zoom=6 pitch=- 800ms"),
                                       QStringLiteral("flyTo zoom=- pitch=60 400ms"),
                                       QStringLiteral(R"(terrain {"source":"dem-source","exaggeration":1.6})"),
                                       QStringLiteral(R"(terrain {"source":"dem-source","exaggeration":0.0})"),
                                       QStringLiteral("pitchGesture 0")}));
    EXPECT_EQ(runTask(surface.getZoom()), answered<double>(4.5));

    // A route id counts only when it is a string, so 7 gives no route. A failing query has to end
    // as an ordinary empty answer, the same as finding no feature, and not as an error for the
    // caller.
    const struct {
        QList<OrderedJson> features;
        bool fail;
        std::optional<QString> route;
    } cases[] = {
        {{OrderedJson::object({{QStringLiteral("routeId"), QStringLiteral("route-1")}})}, false, QStringLiteral("route-1")},
        {{OrderedJson::object({{QStringLiteral("routeId"), 7}})}, false, std::nullopt},
        {{}, false, std::nullopt},
        {{}, true, std::nullopt},
    };
    for (const auto &c : cases) {
        map.features = c.features;
        map.failQueries = c.fail;
        EXPECT_EQ(runTask(surface.queryRouteAt(1, 2)), answered(c.route));
    }
}

}  // namespace
}  // namespace qf::test
