// SPDX-License-Identifier: GPL-3.0-or-later
// The species preview's page in real web views that reach nothing but loopback: the map
// library, base style and tiles from the sample upstream.
#include "app/ui/info/desktop_species_preview.h"

#include "app/ui/map/desktop_map_html.h"
#include "app/ui/map/loopback_request_interceptor.h"
#include "core/utils/build_settings.h"
#include "tests/support/test_util.h"
#include "tests/support/webview_util.h"
#include "tools/sample-upstream/sample_upstream_server.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QTest>

#include <gtest/gtest.h>

namespace qf::test {
namespace {

// Drives the species preview in real web pages against a local sample server, alone and next to a
// chart. SetUp() points the vendor settings at the server and puts the loopback interceptor on the
// shared profile; params() builds the input, in which only the day varies; pageReady() should
// succeed before script() queries the map. loadCount() is the main measure: it tells a real reload
// from an ignored, equal set of parameters. Without the map library in node_modules the tests are
// skipped.
const QString kDist = QStringLiteral(QF_SOURCE_DIR "/node_modules/mapbox-gl/dist");

class DesktopSpeciesPreviewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QFileInfo::exists(kDist + QStringLiteral("/mapbox-gl.js")))
            GTEST_SKIP() << "no map library; run npm ci";
        sample::SampleUpstreamServer::Options o;
        o.distDir = kDist;
        server = std::make_unique<sample::SampleUpstreamServer>(o);
        // Port 0 lets the system pick a free port, so the origin is read only after this.
        ASSERT_TRUE(server->listen(0));
        profile.setUrlRequestInterceptor(&interceptor);
        const QString origin = server->origin();
        vendor = MapVendorSettings::fromBuildSettings();
        vendor.cdnHost = origin + QStringLiteral("/cdn");
        vendor.token = QStringLiteral("pk.test");
        vendor.styleUri = origin + QStringLiteral("/style/base.json");
    }
    SpeciesPreviewMapParams params(const QString &day = QStringLiteral("20260615")) const
    {
        const QString origin = server->origin();
        SpeciesPreviewMapParams p;
        p.latitude = 25.5;
        p.longitude = -70.25;
        p.zoom = 1;
        p.bathymetryTileUrl = origin + QStringLiteral("/bathymetry/{z}/{x}/{y}");
        // The day is part of the URL, so another day makes unequal parameters; {z}, {x} and {y}
        // are left for the map library to fill in.
        p.productivityTileUrl = origin + QStringLiteral("/sst/") + day + QStringLiteral("/data/{z}/{x}/{y}.png");
        return p;
    }
    static bool pageReady(DesktopSpeciesPreview &preview)
    {
        if (!waitUntil([&] { return preview.webView() != nullptr; }))
            return false;
        // typeof keeps the probe from throwing while map is undefined, and loaded() alone says
        // nothing about the preview layer. The limit is 120000 ms, two minutes.
        const auto ok = evaluateUntil(*preview.webView()->page(),
                                      QStringLiteral("typeof map !== 'undefined' && map.loaded() && !!map.getLayer('preview-layer')"),
                                      [](const QVariant &v) { return v.toBool(); }, 120000);
        return ok && ok->toBool();
    }
    static QString script(DesktopSpeciesPreview &preview, const QString &js)
    {
        const auto v = evaluate(*preview.webView()->page(), js);
        // The marker keeps a failed evaluation apart from a script that returned an empty string.
        return v ? v->toString() : QStringLiteral("<none>");
    }

    // Members are destroyed in reverse: the profile before the interceptor it points to, the
    // server last of these.
    std::unique_ptr<sample::SampleUpstreamServer> server;
    LoopbackRequestInterceptor interceptor;
    QWebEngineProfile profile;
    MapVendorSettings vendor;
};

TEST_F(DesktopSpeciesPreviewTest, DrawsTheSpeciesLayerOverTheBathymetryAndReloadsOnlyForNewParameters)
{
    DesktopSpeciesPreview preview(nullptr, &profile, vendor);
    preview.resize(480, 200);
    preview.setParams(params());
    EXPECT_EQ(preview.loadCount(), 0) << "nothing loads before the preview is shown";
    preview.show();
    ASSERT_TRUE(pageReady(preview));
    EXPECT_EQ(preview.loadCount(), 1);
    // Style layers are listed from bottom to top. The filter drops the base style's other layers
    // but keeps the order, so the joined string shows the stacking.
    EXPECT_EQ(script(preview,
                     QStringLiteral("map.getStyle().layers.map(l => l.id).filter(id => "
                                    "['background','bathymetry-layer','country-boundaries','preview-layer'].includes(id)).join()")),
              QStringLiteral("background,bathymetry-layer,country-boundaries,preview-layer"))
        << "bathymetry under the boundaries, the species on top";
    EXPECT_EQ(script(preview, QStringLiteral("map.getPaintProperty('background', 'background-color')")),
              QStringLiteral("#00021D"));
    EXPECT_EQ(script(preview, QStringLiteral("String(!map.dragPan || !map.dragPan.isEnabled())")),
              QStringLiteral("true")) << "not interactive";
    EXPECT_EQ(script(preview, QStringLiteral("map.getCenter().lng.toFixed(2) + ',' + map.getCenter().lat.toFixed(2)")),
              QStringLiteral("-70.25,25.50"));

    preview.setParams(params());  // an equal rebuild
    // Time for a wrongly queued reload to show up in the count.
    QTest::qWait(50);
    EXPECT_EQ(preview.loadCount(), 1);
    preview.setParams(params(QStringLiteral("20260614")));  // a new date
    // The count rises within setParams(), before the new page is ready.
    EXPECT_EQ(preview.loadCount(), 2);
    ASSERT_TRUE(pageReady(preview));

    // Hidden, the page and its context go; shown again, it loads once.
    preview.hide();
    EXPECT_FALSE(preview.webView());
    preview.show();
    // The count goes on from 2 and does not restart with the new view.
    ASSERT_TRUE(waitUntil([&] { return preview.loadCount() == 3; }));
    EXPECT_GT(server->stats().byRole.value(QStringLiteral("cdn")), 0);
    EXPECT_GT(server->stats().byRole.value(QStringLiteral("bathymetry")), 0);
    EXPECT_GT(server->stats().byRole.value(QStringLiteral("sst")), 0);
}

TEST_F(DesktopSpeciesPreviewTest, ThePageRestrictsItsProfileToLoopbackAndKeepsUrlsInsideTheScript)
{
    // A fresh profile without the fixture's interceptor, so the property checked below has to come
    // from the preview.
    QWebEngineProfile own;
    DesktopSpeciesPreview preview(nullptr, &own, vendor);
    EXPECT_EQ(own.property("qfLoopbackOnly").toBool(), build::kOffline);
    const QString html = DesktopSpeciesPreview::buildHtml(params(), vendor);
    EXPECT_TRUE(html.contains(vendor.cdnHost + QStringLiteral("/mapbox-gl-js/v3.26.0/mapbox-gl.js")));
    EXPECT_TRUE(html.contains(QStringLiteral("interactive: false, attributionControl: false, fadeDuration: 0")));
    // A tile URL that tries to close the script stays inside its string.
    SpeciesPreviewMapParams hostile = params();
    // An HTML parser ends a script at the first closing script tag, even inside a JavaScript
    // string, so quoting alone would not hold this URL.
    hostile.productivityTileUrl = QStringLiteral("http://127.0.0.1/x</script><script>alert(1)</script>");
    EXPECT_FALSE(DesktopSpeciesPreview::buildHtml(hostile, vendor).contains(QStringLiteral("</script><script>alert")));
}

// Every card of the guide open beside the chart: the chart and the thirteen previews all keep
// a live WebGL context, a new date reloads each preview once and an equal rebuild none.
TEST_F(DesktopSpeciesPreviewTest, ThirteenPreviewsBesideTheChartKeepEveryContext)
{
    QWidget window;
    auto *grid = new QGridLayout(&window);
    // A local declared after window: it is destroyed first and leaves the window's children, so
    // the window does not delete it a second time.
    QWebEngineView chart;
    chart.setPage(new QWebEnginePage(&profile, &chart));
    // Every pixel costs under software GL, and one GL thread serves all fourteen pages: a big
    // chart holds the previews back for half a minute.
    chart.setFixedSize(400, 160);
    grid->addWidget(&chart, 0, 0, 1, 4);
    QList<DesktopSpeciesPreview *> previews;
    for (int i = 0; i < 13; ++i) {
        auto *p = new DesktopSpeciesPreview(&window, &profile, vendor);
        p->setMinimumSize(160, 67);
        p->setParams(params());
        // The chart has row 0. Preview 5 goes to row 1 + 5 / 4 = 2, column 1; the last, 12, to row
        // 4, column 0.
        grid->addWidget(p, 1 + i / 4, i % 4);
        previews.append(p);
    }
    window.resize(680, 460);
    window.show();
    MapVendorSettings chartVendor = vendor;
    chartVendor.bathymetryHost = server->origin() + QStringLiteral("/bathymetry");
    chartVendor.depthContourHost = server->origin() + QStringLiteral("/depth-contours");
    chartVendor.terrainHost = server->origin() + QStringLiteral("/terrain");
    chartVendor.apiHost = server->origin() + QStringLiteral("/vendor");
    ASSERT_TRUE(loadHtml(*chart.page(), buildDesktopMapHtml(QString(), chartVendor), QStringLiteral("http://127.0.0.1/")));
    for (DesktopSpeciesPreview *p : previews)
        ASSERT_TRUE(pageReady(*p));
    // getContext() on a canvas that has a context returns that one, or null for another type.
    // Asking for webgl2 and then webgl thus finds the map's own context and creates none.
    const QString alive = QStringLiteral(
        "(function () { var c = document.querySelector('canvas.mapboxgl-canvas');"
        " var gl = c && (c.getContext('webgl2') || c.getContext('webgl')); return !!gl && !gl.isContextLost(); })()");
    const auto chartReady = evaluateUntil(*chart.page(), QStringLiteral("typeof map !== 'undefined' && map.loaded()"),
                                          [](const QVariant &v) { return v.toBool(); }, 120000);
    ASSERT_TRUE(chartReady && chartReady->toBool());

    // Equal to the first set, so it must not add to the count; the next loop must add one. 1 + 0 +
    // 1 gives the 2 expected below.
    for (DesktopSpeciesPreview *p : previews)
        p->setParams(params());
    for (DesktopSpeciesPreview *p : previews)
        p->setParams(params(QStringLiteral("20260614")));
    for (DesktopSpeciesPreview *p : previews) {
        EXPECT_EQ(p->loadCount(), 2) << "one load for the first date, one for the new one";
        ASSERT_TRUE(pageReady(*p));
    }
    int live = 0;
    // Checked only after all reloads, since a new context in one page could cost another page its
    // own.
    for (DesktopSpeciesPreview *p : previews)
        live += script(*p, alive) == QLatin1String("true");
    EXPECT_EQ(live, 13);
    const auto chartAlive = evaluate(*chart.page(), alive);
    ASSERT_TRUE(chartAlive);
    EXPECT_TRUE(chartAlive->toBool()) << "the chart still draws";
    QDir().mkpath(QStringLiteral(QF_BINARY_DIR "/screenshots"));
    // For viewing only: no expectation depends on the picture.
    window.grab().save(QStringLiteral(QF_BINARY_DIR "/screenshots/species_previews_beside_chart.png"));
}

}  // namespace
}  // namespace qf::test
