// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace qf {

class OrderedJson;

// Declaration order matters: it is the order of the stored names and of the settings choices.
enum class NmeaTransport { tcp, udp, serial };
enum class NmeaDataKind { position, heading, speed, ais };

QString nmeaTransportName(NmeaTransport transport);
QString nmeaDataKindName(NmeaDataKind kind);
std::optional<NmeaTransport> nmeaTransportFromName(QStringView name);
std::optional<NmeaDataKind> nmeaDataKindFromName(QStringView name);
QList<NmeaDataKind> allNmeaDataKinds();

// One configured instrument source. A value: a change makes a new one with copyWith, which
// always keeps the id and the enabled flag.
struct NmeaSourceConfig {
    QString id;  // "src_<µs since epoch>[_n]", or "src_primary" for the migrated source
    QString name;
    NmeaTransport transport = NmeaTransport::tcp;
    bool enabled = true;
    QString host;  // TCP only
    int port = 0;  // TCP remote port, UDP local port
    QString serialPort;
    int baudRate = 38400;
    QList<NmeaDataKind> provides = allNmeaDataKinds();  // a set, in insertion order
    double antennaOffsetSternMeters = 0;
    double antennaOffsetStarboardMeters = 0;

    // The id of the device's own location service in the failover lists; never a source's id.
    static constexpr QStringView kDeviceLocationId = u"device_location";
    static constexpr QStringView kPrimaryId = u"src_primary";

    struct Changes {
        std::optional<QString> name = {};
        std::optional<NmeaTransport> transport = {};
        std::optional<QString> host = {};
        std::optional<int> port = {};
        std::optional<QString> serialPort = {};
        std::optional<int> baudRate = {};
        std::optional<QList<NmeaDataKind>> provides = {};
        std::optional<double> antennaOffsetSternMeters = {};
        std::optional<double> antennaOffsetStarboardMeters = {};
    };
    NmeaSourceConfig copyWith(const Changes &changes) const;

    bool providesKind(NmeaDataKind kind) const { return provides.contains(kind); }
    bool hasValidEndpoint() const;

    QString displayLabel() const;
    QString endpointLabel() const;
    QString transportEndpointLabel() const;

    OrderedJson toJson() const;
    // Missing or null members take their defaults; none when a member holds the wrong JSON type
    // (or the value is not an object), so that a damaged stored list is not half read.
    static std::optional<NmeaSourceConfig> fromJson(const OrderedJson &json);

    friend bool operator==(const NmeaSourceConfig &, const NmeaSourceConfig &) = default;
};

}  // namespace qf
