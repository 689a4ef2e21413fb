// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/instruments/nmea_source_config.h"

#include "core/utils/ordered_json.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qf {

namespace {

// Names, checks, labels and stores the settings of an instrument source. The enum values index the
// name tables, so both must keep the same order; the same names are what the JSON holds and what
// the FromName functions look up. toJson and fromJson must agree on the member names. fromJson
// starts from a default-constructed config and overwrites only what it finds. Both it and copyWith
// pass new kinds through uniqueKinds, which keeps the list a set.
constexpr QLatin1String kTransportNames[] = {QLatin1String("tcp"), QLatin1String("udp"),
                                             QLatin1String("serial")};
constexpr QLatin1String kKindNames[] = {QLatin1String("position"), QLatin1String("heading"),
                                        QLatin1String("speed"), QLatin1String("ais")};

// The first occurrence keeps its place: ais, speed, ais becomes ais, speed.
QList<NmeaDataKind> uniqueKinds(const QList<NmeaDataKind> &kinds)
{
    QList<NmeaDataKind> out;
    for (const NmeaDataKind k : kinds) {
        if (!out.contains(k))
            out.append(k);
    }
    return out;
}

// Readers that leave the default for a missing or null member and fail on a wrong type, as
// readStringMember does for text.
bool readInt(const OrderedJson &json, QStringView key, int &out)
{
    const OrderedJson &v = json[key];
    if (v.isNull())
        return true;
    // A whole number written as a double passes, so 12.0 is read as 12 while 12.5 fails. NaN fails
    // too, as it does not equal itself.
    if (v.isDouble() && std::floor(v.toDouble()) != v.toDouble())
        return false;
    if (!v.isNumber())
        return false;
    constexpr double lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
    // Clamped before the cast, because converting a double outside int's range is undefined.
    // 5000000000 becomes 2147483647, which hasValidEndpoint then refuses as a port.
    out = int(std::clamp(v.toDouble(), lo, hi));
    return true;
}

bool readDouble(const OrderedJson &json, QStringView key, double &out)
{
    const OrderedJson &v = json[key];
    // out is left untouched, so the caller's default stands and the read counts as a success.
    if (v.isNull())
        return true;
    if (!v.isNumber())
        return false;
    out = v.toDouble();
    return true;
}

}  // namespace

QString nmeaTransportName(NmeaTransport transport)
{
    // The index is not range-checked: transport must be one of the declared enumerators.
    return kTransportNames[int(transport)];
}

QString nmeaDataKindName(NmeaDataKind kind)
{
    return kKindNames[int(kind)];
}

std::optional<NmeaTransport> nmeaTransportFromName(QStringView name)
{
    // The bound is the length of kTransportNames, so a new transport needs a table entry and a
    // higher bound. The comparison is exact and case-sensitive: "TCP" finds nothing.
    for (int i = 0; i < 3; ++i) {
        if (name == kTransportNames[i])
            return NmeaTransport(i);
    }
    return std::nullopt;
}

std::optional<NmeaDataKind> nmeaDataKindFromName(QStringView name)
{
    // The bound must follow the length of kKindNames in the same way.
    for (int i = 0; i < 4; ++i) {
        if (name == kKindNames[i])
            return NmeaDataKind(i);
    }
    return std::nullopt;
}

QList<NmeaDataKind> allNmeaDataKinds()
{
    return {NmeaDataKind::position, NmeaDataKind::heading, NmeaDataKind::speed, NmeaDataKind::ais};
}

NmeaSourceConfig NmeaSourceConfig::copyWith(const Changes &c) const
{
    // Starting from a full copy is what carries the id and the enabled flag over; Changes has no
    // member for either.
    NmeaSourceConfig out = *this;
    out.name = c.name.value_or(name);
    out.transport = c.transport.value_or(transport);
    out.host = c.host.value_or(host);
    out.port = c.port.value_or(port);
    out.serialPort = c.serialPort.value_or(serialPort);
    out.baudRate = c.baudRate.value_or(baudRate);
    // Only a list from outside needs its repeats removed; the present one is copied as it is.
    out.provides = c.provides ? uniqueKinds(*c.provides) : provides;
    out.antennaOffsetSternMeters = c.antennaOffsetSternMeters.value_or(antennaOffsetSternMeters);
    out.antennaOffsetStarboardMeters = c.antennaOffsetStarboardMeters.value_or(antennaOffsetStarboardMeters);
    return out;
}

bool NmeaSourceConfig::hasValidEndpoint() const
{
    // Only the fields the transport uses are checked: a UDP source needs no host, and a serial one
    // may have port 0. The highest port accepted is 65535.
    switch (transport) {
    case NmeaTransport::tcp:
        return !host.isEmpty() && port > 0 && port < 65536;
    case NmeaTransport::udp:
        return port > 0 && port < 65536;
    case NmeaTransport::serial:
        return !serialPort.isEmpty() && baudRate > 0;
    }
    // Reached only by a value outside the enum.
    return false;
}

QString NmeaSourceConfig::displayLabel() const
{
    // A name made of blanks counts as no name, and the endpoint is shown instead.
    const QString trimmed = name.trimmed();
    return trimmed.isEmpty() ? endpointLabel() : trimmed;
}

QString NmeaSourceConfig::endpointLabel() const
{
    // Gives "ttyUSB0@38400" for serial, "UDP:2000" for UDP and "plotter:2000" for TCP. Unset parts
    // are not hidden: a TCP source without host and port reads ":0".
    switch (transport) {
    case NmeaTransport::serial:
        return serialPort % QLatin1Char('@') % QString::number(baudRate);
    case NmeaTransport::udp:
        return QStringLiteral("UDP:") % QString::number(port);
    case NmeaTransport::tcp:
        break;
    }
    return host % QLatin1Char(':') % QString::number(port);
}

QString NmeaSourceConfig::transportEndpointLabel() const
{
    const QString dot = QStringLiteral(" \u00B7 ");
    // Unlike endpointLabel, this leaves out an endpoint that is not set: UDP gives "UDP · 2000"
    // with a port and plain "UDP" with port 0.
    switch (transport) {
    case NmeaTransport::serial:
        return serialPort.isEmpty() ? QStringLiteral("Serial") : QStringLiteral("SERIAL") % dot % serialPort;
    case NmeaTransport::udp:
        return port < 1 ? QStringLiteral("UDP") : QStringLiteral("UDP") % dot % QString::number(port);
    case NmeaTransport::tcp:
        break;
    }
    return host.isEmpty() ? QStringLiteral("TCP")
                          : QStringLiteral("TCP") % dot % host % QLatin1Char(':') % QString::number(port);
}

OrderedJson NmeaSourceConfig::toJson() const
{
    OrderedJson::Array kinds;
    // Kinds are stored by name, not by enum value, and in the order of the list.
    for (const NmeaDataKind k : provides)
        kinds.emplace_back(nmeaDataKindName(k));
    return OrderedJson::object({
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("transport"), nmeaTransportName(transport)},
        {QStringLiteral("enabled"), enabled},
        {QStringLiteral("host"), host},
        {QStringLiteral("port"), port},
        {QStringLiteral("serialPort"), serialPort},
        {QStringLiteral("baudRate"), baudRate},
        {QStringLiteral("provides"), std::move(kinds)},
        {QStringLiteral("antennaOffsetSternMeters"), antennaOffsetSternMeters},
        {QStringLiteral("antennaOffsetStarboardMeters"), antennaOffsetStarboardMeters},
    });
}

std::optional<NmeaSourceConfig> NmeaSourceConfig::fromJson(const OrderedJson &json)
{
    if (!json.isObject())
        return std::nullopt;
    NmeaSourceConfig s;
    const OrderedJson &provides = json[u"provides"];
    // Unknown names and items that are not strings are skipped: "ais" with "depth" leaves ais
    // alone. If nothing usable is left, or the member is not an array, the default of all four
    // kinds stays.
    if (provides.isArray()) {
        QList<NmeaDataKind> kinds;
        for (const OrderedJson &item : provides.toArray()) {
            if (const auto kind = nmeaDataKindFromName(item.toString()); kind && item.isString())
                kinds.append(*kind);
        }
        if (!kinds.isEmpty())
            s.provides = uniqueKinds(kinds);
    }
    // Read leniently: an unknown name gives TCP, and a member that is not a string leaves the
    // default, also TCP.
    if (const OrderedJson &t = json[u"transport"]; t.isString())
        s.transport = nmeaTransportFromName(t.toString()).value_or(NmeaTransport::tcp);
    if (const OrderedJson &e = json[u"enabled"]; !e.isNull()) {
        // A wrong type here rejects the whole source, as it does for the text and number members
        // below.
        if (!e.isBool())
            return std::nullopt;
        s.enabled = e.toBool();
    }
    // The chain stops at the first member that fails. What was read into s up to then is discarded
    // with it.
    const bool ok = readStringMember(json, u"id", s.id) && readStringMember(json, u"name", s.name)
        && readStringMember(json, u"host", s.host) && readStringMember(json, u"serialPort", s.serialPort)
        && readInt(json, u"port", s.port) && readInt(json, u"baudRate", s.baudRate)
        && readDouble(json, u"antennaOffsetSternMeters", s.antennaOffsetSternMeters)
        && readDouble(json, u"antennaOffsetStarboardMeters", s.antennaOffsetStarboardMeters);
    if (!ok)
        return std::nullopt;
    return s;
}

}  // namespace qf
