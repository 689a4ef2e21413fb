// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/sharing/team_events_service.h"

#include "core/data/services/sharing/auth_service.h"
#include "core/data/services/sharing/device_id_service.h"
#include "core/data/services/sharing/membership_service.h"
#include "core/utils/build_settings.h"
#include "core/utils/clock.h"
#include "core/utils/ordered_json.h"

#include <QDebug>
#include <QHostAddress>
#include <QNetworkRequest>
#include <QPointer>
#include <QWebSocket>
#include <QWebSocketHandshakeOptions>

namespace qf {

namespace {

// Keeps one WebSocket subscribed to the active team's channel and turns its messages into delayed
// sync callbacks. refresh() picks the team and connectTo fetches a token and opens the socket;
// onOpened then sends the init message, and onMessage answers the acknowledgement with the
// subscription. Failures meet in scheduleReconnect, which tears the connection down and starts the
// timer that calls refresh() again. m_generation ties each callback to the attempt that created
// it.
bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // QHostAddress parses literal addresses only and looks nothing up, so any other host name
    // gives a null address and false.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// The authorisation object of the handshake and the subscription: {"host", "Authorization"}.
OrderedJson authorisation(const QString &apiHost, const QString &token)
{
    return OrderedJson::object({{"host", apiHost}, {"Authorization", token}});
}

}  // namespace

std::optional<RealtimeMessage> readRealtimeMessage(const QString &text, const std::optional<QString> &ownDeviceId)
{
    const auto message = OrderedJson::parse(text.toUtf8());
    if (!message || !message->isObject())
        return std::nullopt;
    RealtimeMessage out;
    out.type = (*message)[u"type"].toString();
    // For other types both sync flags stay false, so control messages never cause a sync.
    if (out.type != QLatin1String("data"))
        return out;
    // The event member may be one text or an array of texts; a single one is wrapped so that one
    // loop handles both.
    const OrderedJson &events = (*message)[u"event"];
    const OrderedJson::Array single{events};
    const OrderedJson::Array &list = events.isArray() ? events.toArray() : single;
    for (const OrderedJson &element : list) {
        if (!element.isString())
            continue;
        // Each element is a text that itself holds JSON, hence the second parse.
        const auto event = OrderedJson::parse(element.toString().toUtf8());
        if (!event) {
            // Unreadable, so possibly a change: better one sync too many than one missed.
            out.shareSync = true;
            continue;
        }
        if (!event->isObject())
            continue;
        // An event is skipped only when both ids are known and equal; one without a device id
        // counts as coming from another device.
        const OrderedJson &device = (*event)[u"deviceId"];
        if (ownDeviceId && device.isString() && device.toString() == *ownDeviceId)
            continue;
        // Flags add up over the list: one "license" event and one of another type set both.
        if ((*event)[u"type"].toString() == QLatin1String("license"))
            out.membershipSync = true;
        else
            out.shareSync = true;
    }
    return out;
}

TeamEventsService::Settings TeamEventsService::Settings::configured()
{
    return {QString::fromUtf8(build::kEventsApiHost).trimmed(), QUrl(QString::fromUtf8(build::kEventsRealtimeUrl).trimmed())};
}

std::optional<QUrl> TeamEventsService::realtimeUrlFor(const Settings &settings)
{
    // The host is needed even when a realtime URL is set, because it is part of the authorisation
    // object.
    if (settings.apiHost.trimmed().isEmpty())
        return std::nullopt;
    QUrl url = settings.realtimeUrl;
    if (url.isEmpty()) {
        QString host = settings.apiHost.trimmed();
        // For example, abc.appsync-api.test becomes abc.appsync-realtime-api.test; a host without
        // that part is used unchanged.
        const qsizetype at = host.indexOf(QLatin1String("appsync-api"));
        if (at >= 0)
            host.replace(at, qsizetype(qstrlen("appsync-api")), QStringLiteral("appsync-realtime-api"));
        url = QUrl(QStringLiteral("wss://") % host % QStringLiteral("/event/realtime"));
    }
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    // A token travels in the handshake: plain text only where it never leaves the machine.
    if (url.scheme() == QLatin1String("wss") || (url.scheme() == QLatin1String("ws") && isLoopbackHost(url.host())))
        return url;
    return std::nullopt;
}

// m_url is computed from m_settings, so m_settings must stay declared before it in the class.
TeamEventsService::TeamEventsService(Settings settings, AuthService &auth, DeviceIdService &deviceIds,
                                     MembershipService &memberships, Clock &clock, QObject *parent)
    : QObject(parent), m_settings(std::move(settings)), m_url(realtimeUrlFor(m_settings)), m_auth(auth),
      m_deviceIds(deviceIds), m_memberships(memberships), m_clock(clock), m_lastActivityMs(clock.monotonicMs()),
      m_reconnectTimer(clock.createTimer()), m_watchdog(clock.createTimer()), m_shareSyncTimer(clock.createTimer()),
      m_membershipSyncTimer(clock.createTimer())
{
    // An empty host simply means that events are not configured and gives no warning.
    if (!m_settings.apiHost.trimmed().isEmpty() && !m_url)
        qWarning().noquote() << "Team events: the realtime URL setting is not wss:// (ws:// only on loopback); "
                                "events are off";
    m_reconnectTimer->setSingleShot(true);
    // Going through refresh() checks the account and team again, so a sign-out during the wait
    // ends in a disconnect instead of a new connection.
    connect(m_reconnectTimer.get(), &ClockTimer::timeout, this, [this] { refresh(); });
    // The watchdog repeats; connectTo attaches its handler anew for each connection.
    m_watchdog->setSingleShot(false);
    m_shareSyncTimer->setSingleShot(true);
    connect(m_shareSyncTimer.get(), &ClockTimer::timeout, this, [this] {
        if (onShareSync)
            onShareSync();
    });
    m_membershipSyncTimer->setSingleShot(true);
    connect(m_membershipSyncTimer.get(), &ClockTimer::timeout, this, [this] {
        if (onMembershipChange)
            onMembershipChange();
    });
}

TeamEventsService::~TeamEventsService()
{
    disconnectSocket();
}

bool TeamEventsService::isConfigured() const
{
    return m_url.has_value();
}

bool TeamEventsService::isReconnectPending() const
{
    return m_reconnectTimer->isActive();
}

std::optional<QString> TeamEventsService::targetOrgId() const
{
    if (!isConfigured() || !m_auth.isSignedIn())
        return std::nullopt;
    const auto active = m_memberships.activeMembership();
    return active ? std::optional<QString>(active->orgId) : std::nullopt;
}

QCoro::Task<void> TeamEventsService::refresh()
{
    const auto target = targetOrgId();
    if (!target) {
        disconnectSocket();
        co_return;
    }
    const bool stale = m_clock.monotonicMs() - m_lastActivityMs > kSilenceMs;
    // With the same team, a live socket and recent activity nothing happens, so repeated calls are
    // cheap. Disconnecting first also cancels a pending reconnect.
    if (target != m_connectedOrgId || !m_socket || stale) {
        disconnectSocket();
        auto connecting = connectTo(*target);
        co_await std::move(connecting);
    }
}

QCoro::Task<void> TeamEventsService::connectTo(QString orgId)
{
    // The service may be destroyed while the token is awaited, so self is checked before any
    // member is touched again.
    QPointer<TeamEventsService> self(this);
    // Raised before the wait: while it lasts there is no socket, so a second refresh() starts its
    // own attempt, and this one must be able to see that it was overtaken.
    const quint64 generation = ++m_generation;
    auto renewal = m_auth.validIdToken();
    const std::optional<QString> token = co_await std::move(renewal);
    if (!self)
        co_return;
    if (!m_deviceId)
        m_deviceId = m_deviceIds.getOrCreate();
    if (!token || generation != m_generation)
        co_return;

    // The header travels inside a subprotocol name, where "/" and "=" are not allowed; hence the
    // URL-safe alphabet without padding.
    const QByteArray header = authorisation(m_settings.apiHost, *token)
                                  .toJson()
                                  .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    QWebSocketHandshakeOptions options;
    options.setSubprotocols({QStringLiteral("aws-appsync-event-ws"), QStringLiteral("header-") % QString::fromLatin1(header)});
    m_socket = std::make_unique<QWebSocket>();
    QWebSocket *socket = m_socket.get();
    const QString tokenText = *token;
    connect(socket, &QWebSocket::connected, this, [this, generation] { onOpened(generation); });
    // Team and token are captured, so the subscription uses the same ones as the handshake even if
    // the active team changes meanwhile.
    connect(socket, &QWebSocket::textMessageReceived, this,
            [this, generation, orgId, tokenText](const QString &text) { onMessage(generation, orgId, tokenText, text); });
    connect(socket, &QWebSocket::disconnected, this, [this, generation] { scheduleReconnect(generation); });
    // One failure can raise both error and disconnected. The first call raises the generation, so
    // the second is ignored and the delay doubles only once.
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this, generation] { scheduleReconnect(generation); });
    m_connectedOrgId = orgId;
    m_lastActivityMs = m_clock.monotonicMs();
    // Watched from the start, so that a handshake that never ends is caught as silence too.
    m_watchdog->disconnect(this);
    // Checked every 30 s against a limit of 90 s, so silence is noticed at most about 120 s after
    // the last message.
    connect(m_watchdog.get(), &ClockTimer::timeout, this, [this, generation] {
        if (m_clock.monotonicMs() - m_lastActivityMs > kSilenceMs)
            scheduleReconnect(generation);
    });
    m_watchdog->start(kWatchdogMs);
    // Opened last, when all handlers and the watchdog are in place.
    socket->open(QNetworkRequest(*m_url), options);
}

void TeamEventsService::onOpened(quint64 generation)
{
    if (generation != m_generation || !m_socket)
        return;
    m_lastActivityMs = m_clock.monotonicMs();
    m_socket->sendTextMessage(QStringLiteral("{\"type\":\"connection_init\"}"));
}

void TeamEventsService::onMessage(quint64 generation, const QString &orgId, const QString &token, const QString &text)
{
    if (generation != m_generation || !m_socket)
        return;
    // Stamped before parsing, so any text, even an unreadable one, counts as a sign of life.
    m_lastActivityMs = m_clock.monotonicMs();
    const auto message = readRealtimeMessage(text, m_deviceId);
    if (!message)
        return;
    const QString &type = message->type;
    if (type == QLatin1String("connection_ack")) {
        const OrderedJson subscribe = OrderedJson::object({{"type", "subscribe"},
                                                           {"id", QString(QStringLiteral("teams-") % orgId)},
                                                           {"channel", QString(QStringLiteral("/teams/") % orgId)},
                                                           {"authorization", authorisation(m_settings.apiHost, token)}});
        m_socket->sendTextMessage(subscribe.toJsonString());
    } else if (type == QLatin1String("subscribe_success")) {
        // The delay is reset here and not on opening; a server that accepts connections but
        // refuses the subscription therefore keeps meeting longer waits.
        m_reconnectDelayMs = kFirstReconnectMs;
    } else if (type == QLatin1String("subscribe_error")) {
        scheduleReconnect(generation);
    }
    if (message->shareSync)
        scheduleShareSync();
    if (message->membershipSync)
        scheduleMembershipSync();
}

void TeamEventsService::scheduleShareSync()
{
    if (!m_shareSyncTimer->isActive())
        m_shareSyncTimer->start(kBurstMs);
}

void TeamEventsService::scheduleMembershipSync()
{
    if (!m_membershipSyncTimer->isActive())
        m_membershipSyncTimer->start(kBurstMs);
}

void TeamEventsService::scheduleReconnect(quint64 generation)
{
    if (generation != m_generation)
        return;
    // Must come before the start below, because it stops the reconnect timer.
    disconnectSocket();
    m_reconnectTimer->start(m_reconnectDelayMs);
    // Successive waits are 5, 10, 20, 40, 80 and then 120 s.
    m_reconnectDelayMs = std::min(m_reconnectDelayMs * 2, kMaxReconnectMs);
}

// The two sync timers are left running, so a sync already asked for still happens after the
// connection is gone.
void TeamEventsService::disconnectSocket()
{
    ++m_generation;
    m_reconnectTimer->stop();
    m_watchdog->stop();
    m_connectedOrgId.reset();
    if (!m_socket)
        return;
    // Moved out first, so m_socket is already null if close() leads back into this object;
    // detaching the signals keeps a deliberate close from scheduling a reconnect.
    std::unique_ptr<QWebSocket> socket = std::move(m_socket);
    socket->disconnect(this);
    socket->close();
    // This can run inside one of the socket's own signals, so the socket must not be deleted on
    // the spot.
    socket.release()->deleteLater();
}

}  // namespace qf
