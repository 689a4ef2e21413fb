// SPDX-License-Identifier: GPL-3.0-or-later
// Builders of NMEA test lines: checksums and AIS payloads encoded field by field.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringBuilder>

#include <vector>

namespace qf::test {

// "<body>*HH" with the checksum of the body (its first character excluded).
inline QByteArray withChecksum(const QByteArray &body)
{
    unsigned sum = 0;
    for (qsizetype i = 1; i < body.size(); ++i)
        sum ^= static_cast<unsigned char>(body[i]);
    return body + '*' + QByteArray::number(sum, 16).rightJustified(2, '0').toUpper();
}

// Lays out AIS bit fields, most significant bit first, and armours them into a payload.
class AisBitWriter {
public:
    AisBitWriter &put(long long value, int width)
    {
        for (int i = width - 1; i >= 0; --i)
            m_bits.push_back((static_cast<unsigned long long>(value) >> i) & 1);
        return *this;
    }
    // Six-bit text, padded with "@" to `chars` characters.
    AisBitWriter &text(QByteArrayView s, int chars)
    {
        for (int i = 0; i < chars; ++i) {
            const int c = i < s.size() ? s[i] : '@';
            put(c >= 64 ? c - 64 : c, 6);
        }
        return *this;
    }
    AisBitWriter &padTo(int bits)
    {
        while (int(m_bits.size()) < bits)
            m_bits.push_back(0);
        return *this;
    }
    int size() const { return int(m_bits.size()); }

    // The armoured payload; fillBits receives the padding added to reach whole characters.
    QByteArray payload(int *fillBits = nullptr) const
    {
        std::vector<int> bits = m_bits;
        const int fill = (6 - int(bits.size()) % 6) % 6;
        bits.resize(bits.size() + fill, 0);
        QByteArray out;
        for (size_t i = 0; i < bits.size(); i += 6) {
            int v = 0;
            for (size_t j = 0; j < 6; ++j)
                v = (v << 1) | bits[i + j];
            out.append(char(v < 40 ? v + 48 : v + 56));
        }
        if (fillBits)
            *fillBits = fill;
        return out;
    }

private:
    std::vector<int> m_bits;
};

// One single-sentence AIS line carrying the writer's bits.
inline QByteArray aisLine(const AisBitWriter &bits, QByteArrayView address = "!AIVDM", char channel = 'A')
{
    int fill = 0;
    const QByteArray payload = bits.payload(&fill);
    return withChecksum(address.toByteArray() + ",1,1,," + channel + ',' + payload + ',' + QByteArray::number(fill));
}

// A class A position report (types 1 to 3) with raw field values.
struct ClassAFields {
    int type = 1;
    long long mmsi = 244123456;
    int status = 0;
    int rot = 0;
    int sog = 123;          // 1/10 knot
    long long lon = 2400000;  // 1/10000 minute
    long long lat = 31200000;
    int cog = 2345;         // 1/10 degree
    int heading = 234;
};

inline AisBitWriter classABits(const ClassAFields &f)
{
    AisBitWriter w;
    w.put(f.type, 6).put(0, 2).put(f.mmsi, 30).put(f.status, 4).put(f.rot, 8).put(f.sog, 10).put(0, 1);
    w.put(f.lon, 28).put(f.lat, 27).put(f.cog, 12).put(f.heading, 9).put(30, 6).put(0, 4);
    return w.padTo(168);
}

// A type 5 static and voyage report (424 bits) with the given ETA and name.
inline AisBitWriter staticVoyageBits(int month, int day, int hour, int minute, QByteArrayView name = "EVER DIADEM",
                                     long long mmsi = 351759000)
{
    AisBitWriter w;
    w.put(5, 6).put(0, 2).put(mmsi, 30).put(0, 2).put(9134270, 30).text("3FOF8", 7).text(name, 20);
    w.put(70, 8).put(225, 9).put(70, 9).put(1, 6).put(31, 6).put(1, 4);
    w.put(month, 4).put(day, 5).put(hour, 5).put(minute, 6).put(122, 8).text("NEW YORK", 20).put(0, 1).put(0, 1);
    return w;
}

}  // namespace qf::test
