// SPDX-License-Identifier: GPL-3.0-or-later
// chart_idle_cpu: the CPU the chart page costs while nobody touches it, with one data layer on
// at one zoom. Everything is served from loopback; the figure is the CPU time of this process
// and every engine process under it, as a percentage of one core.
//
//   chart_idle_cpu --layer currents|sst --zoom 3 [--seconds 5] [--particles-js FILE]
//
// --particles-js swaps the page's particle script for another (an older version, to compare).
#include "app/ui/map/chart_web_engine.h"
#include "app/ui/map/desktop_map_html.h"
#include "app/ui/map/loopback_request_interceptor.h"
#include "core/data/services/tiles/rgba_image.h"
#include "tests/support/fake_http_server.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <cstdio>
#include <unistd.h>

namespace {

using qf::test::FakeHttpServer;

// Builds one 256 by 256 PNG tile of a single colour. Each pixel takes four bytes in the order red,
// green, blue, alpha, so the loop moves on by 4. If encoding fails, the result is an empty array
// rather than an error.
QByteArray filledTile(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a)
{
    qf::RgbaImage image = qf::RgbaImage::transparent(256, 256);
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
        image.pixels[i] = r;
        image.pixels[i + 1] = g;
        image.pixels[i + 2] = b;
        image.pixels[i + 3] = a;
    }
    return qf::encodePng(image).value_or(QByteArray());
}

// CPU ticks of a process and all its descendants.
long long treeTicks(int root)
{
    // Both maps are filled in one pass and walked afterwards, because /proc may list a child
    // before its parent.
    QHash<int, int> parent;
    QHash<int, long long> ticks;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const int pid = entry.toInt(&isPid);
        // /proc also holds entries that are not processes, such as sys; their names do not convert
        // to a number.
        if (!isPid)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        // A process can exit between the listing and this open, so a failed open just drops it
        // from the sum.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // The command name stands in parentheses and may itself hold spaces or brackets, so the
        // fields are counted from the last ')'. Adding 2 steps over the bracket and the space
        // after it. That makes fields[0] the state, fields[1] the parent's pid, and fields[11] and
        // fields[12] the user and system ticks.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 13)
            continue;
        parent[pid] = fields[1].toInt();
        ticks[pid] = fields[11].toLongLong() + fields[12].toLongLong();
    }
    long long sum = 0;
    for (auto it = ticks.cbegin(); it != ticks.cend(); ++it) {
        // Climbs from each process towards its ancestors. With root 100, child 120 and grandchild
        // 130, the walk 130, 120, 100 reaches root and adds the ticks of 130; root itself matches
        // at the first step. A pid that was not read gives parent 0, which ends the climb, as pid
        // 1 does.
        for (int p = it.key(); p > 1; p = parent.value(p, 0)) {
            if (p == root) {
                sum += it.value();
                break;
            }
        }
    }
    return sum;
}

// Waits in a nested event loop instead of sleeping, so the web view's events go on being handled
// meanwhile.
void waitMs(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Makes a blocking call out of runJavaScript, which answers later through a callback: events are
// pumped until the callback sets done. After 30 seconds without an answer the result is an invalid
// QVariant, which toBool() reads as false.
QVariant evaluate(QWebEnginePage &page, const QString &script)
{
    QVariant out;
    bool done = false;
    page.runJavaScript(script, [&](const QVariant &v) {
        out = v;
        done = true;
    });
    QElapsedTimer timer;
    timer.start();
    while (!done && timer.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return out;
}

// Asks the page again about every 50 ms until the expression is true. The time limit is checked
// between questions, so a slow evaluate() can carry the wait past timeoutMs.
bool waitForTrue(QWebEnginePage &page, const QString &expression, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        if (evaluate(page, expression).toBool())
            return true;
        waitMs(50);
    }
    return false;
}

}  // namespace

int main(int argc, char **argv)
{
    // WebGL through software GL under Xvfb, as in the web-view tests.
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--ignore-gpu-blocklist");
    qf::prepareWebEngineForChart();
    // Chromium refuses to start as root with its sandbox on.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Qt WebEngine needs shared OpenGL contexts, and this attribute has to be set before the
    // application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOptions({{QStringLiteral("layer"), QStringLiteral("currents or sst"), QStringLiteral("layer")},
                       {QStringLiteral("zoom"), QStringLiteral("zoom level"), QStringLiteral("zoom")},
                       {QStringLiteral("seconds"), QStringLiteral("measured time"), QStringLiteral("seconds")},
                       {QStringLiteral("particles-js"), QStringLiteral("particle script to use"), QStringLiteral("file")}});
    parser.process(app);
    const QString layer = parser.value(QStringLiteral("layer"));
    const double zoom = parser.value(QStringLiteral("zoom")).toDouble();
    const int seconds = parser.isSet(QStringLiteral("seconds")) ? parser.value(QStringLiteral("seconds")).toInt() : 5;

    // Both tiles are encoded once, ahead of the measurement, so that answering a tile request
    // costs no encoding. The handler captures them by reference; being declared before the server,
    // they outlive it.
    const QByteArray plainTile = filledTile(10, 40, 90, 255);
    const QByteArray velocityTile = filledTile(0x38, 0x00, 0x34, 0x00);
    FakeHttpServer server;
    if (!server.listen())
        return 2;
    server.setHandler([&](const FakeHttpServer::Request &request) {
        const QString path = request.path();
        FakeHttpServer::Response r;
        const QString libraryPrefix = QStringLiteral("/mapbox-gl-js/v3.26.0/");
        if (path.startsWith(libraryPrefix)) {
            // The rest of the path is looked up in the installed package: the prefix followed by
            // mapbox-gl.js reads dist/mapbox-gl.js. A request for a different library version does
            // not match the prefix and falls through to the branches below.
            QFile file(QStringLiteral(QF_SOURCE_DIR "/node_modules/mapbox-gl/dist/") + path.mid(libraryPrefix.size()));
            r = file.open(QIODevice::ReadOnly) ? FakeHttpServer::text(200, file.readAll(), "application/javascript")
                                               : FakeHttpServer::text(404, "missing");
        } else if (path == QLatin1String("/style/base.json")) {
            // A style with no sources and a plain background needs no tiles of its own, which
            // leaves the data layer as the main thing to draw.
            r = FakeHttpServer::text(200, R"({"version": 8, "sources": {}, "layers": [
                {"id": "base-background", "type": "background", "paint": {"background-color": "#123456"}}]})",
                                     "application/json");
        } else if (path.endsWith(QLatin1String(".png"))) {
            // The path looks alike for both layers, so the query decides: a tile whose query names
            // sst gets the plain tile, one that names currents the velocity tile.
            r = FakeHttpServer::text(200, request.query().contains(QLatin1String("currents")) ? velocityTile : plainTile,
                                     "image/png");
        } else {
            r = FakeHttpServer::text(204, QByteArray());
        }
        // The page has its own base URL, set in setHtml() below, so its fetches from this server
        // can count as cross-origin, and the browser would then withhold the answers without this
        // header.
        r.headers.append(qMakePair(QByteArray("Access-Control-Allow-Origin"), QByteArray("*")));
        return r;
    });

    // The profile must outlive its pages. It is declared before the view, and the page is a child
    // of the view, so the page is destroyed first.
    QWebEngineProfile profile;
    qf::LoopbackRequestInterceptor interceptor;
    profile.setUrlRequestInterceptor(&interceptor);
    QWebEngineView view;
    auto *page = new QWebEnginePage(&profile, &view);
    view.setPage(page);
    view.resize(1024, 768);
    // Chromium holds back the animation of hidden pages, so the window has to be shown for the
    // figure to mean anything.
    view.show();

    qf::MapVendorSettings settings = qf::MapVendorSettings::fromBuildSettings();
    settings.cdnHost = server.baseUrl();
    settings.styleUri = server.baseUrl() + QLatin1String("/style/base.json");
    const QString proxy = server.baseUrl() + QLatin1String("/tiles");
    QString html = qf::buildDesktopMapHtml(proxy, settings);
    if (parser.isSet(QStringLiteral("particles-js"))) {
        QFile current(QStringLiteral(":/qf/chart_page/chart_page_particles.js"));
        QFile other(parser.value(QStringLiteral("particles-js")));
        if (!current.open(QIODevice::ReadOnly) || !other.open(QIODevice::ReadOnly))
            return 2;
        // Searches the HTML for the exact text of the built-in script, so the swap depends on the
        // page embedding that script unchanged.
        html.replace(QString::fromUtf8(current.readAll()), QString::fromUtf8(other.readAll()));
    }
    page->setHtml(html, QUrl(QStringLiteral("http://127.0.0.1/")));
    // setHtml() returns before the page has loaded, and window.map may not exist at first; the
    // double negation turns that case into a plain false.
    if (!waitForTrue(*page, QStringLiteral("!!window.map && window.map.loaded()"), 60000)) {
        std::fprintf(stderr, "the chart page did not load\n");
        return 1;
    }
    // Ending with true gives evaluate() a simple value to carry back instead of the map object
    // that jumpTo returns.
    evaluate(*page, QStringLiteral("map.jumpTo({center: [-40, 30], zoom: %1}); true").arg(zoom));
    if (layer == QLatin1String("currents")) {
        evaluate(*page, QStringLiteral("setCurrents('https://c.example.test/currents/{z}/{x}/{y}.png'); true"));
    } else {
        evaluate(*page, QStringLiteral("setDataRaster('%1/{z}/{x}/{y}.png?url=https://d.example.test/sst/{z}/{x}/{y}',"
                                       " 7, true, false, false); true")
                            .arg(proxy));
    }
    waitForTrue(*page, QStringLiteral("map.loaded() && !map.isMoving()"), 30000);
    // Lets the work left over from loading and moving die down before the first tick count.
    waitMs(2000);

    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    const long long before = treeTicks(getpid());
    QElapsedTimer wall;
    wall.start();
    waitMs(seconds * 1000);
    const long long used = treeTicks(getpid()) - before;
    // Ticks become seconds, then a share of the time that really passed. With 100 ticks a second,
    // 150 ticks over 5 seconds are 1.5 s, or 30 %. Several busy processes together can exceed 100
    // %.
    const double percent = 100.0 * double(used) / double(ticksPerSecond) / (double(wall.elapsed()) / 1000.0);
    std::printf("layer=%s zoom=%g cpu=%.1f%%\n", qPrintable(layer), zoom, percent);
    return 0;
}
