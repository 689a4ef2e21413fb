// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/services/instruments/nmea_line_buffer.h"
#include "core/data/services/instruments/nmea_source_config.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QTcpSocket;
class QUdpSocket;

namespace qf {

class Clock;
class ClockTimer;
class SerialBackend;
class SerialHandle;

// Declaration order matters: the names are the telemetry values of link states.
enum class NmeaLinkStatus { disconnected, connecting, connected, error };
QString nmeaLinkStatusName(NmeaLinkStatus status);

// A datagram socket bound to 0.0.0.0 on port (address reuse on; port reuse when asked), or null.
std::unique_ptr<QUdpSocket> bindUdpListener(int port, bool reusePort);

namespace detail {
// Wakes a connect that waits on a socket, a time-out or a cancel, whichever comes first.
class ConnectWait final : public QObject {
    Q_OBJECT
public:
    bool done = false;
    bool ok = false;
    void finish(bool success);
Q_SIGNALS:
    void finished();
};

// The queue of connect attempts. Shared with the attempts that wait in it, so that they can
// still be woken (and see that the link is gone) when the link is destroyed first.
class AttemptChain final : public QObject {
    Q_OBJECT
public:
    quint64 nextTicket = 0;
    quint64 serving = 0;
Q_SIGNALS:
    void advanced();
};

// What an attempt that ran while its owner went does with the queue and its own failure.
enum class OwnerGone { endQuietly, passOn };

// Runs attempt() once every attempt queued on chain before it has ended, and then lets the next
// one run, however this one ended; what it threw is rethrown. It ends without running when life
// expired while it waited; with OwnerGone::endQuietly also without passing the turn or the
// failure on when life expired while it ran.
QCoro::Task<void> runInTurn(std::shared_ptr<AttemptChain> chain, std::weak_ptr<int> life,
                            std::function<QCoro::Task<void>()> attempt, OwnerGone whenGone);
}  // namespace detail

// One instrument link: a TCP connection, a UDP listener or a serial port, turned into trimmed,
// non-empty lines. A failure never reaches the caller; it becomes the state error, a debug line
// and telemetry, and the link stays there until it is asked to connect again: it never retries
// by itself. A link that received nothing for more than 15 s (checked every 10 s on the given
// clock) fails. Connect attempts run one after another in call order; an attempt that was
// overtaken by a newer connect or a disconnect closes what it opened and reports nothing.
class NmeaStreamService final : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kHeartbeatMs = 10'000;
    static constexpr qint64 kSilenceLimitMs = 15'000;
    static constexpr qint64 kTcpConnectTimeoutMs = 2'000;
    // A TCP socket is read in pieces of at most this many bytes, one piece per event-loop turn.
    static constexpr qint64 kReadPieceBytes = 65'536;

    explicit NmeaStreamService(Clock &clock, SerialBackend &serial, QObject *parent = nullptr);
    explicit NmeaStreamService(QObject *parent = nullptr);
    ~NmeaStreamService() override;

    NmeaLinkStatus status() const { return m_status; }
    // TCP lines dropped because they were not valid UTF-8, since the link was made.
    qint64 malformedLines() const { return m_malformedLines; }

    // Ends when this attempt has ended: open, listening or failed. Throws only what no transport
    // handled (reported first); the next attempt still runs.
    QCoro::Task<void> connectConfig(NmeaSourceConfig source);
    // Closes whatever is open and ends in disconnected; sends no link-state span.
    QCoro::Task<void> disconnect();
    // disconnect, then no more lines or states; later connects do nothing.
    QCoro::Task<void> dispose();

Q_SIGNALS:
    void lines(const QString &line);
    void statusStream(qf::NmeaLinkStatus status);

private:
    QCoro::Task<void> runConnect(NmeaSourceConfig source);
    QCoro::Task<void> connectTcp(std::weak_ptr<int> life, int generation);
    void connectUdp(int generation);
    QCoro::Task<void> connectSerial(int generation);
    void receive(const QString &text);
    void receiveUtf8(QByteArrayView bytes);
    void markData();
    void publish(const QStringList &lines);
    QCoro::Task<void> fail(QString reason);
    QCoro::Task<void> closeTransport();
    void startHeartbeat();
    void stopHeartbeat();
    void heartbeat();
    void setStatus(NmeaLinkStatus status);
    void reportConnect(const NmeaSourceConfig &source, const QString &outcome, qint64 durationMs,
                       const std::optional<QString> &error);

    Clock &m_clock;
    SerialBackend &m_serial;
    std::shared_ptr<int> m_life = std::make_shared<int>(0);
    std::optional<NmeaSourceConfig> m_source;
    NmeaLinkStatus m_status = NmeaLinkStatus::disconnected;
    int m_generation = 0;
    std::shared_ptr<detail::AttemptChain> m_chain = std::make_shared<detail::AttemptChain>();
    bool m_disposed = false;
    QPointer<detail::ConnectWait> m_pendingConnect;

    std::unique_ptr<QTcpSocket> m_tcp;
    std::unique_ptr<QUdpSocket> m_udp;
    std::unique_ptr<SerialHandle> m_serialHandle;
    QList<QMetaObject::Connection> m_dataConnections;
    NmeaLineBuffer m_buffer;
    qint64 m_malformedLines = 0;
    std::optional<qint64> m_lastDataMs;  // monotonic
    std::unique_ptr<ClockTimer> m_heartbeat;
};

}  // namespace qf
