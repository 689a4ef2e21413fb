// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/instruments/nmea_sentence.h"

#include <charconv>
#include <cmath>

namespace qf {

namespace {

// Splits instrument sentences into body, checksum and fields, and tells AIS sentences by their
// address. A caller can trim a line to its marker, split it at the "*", verify the checksum over
// the body and then read single fields as numbers. Results are views into the caller's bytes, so
// those bytes must outlive them. Unusable input gives an empty optional or false instead of an
// exception.
std::optional<int> hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return std::nullopt;
}

// The text after the first "!", when at least six characters stand from the "!" to the end.
std::optional<QByteArrayView> aisAddress(QByteArrayView line)
{
    const qsizetype bang = line.indexOf('!');
    // Six characters are the marker, two for the talker and three for the kind, which is what
    // sentenceKind needs to slice within bounds.
    if (bang < 0 || line.size() - bang < 6)
        return std::nullopt;
    return line.sliced(bang);
}

QByteArrayView sentenceKind(QByteArrayView address)
{
    // In "!AIVDM" index 0 is the marker, 1 and 2 are the talker "AI", and 3 to 5 give "VDM".
    return address.sliced(3, 3);
}

// The whole trimmed field as a number, with an optional leading "+".
template <typename T>
std::optional<T> fieldNumber(QByteArrayView field)
{
    QByteArrayView t = field.trimmed();
    // std::from_chars reads a minus sign but no plus sign, so the plus is removed here. "+-5"
    // would then pass as -5, hence the second check.
    if (t.startsWith('+')) {
        t = t.sliced(1);
        if (t.startsWith('-'))
            return std::nullopt;
    }
    if (t.isEmpty())
        return std::nullopt;
    T value{};
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    // Text left over means failure: "12.5" read as an integer stops at the point and gives none.
    // So does a value out of T's range.
    if (ec != std::errc() || end != t.data() + t.size())
        return std::nullopt;
    return value;
}

}  // namespace

QByteArrayView NmeaSentence::trim(QByteArrayView line)
{
    QByteArrayView t = line.trimmed();
    if (t.endsWith('\r'))
        t.chop(1);
    return t;
}

QByteArrayView NmeaSentence::stripToMarker(QByteArrayView line, char marker)
{
    const QByteArrayView t = trim(line);
    const qsizetype at = t.indexOf(marker);
    // A missing marker (-1) and one in first place (0) both leave the trimmed line whole.
    return at > 0 ? t.sliced(at) : t;
}

NmeaSentence::Parts NmeaSentence::splitBody(QByteArrayView line)
{
    const qsizetype star = line.indexOf('*');
    if (star < 0)
        return {line, std::nullopt};
    // "$GPGLL,1*5A" gives the body "$GPGLL,1" and the checksum "5A".
    return {line.first(star), line.sliced(star + 1)};
}

bool NmeaSentence::checksumOk(QByteArrayView body, std::optional<QByteArrayView> checksum)
{
    if (!checksum || checksum->isEmpty())
        return true;
    const QByteArrayView text = checksum->trimmed();
    // A checksum of blanks alone fails, unlike an empty one, which was accepted above.
    if (text.isEmpty())
        return false;
    unsigned expected = 0;
    for (const char c : text) {
        const auto d = hexDigit(c);
        if (!d)
            return false;
        // An XOR of bytes never exceeds 0xFF; longer texts only need to stay comparable.
        expected = expected > 0xFFFF ? expected : (expected << 4) | unsigned(*d);
    }
    unsigned sum = 0;
    // Index 0 is the delimiter and stays out of the sum. The body "!AB" gives 0x41 ^ 0x42 = 3,
    // which both "3" and "03" match.
    for (qsizetype i = 1; i < body.size(); ++i)
        sum ^= static_cast<unsigned char>(body[i]);
    return sum == expected;
}

bool NmeaSentence::isAisSentence(QByteArrayView line)
{
    const auto address = aisAddress(line);
    if (!address)
        return false;
    const QByteArrayView kind = sentenceKind(*address);
    return kind == "VDM" || kind == "VDO";
}

bool NmeaSentence::isOwnShipVdo(QByteArrayView line)
{
    const auto address = aisAddress(line);
    return address && sentenceKind(*address) == "VDO";
}

NmeaFields::NmeaFields(QByteArrayView body)
{
    qsizetype start = 0;
    for (;;) {
        const qsizetype comma = body.indexOf(',', start);
        if (comma < 0) {
            // The rest is added even when empty, so "a,," has three fields and an empty body has
            // one.
            m_fields.append(body.sliced(start));
            return;
        }
        m_fields.append(body.sliced(start, comma - start));
        start = comma + 1;
    }
}

std::optional<double> nmeaDouble(QByteArrayView field)
{
    const auto value = fieldNumber<double>(field);
    // std::from_chars also reads "inf" and "nan" as doubles; they are turned away here.
    return value && std::isfinite(*value) ? value : std::nullopt;
}

std::optional<long long> nmeaInteger(QByteArrayView field)
{
    return fieldNumber<long long>(field);
}

}  // namespace qf
