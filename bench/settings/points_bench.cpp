// SPDX-License-Identifier: GPL-3.0-or-later
// The settings' marked-points section with 5,000 points in a store on disk: prints the main-thread
// time of exporting them all as one GPX file and of clearing them all.
#include "core/data/services/sharing/share_service.h"
#include "core/ui/map/view_models/annotation_view_model.h"
#include "core/ui/settings/marked_points_settings_section.h"
#include "core/utils/sqlite_key_value_store.h"

#include "bench/main_loop_meter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

using namespace qf;

// Blocks until a coroutine has finished, while the main loop goes on running for whatever the task
// waits on.
void run(QCoro::Task<void> task)
{
    QEventLoop loop;
    bool done = false;
    // The coroutine reaches done and loop through this lambda's captures, so the lambda is kept in
    // a named variable that lasts until the task is finished.
    auto wrapper = [&]() -> QCoro::Task<void> {
        co_await std::move(task);
        done = true;
        loop.quit();
    };
    auto t = wrapper();
    // A task that never suspends is finished already. Its quit() came before exec() and has no
    // effect on it, so entering the loop then would wait forever.
    if (!done)
        loop.exec();
}

}  // namespace

int main(int argc, char **argv)
{
    bench::defaultToOffscreen();
    QApplication app(argc, argv);
    // Deletes the directory when it goes out of scope; the store is declared later and therefore
    // destroyed first.
    QTemporaryDir dir;
    auto store = SqliteKeyValueStore::open(dir.filePath(QStringLiteral("settings.sqlite")));
    if (!store) {
        std::fprintf(stderr, "cannot open the store\n");
        return 1;
    }
    AnnotationViewModel points(*store);
    std::vector<AnnotationViewModel::ImportedPoint> batch;
    // Lays the points on a grid of 100 by 50 in steps of 0.01. For i = 250 that gives -79.5 and
    // 25.02, named Point 251.
    for (int i = 0; i < 5000; ++i)
        batch.push_back({GeoJsonPoint{-80.0 + (i % 100) * 0.01, 25.0 + (i / 100) * 0.01},
                         QStringLiteral("Point %1").arg(i + 1)});
    points.importAnnotations(batch);
    QByteArray shared;
    // Takes the place of a real share: it reads the first file so that its size can be printed,
    // then reports success. With no file in the request the path is empty, the open fails and the
    // size stays 0. The reading is part of the export time.
    ShareService::sink = [&shared](ShareRequest request) -> QCoro::Task<ShareResult> {
        QFile f(request.files.value(0).path);
        if (f.open(QIODevice::ReadOnly))
            shared = f.readAll();
        co_return ShareResult{ShareStatus::success};
    };
    QWidget window;
    // The window is never shown, so no painting enters the times.
    auto *section = new MarkedPointsSettingsSection(points, {}, &window);

    QElapsedTimer t;
    t.start();
    run(section->exportAll());
    const qint64 exportMs = t.elapsed();
    t.restart();
    // What the section runs once the user has confirmed.
    run([&]() -> QCoro::Task<void> { co_await points.deleteAllAnnotations(); }());
    const qint64 clearMs = t.elapsed();
    std::printf("marked points settings, 5,000 points in an on-disk store\n");
    std::printf("  export to one GPX file (%lld bytes): %lld ms\n", static_cast<long long>(shared.size()),
                static_cast<long long>(exportMs));
    // The number left is printed as a check on the clearing: 0 means that every point is gone.
    std::printf("  clear all points (%lld left): %lld ms\n", static_cast<long long>(points.annotations().size()),
                static_cast<long long>(clearMs));
    return 0;
}
