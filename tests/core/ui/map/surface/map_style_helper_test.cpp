// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/surface/map_style_helper.h"

#include "core/ui/map/surface/particle_camera_state.h"
#include "core/utils/build_settings.h"
#include "tests/support/test_util.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace qf {
namespace {

// Compares the GeoJSON and tile addresses built for the map's sources with exact text, so key
// order and number spelling count as much as the values. Missing input gives the empty feature
// collection, which lets a caller push the result to a source without a separate case for clearing
// it. The last test covers the particle camera state, where the order of the west and east values
// carries the meaning.
QString json(const OrderedJson &v) { return v.toJsonString(); }

TEST(MapStyleHelperTest, BreadcrumbsKeepOnlySegmentsOfTwoOrMorePositions)
{
    const LngLat p1{1, 2}, p2{3, 4}, p3{5, 6};
    struct Case {
        const char *name;
        std::optional<TrackSegments> segments;
        QString expected;
    };
    // The cases below only compare with this text; the check after the loop pins the text itself,
    // so both are needed.
    const QString empty = json(MapStyleHelper::emptyFeatureCollection());
    // A single position cannot form a line. With {p1} and {p2, p3} just the second segment is
    // left, and when nothing is left the result is the empty collection, not a MultiLineString
    // without coordinates.
    const Case cases[] = {
        {"short segment dropped", TrackSegments{{p1}, {p2, p3}},
         QStringLiteral(R"({"type":"Feature","geometry":{"type":"MultiLineString","coordinates":[[[3.0,4.0],[5.0,6.0]]]},"properties":{}})")},
        {"only short", TrackSegments{{p1}}, empty},
        {"no segments", TrackSegments{}, empty},
        {"none", std::nullopt, empty},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(json(MapStyleHelper::breadcrumbGeoJson(c.segments)), c.expected);
    }
    EXPECT_EQ(empty, QStringLiteral(R"({"type":"FeatureCollection","features":[]})"));
}

TEST(MapStyleHelperTest, LinesCopyTheirInputOrGiveTheEmptyCollection)
{
    EXPECT_EQ(json(MapStyleHelper::courseLineGeoJson(std::vector<LngLat>{{-70, 40}, {-69.5, 40.25}})),
              QStringLiteral(R"({"type":"Feature","geometry":{"type":"LineString","coordinates":[[-70.0,40.0],[-69.5,40.25]]},"properties":{}})"));
    EXPECT_EQ(MapStyleHelper::courseLineGeoJson(std::nullopt), MapStyleHelper::emptyFeatureCollection());
    // The generator takes latitude first, unlike the LngLat pairs above. The ready-made feature
    // has to come back unchanged, so its geometry is not rebuilt on the way.
    const OrderedJson leg = generateGreatCircleFeature(41, -70, 40, -71, 4);
    EXPECT_EQ(MapStyleHelper::navigationLineGeoJson(leg), leg);
    EXPECT_EQ(MapStyleHelper::navigationLineGeoJson(std::nullopt), MapStyleHelper::emptyFeatureCollection());
}

TEST(MapStyleHelperTest, AnnotationsInTableOrderWithTheSelection)
{
    OrderedTable<MapAnnotation> points;
    EXPECT_EQ(MapStyleHelper::annotationGeoJson(points, std::nullopt), MapStyleHelper::emptyFeatureCollection());

    // "b" goes in before "a" so that sorting by id would show up as a wrong order.
    points.upsert({QStringLiteral("b"), QStringLiteral("Canyon"), {-70.5, 39.75}});
    points.upsert({QStringLiteral("a"), QStringLiteral("Ledge"), {-71, 40}});
    EXPECT_EQ(json(MapStyleHelper::annotationGeoJson(points, QStringLiteral("a"))),
              QStringLiteral(R"({"type":"FeatureCollection","features":[)"
                             R"({"type":"Feature","id":"b","geometry":{"type":"Point","coordinates":[-70.5,39.75]},"properties":{"title":"Canyon","selected":false}},)"
                             R"({"type":"Feature","id":"a","geometry":{"type":"Point","coordinates":[-71.0,40.0]},"properties":{"title":"Ledge","selected":true}}]})"));
}

TEST(MapStyleHelperTest, VesselPropertiesFallBackAndMarkTheSelection)
{
    // Gives a record with just the number and position, then appends the fields a case wants.
    // Nothing checks for repeated keys, so extra should not name one of the first three.
    const auto vessel = [](OrderedJson::Object extra) {
        OrderedJson::Object m{{QStringLiteral("mmsi"), 366000001}, {QStringLiteral("lat"), 40.5}, {QStringLiteral("lng"), -70.25}};
        m.insert(m.end(), extra.begin(), extra.end());
        return OrderedJson(std::move(m));
    };
    struct Case {
        const char *name;
        OrderedJson vessel;
        std::optional<std::int64_t> selected;
        QString properties;
    };
    // Heading is taken from heading, then cog, then 0: 12.5 wins over a cog of 20, a cog of 270 is
    // used when heading is absent, and an empty record gives 0.0. A null name counts as missing
    // and becomes an empty string.
    const Case cases[] = {
        {"all given", vessel({{QStringLiteral("heading"), 12.5}, {QStringLiteral("cog"), 20.0}, {QStringLiteral("sog"), 7.0}, {QStringLiteral("name"), QStringLiteral("ARGO")}}),
         366000001, QStringLiteral(R"({"mmsi":366000001,"name":"ARGO","heading":12.5,"sog":7.0,"selected":true})")},
        {"heading from cog", vessel({{QStringLiteral("cog"), 270.0}, {QStringLiteral("name"), nullptr}}), 1,
         QStringLiteral(R"({"mmsi":366000001,"name":"","heading":270.0,"sog":0.0,"selected":false})")},
        {"nothing given, no selection", vessel({}), std::nullopt,
         QStringLiteral(R"({"mmsi":366000001,"name":"","heading":0.0,"sog":0.0,"selected":false})")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const OrderedJson fc = MapStyleHelper::aisGeoJson({c.vessel}, c.selected);
        const OrderedJson &f = fc[u"features"].toArray().at(0);
        // The vessel's number travels as the mmsi property, not as a feature id, so code that
        // picks a vessel has to read the properties.
        EXPECT_FALSE(f.contains(u"id"));
        EXPECT_EQ(json(f[u"geometry"]), QStringLiteral(R"({"type":"Point","coordinates":[-70.25,40.5]})"));
        EXPECT_EQ(json(f[u"properties"]), c.properties);
    }
}

TEST(MapStyleHelperTest, ProxyUrlsOfBathymetryAndProductivity)
{
    const QString base = QStringLiteral("http://127.0.0.1:40123/tiles");
    // The tile markers appear twice, in the proxy's own path and in the upstream address after
    // url=, which is passed on without escaping.
    EXPECT_EQ(MapStyleHelper::bathymetryProxyTileUrl(base),
              base + QStringLiteral("/{z}/{x}/{y}.png?url=") + QLatin1String(build::kHostBathymetry) + QStringLiteral("/{z}/{x}/{y}"));

    // The last part of the proxy base, /tiles, gives way to /productivity. Only that path has
    // {z}/{x}/{y}; the sst template keeps its __Z__ style markers inside an escaped parameter.
    const QString url = MapStyleHelper::buildProductivityRasterUrl({
        .aggregation = QStringLiteral("http://127.0.0.1:9/agg/x.png"),
        .chlorophyll = QStringLiteral("http://127.0.0.1:9/chl/x.png"),
        .fishId = QStringLiteral("mahi"),
        .sst = QStringLiteral("http://127.0.0.1:9/sst/__Z__/__X__/__Y__.png"),
        .proxyBaseUrl = base,
    });
    EXPECT_TRUE(url.startsWith(QStringLiteral("http://127.0.0.1:40123/productivity/{z}/{x}/{y}.png?sst=http%3A%2F%2F127.0.0.1%3A9%2Fsst%2F__Z__")))
        << url.toStdString();
    // Splitting on & is enough to list the parameters because each nested address is escaped and
    // brings no separators of its own.
    const QStringList keys = [&] {
        QStringList k;
        for (const QString &pair : url.section(QLatin1Char('?'), 1).split(QLatin1Char('&')))
            k << pair.section(QLatin1Char('='), 0, 0);
        return k;
    }();
    EXPECT_EQ(keys, (QStringList{"sst", "chl", "agg", "dem", "fish"}));
    // No dem template was passed in: the dem parameter is made from the proxy base, which is why
    // it ends in the escaped /tiles path.
    EXPECT_TRUE(url.endsWith(QStringLiteral("%2Ftiles%2F__Z__%2F__X__%2F__Y__&fish=mahi")));
    EXPECT_TRUE(url.contains(QStringLiteral("&chl=http%3A%2F%2F127.0.0.1%3A9%2Fchl%2Fx.png&agg=http%3A%2F%2F127.0.0.1%3A9%2Fagg%2F")))
        << "each template in its own parameter";
}

TEST(ParticleCameraStateTest, BoundsThatMissTheCentreSpanTheAntimeridian)
{
    struct Case {
        const char *name;
        double centreLng, east, west;
        double storedWest, storedEast;
    };
    // In the second case the centre -175 does not lie between 170 and 190, so the larger number is
    // stored as west and the smaller as east. West greater than east is how a crossing is marked.
    // In the third, -70 lies between -80 and -60 and the order stays plain. The numbers themselves
    // are not wrapped.
    const Case cases[] = {
        {"already crossing", 180, -170, 170, 170, -170},
        {"wrapped coordinates", -175, 190, 170, 190, 170},
        {"plain box", -70, -60, -80, -80, -60},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ParticleCameraState camera;
        QSignalSpy spy(&camera, &ParticleCameraState::changed);
        camera.update(15, 0, c.centreLng, 30, 4);
        // The arguments run north, east, south, west, so east comes before west here.
        camera.updateBounds(10, c.east, -10, c.west);
        EXPECT_EQ(spy.count(), 1) << "update notifies, updateBounds does not";
        EXPECT_EQ(camera.west(), c.storedWest);
        EXPECT_EQ(camera.east(), c.storedEast);
        EXPECT_EQ(camera.south(), -10);
        EXPECT_EQ(camera.north(), 10);
        EXPECT_TRUE(camera.hasCamera() && camera.hasBounds());
        EXPECT_EQ(camera.zoom(), 4);
        EXPECT_EQ(camera.bearing(), 15);
    }
}

}  // namespace
}  // namespace qf
