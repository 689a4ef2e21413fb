// SPDX-License-Identifier: GPL-3.0-or-later
// The chart page in a real web view that may reach nothing but loopback, with the map library,
// base style and every tile from the sample upstream: land, bathymetry, terrain, zone lines,
// colour-mapped temperature imagery and its isotherms. Writes the picture beside the build.
#include "tools/sample-upstream/sample_upstream_server.h"

#include "app/ui/map/desktop_map_html.h"
#include "app/ui/map/loopback_request_interceptor.h"
#include "tests/support/test_util.h"
#include "tests/support/webview_util.h"

#include <QDate>
#include <QDir>
#include <QImage>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace qf;

// The chart page as the application builds it, every vendor and maker host on the sample upstream.
// Without a proxy the page takes each backend template as it is.
MapVendorSettings sampleSettings(const QString &origin)
{
    return {origin + QStringLiteral("/cdn"),          QStringLiteral("pk.test"),
            origin + QStringLiteral("/style/base.json"), origin + QStringLiteral("/bathymetry"),
            origin + QStringLiteral("/depth-contours"),  origin + QStringLiteral("/terrain"),
            origin + QStringLiteral("/vendor"),          QStringLiteral("offline.eez")};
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
    // Software GL draws every pixel on the processor: at 800 x 600 the same world takes three times as long.
    view.resize(640, 480);
    view.show();
    const QString origin = server.origin();
    ASSERT_TRUE(test::loadHtml(*view.page(), buildDesktopMapHtml(QString(), sampleSettings(origin)),
                               QStringLiteral("http://127.0.0.1/")));
    // Only the style: waiting for the first view's tiles as well would draw a world the test
    // moves away from at once.
    const auto styled = test::evaluateUntil(
        *view.page(), QStringLiteral("typeof map !== 'undefined' && !!map.getLayer('bathymetry-layer')"),
        [](const QVariant &v) { return v.toBool(); }, 120000);
    ASSERT_TRUE(styled && styled->toBool()) << "the chart never set up its style";
    // What the map view model asks for the temperature layer: palette imagery and its isotherms.
    const QString day = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    const QString script = QStringLiteral(
        "window.__errors = []; map.on('error', e => window.__errors.push(String((e.error && e.error.message) || e.type)));"
        "setDataRaster('%1/imagery/prod/tiles/{z}/{x}/{y}?layer=MUR_L4_Snapshot&date=%2&format=png&level=7', 7, true,"
        " false, false);"
        "setDataContours('%1/contour-api/prod/tiles/{z}/{x}/{y}?layer=MUR_L4_Snapshot&time=%2', null);"
        "map.jumpTo({center: [-58, 28], zoom: 1.9});"
        "map.once('idle', () => { window.__idle = true; }); true")
                               .arg(origin, day);
    ASSERT_TRUE(test::evaluate(*view.page(), script));
    const auto idle = test::evaluateUntil(*view.page(), QStringLiteral("window.__idle === true"),
                                          [](const QVariant &v) { return v.toBool(); }, 120000);
    ASSERT_TRUE(idle && idle->toBool()) << "the map never became idle";
    const auto errors = test::evaluate(*view.page(), QStringLiteral("JSON.stringify(window.__errors)"));
    ASSERT_TRUE(errors);
    EXPECT_EQ(errors->toString(), QStringLiteral("[]"));

    for (const char *role : {"cdn", "style", "bathymetry", "terrain", "imagery"}) {
        SCOPED_TRACE(role);
        EXPECT_GT(server.stats().byRole.value(QString::fromLatin1(role)), 0);
    }

    // Idle comes before the last tiles are drawn over the terrain: wait for the picture itself.
    QImage picture;
    int warm = 0, cold = 0, land = 0, samples = 1;
    const auto countColours = [&] {
        picture = view.grab().toImage();
        warm = cold = land = 0;
        for (int y = 0; y < picture.height(); y += 2) {
            for (int x = 0; x < picture.width(); x += 2) {
                const QColor c = picture.pixelColor(x, y);
                warm += c.red() > 200 && c.blue() < 60;
                cold += c.blue() > 150 && c.red() < 80;
                land += std::abs(c.red() - c.green()) < 20 && c.red() > 40 && c.red() < 110 && c.blue() < 110;
            }
        }
        samples = (picture.width() / 2) * (picture.height() / 2);
        return warm > samples / 50 && cold > samples / 200;
    };
    test::waitUntil(countColours, 30000);
    ASSERT_FALSE(picture.isNull());
    picture.save(QStringLiteral(QF_BINARY_DIR "/sample-upstream-chart.png"));
    // Warm water in the palette's reds and yellows, cold water in its blues, land in grey-green.
    EXPECT_GT(warm, samples / 50);
    EXPECT_GT(cold, samples / 200);
    EXPECT_GT(land, samples / 100);
}

}  // namespace
