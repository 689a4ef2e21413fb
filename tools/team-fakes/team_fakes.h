// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/utils/ordered_json.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTcpServer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

namespace qf {
class Clock;
class ClockTimer;
}

namespace qf::fakes {

// The identity user pool, the team-sharing backend and the realtime event service on 127.0.0.1,
// in one process, speaking the wire contracts the application's clients speak. Requests that
// break a contract (a scheme word before the token, "X-Device-Id" missing or extra, a
// Content-Type without a body, body members out of order) are answered as usual and reported
// through violation(). Sign-in codes are "e-mailed" through codeSent().
class TeamFakes final : public QObject {
    Q_OBJECT
public:
    struct Options {
        qint64 tokenLifetimeSec = 3600;
        bool rotateRefresh = false;  // every renewal hands out a new refresh token; spent ones are refused
        qint64 keepAliveMs = 60000;  // realtime "ka" messages; 0: none
    };
    struct Http {
        QByteArray method;
        QByteArray target;  // as sent, still encoded
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        QByteArray header(const QByteArray &name) const;
        bool hasHeader(const QByteArray &name) const;
    };
    struct Answer {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        int delayMs = 0;           // held back this long (real time)
        bool passThrough = false;  // the normal answer, only held back
    };
    // Given a backend request, an answer to send instead of the normal one.
    using Interceptor = std::function<std::optional<Answer>(const Http &)>;

    explicit TeamFakes(Options options, Clock &clock, QObject *parent = nullptr);
    ~TeamFakes() override;

    // 0: any free port.
    bool listen(quint16 identityPort = 0, quint16 backendPort = 0, quint16 realtimePort = 0);
    quint16 identityPort() const;
    quint16 backendPort() const;
    quint16 realtimePort() const;
    QString identityUrl() const;  // "http://127.0.0.1:<port>/"
    QString backendUrl() const;   // "http://127.0.0.1:<port>"
    QString realtimeHost() const; // "127.0.0.1:<port>"
    QString errorString() const { return m_error; }

    // A team owned by the address (signed up on the spot when unknown); gives its id.
    QString addTeam(const QString &ownerEmail, const QString &plan);
    void addMember(const QString &orgId, const QString &email, const QString &role = QStringLiteral("member"));
    QString userIdOf(const QString &email) const;
    // The last code sent to the address.
    QString lastCode(const QString &email) const { return m_lastCodes.value(email); }

    // Shared items of a team as the backend holds them ({"annotations": [...], "routes": [...]}).
    OrderedJson shared(const QString &orgId) const;
    int sharedCount(const QString &orgId) const;
    const QStringList &violations() const { return m_violations; }
    const QList<Http> &backendRequests() const { return m_backendRequests; }
    int identityCount(const QString &operation) const { return m_identityOps.value(operation); }
    void clearRequests();
    void setInterceptor(Interceptor i) { m_interceptor = std::move(i); }
    // While down every connection is closed at once, as by a service that cannot be reached.
    void setDown(bool down) { m_down = down; }
    void setRotateRefresh(bool rotate) { m_options.rotateRefresh = rotate; }

    // Realtime: connected sockets, closing them all, and a message to every subscriber of a channel.
    int realtimeClients() const;
    int realtimeSubscriptions() const;
    void dropRealtime();
    void publish(const QString &channel, const OrderedJson &event);
    // One "data" message whose event list holds these texts as they are.
    void publishTexts(const QString &channel, const QStringList &elements);
    int realtimeConnections() const { return m_realtimeConnections; }
    // While silent the realtime service neither acknowledges nor keeps alive.
    void setRealtimeSilent(bool silent) { m_silent = silent; }

Q_SIGNALS:
    void codeSent(const QString &email, const QString &code);
    void violation(const QString &what);
    void backendRequest();

private:
    struct User {
        QString sub;
        QString email;
    };
    struct Item {
        OrderedJson json;  // the answer form
        QString ownerSub;
        QDateTime updatedAt;
    };
    struct Team {
        QString orgId;
        QString plan;
        QString ownerEmail;
        QList<QPair<QString, QString>> members;  // email, role, in joining order
        std::vector<std::pair<QString, Item>> annotations;
        std::vector<std::pair<QString, Item>> routes;
    };
    struct Session {
        QString email;
        QString code;
    };
    struct Subscriber {
        QWebSocket *socket;
        QString id;
        QString channel;
    };

    void onHttpConnection(QTcpServer *server, bool identity);
    Answer handleIdentity(const Http &r);
    Answer handleBackend(const Http &r);
    Answer identityError(const QString &type, const QString &message) const;
    QByteArray mintIdToken(const User &user) const;
    std::optional<User> userFromToken(const QByteArray &token) const;
    std::optional<User> authorise(const Http &r, bool wantsDeviceId);
    void checkOrder(const QString &what, const OrderedJson &body, const QStringList &keys);
    void report(const QString &what);
    Team *team(const QString &orgId);
    std::optional<QString> roleOf(const Team &t, const QString &email) const;
    User &signUp(const QString &email);
    void onRealtimeConnection();
    void onRealtimeMessage(QWebSocket *socket, const QString &text);

    Options m_options;
    Clock &m_clock;
    QTcpServer m_identity;
    QTcpServer m_backend;
    std::unique_ptr<QWebSocketServer> m_realtime;
    std::unique_ptr<ClockTimer> m_keepAlive;
    QString m_error;
    QHash<QString, User> m_users;                      // by e-mail
    QHash<QString, Session> m_sessions;
    QHash<QString, std::pair<QString, bool>> m_refresh;  // token -> e-mail, still valid
    QHash<QString, QString> m_lastCodes;
    std::vector<Team> m_teams;
    QHash<QString, QString> m_invites;  // code -> orgId
    QStringList m_violations;
    QList<Http> m_backendRequests;
    QHash<QString, int> m_identityOps;
    QList<QWebSocket *> m_sockets;
    std::vector<Subscriber> m_subscribers;
    Interceptor m_interceptor;
    bool m_down = false;
    bool m_silent = false;
    int m_realtimeConnections = 0;
};

}  // namespace qf::fakes
