// SPDX-License-Identifier: GPL-3.0-or-later
// The real map library, served by the sample upstream, draws the sample world in a real web view
// that may reach nothing but loopback: base style with land, bathymetry, colour-mapped
// temperature imagery, isotherms and zone lines. Writes the picture beside the build.
#include "tools/sample-upstream/sample_upstream_server.h"

#include "app/ui/map/loopback_request_interceptor.h"
#include "tests/support/test_util.h"
#include "tests/support/webview_util.h"

#include <QDir>
#include <QImage>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace qf;

QString pageHtml(const QString &origin)
{
    return QStringLiteral(R"(<!doctype html><html><head><meta charset="utf-8">
<script src="%1/cdn/mapbox-gl-js/v3.26.0/mapbox-gl.js"></script>
<link rel="stylesheet" href="%1/cdn/mapbox-gl-js/v3.26.0/mapbox-gl.css">
<style>html, body, #map { margin: 0; width: 100%; height: 100%; background: #00021D; }</style>
</head><body><div id="map"></div><script>
window.__errors = [];
const map = new mapboxgl.Map({container: 'map', accessToken: 'pk.test', style: '%1/style/base.json',
  center: [-60, 32], zoom: 1.7, projection: 'globe', preserveDrawingBuffer: true, attributionControl: false});
map.on('error', e => window.__errors.push(String((e.error && e.error.message) || e.type)));
map.on('load', () => {
  map.addSource('bathymetry', {type: 'raster', tiles: ['%1/bathymetry/{z}/{x}/{y}'], tileSize: 256, maxzoom: 14});
  map.addLayer({id: 'bathymetry', type: 'raster', source: 'bathymetry'}, 'country-boundaries');
  map.addSource('sst', {type: 'raster', tileSize: 256, maxzoom: 7, tiles: [
    '%1/imagery/prod/tiles/{z}/{x}/{y}?layer=MUR_L4_Snapshot&date=2025-06-15&format=png&level=7']});
  map.addLayer({id: 'sst', type: 'raster', source: 'sst'}, 'country-boundaries');
  map.addSource('isotherms', {type: 'vector', maxzoom: 7,
    tiles: ['%1/sst/20250615/contours_snapshot/{z}/{x}/{y}.pbf']});
  map.addLayer({id: 'isotherms', type: 'line', source: 'isotherms', 'source-layer': 'contours',
    paint: {'line-color': '#ffffff', 'line-opacity': 0.5}}, 'country-boundaries');
  map.addSource('eez', {type: 'vector', maxzoom: 9,
    tiles: ['%1/vendor/v4/offline.eez/{z}/{x}/{y}.mvt?access_token=pk.test']});
  map.addLayer({id: 'eez', type: 'line', source: 'eez', 'source-layer': 'eez', paint: {'line-color': '#000000'}});
  map.addLayer({id: 'eez_label', type: 'symbol', source: 'eez', 'source-layer': 'eez',
    layout: {'symbol-placement': 'line', 'text-field': ['get', 'LINE_NAME']}});
  map.once('idle', () => { window.__idle = true; });
});
</script></body></html>)")
        .arg(origin);
}

TEST(SampleUpstreamChart, MapLibraryDrawsTheSampleWorldFromLoopbackOnly)
{
    const QString dist = QStringLiteral(QF_SOURCE_DIR "/node_modules/mapbox-gl/dist");
    if (!QFileInfo::exists(dist + QStringLiteral("/mapbox-gl.js")))
        GTEST_SKIP() << "no map library; run npm ci";
    sample::SampleUpstreamServer::Options options;
    options.distDir = dist;
    sample::SampleUpstreamServer server(options);
    ASSERT_TRUE(server.listen(0));

    LoopbackRequestInterceptor interceptor;
    QWebEngineProfile profile;
    profile.setUrlRequestInterceptor(&interceptor);
    QWebEngineView view;
    view.setPage(new QWebEnginePage(&profile, &view));
    view.resize(800, 600);
    view.show();
    ASSERT_TRUE(test::loadHtml(*view.page(), pageHtml(server.origin()), QStringLiteral("http://127.0.0.1/")));
    const auto idle = test::evaluateUntil(*view.page(), QStringLiteral("window.__idle === true"),
                                          [](const QVariant &v) { return v.toBool(); }, 120000);
    ASSERT_TRUE(idle && idle->toBool()) << "the map never became idle";
    const auto errors = test::evaluate(*view.page(), QStringLiteral("JSON.stringify(window.__errors)"));
    ASSERT_TRUE(errors);
    EXPECT_EQ(errors->toString(), QStringLiteral("[]"));

    for (const char *role : {"cdn", "style", "bathymetry", "imagery", "sst", "vendor"}) {
        SCOPED_TRACE(role);
        EXPECT_GT(server.stats().byRole.value(QString::fromLatin1(role)), 0);
    }

    const auto dataUrl = test::evaluate(*view.page(), QStringLiteral("map.getCanvas().toDataURL('image/png')"));
    ASSERT_TRUE(dataUrl);
    const QByteArray base64 = dataUrl->toString().section(QLatin1Char(','), 1).toLatin1();
    const QImage picture = QImage::fromData(QByteArray::fromBase64(base64), "PNG");
    ASSERT_FALSE(picture.isNull());
    picture.save(QStringLiteral(QF_BINARY_DIR "/sample-upstream-chart.png"));
    // Warm water in the palette's reds and yellows, cold water in its blues, land in its own grey-green.
    int warm = 0, cold = 0, land = 0;
    for (int y = 0; y < picture.height(); y += 2) {
        for (int x = 0; x < picture.width(); x += 2) {
            const QColor c = picture.pixelColor(x, y);
            warm += c.red() > 200 && c.blue() < 60;
            cold += c.blue() > 150 && c.red() < 80;
            land += std::abs(c.red() - 0x2f) < 8 && std::abs(c.green() - 0x3a) < 8 && std::abs(c.blue() - 0x33) < 8;
        }
    }
    const int samples = (picture.width() / 2) * (picture.height() / 2);
    EXPECT_GT(warm, samples / 50);
    EXPECT_GT(cold, samples / 200);
    EXPECT_GT(land, samples / 100);
}

}  // namespace
