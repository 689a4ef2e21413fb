// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/services/sharing/backend_records.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

namespace qf {

class AuthService;
class Clock;

// The team-sharing backend's JSON API: a team's shared points and routes, single-item writes and
// deletions, and team invites. Every request carries the identity client's id token as it is;
// with nobody signed in an operation fails with 401 "Not signed in" and sends nothing.
//
// Failures: BackendApiException for an answer outside 200 to 299, CloudAnswerError for a body
// that is not a JSON object, CloudTransportError for no answer within kRequestTimeoutMs.
// Stateless: any number of operations may be in flight.
class BackendApiClient final : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kRequestTimeoutMs = 30000;
    // Answers larger than this, or silent this long once their headers came, end as a
    // transport failure.
    static constexpr qint64 kMaxAnswerBytes = 32 << 20;
    static constexpr qint64 kInactivityTimeoutMs = 10000;

    // baseUrl without a trailing "/"; the build setting by default.
    explicit BackendApiClient(AuthService &auth, Clock &clock, QString baseUrl = configuredBaseUrl(),
                              QObject *parent = nullptr);
    ~BackendApiClient() override;

    static QString configuredBaseUrl();
    bool isConfigured() const { return !m_baseUrl.trimmed().isEmpty(); }

    QCoro::Task<SharedArtifacts> fetchShared(QString orgId, QString deviceId);
    QCoro::Task<void> upsertSharedAnnotation(QString cloudId, QString deviceId, QString orgId, QString title,
                                             QDateTime updatedAt, double lat, double lng);
    QCoro::Task<void> upsertSharedRoute(QString deviceId, QString orgId, QString cloudId, QString title,
                                        QDateTime updatedAt, QStringList waypointIds);
    QCoro::Task<void> deleteSharedAnnotation(QString cloudId, QString deviceId, QString orgId);
    QCoro::Task<void> deleteSharedRoute(QString deviceId, QString orgId, QString cloudId);
    // The new invite code.
    QCoro::Task<QString> createInvite(QString orgId);
    // The id of the team joined.
    QCoro::Task<QString> redeemInvite(QString code, QString deviceId);

private:
    using Headers = QList<QPair<QByteArray, QByteArray>>;
    QCoro::Task<OrderedJson> send(QByteArray method, QString path, std::optional<OrderedJson> body, Headers extra);
    // verb on one shared item, <shared path of orgId><collection><cloudId>, from deviceId.
    QCoro::Task<void> sendSharedItem(QByteArray verb, QString orgId, QString collection, QString cloudId,
                                     QString deviceId, std::optional<OrderedJson> body);

    AuthService &m_auth;
    Clock &m_clock;
    const QString m_baseUrl;
    QNetworkAccessManager m_nam;
};

}  // namespace qf
