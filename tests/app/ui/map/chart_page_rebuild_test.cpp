// SPDX-License-Identifier: GPL-3.0-or-later
// The chart page rebuilt under the user (a new proxy port, a renderer that died) and the calls a
// layer change makes, in the real web view with the real map library, all from loopback.
#include "app/ui/map/desktop_map_container.h"

#include "core/ui/map/surface/particle_camera_state.h"
#include "core/utils/query_decode.h"
#include "tests/core/ui/map/map_view_model_fixture.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/test_util.h"
#include "tests/support/webview_util.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <csignal>

namespace qf::test {
namespace {

// Runs the desktop map container in a real web engine and checks what the user keeps when the page
// is built again, and which page functions a layer change calls. Two loopback servers give the
// same answers, so moving the port from one to the other acts as a proxy restart. Each test shows
// the window, sets the port, waits for ready() and only then reads the page's state through
// json().
constexpr int kTimeoutMs = 60000;

// Whatever no branch recognises stays an empty 204, including tiles whose query mentions
// bathymetry. Every answer carries the cross-origin header, without which the browser would keep
// the page from reading data of another origin.
FakeHttpServer::Response answer(const FakeHttpServer::Request &request, const QByteArray &raster)
{
    const QString path = request.path();
    FakeHttpServer::Response r = FakeHttpServer::text(204, {});
    if (path.startsWith(QLatin1String("/mapbox-gl-js/v3.26.0/mapbox-gl."))) {
        // The last path part is the file name, so ".../v3.26.0/mapbox-gl.css" reads mapbox-gl.css
        // from the dist folder. If the file cannot be opened the 204 stands, the map never starts
        // and ready() runs into its timeout.
        QFile f(QStringLiteral(QF_SOURCE_DIR "/node_modules/mapbox-gl/dist/") + path.section(QLatin1Char('/'), -1));
        if (f.open(QIODevice::ReadOnly))
            r = FakeHttpServer::text(200, f.readAll(), path.endsWith(QLatin1String(".css")) ? "text/css" : "text/javascript");
    } else if (path == QLatin1String("/style.json")) {
        r = FakeHttpServer::text(200, R"({"version": 8, "glyphs": "http://127.0.0.1:9/{fontstack}/{range}.pbf", "sources": {}, "layers": [
            {"id": "base-background", "type": "background", "paint": {"background-color": "#101820"}}]})",
                                 "application/json");
    } else if (path.endsWith(QLatin1String(".png")) && !request.query().contains(QLatin1String("bathymetry"))) {
        r = FakeHttpServer::text(200, raster, "image/png");
    }
    r.headers.append(qMakePair(QByteArray("Access-Control-Allow-Origin"), QByteArray("*")));
    return r;
}

// Builds the container on top of the view model fixture. The window owns the container, the
// profile is owned here and outlives the window, and both servers share one handler and one
// raster.
class ChartPageRebuildTest : public MapViewModelFixture {
protected:
    void SetUp() override
    {
        for (FakeHttpServer *server : {&proxyA, &proxyB}) {
            ASSERT_TRUE(server->listen());
            server->setHandler([this](const FakeHttpServer::Request &r) { return answer(r, raster); });
        }
        profile = std::make_unique<QWebEngineProfile>();
        // Applied before the container exists, so that it is in place for the page's first
        // request.
        DesktopMapContainer::restrictToLoopback(profile.get());
        create();
        DesktopMapOptions options;
        // The library and the style keep coming from the first server after the port moves to the
        // second; only the proxy address changes.
        options.vendor.cdnHost = proxyA.baseUrl();
        options.vendor.styleUri = proxyA.baseUrl() + QLatin1String("/style.json");
        options.profile = profile.get();
        options.clock = &clock;
        window = std::make_unique<QWidget>();
        window->resize(480, 360);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        container = new DesktopMapContainer(*vm, settings, options, window.get());
        layout->addWidget(container);
    }

    void TearDown() override
    {
        // The window takes the page with it while the profile is still alive, as the web engine
        // requires.
        window.reset();
        settle();
    }

    QWebEnginePage &page() { return *container->webView()->page(); }

    // Takes an expression, not statements, because it is placed after a return. The text is
    // wrapped in brackets since a JSON document holds an array or object at its top level: "true"
    // becomes "[true]" and element 0 is read. With no answer the array is empty and the value is
    // undefined, which toBool() reads as false.
    QJsonValue json(const QString &expression)
    {
        const QString text = evaluate(page(), QStringLiteral("JSON.stringify((function(){ return %1; })())").arg(expression),
                                      kTimeoutMs)
                                 .value_or(QVariant())
                                 .toString();
        return QJsonDocument::fromJson("[" + text.toUtf8() + "]").array().at(0);
    }

    // The page being ready is not enough: the map must also have finished loading and moving, or a
    // camera read next could be a passing one.
    bool ready()
    {
        return waitUntil([&] { return container->isPageReady(); }, kTimeoutMs)
               && waitUntil([&] { return json(QStringLiteral("map.loaded() && !map.isMoving()")).toBool(); }, kTimeoutMs);
    }

    // The camera the page shows, rounded: [lng, lat, zoom, bearing].
    QString camera()
    {
        return QString::fromUtf8(
            QJsonDocument(json(QStringLiteral("[map.getCenter().lng, map.getCenter().lat, map.getZoom(), map.getBearing()]"
                                              ".map(function (v) { return Math.round(v * 1000) / 1000; })"))
                              .toArray())
                .toJson(QJsonDocument::Compact));
    }

    // With QF_SCREENSHOT_DIR set, the window as the user sees it.
    void screenshot(const char *name)
    {
        const QString dir = qEnvironmentVariable("QF_SCREENSHOT_DIR");
        if (!dir.isEmpty())
            window->grab().save(dir + QLatin1Char('/') + QLatin1String(name) + QLatin1String(".png"));
    }

    const QByteArray raster = fixture(QStringLiteral("map/orange_tile.png"));
    FakeHttpServer proxyA;
    FakeHttpServer proxyB;
    std::unique_ptr<QWebEngineProfile> profile;
    std::unique_ptr<QWidget> window;
    DesktopMapContainer *container = nullptr;
};

// A user zoomed into a canyon keeps their place when the proxy restarts on a new port and when
// the renderer dies; the initial view ran once, at the start.
TEST_F(ChartPageRebuildTest, TheCameraSurvivesAProxyRestartAndARendererKill)
{
    window->show();
    port.setValue(proxyA.port());
    ASSERT_TRUE(ready());
    settle();
    // The comma expression returns true in place of the map object that jumpTo gives back.
    ASSERT_TRUE(json(QStringLiteral("(map.jumpTo({center: [-119.9, 36.75], zoom: 8.5, bearing: 20}), true)")).toBool());
    // Waits until the app's own copy of the camera has the new zoom, before the page that holds
    // the original goes away.
    ASSERT_TRUE(waitUntil([&] { return std::abs(vm->particleCamera().zoom() - 8.5) < 1e-6; }, kTimeoutMs));
    const QString kept = QStringLiteral("[-119.9,36.75,8.5,20]");
    EXPECT_EQ(camera(), kept);
    screenshot("camera-before");

    port.setValue(proxyB.port());
    // Seeing the page not ready comes first; otherwise ready() could succeed at once on the old
    // page.
    ASSERT_TRUE(waitUntil([&] { return !container->isPageReady(); }, kTimeoutMs));
    ASSERT_TRUE(ready());
    EXPECT_EQ(*container->proxyUrl(), proxyB.baseUrl() + QLatin1String("/tiles"));
    EXPECT_EQ(camera(), kept) << "after the proxy restart";
    screenshot("camera-after-proxy-restart");

    const qint64 pid = page().renderProcessPid();
    // A pid of 0 given to kill() would signal the test's own process group.
    ASSERT_GT(pid, 0);
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    ASSERT_TRUE(waitUntil([&] { return !container->isPageReady(); }, kTimeoutMs));
    ASSERT_TRUE(ready());
    EXPECT_EQ(camera(), kept) << "after the renderer died";
    screenshot("camera-after-renderer-kill");
    settle();
    // Three pages have been loaded by now, yet the initial view ran for the first alone.
    EXPECT_EQ(surface.count(QStringLiteral("onInitialView()")), 1);
}

// The page's own call log: a layer change is one raster generation, one terrain call and one
// pitch-lock call.
TEST_F(ChartPageRebuildTest, ALayerChangeIsOneRasterGeneration)
{
    // Each name becomes an accessor property before the page's scripts run. When the page assigns
    // its function, the setter stores a wrapper that logs the name and then calls the original
    // with the same arguments.
    addDocumentScript(page(), QStringLiteral(
        "window.__calls = []; ['setDataRaster', 'setTerrainEnabled', 'setPitchEnabled'].forEach(function (name) {"
        " var f; Object.defineProperty(window, name, {configurable: true, get: function () { return f; },"
        " set: function (v) { f = function () { window.__calls.push(name); return v.apply(this, arguments); }; }}); });"));
    window->show();
    port.setValue(proxyA.port());
    ASSERT_TRUE(ready());
    settle();
    // Drops the calls made while the page started.
    json(QStringLiteral("(window.__calls = [], true)"));

    vm->setLayer(QStringLiteral("SSS"), QStringLiteral("NEMO"));
    // The last of the three expected calls ends the wait; settle() then gives surplus calls a
    // chance to show up in the log.
    ASSERT_TRUE(waitUntil([&] { return json(QStringLiteral("window.__calls.indexOf('setPitchEnabled') >= 0")).toBool(); },
                          kTimeoutMs));
    settle();
    EXPECT_EQ(QString::fromUtf8(QJsonDocument(json(QStringLiteral("window.__calls")).toArray()).toJson(QJsonDocument::Compact)),
              QStringLiteral(R"(["setDataRaster","setTerrainEnabled","setPitchEnabled"])"));
    // The topmost data layer is number 2: startup made generation 1 and the layer change exactly
    // one more.
    EXPECT_EQ(json(QStringLiteral("map.getStyle().layers.filter(function (l) { return l.id.indexOf('data-layer-') === 0; })"
                                  ".map(function (l) { return l.id; }).pop()"))
                  .toString(),
              QStringLiteral("data-layer-2"));
}

}  // namespace
}  // namespace qf::test
