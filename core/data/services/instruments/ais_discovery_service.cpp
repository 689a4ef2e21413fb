// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/instruments/ais_discovery_service.h"

#include "core/data/services/instruments/nmea_stream_service.h"
#include "core/utils/build_settings.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QStringDecoder>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

#include <QCoro/QCoroSignal>

#include <algorithm>
#include <vector>

namespace qf {

// Finds instrument feeds by listening on UDP ports and connecting over TCP, and reports those
// whose data holds a recognised sentence. scan() runs its stages one after another: UDP ports,
// simulators if asked for, gateways, then the local subnet. Each stage starts groups of probe
// coroutines that share the cancel flag and the counters of the service, and endpoint keys keep a
// feed from being reported twice. A coroutine can outlive the service, so scan(), probeBatchAll()
// and probe() test a weak reference to m_life after waiting, before they touch members again. Run
// one scan at a time, because a new one resets the shared state.
AisEndpoint AisEndpoint::withCapabilities(const NmeaCapabilities &c) const
{
    AisEndpoint e = *this;
    e.capabilities = c;
    return e;
}

QString endpointKey(bool isUdp, const QString &host, int port)
{
    return isUdp ? QStringLiteral("udp:%1").arg(port) : QStringLiteral("tcp:%1:%2").arg(host).arg(port);
}

QString AisEndpoint::key() const { return endpointKey(isUdp, host, port); }

QString AisEndpoint::toString() const
{
    return isUdp ? QStringLiteral("UDP:%1").arg(port) : QStringLiteral("%1:%2").arg(host).arg(port);
}

namespace {

AisEndpoint tcp(const char *host, int port, const char *label)
{
    return AisEndpoint{QString::fromLatin1(host), port, QString::fromUtf8(label), {}, false};
}

// Closes the socket now and frees it from the event loop: it may be inside one of its signals.
void drop(QAbstractSocket *socket)
{
    // Handlers are detached first, so that signals raised by abort() do not reach a probe that has
    // already finished waiting.
    socket->disconnect();
    socket->abort();
    socket->deleteLater();
}

}  // namespace

// The eight simulators and thirteen gateways match the default batch sizes in DiscoveryTimeouts,
// so each table is probed in a single batch. A longer table spills into a second batch, which adds
// its own connect and listen time to the scan.
DiscoveryTables DiscoveryTables::defaults(bool loopbackOnly)
{
    DiscoveryTables t;
    t.udpPorts = {2000, 10110, 10111, 10112, 1456, 5000};
    t.simulators = {
        tcp("127.0.0.1", 2000, "Sim SF Ferry"),      tcp("127.0.0.1", 2001, "Sim Container"),
        tcp("127.0.0.1", 2002, "Sim Fishing"),       tcp("127.0.0.1", 2003, "Sim Pilot"),
        tcp("127.0.0.1", 2004, "Sim Own-ship AIVDO"), tcp("127.0.0.1", 10110, "Sim GPS Primary"),
        tcp("127.0.0.1", 10111, "Sim GPS Failover"), tcp("127.0.0.1", 10112, "Sim GPS UDP"),
    };
    // Returning here leaves the gateway and sweep lists empty, and scan() then has nothing to
    // probe in those stages.
    if (loopbackOnly)
        return t;
    t.gateways = {
        tcp("192.168.15.1", 39150, "Vesper XB-8000"),
        tcp("10.1.1.1", 39150, "Vesper Cortex"),
        tcp("192.168.1.1", 2000, "Digital Yacht"),
        tcp("169.254.1.1", 2000, "Digital Yacht (legacy)"),
        tcp("192.168.1.100", 2000, "Quark-elec"),
        tcp("192.168.2.1", 5000, "em-trak"),
        tcp("192.168.50.1", 49200, "em-trak B400"),
        tcp("192.168.4.1", 1456, "Yacht Devices"),
        tcp("192.168.4.1", 60001, "Actisense W2K"),
        tcp("10.0.0.1", 10110, "Shipmodul MiniPlex"),
        tcp("172.31.24.4", 10000, "Furuno FA-170"),
        tcp("192.168.10.1", 2947, "vYacht"),
        tcp("192.168.1.99", 10110, "Brookhouse iMux"),
    };
    t.sweepPorts = {2000, 2001, 2002, 2003, 2004, 10110, 10111, 10112, 39150, 5000,
                    1456, 60001, 60002, 60003, 49200, 3000, 10000, 2947, 20220};
    return t;
}

// In the offline configuration the empty prefix and the empty sweep list each suffice to stop the
// subnet sweep, and the machine's interfaces are not queried.
AisDiscoveryService::AisDiscoveryService(QObject *parent)
    : AisDiscoveryService(DiscoveryTables::defaults(build::kOffline),
                          build::kOffline ? PrefixProvider([] { return std::optional<QString>(); })
                                          : PrefixProvider(&AisDiscoveryService::localSubnetPrefix),
                          DiscoveryTimeouts{}, parent)
{
}

AisDiscoveryService::AisDiscoveryService(DiscoveryTables tables, PrefixProvider prefix, DiscoveryTimeouts timeouts,
                                         QObject *parent)
    : QObject(parent), m_tables(std::move(tables)), m_prefix(std::move(prefix)), m_timeouts(timeouts)
{
}

// Only weak references to m_life are handed out, so resetting it makes expired() true in every
// coroutine that is still suspended. Those coroutines resume later from the event loop and must
// then leave without using members.
AisDiscoveryService::~AisDiscoveryService()
{
    m_life.reset();
    m_cancelled = true;
}

bool AisDiscoveryService::isPrivateIpv4(const QString &address)
{
    const QStringList parts = address.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    int n[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        n[i] = parts[i].toInt(&ok);
        if (!ok)
            return false;
    }
    return n[0] == 10 || (n[0] == 192 && n[1] == 168) || (n[0] == 172 && n[1] >= 16 && n[1] <= 31);
}

std::optional<QString> AisDiscoveryService::localSubnetPrefix()
{
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &i : interfaces) {
        for (const QNetworkAddressEntry &entry : i.addressEntries()) {
            if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            const QString ip = entry.ip().toString();
            if (!isPrivateIpv4(ip))
                continue;
            const QStringList parts = ip.split(QLatin1Char('.'));
            return parts.mid(0, 3).join(QLatin1Char('.'));
        }
    }
    return std::nullopt;
}

// Looks for the start marker anywhere in a line, so a prefix before the sentence does no harm. The
// type is the three characters after the marker and a two-letter talker: in "!AIVDM,1" the marker
// is at 0 and the type at 3 to 5. A last line without a line feed is examined too, which lets
// probe() pass in partial data.
NmeaCapabilities AisDiscoveryService::capabilitiesFrom(QStringView text)
{
    static const QStringView gnssTypes[] = {u"RMC", u"GGA", u"GLL", u"GNS", u"VTG", u"HDT", u"THS"};
    NmeaCapabilities caps;
    qsizetype start = 0;
    // The comparison includes the size itself; after the last line, start becomes size + 1 and the
    // loop ends. Empty text makes one pass with an empty line, which the length test skips.
    while (start <= text.size()) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        const QStringView line = text.sliced(start, end - start).trimmed();
        start = end + 1;
        if (line.size() < 6)
            continue;
        const qsizetype bang = line.indexOf(u'!');
        if (bang >= 0 && line.size() >= bang + 6) {
            const QStringView type = line.sliced(bang + 3, 3);
            if (type == u"VDM")
                caps.ais = true;
            else if (type == u"VDO")
                caps.ais = caps.gnss = true;
        }
        const qsizetype dollar = line.indexOf(u'$');
        // A dollar sentence also needs a comma somewhere in the line, so a bare "$GPRMC" does not
        // count yet.
        if (dollar >= 0 && line.size() >= dollar + 6 && line.contains(u',')) {
            const QStringView type = line.sliced(dollar + 3, 3);
            if (std::find(std::begin(gnssTypes), std::end(gnssTypes), type) != std::end(gnssTypes))
                caps.gnss = true;
        }
    }
    return caps;
}

QString AisDiscoveryService::progressLabel(const AisEndpoint &e)
{
    return (e.isUdp ? QStringLiteral("UDP ") : QStringLiteral("TCP ")) + e.host + QLatin1Char(':')
           + QString::number(e.port);
}

QString AisDiscoveryService::udpLabel(const QString &sender, int port) const
{
    for (const AisEndpoint &g : m_tables.gateways)
        if (g.host == sender && g.port == port && g.label)
            return *g.label;
    if (sender == QLatin1String("127.0.0.1") || sender == QLatin1String("0.0.0.0")) {
        for (const AisEndpoint &s : m_tables.simulators)
            if (s.port == port && s.label)
                return *s.label;
    }
    if (sender == QLatin1String("127.0.0.1"))
        return QStringLiteral("UDP :%1").arg(port);
    return QStringLiteral("UDP %1:%2").arg(sender).arg(port);
}

// The arguments are taken by value because the coroutine suspends, and references to a caller's
// temporaries would dangle by the time it resumes.
QCoro::Task<QList<AisEndpoint>> AisDiscoveryService::scan(QSet<QString> knownKeys, bool includeSimulators,
                                                          std::function<void(const QString &)> onProgress)
{
    const std::weak_ptr<int> life = m_life;
    // Clears a cancel left over from an earlier scan; a cancel() issued before this call therefore
    // has no effect on it.
    m_cancelled = false;
    m_open = 0;
    m_peakOpen = 0;
    if (!onProgress)
        onProgress = [](const QString &) {};
    QList<AisEndpoint> results;
    QSet<QString> seen = knownKeys;
    // The first endpoint with a given key wins. Inserting into seen also keeps the later stages
    // from probing it again.
    const auto keep = [&](const QList<AisEndpoint> &found) {
        for (const AisEndpoint &e : found) {
            if (seen.contains(e.key()))
                continue;
            seen.insert(e.key());
            results.append(e);
        }
    };
    // Filters against the keys known at the time of the call, so it must run after the previous
    // stage has been kept. A gateway found earlier is left out of the sweep, but one that stayed
    // silent is tried again there.
    const auto unseen = [&](const QList<AisEndpoint> &candidates) {
        QList<AisEndpoint> out;
        for (const AisEndpoint &e : candidates)
            if (!seen.contains(e.key()))
                out.append(e);
        return out;
    };
    // Awaits one step of the scan and keeps what it found; false when the service went meanwhile.
    const auto step = [&](QCoro::Task<QList<AisEndpoint>> probing) -> QCoro::Task<bool> {
        const QList<AisEndpoint> found = co_await std::move(probing);
        if (life.expired())
            co_return false;
        keep(found);
        co_return true;
    };

    QList<int> udpPorts;
    for (int port : std::as_const(m_tables.udpPorts))
        if (!seen.contains(endpointKey(true, {}, port)))
            udpPorts.append(port);
    {
        auto udp = step(probeUdpPorts(udpPorts, onProgress));
        // A false result means the service is gone, so the scan must return before it reads
        // m_cancelled below. The results list lives in the coroutine and can still be handed back.
        if (!co_await std::move(udp))
            co_return results;
    }
    if (m_cancelled)
        co_return results;

    if (includeSimulators) {
        auto sims = step(probeBatchAll(unseen(m_tables.simulators), m_timeouts.probeBatch, m_timeouts.connectMs,
                                       m_timeouts.listenMs, onProgress));
        if (!co_await std::move(sims))
            co_return results;
        if (m_cancelled)
            co_return results;
    }

    {
        auto gateways = step(probeBatchAll(unseen(m_tables.gateways), m_timeouts.gatewayBatch, m_timeouts.connectMs,
                                           m_timeouts.listenMs, onProgress));
        if (!co_await std::move(gateways))
            co_return results;
    }
    if (m_cancelled)
        co_return results;

    // The prefix is asked for only now, so the sweep uses the network as it is after the earlier
    // stages.
    const std::optional<QString> prefix = m_prefix ? m_prefix() : std::nullopt;
    if (prefix && !m_tables.sweepPorts.isEmpty()) {
        QList<AisEndpoint> candidates;
        // With the default tables this gives 254 hosts times 19 ports, or 4826 candidates less the
        // known ones. In batches of 64 that is at most 76 batches of up to about 1.6 seconds each,
        // which is why the sweep has shorter time-outs of its own. Hosts 0 and 255 are the network
        // and broadcast addresses of a /24.
        for (int host = 1; host <= 254; ++host)
            for (int port : std::as_const(m_tables.sweepPorts))
                candidates.append(AisEndpoint{*prefix + QLatin1Char('.') + QString::number(host), port, {}, {}, false});
        auto sweep = step(probeBatchAll(unseen(candidates), m_timeouts.sweepBatch, m_timeouts.sweepConnectMs,
                                        m_timeouts.sweepListenMs, onProgress));
        // The outcome is ignored because nothing after this stage uses the service.
        co_await std::move(sweep);
    }
    co_return results;
}

QCoro::Task<QList<AisEndpoint>> AisDiscoveryService::probeUdpPorts(QList<int> ports,
                                                                   std::function<void(const QString &)> onProgress)
{
    QList<AisEndpoint> found;
    if (ports.isEmpty())
        co_return found;
    // All ports listen at the same time; each task starts at once and runs to its first wait.
    std::vector<QCoro::Task<std::optional<AisEndpoint>>> probes;
    for (int port : std::as_const(ports))
        probes.push_back(probeUdp(port, onProgress));
    // The tasks are awaited in port order, but they already run side by side, so the stage lasts
    // about one listen time-out and not one per port.
    for (auto &p : probes) {
        const auto result = co_await std::move(p);
        if (result)
            found.append(*result);
    }
    co_return found;
}

QCoro::Task<std::optional<AisEndpoint>> AisDiscoveryService::probeUdp(int port,
                                                                      std::function<void(const QString &)> onProgress)
{
    const std::weak_ptr<int> life = m_life;
    if (m_cancelled)
        co_return std::nullopt;
    onProgress(progressLabel(AisEndpoint{QStringLiteral("0.0.0.0"), port, {}, {}, true}));
    std::unique_ptr<QUdpSocket> socket = bindUdpListener(port, true);
    if (!socket)
        socket = bindUdpListener(port, false);
    if (!socket)
        co_return std::nullopt;
    // The coroutine takes over the raw pointer, because the socket has to be freed through drop()
    // and not by a direct delete.
    QUdpSocket *udp = socket.release();

    detail::ConnectWait wait;
    std::optional<AisEndpoint> result;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &wait, [&wait] { wait.finish(false); });
    const auto readPending = [&] {
        // Datagrams without a known sentence are discarded and listening goes on; the first one
        // that matches ends the wait.
        while (!wait.done && udp->hasPendingDatagrams()) {
            const QNetworkDatagram d = udp->receiveDatagram();
            const NmeaCapabilities caps = capabilitiesFrom(QString::fromUtf8(d.data()));
            if (!caps.any())
                continue;
            // An IPv4 sender may show up in IPv6-mapped form, such as ::ffff:192.168.1.5. It is
            // turned back into plain IPv4 text so that udpLabel() can match it with the tables.
            QHostAddress sender = d.senderAddress();
            bool mapped = false;
            const quint32 v4 = sender.toIPv4Address(&mapped);
            const QString host = mapped ? QHostAddress(v4).toString() : sender.toString();
            result = AisEndpoint{host, port, udpLabel(host, port), caps, true};
            wait.finish(true);
        }
    };
    QObject::connect(udp, &QIODevice::readyRead, &wait, readPending);
    QObject::connect(udp, &QAbstractSocket::errorOccurred, &wait, [&wait] { wait.finish(false); });
    timer.start(int(m_timeouts.udpListenMs));
    // Reads what arrived before readyRead was connected; no further signal might come for it.
    readPending();
    // If the wait has already finished, its signal has been and gone, and awaiting it would hang.
    if (!wait.done)
        co_await qCoro(&wait, &detail::ConnectWait::finished);
    timer.stop();
    drop(udp);
    if (life.expired())
        co_return std::nullopt;
    co_return result;
}

QCoro::Task<QList<AisEndpoint>> AisDiscoveryService::probeBatchAll(QList<AisEndpoint> endpoints, int batchSize,
                                                                   qint64 connectMs, qint64 listenMs,
                                                                   std::function<void(const QString &)> onProgress)
{
    const std::weak_ptr<int> life = m_life;
    QList<AisEndpoint> kept;
    // A batch size of zero or less would keep the loop from advancing, so at least one endpoint is
    // taken each time.
    batchSize = std::max(1, batchSize);
    // Cancelling takes effect here, between batches; probes that are already running finish or
    // time out first.
    for (qsizetype start = 0; start < endpoints.size() && !m_cancelled; start += batchSize) {
        const qsizetype end = std::min(endpoints.size(), start + batchSize);
        onProgress(progressLabel(endpoints[start]));
        std::vector<QCoro::Task<std::optional<AisEndpoint>>> probes;
        for (qsizetype i = start; i < end; ++i)
            probes.push_back(probe(endpoints[i], connectMs, listenMs, onProgress));
        // The next batch starts only when the slowest probe of this one is done, which limits the
        // open sockets to the batch size.
        for (auto &p : probes) {
            const auto result = co_await std::move(p);
            if (life.expired())
                co_return kept;
            if (result)
                kept.append(*result);
        }
    }
    co_return kept;
}

// Works in two phases on one socket: wait for the connection, then listen. The capabilities
// collected decide the result, so a time-out or a closed connection after a useful sentence still
// yields a feed.
QCoro::Task<std::optional<AisEndpoint>> AisDiscoveryService::probe(AisEndpoint endpoint, qint64 connectMs,
                                                                   qint64 listenMs,
                                                                   std::function<void(const QString &)> onProgress)
{
    const std::weak_ptr<int> life = m_life;
    if (m_cancelled)
        co_return std::nullopt;
    onProgress(progressLabel(endpoint));
    // The socket has no parent, so destroying the service does not delete it while a probe waits
    // on it; the drop() call below frees it.
    auto *socket = new QTcpSocket;
    ++m_open;
    m_peakOpen = std::max(m_peakOpen, m_open);

    detail::ConnectWait connected;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &connected, [&connected] { connected.finish(false); });
    QObject::connect(socket, &QTcpSocket::connected, &connected, [&connected] { connected.finish(true); });
    QObject::connect(socket, &QAbstractSocket::errorOccurred, &connected, [&connected] { connected.finish(false); });
    // The handlers are connected and the timer is started before the connect call, so that an
    // early failure is not missed.
    timer.start(int(connectMs));
    socket->connectToHost(endpoint.host, quint16(endpoint.port), QIODevice::ReadOnly);
    if (!connected.done)
        co_await qCoro(&connected, &detail::ConnectWait::finished);
    timer.stop();
    // This removes the signal handlers of the connect phase; it does not close the connection.
    socket->disconnect();

    NmeaCapabilities caps;
    if (connected.ok && !life.expired()) {
        // Only the tail after the last line feed is kept: a flag once seen stays set.
        detail::ConnectWait listened;
        // The decoder keeps its state between reads, so a UTF-8 character split over two reads is
        // still decoded whole.
        QStringDecoder decoder(QStringDecoder::Utf8);
        QString pending;
        const auto take = [&] {
            const QByteArray bytes = socket->readAll();
            if (bytes.isEmpty())
                return;
            pending += decoder.decode(bytes);
            const NmeaCapabilities seen = capabilitiesFrom(pending);
            caps.ais = caps.ais || seen.ais;
            caps.gnss = caps.gnss || seen.gnss;
            const qsizetype lastFeed = pending.lastIndexOf(u'\n');
            if (lastFeed >= 0)
                pending.remove(0, lastFeed + 1);
            // Listening ends early only when both kinds were seen. With one kind it goes on until
            // the time-out, in case the other one follows.
            if (caps.ais && caps.gnss)
                listened.finish(true);
        };
        QObject::connect(&timer, &QTimer::timeout, &listened, [&listened] { listened.finish(false); });
        QObject::connect(socket, &QIODevice::readyRead, &listened, take);
        QObject::connect(socket, &QAbstractSocket::disconnected, &listened, [&listened] { listened.finish(false); });
        QObject::connect(socket, &QAbstractSocket::errorOccurred, &listened, [&listened] { listened.finish(false); });
        timer.start(int(listenMs));
        // Bytes may have arrived before readyRead was connected. They are read before the state
        // check, so data from a peer that sent and closed at once still counts.
        take();
        // A close that happened before the handlers were connected raises no new signal, and
        // without this check the probe would wait out the whole listen time.
        if (socket->state() != QAbstractSocket::ConnectedState)
            listened.finish(false);
        if (!listened.done)
            co_await qCoro(&listened, &detail::ConnectWait::finished);
        timer.stop();
        socket->disconnect();
    }
    drop(socket);
    if (life.expired())
        co_return std::nullopt;
    // Must follow the expiry check, because the counter belongs to the service.
    --m_open;
    if (!caps.any())
        co_return std::nullopt;
    co_return endpoint.withCapabilities(caps);
}

}  // namespace qf
