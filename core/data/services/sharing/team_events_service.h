// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QWebSocket;

namespace qf {

class AuthService;
class Clock;
class ClockTimer;
class DeviceIdService;
class MembershipService;

// One realtime connection to the active team's event channel. It carries no data: an event from
// another device makes the application run a share sync or a membership refresh, each once per
// burst, kBurstMs after the burst's first event; events this device caused are ignored.
//
// Idle -> connecting -> open (subscribed after "connection_ack") -> waiting to reconnect after a
// failure, the end of the stream, a "subscribe_error" or kSilenceMs without a message; the wait
// starts at kFirstReconnectMs and doubles up to kMaxReconnectMs until a "subscribe_success".
// Every connect and disconnect raises a generation number; callbacks and timers of an older one
// are ignored. The handshake carries the id token: neither it nor the subprotocols are logged.
// What one realtime message asks of the application. Pure, so that a fuzzer can drive it.
struct RealtimeMessage {
    QString type;
    bool shareSync = false;       // an item changed on another device (or could not be read)
    bool membershipSync = false;  // the memberships changed on another device
};
// None when the text is not a JSON object. Events naming ownDeviceId ask for nothing.
std::optional<RealtimeMessage> readRealtimeMessage(const QString &text, const std::optional<QString> &ownDeviceId);

class TeamEventsService final : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kFirstReconnectMs = 5000;
    static constexpr qint64 kMaxReconnectMs = 120000;
    static constexpr qint64 kSilenceMs = 90000;
    static constexpr qint64 kWatchdogMs = 30000;
    static constexpr qint64 kBurstMs = 2000;

    struct Settings {
        QString apiHost;  // the events API's HTTP host name
        // The WebSocket URL: "wss://" always, "ws://" only for a loopback host. Empty: derived
        // from apiHost.
        QUrl realtimeUrl;
        static Settings configured();
    };
    // The URL to open, or none when the settings name no usable one.
    static std::optional<QUrl> realtimeUrlFor(const Settings &settings);

    TeamEventsService(Settings settings, AuthService &auth, DeviceIdService &deviceIds, MembershipService &memberships,
                      Clock &clock, QObject *parent = nullptr);
    ~TeamEventsService() override;

    bool isConfigured() const;
    // Connects, reconnects or disconnects as the account and the active team require.
    QCoro::Task<void> refresh();

    std::function<QCoro::Task<void>()> onShareSync;
    std::function<QCoro::Task<void>()> onMembershipChange;

    // For tests and diagnostics.
    bool hasSocket() const { return m_socket != nullptr; }
    std::optional<QString> connectedOrgId() const { return m_connectedOrgId; }
    qint64 reconnectDelayMs() const { return m_reconnectDelayMs; }
    bool isReconnectPending() const;

private:
    std::optional<QString> targetOrgId() const;
    QCoro::Task<void> connectTo(QString orgId);
    void onOpened(quint64 generation);
    void onMessage(quint64 generation, const QString &orgId, const QString &token, const QString &text);
    void scheduleShareSync();
    void scheduleMembershipSync();
    void scheduleReconnect(quint64 generation);
    void disconnectSocket();

    const Settings m_settings;
    const std::optional<QUrl> m_url;
    AuthService &m_auth;
    DeviceIdService &m_deviceIds;
    MembershipService &m_memberships;
    Clock &m_clock;

    std::unique_ptr<QWebSocket> m_socket;
    std::optional<QString> m_connectedOrgId;
    std::optional<QString> m_deviceId;
    quint64 m_generation = 0;
    qint64 m_lastActivityMs;  // monotonic
    qint64 m_reconnectDelayMs = kFirstReconnectMs;
    std::unique_ptr<ClockTimer> m_reconnectTimer;
    std::unique_ptr<ClockTimer> m_watchdog;
    std::unique_ptr<ClockTimer> m_shareSyncTimer;
    std::unique_ptr<ClockTimer> m_membershipSyncTimer;
};

}  // namespace qf
