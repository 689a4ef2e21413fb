// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <stdexcept>
#include <vector>

namespace qf {

struct MapAnnotation;

struct ShareFile {
    QString path;
    QString mimeType;

    friend bool operator==(const ShareFile &, const ShareFile &) = default;
};

// What the share target is asked to share: files, a text and a subject.
struct ShareRequest {
    QList<ShareFile> files;
    QString text;
    QString subject;

    friend bool operator==(const ShareRequest &, const ShareRequest &) = default;
};

enum class ShareStatus { success, dismissed, unavailable };

struct ShareResult {
    ShareStatus status = ShareStatus::unavailable;
};

// A share that could not be prepared or handed over (folder, file, no or a failing target).
class ShareError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The platform's share target, standing in for a share sheet: completes with what the user
// did, or throws when it cannot take the request.
using ShareSink = std::function<QCoro::Task<ShareResult>(ShareRequest request)>;

// Writes a GPX document into a new folder "quillfin-gpx-*" under the system temporary folder
// (left in place) and hands the file to the share target as "application/gpx+xml", with the
// caption as text and subject. The tasks complete with the target's result and throw
// ShareError on any failure; callers start them and do not wait.
class ShareService {
public:
    ShareService() = delete;

    // Set once by start-up; until then every share fails.
    static ShareSink sink;

    // The waypoint document of one point, as "quillfin-waypoint.gpx".
    static QCoro::Task<ShareResult> shareWaypoint(MapAnnotation point, QString caption);
    // The route document of the points in order, as "quillfin-route.gpx".
    static QCoro::Task<ShareResult> shareRoute(std::vector<MapAnnotation> points, QString caption);
    // A whole GPX document (every point, every route, the track) without text or subject.
    static QCoro::Task<ShareResult> shareGpxDocument(QString fileName, QString document);
};

}  // namespace qf
