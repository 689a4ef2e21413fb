// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/utils/ordered_json.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>

namespace qf {

// An answer of the team-sharing backend outside 200 to 299, or 401 "Not signed in" when nothing
// was sent. Text form: "BackendApiException(<status>): <message>".
class BackendApiException : public std::exception {
public:
    BackendApiException(int statusCode, QString message);
    QString toString() const;
    const char *what() const noexcept override { return m_what.constData(); }

    int statusCode;
    QString message;

private:
    QByteArray m_what;
};

// A shared marked point as the backend returns it. Degrees; updatedAt in UTC.
struct SharedAnnotationRemote {
    QString id;
    QString ownerUserId;
    QString title;
    double lng = 0;
    double lat = 0;
    QDateTime updatedAt;
    friend bool operator==(const SharedAnnotationRemote &, const SharedAnnotationRemote &) = default;
};

// A shared route: the cloud ids of its points in route order.
struct SharedRouteRemote {
    QString id;
    QString ownerUserId;
    QStringList waypointIds;
    QDateTime updatedAt;
    friend bool operator==(const SharedRouteRemote &, const SharedRouteRemote &) = default;
};

// Everything shared with one team.
struct SharedArtifacts {
    QList<SharedAnnotationRemote> annotations;
    QList<SharedRouteRemote> routes;
    friend bool operator==(const SharedArtifacts &, const SharedArtifacts &) = default;

    // Reads the backend's snake-case form. A missing or mistyped required member makes the whole
    // answer unreadable (none, with the reason in error). Times that do not read take readTime.
    static std::optional<SharedArtifacts> fromJson(const OrderedJson &json, const QDateTime &readTime,
                                                   QString *error = nullptr);
};

namespace backend {

// The result object of one backend call. The body is decoded by the charset of contentType
// (UTF-8 without one). A body that is not a JSON object throws CloudAnswerError, whatever the
// status; a non-2xx status then throws BackendApiException with "message" or "Request failed".
OrderedJson readAnswer(int status, const QByteArray &body, const QByteArray &contentType);

// UTC, ISO-8601 with milliseconds and "Z": 2025-03-01T12:00:00.000Z.
QString cloudTimeText(const QDateTime &time);

// An id as one path segment: the backend's ids never need escaping, so anything that would
// ("/", "?", "#", "%") is escaped instead of changing the path. "." and ".." throw
// std::invalid_argument.
QString pathSegment(const QString &id);

}  // namespace backend
}  // namespace qf
