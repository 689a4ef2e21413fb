// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/sharing/share_service.h"

#include "core/data/models/map_annotation.h"
#include "core/data/services/sharing/gpx_exporter.h"

#include <QDir>
#include <QSaveFile>
#include <QTemporaryDir>

namespace qf {

// Turns a waypoint, a route or ready GPX text into a file on disk and passes its path to the
// function stored in sink. The three public methods differ only in file name, document and
// caption; they all go through shareDocument, which checks the sink, writes the file and then
// awaits the target's result.
ShareSink ShareService::sink;

namespace {

// The path of the written file; the folder stays for the share target to read from.
QString writeTemporary(const QString &fileName, const QString &document)
{
    // The X characters are replaced by a unique suffix, so two shares with the same file name do
    // not overwrite each other.
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/quillfin-gpx-XXXXXX"));
    if (!dir.isValid())
        throw ShareError("cannot create a temporary folder: " + dir.errorString().toStdString());
    // Otherwise the folder would vanish when dir goes out of scope, before the target has read the
    // file.
    dir.setAutoRemove(false);
    const QString path = dir.path() + QLatin1Char('/') + fileName;
    QSaveFile file(path);
    const QByteArray bytes = document.toUtf8();
    // The order matters: commit() runs only after a complete write, and only commit() makes the
    // file appear under path.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw ShareError("cannot write " + path.toStdString() + ": " + file.errorString().toStdString());
    return path;
}

QCoro::Task<ShareResult> shareDocument(QString fileName, QString document, QString caption)
{
    // Checked before writing, so that a missing target leaves no folder behind.
    if (!ShareService::sink)
        throw ShareError("no share target on this system");
    const QString path = writeTemporary(fileName, document);
    ShareRequest request{{ShareFile{path, QStringLiteral("application/gpx+xml")}}, caption, caption};
    auto shared = ShareService::sink(std::move(request));
    co_return co_await std::move(shared);
}

}  // namespace

QCoro::Task<ShareResult> ShareService::shareWaypoint(MapAnnotation point, QString caption)
{
    auto shared = shareDocument(QStringLiteral("quillfin-waypoint.gpx"), GpxExporter::generateWaypointsGpx({point}),
                                std::move(caption));
    co_return co_await std::move(shared);
}

QCoro::Task<ShareResult> ShareService::shareRoute(std::vector<MapAnnotation> points, QString caption)
{
    auto shared = shareDocument(QStringLiteral("quillfin-route.gpx"), GpxExporter::generateRouteGpx(points),
                                std::move(caption));
    co_return co_await std::move(shared);
}

QCoro::Task<ShareResult> ShareService::shareGpxDocument(QString fileName, QString document)
{
    auto shared = shareDocument(std::move(fileName), std::move(document), QString());
    co_return co_await std::move(shared);
}

}  // namespace qf
