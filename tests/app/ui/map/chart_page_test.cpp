// SPDX-License-Identifier: GPL-3.0-or-later
// The chart page in the real web view with the real map library, everything served from
// loopback: the library from a fake content network, a small base style, and a fake tile
// proxy. Assertions read the posted messages and the map's style, never pixels.
#include "app/ui/map/desktop_map_html.h"
#include "app/ui/map/loopback_request_interceptor.h"

#include "core/utils/query_decode.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/test_util.h"
#include "tests/support/webview_util.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <gtest/gtest.h>
#include <spng.h>

#include <memory>

namespace {

using qf::test::FakeHttpServer;

// Loads the generated chart page into a real web engine view and tests its JavaScript interface
// from outside. The fixture's server plays the library host, the style host and the tile proxy,
// and a second server leaves its requests hanging. Tests call loadPage(), which installs a
// recording channel ahead of the page's own scripts and waits for the style, then act through
// run() and read results through value(), posted() or layerIds(). Tiles are PNGs encoded here from
// raw pixels, so their content is known exactly.
QByteArray encodePng(const QByteArray &rgba, int width, int height)
{
    spng_ctx *ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    // Makes the encoder write to a buffer of its own, which spng_get_png_buffer hands out below.
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{};
    ihdr.width = static_cast<uint32_t>(width);
    ihdr.height = static_cast<uint32_t>(height);
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    spng_set_ihdr(ctx, &ihdr);
    QByteArray out;
    // On an encoding error the function returns an empty array.
    if (spng_encode_image(ctx, rgba.constData(), static_cast<size_t>(rgba.size()), SPNG_FMT_PNG,
                          SPNG_ENCODE_FINALIZE) == 0) {
        size_t length = 0;
        int error = 0;
        void *png = spng_get_png_buffer(ctx, &length, &error);
        // Copies the bytes, because the buffer now belongs to the caller and is freed on the next
        // line.
        out = QByteArray(static_cast<const char *>(png), static_cast<qsizetype>(length));
        free(png);
    }
    spng_ctx_free(ctx);
    return out;
}

// One colour for the whole tile: 256 * 256 pixels of 4 bytes make the 262144 bytes reserved here.
// The alpha byte is ordinary data too, which the velocity tile uses for part of its second value.
QByteArray filledTile(char r, char g, char b, char a)
{
    QByteArray rgba;
    rgba.reserve(256 * 256 * 4);
    for (int i = 0; i < 256 * 256; ++i)
        rgba.append(r).append(g).append(b).append(a);
    return encodePng(rgba, 256, 256);
}

// The page's base address has another origin than the server, so without this header the browser
// would refuse the library's fetches of styles and tiles.
FakeHttpServer::Response withCors(FakeHttpServer::Response r)
{
    r.headers.append(qMakePair(QByteArray("Access-Control-Allow-Origin"), QByteArray("*")));
    return r;
}

// The land box under the page's start centre [-90, 39.5] stands in for the vendor's countries.
QByteArray baseStyle(const QString &origin)
{
    // arg() replaces only the %1, so the {fontstack} and {range} placeholders reach the map
    // library as written. The layer ids matter: the page places its own layers below and above
    // country-boundaries and base-upper, and the layer order test expects exactly these names.
    return QStringLiteral(R"({"version": 8, "name": "test",
      "glyphs": "%1/fonts/{fontstack}/{range}.pbf",
      "sources": {"land": {"type": "geojson", "data": {"type": "Feature", "properties": {},
        "geometry": {"type": "Polygon", "coordinates": [[[-100, 30], [-80, 30], [-80, 50], [-100, 50], [-100, 30]]]}}}},
      "layers": [
        {"id": "base-background", "type": "background", "paint": {"background-color": "#123456"}},
        {"id": "country-boundaries", "type": "fill", "source": "land", "paint": {"fill-color": "#888888"}},
        {"id": "base-upper", "type": "line", "source": "land", "paint": {"line-color": "#ffffff"}}]})")
        .arg(origin)
        .toUtf8();
}

// Keeps a failed script apart from one that returned null: in both the value is null, but only the
// failure has ok false and an error text.
struct JsResult {
    bool ok = false;
    QJsonValue value;
    QString error;
};

// Holds two servers, the profile and the view for one test. The page is not loaded in SetUp, so
// that each test can choose whether there is a channel.
class ChartPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listen());
        ASSERT_TRUE(hangServer.listen());
        // Accepts requests and never finishes them, for the case where new tiles do not arrive.
        hangServer.setHandler([](const FakeHttpServer::Request &) {
            FakeHttpServer::Response r;
            r.action = FakeHttpServer::Action::Hang;
            return r;
        });
        server.setHandler([this](const FakeHttpServer::Request &request) { return withCors(answer(request)); });
        profile = std::make_unique<QWebEngineProfile>();
        // Set before the page is created, so the interceptor sees its first request. The profile
        // does not take ownership.
        profile->setUrlRequestInterceptor(&interceptor);
        view = std::make_unique<QWebEngineView>();
        // The page is a child of the view but uses the profile, which therefore has to live longer
        // than the view.
        view->setPage(new QWebEnginePage(profile.get(), view.get()));
        view->resize(800, 600);
        view->show();
    }

    void TearDown() override
    {
        // Deletes the page along with the view before the profile goes; the member order alone
        // would do the same.
        view.reset();
        profile.reset();
    }

    QString proxy() const { return server.baseUrl() + QLatin1String("/tiles"); }

    // Routes by path: library files, the base style, PNG tiles, vector tiles, and 404 for the
    // rest. PNG tiles are told apart by the upstream address in the url query value, not by their
    // own path.
    FakeHttpServer::Response answer(const FakeHttpServer::Request &request)
    {
        const QString path = request.path();
        const QString libraryPrefix = QStringLiteral("/mapbox-gl-js/v3.26.0/");
        if (path.startsWith(libraryPrefix)) {
            const QString name = path.mid(libraryPrefix.size());
            QFile file(QStringLiteral(QF_SOURCE_DIR "/node_modules/mapbox-gl/dist/") + name);
            // A name with a further slash is refused, so only files directly in the dist folder
            // are served.
            if (name.contains(QLatin1Char('/')) || !file.open(QIODevice::ReadOnly))
                return FakeHttpServer::text(404, "missing");
            return FakeHttpServer::text(200, file.readAll(),
                                        name.endsWith(QLatin1String(".css")) ? "text/css" : "application/javascript");
        }
        if (path == QLatin1String("/style/base.json"))
            return FakeHttpServer::text(200, baseStyle(server.baseUrl()), "application/json");
        if (path.startsWith(QLatin1String("/tiles/")) && path.endsWith(QLatin1String(".png"))) {
            const QString upstream = qf::queryValue(qf::decodeQuery(request.query()), u"url").value_or(QString());
            // The slow and missing folders are tested before the plain "/currents" match below,
            // which would accept both of them.
            if (upstream.contains(QLatin1String("/currents-slow/"))) {
                auto r = FakeHttpServer::text(200, velocityTile, "image/png");
                // Long enough for a test to switch templates while the tile is still on its way.
                r.delayMs = 700;
                return r;
            }
            if (upstream.contains(QLatin1String("/currents-missing/")))
                return FakeHttpServer::text(404, "no data");
            return FakeHttpServer::text(200, upstream.contains(QLatin1String("/currents")) ? velocityTile : plainTile,
                                        "image/png");
        }
        // Contour tiles are answered as empty: the tests look at layers and sources, not at drawn
        // lines.
        if (path.startsWith(QLatin1String("/tiles/")) && path.endsWith(QLatin1String(".pbf")))
            return FakeHttpServer::text(204, QByteArray());
        return FakeHttpServer::text(404, "not found");
    }

    // Runs a function body in the page; an exception comes back as an error, told apart from null.
    JsResult run(const QString &body)
    {
        // The body runs in an inner function, so it may hold several statements and use return.
        // "return 1;" comes back as {"ok":true,"value":1}. An undefined result is turned into null
        // because JSON.stringify would leave the key out, and a thrown error becomes text with ok
        // false.
        const QString script = QLatin1String("(function(){try{var r=(function(){") + body
                               + QLatin1String("})();return JSON.stringify({ok:true,value:r===undefined?null:r});}"
                                               "catch(e){return JSON.stringify({ok:false,error:String(e)});}})()");
        JsResult result;
        const auto v = qf::test::evaluate(*view->page(), script);
        if (!v) {
            result.error = QStringLiteral("no answer");
            return result;
        }
        const QJsonObject o = QJsonDocument::fromJson(v->toString().toUtf8()).object();
        result.ok = o.value(QLatin1String("ok")).toBool();
        result.value = o.value(QLatin1String("value"));
        result.error = o.value(QLatin1String("error")).toString();
        return result;
    }

    // The result as compact JSON text, for readable comparisons of lists.
    QString jsonOf(const QString &body)
    {
        // The value is put in a one-element array so that a bare scalar can be written as a
        // document, then the brackets are cut off: "[true]" becomes "true".
        return QString::fromUtf8(QJsonDocument(QJsonArray({value(body)})).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
    }

    // A script error fails the test but does not stop it; the caller goes on with a null value.
    QJsonValue value(const QString &body)
    {
        const JsResult r = run(body);
        EXPECT_TRUE(r.ok) << r.error.toStdString();
        return r.value;
    }

    // Polls the body until it returns something true. Errors count as not yet, so a body may name
    // objects that do not exist at first; a body that always throws shows up only as a timeout.
    bool waitFor(const QString &body, int timeoutMs = 20000)
    {
        return qf::test::waitUntil([&] { return run(body).value.toBool(); }, timeoutMs);
    }

    // The channel object of the web view, recording each message with the page time it came.
    void installRecordingChannel()
    {
        // Runs when the document is created, before the page looks for its channel. Messages are
        // parsed on arrival and stamped with performance.now(), which lets tests measure delays
        // without the round trip to C++.
        qf::test::addDocumentScript(*view->page(),
                                    QStringLiteral("window.__posted = [];"
                                                   "window.quillfin = {postMessage: function (text) {"
                                                   "  window.__posted.push({at: performance.now(), message: JSON.parse(text)}); }};"),
                                    QStringLiteral("recording-channel"));
    }

    bool loadPage(bool withChannel = true)
    {
        // Has to come before loadHtml, since the script applies to documents created after it.
        if (withChannel)
            installRecordingChannel();
        qf::MapVendorSettings settings = qf::MapVendorSettings::fromBuildSettings();
        settings.cdnHost = server.baseUrl();
        settings.styleUri = server.baseUrl() + QLatin1String("/style/base.json");
        constexpr int kStartMs = 60000;
        // With a channel the posted styleLoaded message marks the end of startup; without one
        // there is no log to read, so the map itself is asked.
        const bool started = qf::test::loadHtml(*view->page(), qf::buildDesktopMapHtml(proxy(), settings),
                                                QStringLiteral("http://127.0.0.1/"))
                             && waitFor(withChannel ? QStringLiteral("return window.__posted.some(function (p) {"
                                                                     " return p.message.type === 'styleLoaded'; });")
                                                    : QStringLiteral("return !!window.map && window.map.loaded();"),
                                        kStartMs);
        if (!started)
            qf::test::reportChartStartupTimeout(kStartMs);
        return started;
    }

    // Gives the whole records, so the fields of a message are under "message" and its time is
    // under "at".
    QJsonArray posted(const QString &type)
    {
        return value(QStringLiteral("return window.__posted.filter(function (p) { return p.message.type === '%1'; });")
                         .arg(type))
            .toArray();
    }

    // In drawing order: the first id is at the bottom and the last on top.
    QStringList layerIds()
    {
        QStringList ids;
        for (const auto &id : value(QStringLiteral("return map.getStyle().layers.map(function (l) { return l.id; });"))
                                  .toArray())
            ids << id.toString();
        return ids;
    }

    // Settles the camera over the land box's east edge and waits until everything is drawn.
    bool settleAt(double lng, double lat, double zoom)
    {
        const JsResult r = run(QStringLiteral("map.jumpTo({center: [%1, %2], zoom: %3}); return true;")
                                   .arg(lng)
                                   .arg(lat)
                                   .arg(zoom));
        // The jump itself takes effect at once, but sources and tiles for the new view still have
        // to load.
        return r.ok && waitFor(QStringLiteral("return map.loaded() && !map.isMoving();"));
    }

    const QByteArray plainTile = filledTile(10, 40, 90, char(255));
    // u = 0.5 m/s east, v = 0.25 m/s north as half floats, high byte first.
    const QByteArray velocityTile = filledTile(0x38, 0x00, 0x34, 0x00);

    FakeHttpServer server;
    FakeHttpServer hangServer;
    // The interceptor outlives the profile, and the profile the page.
    qf::LoopbackRequestInterceptor interceptor;
    std::unique_ptr<QWebEngineProfile> profile;
    std::unique_ptr<QWebEngineView> view;
};

// The app must know the camera when it hears that the style is loaded, so the message right before
// styleLoaded has to be a camera.
TEST_F(ChartPageTest, ReportsCameraThenStyleLoadedWithTheProxy)
{
    ASSERT_TRUE(loadPage());
    const QJsonArray all = value(QStringLiteral("return window.__posted.map(function (p) { return p.message; });"))
                               .toArray();
    qsizetype loadedAt = -1;
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (all[i][QLatin1String("type")] == QLatin1String("styleLoaded")) {
            EXPECT_EQ(loadedAt, -1) << "styleLoaded posted twice";
            loadedAt = i;
        }
    }
    // Strictly above 0, so that there is a message before it for the index below.
    ASSERT_GT(loadedAt, 0);
    EXPECT_EQ(all[loadedAt][QLatin1String("proxy")].toString(), proxy());
    const QJsonObject camera = all[loadedAt - 1].toObject();
    EXPECT_EQ(camera[QLatin1String("type")], QLatin1String("camera"));
    for (const char *key : {"lng", "lat", "zoom", "bearing", "pitch", "swLng", "swLat", "neLng", "neLat"})
        EXPECT_TRUE(camera[QLatin1String(key)].isDouble()) << key;
    EXPECT_NEAR(camera[QLatin1String("lng")].toDouble(), -90, 1e-6);
    EXPECT_TRUE(camera[QLatin1String("overLand")].toBool()) << "the start centre lies in the land box";

    const QStringList ids = layerIds();
    EXPECT_EQ(ids.first(), QStringLiteral("base-background"));
    EXPECT_LT(ids.indexOf(QStringLiteral("bathymetry-layer")), ids.indexOf(QStringLiteral("country-boundaries")));
    EXPECT_EQ(ids.last(), QStringLiteral("ais-layer"));
    // Terrain is on from the start, before the app has made a call.
    EXPECT_TRUE(value(QStringLiteral("return !!map.getTerrain() && map.getTerrain().source === 'dem-source';")).toBool());
}

// The page must start without an object to post to. The topmost layer, ais-layer, shows that setup
// ran through to its end.
TEST_F(ChartPageTest, RunsWithoutAChannel)
{
    ASSERT_TRUE(loadPage(false));
    EXPECT_TRUE(value(QStringLiteral("return typeof window.quillfin === 'undefined' && !!map.getLayer('ais-layer');"))
                    .toBool());
}

TEST_F(ChartPageTest, KeepsTheLayerStackInOrder)
{
    ASSERT_TRUE(loadPage());
    const QString tiles = proxy() + QLatin1String("/{z}/{x}/{y}.pbf?url=https://c.example.test/");
    // The calls come in the order overlays, contours, raster, while the expected stack has the
    // raster lowest and the contours above the overlays: position does not depend on call order.
    // The third overlay has no id and must leave no layer.
    ASSERT_TRUE(run(QStringLiteral("setOverlayContours([{id: 'a', url: '%1a'}, {id: 'b', url: '%1b'}, {url: 'x'}]);"
                                   "setDataContours('%1data', ['==', 'level', 1]);"
                                   "setDataRaster('%2', null, false, false, false);")
                        .arg(tiles, proxy() + QLatin1String("/{z}/{x}/{y}.png?url=https://d.example.test/{z}/{x}/{y}")))
                    .ok);
    const QStringList expected = {
        QStringLiteral("base-background"),         QStringLiteral("bathymetry-layer"),
        QStringLiteral("isobaths"),                QStringLiteral("data-layer-1"),
        QStringLiteral("overlay-a-layer"),         QStringLiteral("overlay-b-layer"),
        QStringLiteral("data-contour-layer"),      QStringLiteral("country-boundaries"),
        QStringLiteral("eez-layer"),               QStringLiteral("eez_label"),
        QStringLiteral("base-upper"),              QStringLiteral("annotation-layer-bottom"),
        QStringLiteral("annotation-layer-top"),    QStringLiteral("annotation-layer-label"),
        QStringLiteral("route-layer-hit"),         QStringLiteral("route-layer-outline"),
        QStringLiteral("route-layer-core"),        QStringLiteral("route-layer-label"),
        QStringLiteral("route-builder-layer"),     QStringLiteral("breadcrumb-layer-bg"),
        QStringLiteral("breadcrumb-layer-fg"),     QStringLiteral("course-layer-outline"),
        QStringLiteral("course-layer-core"),       QStringLiteral("navigation-layer-outline"),
        QStringLiteral("navigation-layer-core"),   QStringLiteral("ais-layer"),
    };
    // Compares the full list from bottom to top, so a surplus, missing or misplaced layer fails
    // here.
    EXPECT_EQ(layerIds(), expected);

    // One overlay after two: the shared id keeps its layer with new tiles, the other goes whole.
    // Data contours are replaced in place, never doubled.
    ASSERT_TRUE(run(QStringLiteral("setOverlayContours([{id: 'b', url: '%1b2'}]); setDataContours('%1data2', null);")
                        .arg(tiles))
                    .ok);
    // slice(-2) takes the end of the tile address, "b2", which shows that the kept layer reads the
    // new tiles. The count of 1 rules out a doubled contour layer, and the null filter shows that
    // the old one was cleared.
    EXPECT_EQ(jsonOf(QStringLiteral("return [!!map.getSource('overlay-a-source'), !!map.getLayer('overlay-a-layer'),"
                                   " map.getStyle().sources['overlay-b-source'].tiles[0].slice(-2),"
                                   " map.getStyle().layers.filter(function (l) { return l.id === 'data-contour-layer'; }).length,"
                                   " map.getFilter('data-contour-layer')];")),
              QStringLiteral(R"([false,false,"b2",1,null])"));

    // Removing contours and overlays takes layer and source both.
    ASSERT_TRUE(run(QStringLiteral("setOverlayContours(null); setDataContours('', null);")).ok);
    // Adds leftover sources and layers. The default of -1 keeps a script that failed from passing
    // as 0.
    EXPECT_EQ(value(QStringLiteral("return Object.keys(map.getStyle().sources).filter(function (id) {"
                                   " return id.indexOf('overlay-') === 0 || id === 'data-contour-source'; }).length +"
                                   " map.getStyle().layers.filter(function (l) {"
                                   " return l.id.indexOf('overlay-') === 0 || l.id === 'data-contour-layer'; }).length;"))
                  .toInt(-1),
              0);

    // A filter the library refuses leaves only the source; the next call still adds the layer.
    ASSERT_TRUE(run(QStringLiteral("setDataContours('%1data', ['no-such-operator']);"
                                   "setDataContours('%1data', null);")
                        .arg(tiles))
                    .ok);
    EXPECT_TRUE(value(QStringLiteral("return !!map.getLayer('data-contour-layer');")).toBool());
}

// The old generation stays under the new one until the new tiles have been loaded for the
// cross-fade time, and goes at the safety timer when they never come.
TEST_F(ChartPageTest, RetiresTheOldRasterGeneration)
{
    ASSERT_TRUE(loadPage());
    const QString good = proxy() + QLatin1String("/{z}/{x}/{y}.png?url=https://d.example.test/{z}/{x}/{y}");
    const QString hanging = hangServer.baseUrl() + QLatin1String("/tiles/{z}/{x}/{y}.png");
    ASSERT_TRUE(run(QStringLiteral("setDataRaster('%1', 7, false, false, false);").arg(good)).ok);
    // Generation 1 must have its tiles before it is replaced, so that the timing below concerns
    // the new tiles alone.
    ASSERT_TRUE(waitFor(QStringLiteral("return map.isSourceLoaded('data-source-1');")));

    // The cases build on each other: the first replaces generation 1 with 2, the second replaces 2
    // with 3. The two calls after the loop then make 4 and 5, which is why data-layer-5 is
    // expected there.
    struct Case {
        const char *name;
        QString url;
        int oldGeneration;
        // The lower bounds show that the old layer was held for the fade or for the safety timer;
        // the upper ones leave room for loading and a slow machine.
        double atLeastMs;
        double atMostMs;
    };
    const Case cases[] = {
        {"new tiles load", good, 1, 250, 1400},
        {"new tiles hang", hanging, 2, 1450, 3000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString old = QStringLiteral("data-layer-%1").arg(c.oldGeneration);
        // The timer runs inside the page every 10 ms, so the measured time leaves out the round
        // trips from the test. The return value is taken in the same script as the call, before a
        // timer can fire, and so shows both generations side by side.
        const JsResult started = run(QStringLiteral(
            "var start = performance.now(); window.__goneAfter = null;"
            "setDataRaster('%1', 7, false, false, false);"
            "var watch = setInterval(function () {"
            "  if (!map.getLayer('%2')) { window.__goneAfter = performance.now() - start; clearInterval(watch); }"
            "}, 10);"
            "return !!map.getLayer('%2') && !!map.getLayer('data-layer-%3');")
                                         .arg(c.url, old)
                                         .arg(c.oldGeneration + 1));
        ASSERT_TRUE(started.ok) << started.error.toStdString();
        EXPECT_TRUE(started.value.toBool()) << "both generations right after the call";
        ASSERT_TRUE(waitFor(QStringLiteral("return window.__goneAfter !== null;"), 5000));
        const double goneAfter = value(QStringLiteral("return window.__goneAfter;")).toDouble();
        EXPECT_GE(goneAfter, c.atLeastMs);
        EXPECT_LE(goneAfter, c.atMostMs);
        // The source must go with its layer, or each layer change would leave one behind.
        EXPECT_FALSE(value(QStringLiteral("return !!map.getSource('data-source-%1');").arg(c.oldGeneration)).toBool());
    }

    // Replacing at once purges every older generation in the same call; true colour ignores maxZoom.
    EXPECT_EQ(jsonOf(QStringLiteral("setDataRaster('%1', 7, false, false, false);"
                                   "setDataRaster('%1', 3, true, true, false);"
                                   "return map.getStyle().layers.filter(function (l) { return l.id.indexOf('data-') === 0; })"
                                   ".map(function (l) { return l.id; }).concat([map.getStyle().sources['data-source-5'].maxzoom,"
                                   " JSON.stringify(map.getPaintProperty('data-layer-5', 'raster-opacity'))]);")
                      .arg(good)),
              QStringLiteral(R"(["data-layer-5",9,"[\"interpolate\",[\"linear\"],[\"zoom\"],1,1]"])"));
    // Clearing takes the last generation in the same call, without a fade.
    EXPECT_EQ(value(QStringLiteral("clearDataRaster(); return Object.keys(map.getStyle().sources).filter(function (id) {"
                                   " return id.indexOf('data-') === 0; }).length;"))
                  .toInt(-1),
              0);
}

// A single click is reported late, a double click or a right press becomes a long press instead,
// and none of them may move the camera.
TEST_F(ChartPageTest, ReportsClicksDoubleClicksAndRightPresses)
{
    ASSERT_TRUE(loadPage());
    ASSERT_TRUE(settleAt(-90, 40, 4));
    // Synthetic mouse events on the map's canvas at view point (x, y).
    ASSERT_TRUE(run(QStringLiteral(
                        "window.__mouse = function (type, x, y, button) {"
                        "  var rect = map.getContainer().getBoundingClientRect();"
                        "  return map.getCanvas().dispatchEvent(new MouseEvent(type, {bubbles: true, cancelable: true,"
                        "    clientX: rect.left + x, clientY: rect.top + y, button: button,"
                        "    buttons: type === 'mouseup' || type === 'click' || type === 'dblclick' ? 0 : (button === 2 ? 2 : 1)}));"
                        "};"
                        "window.__mark = function () { window.__posted = []; window.__markedAt = performance.now(); };"))
                    .ok);

    // The counts are exact: a double click has to give one long press and no click at all.
    struct Case {
        const char *name;
        const char *events;
        int clicks;
        int longPresses;
    };
    const Case cases[] = {
        {"single click", "__mouse('mousedown', 400, 300, 0); __mouse('mouseup', 400, 300, 0); __mouse('click', 400, 300, 0);",
         1, 0},
        {"double click",
         "['mousedown', 'mouseup', 'click', 'mousedown', 'mouseup', 'click', 'dblclick'].forEach(function (t) {"
         " __mouse(t, 400, 300, 0); });",
         0, 1},
        {"right press and drag",
         "__mouse('mousedown', 400, 300, 2); __mouse('mousemove', 520, 340, 2); __mouse('mouseup', 520, 340, 2);", 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const double zoomBefore = value(QStringLiteral("return map.getZoom();")).toDouble();
        // The log is emptied and the press point turned into coordinates before the events run,
        // all in one script, so nothing can move the map in between.
        const QJsonValue pressAt =
            value(QStringLiteral("__mark(); var at = map.unproject([400, 300]); %1 return [at.lng, at.lat];")
                      .arg(QLatin1String(c.events)));
        // The condition is never true, so this waits the full 700 ms. That is longer than the
        // delay of a click report, so a click that should have been held back would be in the log
        // by now.
        qf::test::waitUntil([] { return false; }, 700);
        const QJsonArray clicks = posted(QStringLiteral("click"));
        const QJsonArray longPresses = posted(QStringLiteral("longPress"));
        EXPECT_EQ(clicks.size(), c.clicks);
        EXPECT_EQ(longPresses.size(), c.longPresses);
        EXPECT_GE(posted(QStringLiteral("pointerDown")).size(), 1);
        // Each case expects one kind of report, and both kinds carry the position in the same
        // fields.
        const QJsonArray reports = clicks.isEmpty() ? longPresses : clicks;
        if (!reports.isEmpty()) {
            const QJsonObject message = reports[0][QLatin1String("message")].toObject();
            // For the drag, which ends at (520, 340), this shows that the place reported is where
            // the button went down, (400, 300).
            EXPECT_NEAR(message[QLatin1String("lng")].toDouble(), pressAt[0].toDouble(), 1e-6);
            EXPECT_NEAR(message[QLatin1String("lat")].toDouble(), pressAt[1].toDouble(), 1e-6);
        }
        if (c.clicks == 1) {
            // Both times come from the page's clock: the moment of the message less the moment the
            // log was emptied.
            const double delay = clicks[0][QLatin1String("at")].toDouble()
                                 - value(QStringLiteral("return window.__markedAt;")).toDouble();
            // The page has to hold a click back this long to see whether a second one makes it a
            // double click.
            EXPECT_GE(delay, 300);
            EXPECT_LT(delay, 1000);
        }
        // Catches the library's own double-click zoom; the bearing below catches its rotation by
        // right drag.
        EXPECT_DOUBLE_EQ(value(QStringLiteral("return map.getZoom();")).toDouble(), zoomBefore);
        EXPECT_EQ(value(QStringLiteral("return map.getBearing();")).toDouble(), 0.0);
    }
    // dispatchEvent returns false when a handler of a cancelable event called preventDefault.
    EXPECT_FALSE(value(QStringLiteral("return __mouse('contextmenu', 400, 300, 2);")).toBool())
        << "the browser's context menu is suppressed";
}

TEST_F(ChartPageTest, ReportsHoverAndCameraMoves)
{
    ASSERT_TRUE(loadPage());
    ASSERT_TRUE(settleAt(-90, 40, 4));
    struct Case {
        const char *name;
        const char *action;
        const char *types;  // consecutive messages that must be posted, in order
    };
    const Case cases[] = {
        {"hover asked by the app", "hoverAtScreen(400, 300);", "hover"},
        {"pointer leaves the chart",
         "map.getCanvas().dispatchEvent(new MouseEvent('mouseout', {bubbles: true, buttons: 0}));", "hoverEnd"},
        {"camera move ends", "map.jumpTo({center: [-85, 41]});", "camera,idle"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList expected = QString::fromLatin1(c.types).split(QLatin1Char(','));
        // Emptying the log and acting in one script keeps late messages of an earlier case out.
        ASSERT_TRUE(run(QStringLiteral("window.__posted = []; %1").arg(QLatin1String(c.action))).ok);
        ASSERT_TRUE(waitFor(QStringLiteral("return window.__posted.some(function (p) { return p.message.type === '%1'; });")
                                .arg(expected.last()),
                            5000));
        QStringList types;
        for (const auto &p : value(QStringLiteral("return window.__posted;")).toArray())
            types << p[QLatin1String("message")][QLatin1String("type")].toString();
        // Compares only the messages that end at the last one expected. With camera, camera, idle
        // posted and camera, idle expected, end is 3 and the part from index 1 of length 2 is
        // taken, so extra camera reports do no harm.
        const qsizetype end = types.lastIndexOf(expected.last()) + 1;
        // Keeps the start index below from going negative.
        ASSERT_GE(end, expected.size());
        EXPECT_EQ(types.mid(end - expected.size(), expected.size()), expected);
    }
    // Hovers within one frame make one report at the latest point: its view point, the place
    // under it and whether that is land.
    ASSERT_TRUE(run(QStringLiteral("window.__posted = []; hoverAtScreen(5, 5); hoverAtScreen(400, 300);")).ok);
    const QString hovers = QStringLiteral("window.__posted.filter(function (p) { return p.message.type === 'hover'; })");
    ASSERT_TRUE(waitFor(QStringLiteral("return %1.length > 0;").arg(hovers), 5000));
    // Gives a wrong second report time to arrive before the reports are counted.
    qf::test::waitUntil([] { return false; }, 100);
    EXPECT_EQ(jsonOf(QStringLiteral("var all = %1; var m = all[0].message; var at = map.unproject([400, 300]);"
                                    " return [all.length, m.type, m.x, m.y, Math.abs(m.lng - at.lng) < 1e-9,"
                                    " Math.abs(m.lat - at.lat) < 1e-9, m.overLand];")
                         .arg(hovers)),
              QStringLiteral(R"([1,"hover",400,300,true,true,true])"));
}

// Flight, panning, compass, pitch lock and own-ship marker run on one page, and each step starts
// from the state the last one left.
TEST_F(ChartPageTest, MovesTheCameraAndTheOwnShip)
{
    ASSERT_TRUE(loadPage());
    ASSERT_TRUE(settleAt(-90, 40, 4));
    // No zoom keeps the zoom; a duration of 0 flies for a second.
    EXPECT_EQ(jsonOf(QStringLiteral("flyToLngLat(-80, 35, null, 0); return map.isMoving();")), QStringLiteral("true"));
    // Waits out 600 ms: a flight that took the duration of 0 literally would be over by then.
    qf::test::waitUntil([] { return false; }, 600);
    EXPECT_TRUE(value(QStringLiteral("return map.isMoving();")).toBool()) << "still flying after 600 ms";
    ASSERT_TRUE(waitFor(QStringLiteral("return !map.isMoving();"), 5000));
    // Rounded to six decimals, since a flight may end a tiny fraction off. The zoom is compared as
    // it is, because null must leave the 4 untouched.
    EXPECT_EQ(jsonOf(QStringLiteral("var c = map.getCenter(); return [Math.round(c.lng * 1e6) / 1e6,"
                                    " Math.round(c.lat * 1e6) / 1e6, map.getZoom()];")),
              QStringLiteral("[-80,35,4]"));

    // Arrow-key panning moves the chart content by the offset (the globe bends it a few pixels).
    ASSERT_TRUE(run(QStringLiteral("window.__before = map.getCenter(); panByKeyboard(100, -50);")).ok);
    ASSERT_TRUE(waitFor(QStringLiteral("return !map.isMoving();"), 5000));
    // The view is 800 by 600, so the old centre was at (400, 300). Panning by (100, -50) should
    // put it at (500, 250), give or take 6 pixels.
    EXPECT_EQ(jsonOf(QStringLiteral("var p = map.project(window.__before);"
                                    " return Math.abs(p.x - 400 - 100) < 6 && Math.abs(p.y - 300 + 50) < 6;")),
              QStringLiteral("true"));

    // The compass hides within a degree of north, either side.
    EXPECT_EQ(jsonOf(QStringLiteral(
                  "var button = document.querySelector('.mapboxgl-ctrl-compass');"
                  "return [0, 10, 359.5, -0.5, 1.5].map(function (b) { map.setBearing(b);"
                  " return button.classList.contains('compass-faded'); });")),
              QStringLiteral("[true,false,true,true,false]"));

    // With pitch disabled the maximum is 0, so the map cannot tilt at all; enabling it brings back
    // 85.
    EXPECT_EQ(jsonOf(QStringLiteral("map.setBearing(0); setPitchEnabled(false); var off = map.getMaxPitch();"
                                    " setPitchEnabled(true); return [off, map.getMaxPitch()];")),
              QStringLiteral("[0,85]"));

    // The marker keeps its rotation when no heading comes.
    EXPECT_EQ(jsonOf(QStringLiteral(
                  "setUserLocation(-80, 35, 45); setUserLocation(-80.5, 35.5, null); setUserLocation(-81, 36, -1);"
                  "var m = window.__userLocationMarker;"
                  "return [document.querySelectorAll('.user-location-puck-v3').length, m.getRotation(),"
                  " m.getLngLat().lng, m.getLngLat().lat];")),
              QStringLiteral("[1,45,-81,36]"));
}

TEST_F(ChartPageTest, AnswersTheRouteUnderAPoint)
{
    ASSERT_TRUE(loadPage());
    // The route lies along latitude 40 from -95 to -85 and so passes through the point queried
    // below. The page function takes the data as JSON text, hence the stringify.
    ASSERT_TRUE(run(QStringLiteral(
                        "setSourceData('route-source', JSON.stringify({type: 'FeatureCollection', features: [{type: 'Feature',"
                        " properties: {routeId: 'r1', selected: false, distance: ''},"
                        " geometry: {type: 'LineString', coordinates: [[-95, 40], [-85, 40]]}}]}));"))
                    .ok);
    ASSERT_TRUE(settleAt(-90, 40, 5));
    struct Case {
        int offsetPx;
        const char *routeId;
    };
    // The hit line is 20 px wide at zoom 5, and the query reaches 18 px beyond the point.
    for (const Case &c : {Case{0, "r1"}, Case{20, "r1"}, Case{45, ""}}) {
        SCOPED_TRACE(c.offsetPx);
        // The offset is applied in view pixels and turned back into coordinates. Half the line
        // width and the reach of the query make 10 + 18 = 28 pixels, so 20 below the line still
        // finds r1 and 45 gives an empty string.
        EXPECT_EQ(value(QStringLiteral("var p = map.project([-90, 40]); var at = map.unproject([p.x, p.y + %1]);"
                                       " return queryRouteAtLngLat(at.lng, at.lat);")
                            .arg(c.offsetPx))
                      .toString(),
                  QString::fromLatin1(c.routeId));
    }
}

// Velocity tiles go through the proxy with the upstream URL encoded as one query value. They
// are fetched only at a zoom where particles show.
TEST_F(ChartPageTest, RequestsCurrentTilesThroughTheProxy)
{
    ASSERT_TRUE(loadPage());
    // At zoom 6.5 the tiles asked for are those of level 6, as checked below.
    ASSERT_TRUE(settleAt(-60, 20, 6.5));
    const QString upstream = QStringLiteral("https://currents.example.test/v1/{z}/{x}/{y}.png?date=2024-05-01");
    // Leaves only requests made after setCurrents in the list.
    server.clearRequests();
    ASSERT_TRUE(run(QStringLiteral("setCurrents('%1');").arg(upstream)).ok);
    QString seen;
    ASSERT_TRUE(qf::test::waitUntil([&] {
        for (const auto &r : server.requests()) {
            if (r.query().contains(QLatin1String("currents.example.test")))
                seen = QString::fromLatin1(r.target);
        }
        return !seen.isEmpty();
    }));
    const QStringList segments = seen.section(QLatin1Char('?'), 0, 0).split(QLatin1Char('/'));
    // A leading slash gives an empty first part, so /tiles/z/x/y.png splits into five.
    ASSERT_EQ(segments.size(), 5) << seen.toStdString();  // "", "tiles", z, x, "y.png"
    EXPECT_EQ(segments[2], QStringLiteral("6"));
    const QString x = segments[3];
    const QString y = segments[4].section(QLatin1Char('.'), 0, 0);
    // Which x and y are asked for depends on the view, so they are taken from the request itself.
    // The test then checks that the same numbers were filled into the upstream address and that it
    // was encoded as a whole, with its own ? and = included.
    QString expectedUpstream = upstream;
    expectedUpstream.replace(QLatin1String("{z}"), QLatin1String("6"))
        .replace(QLatin1String("{x}"), x)
        .replace(QLatin1String("{y}"), y);
    EXPECT_EQ(seen, QLatin1String("/tiles/6/") + x + QLatin1Char('/') + y + QLatin1String(".png?url=")
                        + qf::encodeUriComponent(expectedUpstream));
}

// Tiles of the previous template that land after a switch are dropped: the new template keeps
// asking for its own tiles instead of showing old currents.
TEST_F(ChartPageTest, DropsCurrentTilesOfAnEarlierTemplate)
{
    ASSERT_TRUE(loadPage());
    ASSERT_TRUE(settleAt(-60, 20, 6.5));
    // Looks in the query, where the proxied upstream address is, and so counts the requests of one
    // template.
    const auto countFor = [this](const char *folder) {
        int n = 0;
        for (const auto &r : server.requests())
            n += r.query().contains(QLatin1String(folder)) ? 1 : 0;
        return n;
    };
    ASSERT_TRUE(run(QStringLiteral("setCurrents('https://c.example.test/currents-slow/{z}/{x}/{y}.png');")).ok);
    // The switch must happen while a slow tile is under way; without this wait there might be no
    // late tile to drop.
    ASSERT_TRUE(qf::test::waitUntil([&] { return countFor("currents-slow") > 0; }));
    ASSERT_TRUE(run(QStringLiteral("setCurrents('https://c.example.test/currents-missing/{z}/{x}/{y}.png');")).ok);
    qf::test::waitUntil([] { return false; }, 1200);  // the slow tiles have landed by now
    // Only requests of the next 500 ms count. The missing folder answers 404, so the page has to
    // go on asking for it. Had it kept a late slow tile as an answer for the new template, those
    // requests would stop.
    server.clearRequests();
    qf::test::waitUntil([] { return false; }, 500);
    EXPECT_GT(countFor("currents-missing"), 0);
    EXPECT_EQ(countFor("currents-slow"), 0);
}

}  // namespace
