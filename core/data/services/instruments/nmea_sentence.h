// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayView>
#include <QVarLengthArray>

#include <optional>

namespace qf {

// Line operations shared by the GNSS and AIS decoders. Every operation is total: it answers for
// any bytes and returns views into the line it was given, so nothing here allocates.
class NmeaSentence {
public:
    NmeaSentence() = delete;

    struct Parts {
        QByteArrayView body;                      // text before the first "*"
        std::optional<QByteArrayView> checksum;   // text after it; none without "*"
    };

    // Surrounding white space removed, then a trailing carriage return if one is left.
    static QByteArrayView trim(QByteArrayView line);
    // The trimmed line, with everything before the first marker dropped when the marker is not
    // already its first character.
    static QByteArrayView stripToMarker(QByteArrayView line, char marker);
    static Parts splitBody(QByteArrayView line);
    // True for a missing or empty checksum; otherwise the hex checksum must equal the XOR of the
    // body's bytes after its delimiter.
    static bool checksumOk(QByteArrayView body, std::optional<QByteArrayView> checksum);
    // An AIS encapsulation sentence: "VDM" or "VDO" three characters after the first "!",
    // whatever the talker, which is exactly what the AIS decoder accepts.
    static bool isAisSentence(QByteArrayView line);
    // The own vessel's transponder: "VDO" after the first "!" and any two-letter talker.
    static bool isOwnShipVdo(QByteArrayView line);
};

// The comma-separated fields of a sentence body, empty fields included; field 0 is the address.
class NmeaFields {
public:
    explicit NmeaFields(QByteArrayView body);
    qsizetype size() const { return m_fields.size(); }
    QByteArrayView operator[](qsizetype i) const { return m_fields[i]; }

private:
    QVarLengthArray<QByteArrayView, 24> m_fields;
};

// Number readers for sentence fields: the whole (trimmed) field must be the number; an empty,
// unreadable or non-finite field gives none.
std::optional<double> nmeaDouble(QByteArrayView field);
std::optional<long long> nmeaInteger(QByteArrayView field);

}  // namespace qf
