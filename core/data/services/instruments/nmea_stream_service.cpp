// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/instruments/nmea_stream_service.h"

#include "core/data/services/app/telemetry_service.h"
#include "core/data/services/instruments/serial_backend.h"
#include "core/data/services/instruments/serial_port.h"
#include "core/utils/clock.h"

#include <QDebug>
#include <QNetworkDatagram>
#include <QTcpSocket>
#include <QUdpSocket>

#include <QCoro/QCoroSignal>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <exception>
#include <type_traits>

namespace qf {

// Keeps one link to an instrument source over TCP, UDP or serial and turns the received bytes into
// lines and link states. connectConfig queues an attempt; runConnect closes the old transport,
// opens the new one and subscribes to its data, which passes through the line buffer to the lines
// signal. A lost or silent transport ends in fail(), which closes it and sets the error state.
// Coroutines can outlast the link or be overtaken, so after a wait they check m_life for
// destruction and compare m_generation for a newer connect or disconnect before touching members.
QString nmeaLinkStatusName(NmeaLinkStatus status)
{
    switch (status) {
    case NmeaLinkStatus::disconnected:
        return QStringLiteral("disconnected");
    case NmeaLinkStatus::connecting:
        return QStringLiteral("connecting");
    case NmeaLinkStatus::connected:
        return QStringLiteral("connected");
    case NmeaLinkStatus::error:
        return QStringLiteral("error");
    }
    // Reached only by a value outside the enum.
    return QStringLiteral("disconnected");
}

void detail::ConnectWait::finish(bool success)
{
    // The first result wins: the socket, the timeout, disconnect() and the destructor can all call
    // this. done is set before the signal, so a call made from a listener has no effect either.
    if (done)
        return;
    done = true;
    ok = success;
    Q_EMIT finished();
}

namespace {

// Sockets and waits are often dropped from inside their own signals, so they go by deleteLater.
// A socket is closed at once, so that its port is free when the link reports the new state.
template <typename T>
void dropNow(T *o)
{
    // Subscriptions are cut first, so that abort() cannot report a lost connection to the link
    // that is dropping the socket.
    o->disconnect();
    if constexpr (std::is_base_of_v<QAbstractSocket, T>)
        o->abort();
    o->deleteLater();
}

template <typename T>
void dropLater(std::unique_ptr<T> &object)
{
    // release() empties the member before the object is touched, so code that runs meanwhile finds
    // no transport there.
    if (T *o = object.release())
        dropNow(o);
}

template <typename T>
struct LaterDeleter {
    // For objects owned by a coroutine's frame: when the coroutine ends early, they are dropped in
    // the same way as members.
    void operator()(T *o) const { dropNow(o); }
};

bool sameEndpoint(const NmeaSourceConfig &a, const NmeaSourceConfig &b)
{
    // Compares the endpoint alone, so a new name, other kinds or other antenna offsets do not
    // reopen a link. Fields the transport does not use count too: another host makes a UDP source
    // different.
    return a.transport == b.transport && a.host == b.host && a.port == b.port && a.serialPort == b.serialPort
           && a.baudRate == b.baudRate;
}

}  // namespace

// Qt cannot ask for SO_REUSEPORT on every platform, so the socket is made here and handed over.
std::unique_ptr<QUdpSocket> bindUdpListener(int port, bool reusePort)
{
    // Until Qt takes the descriptor over, it must be closed by hand on each way out.
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return nullptr;
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (reusePort)
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    // A port that is already taken shows up here; connectUdp answers a null result by trying
    // again.
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return nullptr;
    }
    auto socket = std::make_unique<QUdpSocket>();
    // From success on, the QUdpSocket owns the descriptor and closes it.
    if (!socket->setSocketDescriptor(fd, QAbstractSocket::BoundState, QIODevice::ReadWrite)) {
        ::close(fd);
        return nullptr;
    }
    return socket;
}

NmeaStreamService::NmeaStreamService(Clock &clock, SerialBackend &serial, QObject *parent)
    : QObject(parent), m_clock(clock), m_serial(serial)
{
}

NmeaStreamService::NmeaStreamService(QObject *parent)
    : NmeaStreamService(Clock::system(), SerialBackend::system(), parent)
{
}

NmeaStreamService::~NmeaStreamService()
{
    // Suspended attempts wake, see that the link is gone and end without touching it.
    m_life.reset();
    ++m_generation;
    if (m_pendingConnect)
        m_pendingConnect->finish(false);
    Q_EMIT m_chain->advanced();
    for (const auto &c : std::as_const(m_dataConnections))
        QObject::disconnect(c);
    stopHeartbeat();
    dropLater(m_tcp);
    dropLater(m_udp);
    m_serialHandle.reset();  // joins the reader's worker
}

// Lets attempts run one at a time in the order of their calls. The parameters are held by value in
// the coroutine's frame, so the chain and the life token can still be used after the owner is
// gone.
QCoro::Task<void> detail::runInTurn(std::shared_ptr<AttemptChain> chain, std::weak_ptr<int> life,
                                    std::function<QCoro::Task<void>()> attempt, OwnerGone whenGone)
{
    // With serving at 3, tickets 3, 4 and 5 mean that 3 runs while 4 and 5 wait. When 3 ends, 4
    // finds its number and 5 goes back to waiting.
    const quint64 ticket = chain->nextTicket++;
    while (ticket != chain->serving) {
        co_await qCoro(chain.get(), &detail::AttemptChain::advanced);
        if (life.expired())
            co_return;
    }
    std::exception_ptr failure;
    try {
        auto running = attempt();
        co_await std::move(running);
    } catch (...) {
        // Kept rather than thrown on at once, because the turn must be passed first; otherwise one
        // failed attempt would block those queued behind it.
        failure = std::current_exception();
    }
    // With endQuietly, a failure of an attempt whose owner is gone is dropped here as well.
    if (whenGone == OwnerGone::endQuietly && life.expired())
        co_return;
    ++chain->serving;
    Q_EMIT chain->advanced();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> NmeaStreamService::connectConfig(NmeaSourceConfig source)
{
    // The lambda moves its source out, so it is good for a single call, which is what runInTurn
    // makes.
    auto attempt = detail::runInTurn(
        m_chain, m_life, [this, source = std::move(source)]() mutable { return runConnect(std::move(source)); },
        detail::OwnerGone::endQuietly);
    co_await std::move(attempt);
}

QCoro::Task<void> NmeaStreamService::runConnect(NmeaSourceConfig source)
{
    const std::weak_ptr<int> life = m_life;
    if (m_disposed)
        co_return;
    // Only a connected link is left alone. The same endpoint in the connecting or error state is
    // closed and opened again.
    if (m_status == NmeaLinkStatus::connected && m_source && sameEndpoint(*m_source, source)) {
        reportConnect(source, QStringLiteral("skipped_same"), 0, std::nullopt);
        co_return;
    }
    // From here on, work that still holds an older number counts as overtaken and stops at its
    // next check.
    const int generation = ++m_generation;
    const qint64 startedMs = m_clock.monotonicMs();
    const auto elapsed = [&] { return m_clock.monotonicMs() - startedMs; };

    stopHeartbeat();
    {
        auto closing = closeTransport();
        co_await std::move(closing);
    }
    // disconnect() does not wait for its turn, so it may have run while the old port was closing.
    // Leaving before m_source is set keeps its result intact.
    if (life.expired() || generation != m_generation)
        co_return;
    // Set before the first status change, because setStatus reports to telemetry only when a
    // source is known, and the connect methods read their endpoint from it.
    m_source = source;

    if (!source.hasValidEndpoint()) {
        setStatus(NmeaLinkStatus::error);
        reportConnect(source, QStringLiteral("invalid_endpoint"), elapsed(), QStringLiteral("invalid_endpoint"));
        co_return;
    }
    setStatus(NmeaLinkStatus::connecting);
    // C++ does not allow co_await inside a catch handler, so the exception is carried out of it
    // and the closing is done below.
    std::exception_ptr failure;
    try {
        switch (source.transport) {
        case NmeaTransport::tcp: {
            auto tcp = connectTcp(life, generation);
            co_await std::move(tcp);
            break;
        }
        case NmeaTransport::udp:
            connectUdp(generation);
            break;
        case NmeaTransport::serial: {
            auto serial = connectSerial(generation);
            co_await std::move(serial);
            break;
        }
        }
    } catch (const std::exception &e) {
        if (!life.expired()) {
            reportConnect(source, QStringLiteral("error"), elapsed(), QString::fromLocal8Bit(e.what()));
            TelemetryService::trackException(e, std::nullopt, QStringLiteral("instruments.connect"));
        }
        failure = std::current_exception();
    }
    if (failure) {
        // Left "connecting", the link would never be retried: reconnects pass connecting links by.
        if (!life.expired() && generation == m_generation) {
            auto closing = closeTransport();
            co_await std::move(closing);
            // Checked again because closing may have waited; a newer call then owns the status.
            if (!life.expired() && generation == m_generation)
                setStatus(NmeaLinkStatus::error);
        }
        std::rethrow_exception(failure);
    }
    // An overtaken attempt ends without a report, since m_status may now belong to another one.
    if (life.expired() || generation != m_generation)
        co_return;

    // TCP counts as connected once the connection stands. UDP and serial have no such moment: they
    // remain connecting until the first data arrives and are reported as listening.
    switch (m_status) {
    case NmeaLinkStatus::connected:
        reportConnect(source, QStringLiteral("connected"), elapsed(), std::nullopt);
        break;
    case NmeaLinkStatus::connecting:
        reportConnect(source, QStringLiteral("listening"), elapsed(), std::nullopt);
        break;
    case NmeaLinkStatus::error:
        reportConnect(source, QStringLiteral("error"), elapsed(), QStringLiteral("connect_failed"));
        break;
    case NmeaLinkStatus::disconnected:
        reportConnect(source, QStringLiteral("disconnected"), elapsed(), std::nullopt);
        break;
    }
}

QCoro::Task<void> NmeaStreamService::connectTcp(std::weak_ptr<int> life, int generation)
{
    // Both objects stay with this frame until the connection stands, so every early return drops
    // them through LaterDeleter.
    std::unique_ptr<QTcpSocket, LaterDeleter<QTcpSocket>> socket(new QTcpSocket);
    std::unique_ptr<detail::ConnectWait, LaterDeleter<detail::ConnectWait>> wait(new detail::ConnectWait);
    auto *w = wait.get();
    auto timer = m_clock.createTimer();
    timer->setSingleShot(true);
    connect(socket.get(), &QTcpSocket::connected, w, [w] { w->finish(true); });
    connect(socket.get(), &QAbstractSocket::errorOccurred, w, [w] { w->finish(false); });
    bool timedOut = false;
    connect(timer.get(), &ClockTimer::timeout, w, [w, &timedOut] {
        timedOut = true;
        w->finish(false);
    });
    // Lets disconnect() and the destructor end the wait early.
    m_pendingConnect = w;
    timer->start(kTcpConnectTimeoutMs);
    socket->connectToHost(m_source->host, quint16(m_source->port));
    // The result can already be there when connectToHost returns. The signal would then be over,
    // and waiting for it would not end.
    if (!w->done)
        co_await qCoro(w, &detail::ConnectWait::finished);
    timer->stop();
    // Checked before any member is used: the link may be destroyed, or disconnect() may already
    // have cleared m_pendingConnect. The socket is aborted as the frame ends.
    if (life.expired() || generation != m_generation)
        co_return;
    m_pendingConnect = nullptr;
    if (!w->ok) {
        qDebug().noquote() << "instruments: tcp connect to" << m_source->host << m_source->port << "failed:"
                           << (timedOut ? QStringLiteral("timed out") : socket->errorString());
        setStatus(NmeaLinkStatus::error);
        auto closing = closeTransport();
        co_await std::move(closing);
        co_return;
    }

    // Ownership passes from the frame to the link, so leaving this method no longer closes the
    // socket.
    m_tcp.reset(socket.release());
    QTcpSocket *tcp = m_tcp.get();
    // Qt then takes at most one piece from the kernel per event-loop turn, so a busy feed
    // cannot hold the main loop, and each piece is cut into lines as it comes.
    tcp->setReadBufferSize(kReadPieceBytes);
    setStatus(NmeaLinkStatus::connected);
    const auto readAll = [this, tcp] {
        // Each piece may reach a listener that closes or replaces the link, so the loop asks every
        // time whether this socket is still the current one.
        while (m_tcp.get() == tcp && tcp->bytesAvailable() > 0) {
            const QByteArray bytes = tcp->read(kReadPieceBytes);
            if (bytes.isEmpty())
                return;
            receiveUtf8(bytes);
        }
    };
    m_dataConnections = {
        connect(tcp, &QIODevice::readyRead, this, readAll),
        connect(tcp, &QAbstractSocket::disconnected, this,
                [this] { startDetached(fail(QStringLiteral("the peer closed the connection"))); }),
        connect(tcp, &QAbstractSocket::errorOccurred, this,
                [this, tcp] { startDetached(fail(tcp->errorString())); }),
    };
    // The silence limit counts from the moment of connecting, so a peer that sends nothing at all
    // is dropped too.
    m_lastDataMs = m_clock.monotonicMs();
    startHeartbeat();
    // The peer may have sent or hung up before the subscription stood.
    if (tcp->bytesAvailable() > 0)
        readAll();
    if (m_tcp.get() == tcp && tcp->state() != QAbstractSocket::ConnectedState)
        startDetached(fail(QStringLiteral("the peer closed the connection")));
}

void NmeaStreamService::connectUdp(int generation)
{
    std::unique_ptr<QUdpSocket> socket;
    // Another program may hold the port; the last try shares it when that program allows it.
    for (int attempt = 0; attempt < 3 && !socket; ++attempt)
        socket = bindUdpListener(m_source->port, attempt == 2);
    if (generation != m_generation) {
        dropLater(socket);
        return;
    }
    if (!socket) {
        qDebug().noquote() << "instruments: udp port" << m_source->port << "could not be bound";
        setStatus(NmeaLinkStatus::error);
        return;  // nothing else is open: the previous transport was closed before this attempt
    }
    m_udp = std::move(socket);
    QUdpSocket *udp = m_udp.get();
    setStatus(NmeaLinkStatus::connecting);
    // Starts the silence limit, which applies to a port on which nothing ever arrives as well.
    m_lastDataMs = m_clock.monotonicMs();
    startHeartbeat();
    const int bound = m_generation;
    m_dataConnections = {
        // Every waiting datagram is taken: the socket does not signal again for ones left behind.
        connect(udp, &QIODevice::readyRead, this,
                [this, udp, bound] {
                    // A line listener can end the link in the middle of the loop; the generation
                    // and the socket are therefore compared before each datagram is read.
                    while (bound == m_generation && m_udp.get() == udp && udp->hasPendingDatagrams()) {
                        const QNetworkDatagram datagram = udp->receiveDatagram();
                        receive(decodeUtf8Lenient(datagram.data()));
                    }
                }),
        connect(udp, &QAbstractSocket::errorOccurred, this,
                [this, udp] { startDetached(fail(udp->errorString())); }),
    };
}

QCoro::Task<void> NmeaStreamService::connectSerial(int generation)
{
    // A copy, because status listeners and waits can change m_source before the report is made.
    const NmeaSourceConfig source = *m_source;
    SerialOpenResult opened = openSerialPort(m_serial, source.serialPort, source.baudRate);
    // An overtaken attempt still owns the port it has just opened and must close it.
    if (generation != m_generation) {
        auto closing = closeSerialPort(std::move(opened.handle));
        co_await std::move(closing);
        co_return;
    }
    if (!opened.ok()) {
        const QString error = opened.error.value_or(QStringLiteral("serial_open_failed"));
        qDebug().noquote() << "instruments: serial port" << source.serialPort << "failed:" << error;
        setStatus(NmeaLinkStatus::error);
        reportConnect(source, QStringLiteral("error"), 0, error);
        auto closing = closeSerialPort(std::move(opened.handle));
        co_await std::move(closing);
        co_return;
    }
    m_serialHandle = std::move(opened.handle);
    SerialReader *reader = opened.stream;
    // An open port does not prove that a device is sending; markData moves the link to connected.
    setStatus(NmeaLinkStatus::connecting);
    m_lastDataMs = m_clock.monotonicMs();
    startHeartbeat();
    m_dataConnections = {
        connect(reader, &SerialReader::chunk, this,
                [this](const QByteArray &bytes) { receive(decodeUtf8Lenient(bytes)); }),
        connect(reader, &SerialReader::failed, this,
                [this](const QString &error) { startDetached(fail(error)); }),
    };
    // Started last, so that no chunk or failure can come before the subscriptions stand.
    reader->start();
}

void NmeaStreamService::markData()
{
    // Any data counts as a sign of life, even half a line or text that is later dropped. This runs
    // before the lines go out, so listeners see the connected state first.
    m_lastDataMs = m_clock.monotonicMs();
    if (m_status == NmeaLinkStatus::connecting)
        setStatus(NmeaLinkStatus::connected);
}

void NmeaStreamService::publish(const QStringList &complete)
{
    // Taken once for the whole batch: if a listener changes the generation at the second of five
    // lines, the last three are not sent.
    const int generation = m_generation;
    for (const QString &line : complete) {
        // A listener may have closed or moved the link meanwhile.
        if (m_disposed || generation != m_generation)
            return;
        Q_EMIT lines(line);
    }
}

void NmeaStreamService::receive(const QString &text)
{
    if (text.isEmpty())
        return;
    // Used for UDP and serial, whose chunks are decoded one by one before they are cut into lines.
    markData();
    publish(m_buffer.append(text));
}

void NmeaStreamService::receiveUtf8(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    markData();
    // The buffer's counter runs on over its whole life, so the difference is what this chunk
    // added: 2 before and 5 after means 3 dropped.
    const qint64 before = m_buffer.malformedLines();
    const QStringList complete = m_buffer.appendUtf8(bytes);
    if (const qint64 dropped = m_buffer.malformedLines() - before) {
        m_malformedLines += dropped;
        qDebug().noquote() << "instruments: dropped" << dropped << "line(s) that are not UTF-8";
    }
    publish(complete);
}

QCoro::Task<void> NmeaStreamService::fail(QString reason)
{
    const std::weak_ptr<int> life = m_life;
    // Read but not raised: a loss does not overtake anything, it only has to notice whether
    // something overtook it.
    const int generation = m_generation;
    qDebug().noquote() << "instruments: link lost:" << reason;
    // Stopped before the wait, so that a later tick cannot report the same loss again.
    stopHeartbeat();
    auto closing = closeTransport();
    co_await std::move(closing);
    // A connect or disconnect that began while the port was closing owns the state now.
    if (life.expired() || generation != m_generation)
        co_return;
    setStatus(NmeaLinkStatus::error);
}

QCoro::Task<void> NmeaStreamService::closeTransport()
{
    // Moved into the frame, so that m_serialHandle is free for a newer transport while this port
    // is still closing.
    std::unique_ptr<SerialHandle> handle = std::move(m_serialHandle);
    // Cut before anything is closed, so that closing is not taken for a loss and does not call
    // fail(). The class has its own disconnect(), hence the qualified call.
    for (const auto &c : std::as_const(m_dataConnections))
        QObject::disconnect(c);
    m_dataConnections.clear();
    // Tells the reader to stop before the wait for the port to close.
    if (handle)
        handle->reader().cancel();
    dropLater(m_tcp);
    dropLater(m_udp);
    // Emptied now rather than after the port has closed: a newer transport may be filling it then.
    m_buffer.clear();
    auto closing = closeSerialPort(std::move(handle));
    co_await std::move(closing);
}

QCoro::Task<void> NmeaStreamService::disconnect()
{
    const std::weak_ptr<int> life = m_life;
    // Takes effect at once instead of queuing: the new number makes an attempt under way give up
    // at its next check.
    const int generation = ++m_generation;
    // The overtaken attempt wakes from the event loop, finds itself superseded and drops its socket.
    if (m_pendingConnect)
        m_pendingConnect->finish(false);
    m_pendingConnect = nullptr;
    stopHeartbeat();
    auto closing = closeTransport();
    co_await std::move(closing);
    if (life.expired() || generation != m_generation)
        co_return;
    // Cleared before the status changes, so this change is emitted as a signal but not sent to
    // telemetry.
    m_source.reset();
    m_lastDataMs.reset();
    setStatus(NmeaLinkStatus::disconnected);
}

QCoro::Task<void> NmeaStreamService::dispose()
{
    const std::weak_ptr<int> life = m_life;
    auto closing = disconnect();
    co_await std::move(closing);
    // Set only after disconnecting, because a disposed link emits no status and the final
    // disconnected state should still go out.
    if (!life.expired())
        m_disposed = true;
}

void NmeaStreamService::startHeartbeat()
{
    // Ends an earlier timer first, so at most one is running.
    stopHeartbeat();
    m_heartbeat = m_clock.createTimer();
    m_heartbeat->setSingleShot(false);
    connect(m_heartbeat.get(), &ClockTimer::timeout, this, &NmeaStreamService::heartbeat);
    m_heartbeat->start(kHeartbeatMs);
}

void NmeaStreamService::stopHeartbeat()
{
    if (m_heartbeat)
        m_heartbeat->stop();
    dropLater(m_heartbeat);  // may be called from the timer's own tick
}

void NmeaStreamService::heartbeat()
{
    // Only a silence longer than kSilenceLimitMs counts, and it is noticed at the next tick, up to
    // one kHeartbeatMs later. Without a recorded time nothing happens.
    if (m_lastDataMs && m_clock.monotonicMs() - *m_lastDataMs > kSilenceLimitMs)
        startDetached(fail(QStringLiteral("no data for more than 15 s")));
}

void NmeaStreamService::setStatus(NmeaLinkStatus status)
{
    // A repeated state is neither emitted nor reported, so callers may set it freely.
    if (status == m_status)
        return;
    const NmeaLinkStatus previous = m_status;
    // Stored before the signal goes out, so a listener that asks the link gets the new state.
    m_status = status;
    if (!m_disposed)
        Q_EMIT statusStream(status);
    // The host goes to telemetry only as the kind that hostKind makes of it.
    if (m_source)
        TelemetryService::trackInstrumentsLinkStatus({nmeaTransportName(m_source->transport), nmeaLinkStatusName(status),
                                                      nmeaLinkStatusName(previous), m_source->port,
                                                      TelemetryService::hostKind(m_source->host)});
}

void NmeaStreamService::reportConnect(const NmeaSourceConfig &source, const QString &outcome, qint64 durationMs,
                                      const std::optional<QString> &error)
{
    InstrumentsConnectEvent e;
    e.transport = nmeaTransportName(source.transport);
    e.outcome = outcome;
    e.durationMs = durationMs;
    e.port = source.port;
    // The rate is filled in for serial links alone; other transports leave the event's default.
    if (source.transport == NmeaTransport::serial)
        e.baudRate = source.baudRate;
    e.hostKind = TelemetryService::hostKind(source.host);
    e.error = error;
    TelemetryService::trackInstrumentsConnect(e);
}

}  // namespace qf
