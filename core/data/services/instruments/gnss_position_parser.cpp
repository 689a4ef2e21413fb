// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/instruments/gnss_position_parser.h"

#include "core/data/services/instruments/nmea_sentence.h"

namespace qf {

namespace {

using Update = std::optional<OwnShipNavUpdate>;

// Decodes one NMEA sentence into an own-ship update. A line is first cut to its marker, checked
// against its checksum and split into fields; the three-letter type after the talker then picks a
// sentence parser. Those parsers share the coordinate and speed conversions and answer none when
// the sentence flags its data as invalid. Field 0 holds the address, so data fields count from 1.
// Nothing is kept between calls.
struct Prepared {
    QByteArrayView type;
    NmeaFields fields;
};

std::optional<Prepared> prepare(QByteArrayView line)
{
    // At least six characters are needed: the marker, two for the talker and three for the type.
    const QByteArrayView text = NmeaSentence::stripToMarker(line, '$');
    if (!text.startsWith('$') || text.size() < 6)
        return std::nullopt;
    const auto parts = NmeaSentence::splitBody(text);
    if (!NmeaSentence::checksumOk(parts.body, parts.checksum))
        return std::nullopt;
    // In "$GPRMC" the marker and talker take indexes 0 to 2, so the type starts at 3. The body can
    // be shorter than the text once the checksum is split off; an empty type then matches no
    // parser. The type is a view, so the result must not outlive the line's bytes.
    const QByteArrayView type = parts.body.size() < 6 ? QByteArrayView() : parts.body.sliced(3, 3);
    return Prepared{type, NmeaFields(parts.body)};
}

// Plain digits only: a sign, space or point gives none, while empty text gives 0. The callers pass
// two or three characters, so the sum stays far within int.
std::optional<int> digits(QByteArrayView text)
{
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// "ddmm.mmm" / "dddmm.mmm" with its hemisphere. Degrees beyond the limit or minutes of 60 or
// more are rejected: an unpadded "255.804" longitude would otherwise read as 255 degrees.
std::optional<double> coordinate(QByteArrayView text, QByteArrayView hemisphere, qsizetype degreeDigits,
                                 double limit, char positive, char negative)
{
    // At least one character must remain for the minutes after the fixed-width degrees.
    if (text.size() < degreeDigits + 1)
        return std::nullopt;
    const auto degrees = digits(text.first(degreeDigits));
    const auto minutes = nmeaDouble(text.sliced(degreeDigits));
    if (!degrees || !minutes || *minutes < 0 || *minutes >= 60)
        return std::nullopt;
    // "4807.038" with two degree digits gives 48 + 7.038 / 60 = 48.1173. The limit is checked on
    // the sum, so 9000.0 passes as 90 but 9000.1 does not.
    const double value = *degrees + *minutes / 60.0;
    if (value > limit || hemisphere.size() != 1)
        return std::nullopt;
    if (hemisphere[0] == positive)
        return value;
    if (hemisphere[0] == negative)
        return -value;
    // A hemisphere letter of the other axis, or in lower case, rejects the coordinate instead of
    // guessing a sign.
    return std::nullopt;
}

std::optional<double> parseLat(QByteArrayView text, QByteArrayView hemisphere)
{
    return coordinate(text, hemisphere, 2, 90, 'N', 'S');
}

std::optional<double> parseLon(QByteArrayView text, QByteArrayView hemisphere)
{
    return coordinate(text, hemisphere, 3, 180, 'E', 'W');
}

// A field that is not a number stays none; 10 knots become 5.14444 m/s.
std::optional<double> knots(QByteArrayView field)
{
    const auto value = nmeaDouble(field);
    return value ? std::optional(*value * GnssPositionParser::kKnotsToMps) : std::nullopt;
}

// Reads four consecutive fields from latAt: latitude, its hemisphere, longitude, its hemisphere.
// Callers check the field count first. One bad half discards the whole position.
Update position(const NmeaFields &f, qsizetype latAt)
{
    const auto lat = parseLat(f[latAt], f[latAt + 1]);
    const auto lon = parseLon(f[latAt + 2], f[latAt + 3]);
    if (!lat || !lon)
        return std::nullopt;
    return OwnShipNavUpdate{lat, lon, std::nullopt, std::nullopt, true};
}

Update parseRmc(const NmeaFields &f)
{
    // Status V means the receiver warns against its data; the remaining statuses, even an empty
    // one, go on to the coordinate checks.
    if (f.size() <= 6 || f[2] == "V")
        return std::nullopt;
    auto update = position(f, 3);
    // Speed and course are extras: when missing or unreadable they stay unset and the position is
    // still delivered.
    if (update && f.size() > 7)
        update->speedMps = knots(f[7]);
    if (update && f.size() > 8)
        update->heading = nmeaDouble(f[8]);
    return update;
}

Update parseGga(const NmeaFields &f)
{
    // Fix quality 0 means no fix, and a missing or unreadable quality is treated the same way.
    if (f.size() <= 6 || nmeaInteger(f[6]).value_or(0) == 0)
        return std::nullopt;
    return position(f, 2);
}

Update parseGll(const NmeaFields &f)
{
    // Status and mode are looked at only when present, so a short sentence with just the
    // coordinates is still accepted.
    if (f.size() <= 4 || (f.size() > 6 && f[6] == "V") || (f.size() > 7 && f[7] == "N"))
        return std::nullopt;
    return position(f, 1);
}

Update parseGns(const NmeaFields &f)
{
    if (f.size() <= 6)
        return std::nullopt;
    // One letter per satellite system, N for no fix: "NN" and an empty field are refused, "AN" is
    // accepted because one system has a fix.
    const QByteArrayView modes = f[6];
    bool anyFix = false;
    for (const char c : modes)
        anyFix = anyFix || c != 'N';
    return anyFix ? position(f, 2) : std::nullopt;
}

Update parseVtg(const NmeaFields &f)
{
    if (f.size() <= 5)
        return std::nullopt;
    OwnShipNavUpdate update;
    // Field 1 is the course over true north and field 5 the speed in knots. Either one alone makes
    // an update; hasPosition stays false.
    update.heading = nmeaDouble(f[1]);
    update.speedMps = knots(f[5]);
    if (!update.heading && !update.speedMps)
        return std::nullopt;
    return update;
}

Update parseHeading(const NmeaFields &f, bool hasModeField)
{
    // THS carries a mode in field 2, where V marks invalid data. HDT has the fixed letter T there,
    // so its caller turns the check off.
    if (f.size() <= 1 || (hasModeField && f.size() > 2 && f[2] == "V"))
        return std::nullopt;
    OwnShipNavUpdate update;
    update.heading = nmeaDouble(f[1]);
    return update.heading ? Update(update) : std::nullopt;
}

}  // namespace

std::optional<OwnShipNavUpdate> GnssPositionParser::parse(QByteArrayView line) const
{
    const auto prepared = prepare(line);
    if (!prepared)
        return std::nullopt;
    const QByteArrayView type = prepared->type;
    const NmeaFields &f = prepared->fields;
    if (type == "RMC")
        return parseRmc(f);
    if (type == "GGA")
        return parseGga(f);
    if (type == "GLL")
        return parseGll(f);
    if (type == "GNS")
        return parseGns(f);
    if (type == "VTG")
        return parseVtg(f);
    if (type == "HDT")
        return parseHeading(f, false);
    if (type == "THS")
        return parseHeading(f, true);
    return std::nullopt;
}

}  // namespace qf
