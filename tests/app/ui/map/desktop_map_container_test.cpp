// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop map container in the real web view with the real map library, all from loopback:
// the library and a small base style from a fake content network, the tiles from fake tile
// proxies that answer every data tile with one fixture raster. The chart is kept small (software
// GL draws every pixel on the processor) and loaded as few times as the cases allow: the cases
// that can share one page run in one test. Waits are on the page's own state and frames.
#include "app/ui/map/desktop_map_container.h"

#include "core/ui/map/surface/particle_camera_state.h"
#include "core/utils/query_decode.h"
#include "tests/core/ui/map/map_view_model_fixture.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/test_util.h"
#include "tests/support/webview_util.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <csignal>
#include <limits>

namespace qf::test {
namespace {

constexpr int kMapTimeoutMs = 60000;
// Big enough for the controls and the scale bar; every pixel costs under software GL.
constexpr QSize kChartSize(400, 300);

FakeHttpServer::Response file(const QString &path, const QByteArray &type)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return FakeHttpServer::text(404, "missing");
    return FakeHttpServer::text(200, f.readAll(), type);
}

FakeHttpServer::Response withCors(FakeHttpServer::Response r)
{
    r.headers.append(qMakePair(QByteArray("Access-Control-Allow-Origin"), QByteArray("*")));
    return r;
}

// The map library and a base style: a dark background and an empty country layer.
FakeHttpServer::Response contentNetwork(const FakeHttpServer::Request &request)
{
    const QString path = request.path();
    const QString library = QStringLiteral("/mapbox-gl-js/v3.26.0/");
    if (path == library + QLatin1String("mapbox-gl.js"))
        return file(QStringLiteral(QF_SOURCE_DIR "/node_modules/mapbox-gl/dist/mapbox-gl.js"), "application/javascript");
    if (path == library + QLatin1String("mapbox-gl.css"))
        return file(QStringLiteral(QF_SOURCE_DIR "/node_modules/mapbox-gl/dist/mapbox-gl.css"), "text/css");
    if (path == QLatin1String("/style.json"))
        return FakeHttpServer::text(200, R"({"version": 8, "glyphs": "http://127.0.0.1:9/{fontstack}/{range}.pbf", "sources": {"land": {"type": "geojson",
            "data": {"type": "FeatureCollection", "features": []}}}, "layers": [
            {"id": "base-background", "type": "background", "paint": {"background-color": "#101820"}},
            {"id": "country-boundaries", "type": "line", "source": "land"}]})",
                                    "application/json");
    return FakeHttpServer::text(404, "not found");
}

class DesktopMapContainerTest : public MapViewModelFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(cdn.listen());
        cdn.setHandler([](const FakeHttpServer::Request &r) { return withCors(contentNetwork(r)); });
        for (FakeHttpServer *proxy : {&proxyA, &proxyB}) {
            ASSERT_TRUE(proxy->listen());
            proxy->setHandler([this](const FakeHttpServer::Request &r) { return tile(r); });
        }
        profile = std::make_unique<QWebEngineProfile>();
        DesktopMapContainer::restrictToLoopback(profile.get());
        create();
    }

    FakeHttpServer::Response tile(const FakeHttpServer::Request &request)
    {
        const QString upstream = queryValue(decodeQuery(request.query()), u"url").value_or(QString());
        if (!request.path().endsWith(QLatin1String(".png")) || upstream.isEmpty() || upstream.contains(QLatin1String("bathymetry")))
            return withCors(FakeHttpServer::text(204, {}));
        return withCors(FakeHttpServer::text(200, raster, "image/png"));
    }

    DesktopMapOptions options(const FakeHttpServer &content)
    {
        DesktopMapOptions o;
        o.vendor = MapVendorSettings::fromBuildSettings();
        o.vendor.cdnHost = content.baseUrl();
        o.vendor.styleUri = content.baseUrl() + QLatin1String("/style.json");
        o.profile = profile.get();
        o.clock = &clock;
        return o;
    }

    // A container in a shown window, laid out over the whole of it.
    DesktopMapContainer &show(const FakeHttpServer &content)
    {
        window = std::make_unique<QWidget>();
        window->resize(kChartSize);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        field = new QLineEdit(window.get());
        layout->addWidget(field);
        container = new DesktopMapContainer(*vm, settings, options(content), window.get());
        layout->addWidget(container, 1);
        window->show();
        return *container;
    }

    QWebEnginePage &page() { return *container->webView()->page(); }

    QVariant js(const QString &expression)
    {
        // A renderer drawing with software GL on a loaded machine can take many seconds to answer.
        return evaluate(page(), QStringLiteral("JSON.stringify((function(){ return ") + expression +
                                    QStringLiteral("; })())"), kMapTimeoutMs)
            .value_or(QVariant());
    }
    QJsonValue json(const QString &expression)
    {
        const QByteArray text = js(expression).toString().toUtf8();
        return QJsonDocument::fromJson("[" + text + "]").array().at(0);
    }
    bool jsUntil(const QString &expression, int timeoutMs = kMapTimeoutMs)
    {
        return waitUntil([&] { return json(expression).toBool(); }, timeoutMs);
    }

    // Ready, with the view model's layers pushed and every tile drawn. A chart that does not
    // start says so in a line of its own, which scripts/test looks for before it runs the test
    // once more; any other failure is not retried.
    bool ready(int timeoutMs = kMapTimeoutMs)
    {
        if (!waitUntil([&] { return container->isPageReady(); }, timeoutMs)) {
            reportChartStartupTimeout(timeoutMs);
            return false;
        }
        return jsUntil(QStringLiteral("!!map.getStyle().layers.find(function (l) { return l.id.indexOf('data-layer-') === 0; })"
                                      " && map.loaded() && !map.isMoving()"));
    }

    // Returns once the page has drawn two more frames: what was asked of it before is on screen,
    // and a call already on its way to the page has arrived.
    bool framesDrawn()
    {
        js(QStringLiteral("(window.__frames = 0, requestAnimationFrame(function () {"
                          " window.__frames = 1; requestAnimationFrame(function () { window.__frames = 2; }); }), true)"));
        return jsUntil(QStringLiteral("window.__frames === 2"));
    }

    int dataLayers()
    {
        return json(QStringLiteral("map.getStyle().layers.filter(function (l) { return l.id.indexOf('data-layer-') === 0; }).length"))
            .toInt(-1);
    }

    // From the next page load on, every call of these page functions is kept with its arguments.
    void recordCalls(const QStringList &functions)
    {
        addDocumentScript(
            page(),
            QStringLiteral("window.__calls = []; %1.forEach(function (name) { var f;"
                           " Object.defineProperty(window, name, {configurable: true, get: function () { return f; },"
                           " set: function (v) { f = function () {"
                           " window.__calls.push([name].concat(Array.prototype.slice.call(arguments)));"
                           " return v.apply(this, arguments); }; }}); });")
                .arg(QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(functions)).toJson(QJsonDocument::Compact))));
    }
    void forgetCalls() { js(QStringLiteral("(window.__calls = [], true)")); }
    QString calls() { return QString::fromUtf8(QJsonDocument(json(QStringLiteral("window.__calls")).toArray()).toJson(QJsonDocument::Compact)); }

    void TearDown() override
    {
        window.reset();
        settle();
    }

    const QByteArray raster = fixture(QStringLiteral("map/orange_tile.png"));
    FakeHttpServer cdn;
    FakeHttpServer proxyA;
    FakeHttpServer proxyB;
    std::unique_ptr<QWebEngineProfile> profile;
    std::unique_ptr<QWidget> window;
    QLineEdit *field = nullptr;
    DesktopMapContainer *container = nullptr;
};

// A finished task's answer, to compare with what runTask gives.
template <typename T>
std::optional<std::optional<T>> answered(std::optional<T> value)
{
    return std::optional<std::optional<T>>(std::in_place, std::move(value));
}

QString proxyOf(const FakeHttpServer &proxy) { return proxy.baseUrl() + QLatin1String("/tiles"); }

TEST_F(DesktopMapContainerTest, CoverStaysUntilStyleLoadedThenTheRasterShows)
{
    show(cdn);
    ASSERT_EQ(vm->surface(), container);
    waitUntil([] { return false; }, 50);
    EXPECT_FALSE(container->proxyUrl()) << "no page while no port is known";
    EXPECT_TRUE(container->isCoverShown());

    port.setValue(proxyA.port());
    ASSERT_TRUE(waitUntil([&] { return container->proxyUrl().has_value(); }));
    EXPECT_EQ(*container->proxyUrl(), proxyOf(proxyA));
    EXPECT_TRUE(container->isCoverShown());
    EXPECT_FALSE(container->isPageReady());
    // Before the page is ready, questions get no answer rather than a wait.
    EXPECT_EQ(runTask(container->getZoom()), answered<double>(std::nullopt));
    EXPECT_EQ(runTask(container->queryRouteAt(0, 0)), answered<QString>(std::nullopt));
    const QString dir = QStringLiteral(QF_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    const QImage covered = container->grab().toImage();
    covered.save(dir + QLatin1String("/desktop_map_covered.png"));
    EXPECT_EQ(covered.pixelColor(covered.width() / 2, covered.height() / 2), QColor(0x00, 0x02, 0x1D));

    ASSERT_TRUE(ready());
    EXPECT_FALSE(container->isCoverShown());
    EXPECT_TRUE(vm->isMapReady());
    EXPECT_EQ(json(QStringLiteral("document.querySelector('.mapboxgl-ctrl-scale') ? 1 : 0")).toInt(), 1);

    // Software GL under Xvfb drapes no raster over the globe; close in, the chart is flat.
    js(QStringLiteral("(map.jumpTo({zoom: 6}), true)"));
    ASSERT_TRUE(jsUntil(QStringLiteral("map.loaded() && !map.isMoving()")));
    ASSERT_TRUE(framesDrawn());
    const QImage shot = container->webView()->grab().toImage();
    shot.save(dir + QLatin1String("/desktop_map_ready.png"));
    // The chart's middle shows the fixture raster (230, 120, 20), shaded by the page.
    const QColor middle = shot.pixelColor(shot.width() / 2, shot.height() / 2);
    EXPECT_GT(middle.red(), middle.blue() + 60) << middle.name().toStdString();
    EXPECT_GT(middle.red(), middle.green()) << middle.name().toStdString();
}

TEST_F(DesktopMapContainerTest, ANewProxyPortReloadsThePageAndTilesComeFromIt)
{
    show(cdn);
    recordCalls({QStringLiteral("setCurrents")});
    port.setValue(proxyA.port());
    ASSERT_TRUE(ready());
    settle();
    EXPECT_EQ(calls(), QStringLiteral(R"([["setCurrents",null]])"));
    ASSERT_TRUE(runVoidTask(container->setCurrents(std::nullopt)));
    EXPECT_EQ(calls(), QStringLiteral(R"([["setCurrents",null]])")) << "a repeated stop is dropped";

    proxyB.clearRequests();
    port.setValue(proxyB.port());
    ASSERT_TRUE(waitUntil([&] { return !container->isPageReady(); }));
    EXPECT_TRUE(container->isCoverShown());
    ASSERT_TRUE(ready());
    settle();
    EXPECT_EQ(*container->proxyUrl(), proxyOf(proxyB));
    EXPECT_GT(proxyB.requestCount(), 0);
    EXPECT_EQ(dataLayers(), 1);
    // The new page had heard nothing, so the stop went out to it again.
    EXPECT_EQ(calls(), QStringLiteral(R"([["setCurrents",null]])"));
}

TEST_F(DesktopMapContainerTest, ARenderProcessThatDiesGetsThePageAndItsDataBack)
{
    show(cdn);
    port.setValue(proxyA.port());
    ASSERT_TRUE(ready());
    const qint64 pid = page().renderProcessPid();
    ASSERT_GT(pid, 0);
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    ASSERT_TRUE(waitUntil([&] { return !container->isPageReady(); }, kMapTimeoutMs));
    EXPECT_TRUE(container->isCoverShown());
    // The same raster goes out again: the memories went with the old page.
    ASSERT_TRUE(ready());
    EXPECT_EQ(dataLayers(), 1);
}

// The cases that can share one loaded page. Each leaves the page as the next one needs it; the
// one that breaks page functions on purpose comes last.
TEST_F(DesktopMapContainerTest, OnOneLoadedPage)
{
    show(cdn);
    recordCalls({QStringLiteral("setDataRaster"), QStringLiteral("clearDataRaster"), QStringLiteral("setDataContours"),
                 QStringLiteral("setOverlayContours"), QStringLiteral("setUserLocation"), QStringLiteral("panByKeyboard")});
    port.setValue(proxyA.port());
    ASSERT_TRUE(ready());
    settle();

    {
        SCOPED_TRACE("the page stays on the chart");
        EXPECT_EQ(container->webView()->contextMenuPolicy(), Qt::NoContextMenu);
        EXPECT_FALSE(container->webView()->acceptDrops());
        for (const QWidget *child : container->webView()->findChildren<QWidget *>())
            EXPECT_FALSE(child->acceptDrops()) << child->metaObject()->className();
        EXPECT_TRUE(json(QStringLiteral("window.open('%1/elsewhere') === null").arg(cdn.baseUrl())).toBool());
        js(QStringLiteral("(window.location.href = '%1/elsewhere', true)").arg(cdn.baseUrl()));
        ASSERT_TRUE(framesDrawn());
        EXPECT_EQ(cdn.requestCount(QStringLiteral("/elsewhere")), 0);
        EXPECT_TRUE(json(QStringLiteral("!!window.map && !!window.setDataRaster")).toBool());
        EXPECT_TRUE(container->isPageReady());
    }

    {
        SCOPED_TRACE("repeated calls are dropped");
        forgetCalls();
        const QString url = proxyOf(proxyA) + QLatin1String("/{z}/{x}/{y}.png?url=http://127.0.0.1:9/sst/{z}/{x}/{y}.png");
        ASSERT_TRUE(runVoidTask(container->setDataRaster(url, 7, false, false, false)));
        ASSERT_TRUE(runVoidTask(container->setDataRaster(url, 7, false, false, false)));
        EXPECT_TRUE(waitUntil([&] { return dataLayers() == 1; }, kMapTimeoutMs)) << "the view model's raster fades out, ours stays";
        ASSERT_TRUE(runVoidTask(container->setDataRaster(url, 7, true, false, false)));
        const OrderedJson filter = OrderedJson::array({QStringLiteral("all")});
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(runVoidTask(container->setDataContours(std::nullopt, filter)));
            ASSERT_TRUE(runVoidTask(container->setOverlayContours({{QStringLiteral("SST"), QStringLiteral("x")}})));
            ASSERT_TRUE(runVoidTask(container->clearDataRaster()));
        }
        for (double heading : {-1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 90.0})
            ASSERT_TRUE(runVoidTask(container->setUserLocation(heading, 1.5, 2)));
        EXPECT_EQ(calls(),
                  QStringLiteral("[[\"setDataRaster\",\"%1\",7,false,false,false],[\"setDataRaster\",\"%1\",7,true,false,false],"
                                 R"(["setDataContours",null,["all"]],["setOverlayContours",[{"id":"SST","url":"x"}]],)"
                                 R"(["clearDataRaster"],)"
                                 R"(["setUserLocation",1.5,2,null],["setUserLocation",1.5,2,null],)"
                                 R"(["setUserLocation",1.5,2,null],["setUserLocation",1.5,2,90]])")
                      .arg(url));
    }

    {
        SCOPED_TRACE("arrow keys pan unless a text field has the focus");
        // The page's own pan is checked in the chart page's tests; here only which key reaches
        // it. Under software GL the panned view can take a minute to draw.
        forgetCalls();
        // The recorder keeps the call; the page's pan itself stays out, so no redraw of a new
        // view holds up the cases after this one.
        js(QStringLiteral("(window.panByKeyboard = function () {}, true)"));
        // No window manager runs under Xvfb: the window is made active by hand.
        QApplication::setActiveWindow(window.get());
        field->setFocus();
        ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
        QTest::keyClick(field, Qt::Key_Left);
        EXPECT_EQ(field->cursorPosition(), 0);
        // Page calls run in order: an answer now means no pan was sent before it.
        EXPECT_EQ(calls(), QStringLiteral("[]"));
        // A press on the chart takes the focus from the field; the same key then pans west.
        js(QStringLiteral("(window.quillfin.postMessage(JSON.stringify({type: 'pointerDown'})), true)"));
        ASSERT_TRUE(waitUntil([&] { return !field->hasFocus(); }));
        QTest::keyClick(window.get(), Qt::Key_Left);
        EXPECT_EQ(calls(), QStringLiteral(R"([["panByKeyboard",%1,0]])").arg(DesktopMapContainer::kKeyboardPanPixels));
    }

    {
        SCOPED_TRACE("zoom answers, and thrown errors reach the caller");
        struct Case {
            const char *answer;
            std::optional<double> zoom;
        };
        const Case cases[] = {{"(map.jumpTo({zoom: 3}), map)", 3.0},
                              {"(map.jumpTo({zoom: 4.25}), map)", 4.25},
                              {"{getZoom: function () { return '12.5'; }}", 12.5},
                              {"{getZoom: function () { return 'null'; }}", std::nullopt},
                              {"{getZoom: function () { throw new Error('no map'); }}", std::nullopt}};
        js(QStringLiteral("(window.__map = window.map, true)"));
        for (const Case &c : cases) {
            SCOPED_TRACE(c.answer);
            js(QStringLiteral("(window.map = ") + QLatin1String(c.answer) + QStringLiteral(", true)"));
            EXPECT_EQ(runTask(container->getZoom()), answered(c.zoom));
            js(QStringLiteral("(window.map = window.__map, true)"));
        }
        js(QStringLiteral("(window.setSourceData = function () { throw new Error('boom'); }, true)"));
        bool thrown = false;
        runVoidTask([](DesktopMapContainer *c, bool *thrown) -> QCoro::Task<void> {
            try {
                co_await c->setSourceData(QStringLiteral("ais-source"), OrderedJson::object());
            } catch (const PageCallError &e) {
                *thrown = QString::fromUtf8(e.what()).contains(QLatin1String("boom"));
            }
        }(container, &thrown));
        EXPECT_TRUE(thrown);
    }
}

TEST_F(DesktopMapContainerTest, MessagesReachTheViewModelWhateverPageSentThem)
{
    // The library never comes, so the page never gets ready: messages are fed by hand.
    FakeHttpServer hanging;
    ASSERT_TRUE(hanging.listen());
    hanging.setHandler([](const FakeHttpServer::Request &) {
        FakeHttpServer::Response r;
        r.action = FakeHttpServer::Action::Hang;
        return r;
    });
    show(hanging);
    port.setValue(proxyA.port());
    ASSERT_TRUE(waitUntil([&] { return container->proxyUrl().has_value(); }));

    container->onPageMessage(QStringLiteral(R"({"type": "styleLoaded", "proxy": "http://127.0.0.1:1/tiles"})"));
    EXPECT_FALSE(container->isPageReady());
    EXPECT_TRUE(container->isCoverShown());

    container->onPageMessage(QStringLiteral(R"({"type": "camera", "lng": 12, "lat": 34, "zoom": 5, "swLng": 11,)"
                                            R"( "swLat": 33, "neLng": 13, "neLat": 35})"));
    EXPECT_EQ(vm->particleCamera().lng(), 12);
    EXPECT_EQ(vm->particleCamera().zoom(), 5);

    // Long presses closer than 400 ms to the last one taken are dropped.
    struct Press {
        qint64 afterMs;
        double lng;
        int points;
    };
    for (const Press &p : {Press{0, 10, 1}, Press{300, 20, 1}, Press{150, 30, 2}, Press{399, 40, 2}, Press{1, 50, 3}}) {
        SCOPED_TRACE(p.lng);
        clock.advance(p.afterMs);
        container->onPageMessage(QStringLiteral(R"({"type": "longPress", "lng": %1, "lat": 5})").arg(p.lng));
        QCoreApplication::processEvents();
        EXPECT_EQ(points.annotations().size(), p.points);
    }

    container->onPageMessage(QStringLiteral(R"({"type": "styleLoaded", "proxy": "%1"})").arg(proxyOf(proxyA)));
    EXPECT_TRUE(container->isPageReady());
    EXPECT_FALSE(container->isCoverShown());
}

}  // namespace
}  // namespace qf::test
