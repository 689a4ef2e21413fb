// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace qf {

class Clock;

// What a feed was seen to carry.
struct NmeaCapabilities {
    bool ais = false;   // AIS sentences (VDM, VDO)
    bool gnss = false;  // own-position sentences (RMC, GGA, GLL, GNS, VTG, HDT, THS, or VDO)

    bool any() const { return ais || gnss; }
    friend bool operator==(const NmeaCapabilities &, const NmeaCapabilities &) = default;
};

// One candidate or found instrument feed of a network scan.
struct AisEndpoint {
    QString host;  // IPv4 text; for a UDP feed, the sender of the first matching datagram
    int port = 0;
    std::optional<QString> label;
    NmeaCapabilities capabilities;
    bool isUdp = false;

    AisEndpoint withCapabilities(const NmeaCapabilities &c) const;
    // "udp:<port>" whatever the host, "tcp:<host>:<port>" otherwise: what the scan skips.
    QString key() const;
    // "UDP:<port>", or "<host>:<port>".
    QString toString() const;

    friend bool operator==(const AisEndpoint &, const AisEndpoint &) = default;
};

// The key under which a configured source is known to a scan.
QString endpointKey(bool isUdp, const QString &host, int port);

// What a scan tries, in order, and how long it waits. The defaults are the product's tables;
// tests and the offline configuration hand in their own.
struct DiscoveryTables {
    QList<int> udpPorts;
    QList<AisEndpoint> simulators;  // TCP, probed only when asked for
    QList<AisEndpoint> gateways;    // TCP, known makers' default addresses
    QList<int> sweepPorts;          // TCP, tried on every host of the local /24

    // The full tables. With loopbackOnly (the offline configuration) only the UDP listeners and
    // the loopback simulators remain: no gateway and no sweep port.
    static DiscoveryTables defaults(bool loopbackOnly);
};

struct DiscoveryTimeouts {
    qint64 udpListenMs = 1800;
    qint64 connectMs = 2000;
    qint64 listenMs = 2500;
    qint64 sweepConnectMs = 400;
    qint64 sweepListenMs = 1200;
    int probeBatch = 8;
    int gatewayBatch = 13;
    int sweepBatch = 64;
};

// Searches the machine and its private /24 for NMEA 0183 feeds: UDP listeners on six ports at
// once, then TCP connects to simulators, known gateways and every host of the subnet in batches.
// A feed counts when data with an AIS or GNSS sentence arrives within the listen time-out.
// Probes only listen: they never write a byte. No failure leaves a scan; cancel() makes the
// running scan return what it found after the batch in progress.
class AisDiscoveryService final : public QObject {
    Q_OBJECT
public:
    // The first three parts ("192.168.1") of the first private IPv4 address of the machine's
    // interfaces, or none: no sweep.
    using PrefixProvider = std::function<std::optional<QString>()>;

    // With the defaults of this build: the full tables and the machine's interfaces, or, in the
    // offline configuration, loopback stages only and no prefix.
    explicit AisDiscoveryService(QObject *parent = nullptr);
    AisDiscoveryService(DiscoveryTables tables, PrefixProvider prefix, DiscoveryTimeouts timeouts,
                        QObject *parent = nullptr);
    ~AisDiscoveryService() override;

    // knownKeys: endpoint keys to skip. onProgress gets "UDP 0.0.0.0:<port>" or "TCP <host>:<port>"
    // as each probe starts.
    QCoro::Task<QList<AisEndpoint>> scan(QSet<QString> knownKeys, bool includeSimulators,
                                         std::function<void(const QString &)> onProgress);
    void cancel() { m_cancelled = true; }

    // The most TCP probe sockets that were open at one time during the last scan.
    int peakOpenSockets() const { return m_peakOpen; }

    // The machine's interfaces, as PrefixProvider.
    static std::optional<QString> localSubnetPrefix();
    static bool isPrivateIpv4(const QString &address);
    // Which sentences the text holds (lines cut at line feeds; checksums and talkers ignored).
    static NmeaCapabilities capabilitiesFrom(QStringView text);
    static QString progressLabel(const AisEndpoint &endpoint);

private:
    QCoro::Task<QList<AisEndpoint>> probeUdpPorts(QList<int> ports, std::function<void(const QString &)> onProgress);
    QCoro::Task<std::optional<AisEndpoint>> probeUdp(int port, std::function<void(const QString &)> onProgress);
    QCoro::Task<QList<AisEndpoint>> probeBatchAll(QList<AisEndpoint> endpoints, int batchSize, qint64 connectMs,
                                                  qint64 listenMs, std::function<void(const QString &)> onProgress);
    QCoro::Task<std::optional<AisEndpoint>> probe(AisEndpoint endpoint, qint64 connectMs, qint64 listenMs,
                                                  std::function<void(const QString &)> onProgress);
    QString udpLabel(const QString &sender, int port) const;

    DiscoveryTables m_tables;
    PrefixProvider m_prefix;
    DiscoveryTimeouts m_timeouts;
    std::shared_ptr<int> m_life = std::make_shared<int>(0);
    bool m_cancelled = false;
    int m_open = 0;
    int m_peakOpen = 0;
};

}  // namespace qf
