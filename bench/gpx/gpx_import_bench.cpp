// SPDX-License-Identifier: GPL-3.0-or-later
// Imports GPX documents as the application does, into a store file in a temporary folder, and
// prints what the main thread spends:
//   - 5,000 waypoints one point at a time (a durable write and a chart refresh each), for
//     comparison;
//   - 5,000 waypoints and a 5,000-point route through the import applier (one store write);
//   - a 50 MB file (a long track and 5,000 waypoints) read and parsed off the main thread: the
//     longest the main loop went without running, and the applier's time.
#include "core/data/models/gpx_data.h"
#include "core/data/services/app/settings_view_model.h"
#include "core/data/services/sharing/gpx_importer.h"
#include "core/ui/map/view_models/annotation_view_model.h"
#include "core/ui/map/view_models/gpx_import_applier.h"
#include "core/ui/map/view_models/map_view_model.h"
#include "core/ui/map/view_models/reticle_view_model.h"
#include "core/ui/map/view_models/route_view_model.h"
#include "core/utils/app_lifecycle.h"
#include "core/utils/clock.h"
#include "core/utils/sqlite_key_value_store.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <cstdio>
#include <memory>

namespace {

using namespace qf;

// The chart's view models over one store file, as the application root holds them.
struct Chart {
    explicit Chart(const QString &path) : store(SqliteKeyValueStore::open(path)) {}

    std::unique_ptr<SqliteKeyValueStore> store;
    Clock &clock = Clock::system();
    SettingsViewModel settings{*store};
    AnnotationViewModel points{*store};
    RouteViewModel routes{points, [](int n) { return QStringLiteral("Point %1").arg(n); }, settings, *store, clock};
    ReticleViewModel reticle{clock};
    ValueNotifier<bool> disclaimerVisible{false};
    ValueNotifier<int> inFlight{0};
    ValueNotifier<std::optional<int>> port;
    AppLifecycle lifecycle;
    MapViewModel map{MapViewModelArgs{points, disclaimerVisible, [](int n) { return QStringLiteral("Point %1").arg(n); },
                                      inFlight, {}, {}, {}, {}, {}, port, reticle, routes, settings,
                                      [this]() -> QCoro::Task<KeyValueStore *> { co_return store.get(); }, lifecycle,
                                      clock}};
};

GpxWaypoint point(int i, int salt)
{
    return {20 + (i / 100) * 0.01, -70 + (i % 100) * 0.01 + salt * 0.001, QStringLiteral("Point %1").arg(i)};
}

void drain()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

double onePointAtATime(const QString &dir, int count)
{
    Chart chart(dir + QStringLiteral("/single.sqlite"));
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < count; ++i) {
        const GpxWaypoint w = point(i, 0);
        chart.points.getOrCreateAnnotationAtPoint({w.longitude, w.latitude}, {w.name, {}, {}});
    }
    drain();
    return double(t.nsecsElapsed()) / 1e6;
}

double throughTheApplier(const QString &dir, const GpxData &data, const QString &name)
{
    Chart chart(dir + QLatin1Char('/') + name);
    QElapsedTimer t;
    t.start();
    GpxImportApplier::apply(chart.points, data, chart.map, chart.routes);
    drain();
    return double(t.nsecsElapsed()) / 1e6;
}

QByteArray largeDocument(int waypoints, qsizetype targetBytes)
{
    QByteArray doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"bench\">\n";
    for (int i = 0; i < waypoints; ++i) {
        const GpxWaypoint w = point(i, 2);
        doc += "  <wpt lat=\"" + QByteArray::number(w.latitude, 'g', 17) + "\" lon=\""
               + QByteArray::number(w.longitude, 'g', 17) + "\">\n    <name>" + w.name.toUtf8() + "</name>\n  </wpt>\n";
    }
    doc += "  <trk>\n    <name>Long track</name>\n    <trkseg>\n";
    for (qint64 i = 0; doc.size() < targetBytes - 64; ++i)
        doc += "      <trkpt lat=\"" + QByteArray::number(30 + i * 1e-6, 'f', 7) + "\" lon=\""
               + QByteArray::number(-60 - i * 1e-6, 'f', 7) + "\"><ele>1.0</ele></trkpt>\n";
    doc += "    </trkseg>\n  </trk>\n</gpx>\n";
    return doc;
}

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    constexpr int count = 5000;

    std::printf("one point at a time, %d waypoints: %.0f ms on the main thread\n", count, onePointAtATime(dir.path(), count));

    GpxData data;
    QList<GpxWaypoint> route;
    for (int i = 0; i < count; ++i) {
        data.waypoints.append(point(i, 0));
        route.append(point(i, 1));
    }
    std::printf("import applier, %d waypoints: %.0f ms on the main thread\n", count,
                throughTheApplier(dir.path(), data, QStringLiteral("waypoints.sqlite")));
    data.routes.append(route);
    std::printf("import applier, %d waypoints and a %d-point route: %.0f ms on the main thread\n", count, count,
                throughTheApplier(dir.path(), data, QStringLiteral("route.sqlite")));

    const QString path = dir.path() + QStringLiteral("/large.gpx");
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(largeDocument(count, 50 * 1000 * 1000));
    }
    const double megabytes = double(QFile(path).size()) / 1e6;

    // The main loop ticks every 5 ms while the file is read and parsed; the longest gap between
    // ticks is how long the window would have stood still.
    QElapsedTimer sinceTick;
    qint64 longestGapMs = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, &app, [&] {
        longestGapMs = std::max(longestGapMs, sinceTick.restart());
    });
    ticker.start(5);
    sinceTick.start();
    QElapsedTimer wall;
    wall.start();
    bool done = false;
    GpxImporter::FileResult result;
    [](QString file, GpxImporter::FileResult *out, bool *finished) -> QCoro::Task<void> {
        *out = co_await GpxImporter::readFile(file);
        *finished = true;
    }(path, &result, &done);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double readMs = double(wall.nsecsElapsed()) / 1e6;
    ticker.stop();
    if (!result.data) {
        std::printf("large file failed: %s\n", qPrintable(result.error));
        return 1;
    }
    std::printf("%.1f MB file, %lld waypoints: read and parsed in %.0f ms off the main thread; longest main-loop "
                "stall %lld ms\n",
                megabytes, static_cast<long long>(result.data->waypoints.size()), readMs,
                static_cast<long long>(longestGapMs));
    std::printf("%.1f MB file: import applier %.0f ms on the main thread\n", megabytes,
                throughTheApplier(dir.path(), *result.data, QStringLiteral("large.sqlite")));
    return 0;
}
