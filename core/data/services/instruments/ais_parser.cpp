// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/instruments/ais_parser.h"

#include "core/data/services/instruments/nmea_sentence.h"
#include "core/utils/clock.h"

#include <QVarLengthArray>

#include <algorithm>
#include <cmath>

namespace qf {

namespace {

// The payload as six-bit symbols, readable as bit fields counted from 0 at the first payload bit.
class AisBits {
public:
    // Each payload character carries six bits: '0' (48) becomes 0, and 'w' (119) becomes 119 - 48
    // - 8 = 63. The fill bits pad the last character and are taken off the size, so 71 characters
    // with 2 fill bits give 424 bits.
    AisBits(QByteArrayView payload, int fillBits)
    {
        m_symbols.reserve(payload.size());
        for (const char ch : payload) {
            const int c = static_cast<unsigned char>(ch);
            // Unchecked de-armouring: a character outside the alphabet gives the low six bits.
            m_symbols.append(static_cast<quint8>((c - 48 - (c >= 89 ? 8 : 0)) & 0x3F));
        }
        m_size = payload.size() * 6;
        // A fill count that would leave no bits at all is ignored.
        if (fillBits > 0 && fillBits < m_size)
            m_size -= fillBits;
    }

    qsizetype size() const { return m_size; }

    // Most significant bit first; bits past the end of the payload read as zero.
    quint64 unsignedAt(qsizetype start, int width) const
    {
        quint64 value = 0;
        qsizetype pos = start;
        const qsizetype end = std::min(start + width, m_size);
        while (pos < end) {
            // Each round takes what is left of the current symbol or of the field, whichever is
            // smaller. Reading 30 bits from bit 8 takes 4 bits, then four whole symbols, then 2
            // bits.
            const int offset = int(pos % 6);
            const int take = int(std::min<qsizetype>(6 - offset, end - pos));
            const int symbol = m_symbols[pos / 6];
            value = (value << take) | quint64((symbol >> (6 - offset - take)) & ((1 << take) - 1));
            pos += take;
        }
        // Shifts in zeros for the bits beyond the end. With 420 bits, a six-bit read at 416 gets 4
        // real bits and 2 zeros; a field that starts past the end is missing entirely. The test
        // for 64 avoids a shift that C++ leaves undefined.
        const qsizetype missing = start + width - std::max(end, start);
        return missing >= 64 ? 0 : value << missing;
    }

    // Two's complement: if the first bit of the field is set, 2 to the power of width is
    // subtracted. An 8-bit raw value of 128 becomes 128 - 256 = -128. A sign bit past the end
    // counts as clear.
    qint64 signedAt(qsizetype start, int width) const
    {
        const quint64 raw = unsignedAt(start, width);
        const bool negative = start < m_size && (m_symbols[start / 6] >> (5 - start % 6)) & 1;
        return negative ? qint64(raw) - (qint64(1) << width) : qint64(raw);
    }

    // Reads six-bit characters, where 1 to 31 map to 'A' and onwards by adding 64, and 32 to 63
    // are already ASCII. So 1 gives 'A' and 48 gives '0'. Text that is blank after trimming counts
    // as absent.
    std::optional<QString> textAt(qsizetype start, int width) const
    {
        char chars[64];
        int count = 0;
        for (int i = 0; i + 6 <= width && count < int(sizeof chars); i += 6) {
            const int v = int(unsignedAt(start + i, 6));
            // Zero is the padding character and ends the text. Bits missing from a short payload
            // read as zero and end it in the same way.
            if (v == 0)
                break;
            chars[count++] = char(v < 32 ? v + 64 : v);
        }
        const QByteArrayView text = QByteArrayView(chars, count).trimmed();
        if (text.isEmpty())
            return std::nullopt;
        return QString::fromLatin1(text);
    }

private:
    QVarLengthArray<quint8, 128> m_symbols;
    qsizetype m_size = 0;
};

// The marker is compared with the raw integer before dividing, so no rounding is involved: a speed
// of 123 gives 12.3, while 1023 gives no value.
std::optional<double> scaled(quint64 raw, quint64 unavailable, double divisor)
{
    return raw == unavailable ? std::nullopt : std::optional(double(raw) / divisor);
}

std::optional<double> positive(quint64 value)
{
    return value > 0 ? std::optional(double(value)) : std::nullopt;
}

// Positions in 1/10000 minute. 181 and 91 degrees mean "not available"; 0,0 is taken the same way.
bool readPosition(const AisBits &bits, qsizetype lonAt, qsizetype latAt, VesselData &out)
{
    const qint64 rawLon = bits.signedAt(lonAt, 28);
    const qint64 rawLat = bits.signedAt(latAt, 27);
    // These are 181 and 91 degrees times 600000. One unavailable coordinate is enough to reject
    // the position.
    if (rawLon == 108600000 || rawLat == 54600000)
        return false;
    const double lat = double(rawLat) / 600000.0;
    const double lon = double(rawLon) / 600000.0;
    if (lat < -90 || lat > 90 || lon < -180 || lon > 180 || (lat == 0 && lon == 0))
        return false;
    // Written only after all checks, so a rejected position leaves the output as it was.
    out.lat = lat;
    out.lon = lon;
    return true;
}

// The wire value is 4.733 times the square root of the turn rate, so it is divided and squared
// here. Squaring loses the sign, which is put back: 20 gives about 17.9 degrees per minute and -20
// gives about -17.9. The excluded values carry no measured rate.
std::optional<double> rateOfTurn(qint64 raw)
{
    if (raw == 127 || raw == -127 || raw == -128)
        return std::nullopt;
    const double root = std::abs(double(raw)) / 4.733;
    return raw < 0 ? -root * root : root * root;
}

std::optional<double> heading(quint64 raw)
{
    return raw == 511 ? std::nullopt : std::optional(double(raw));
}

// Reads four adjacent fields, 30 bits in all, that give the distances from the position reference
// point to the ship's sides. A bow of 100 and a stern of 20 make a length of 120; a sum of zero
// means not given.
void readDimensions(const AisBits &bits, qsizetype bowAt, VesselData &out)
{
    const quint64 bow = bits.unsignedAt(bowAt, 9);
    const quint64 stern = bits.unsignedAt(bowAt + 9, 9);
    const quint64 port = bits.unsignedAt(bowAt + 18, 6);
    const quint64 starboard = bits.unsignedAt(bowAt + 24, 6);
    out.length = positive(bow + stern);
    out.beam = positive(port + starboard);
}

// Days are counted on from the first of the month, so a day the month lacks rolls over and does
// not make the date invalid: 31 April becomes 1 May.
QDateTime etaIn(int year, int month, int day, int hour, int minute)
{
    return QDateTime(QDate(year, month, 1).addDays(day - 1), QTime(hour, minute), Qt::UTC);
}

// AIS sends no year: the ETA lies in the current year unless that is more than 180 days past.
std::optional<QDateTime> eta(const AisBits &bits, const QDateTime &now)
{
    const int month = int(bits.unsignedAt(274, 4));
    const int day = int(bits.unsignedAt(278, 5));
    const int hour = int(bits.unsignedAt(283, 5));
    const int minute = int(bits.unsignedAt(288, 6));
    // The values AIS uses for "not available" (month 0, day 0, hour 24, minute 60) all fall
    // outside these ranges, so one of them is enough to give no ETA.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59)
        return std::nullopt;
    const QDateTime nowUtc = now.toUTC();
    const int year = nowUtc.date().year();
    const QDateTime candidate = etaIn(year, month, day, hour, minute);
    // The limit is 180 days in seconds. On 20 December an ETA of 5 January lies almost a year back
    // and moves to next year, while one that passed ten days ago stays in this year.
    if (candidate < nowUtc.addSecs(-15'552'000))
        return etaIn(year + 1, month, day, hour, minute);
    return candidate;
}

// Decodes types 1, 2 and 3. Without a usable position the whole message is dropped, including
// speed and course.
std::optional<VesselData> classAPosition(const AisBits &bits, VesselData out)
{
    if (bits.size() < 168 || !readPosition(bits, 61, 89, out))
        return std::nullopt;
    const quint64 status = bits.unsignedAt(38, 4);
    out.navStatus = status == 15 ? std::nullopt : std::optional(int(status));
    out.rateOfTurn = rateOfTurn(bits.signedAt(42, 8));
    out.sog = scaled(bits.unsignedAt(50, 10), 1023, 10);
    out.cog = scaled(bits.unsignedAt(116, 12), 3600, 10);
    out.heading = heading(bits.unsignedAt(128, 9));
    return out;
}

// Has the layout of class A with these fields four bits earlier, and carries neither navigation
// status nor rate of turn.
std::optional<VesselData> classBPosition(const AisBits &bits, VesselData out)
{
    if (bits.size() < 168 || !readPosition(bits, 57, 85, out))
        return std::nullopt;
    out.sog = scaled(bits.unsignedAt(46, 10), 1023, 10);
    out.cog = scaled(bits.unsignedAt(112, 12), 3600, 10);
    out.heading = heading(bits.unsignedAt(124, 9));
    return out;
}

// Some transponders send type 5 as 420 or 422 bits, leaving out the spare bits and the last
// bits of the destination; what is missing reads as zero.
constexpr qsizetype kShortestStaticVoyageBits = 420;

// The destination ends at bit 422. In a 420-bit message its last character therefore lacks two
// bits, which the reader fills with zeros.
std::optional<VesselData> staticVoyage(const AisBits &bits, VesselData out, const QDateTime &now)
{
    if (bits.size() < kShortestStaticVoyageBits)
        return std::nullopt;
    const quint64 imo = bits.unsignedAt(40, 30);
    out.imo = imo >= 1 ? std::optional(qint64(imo)) : std::nullopt;
    out.callSign = bits.textAt(70, 42);
    out.name = bits.textAt(112, 120);
    const quint64 type = bits.unsignedAt(232, 8);
    out.shipType = type ? std::optional(int(type)) : std::nullopt;
    readDimensions(bits, 240, out);
    out.eta = eta(bits, now);
    const quint64 draught = bits.unsignedAt(294, 8);
    out.draught = draught >= 1 ? std::optional(double(draught) / 10) : std::nullopt;
    out.destination = bits.textAt(302, 120);
    return out;
}

// Tests the first two digits of a nine-digit MMSI: 981234567 divided by ten million is 98.
bool isAuxiliaryCraft(qint64 mmsi) { return mmsi / 10'000'000 == 98; }

// Type 24 comes in two parts, told apart by the two bits at 38. Each part fills only its own
// fields: part 0 the name, part 1 the type, call sign and dimensions. A result with empty fields
// is therefore normal.
std::optional<VesselData> classBStatic(const AisBits &bits, VesselData out)
{
    if (bits.size() < 160)
        return std::nullopt;
    switch (bits.unsignedAt(38, 2)) {
    case 0:
        out.name = bits.textAt(40, 120);
        return out;
    case 1: {
        // The name of part 0 ends at bit 160, so the shorter limit above is enough there; part 1
        // needs the full 168 bits.
        if (bits.size() < 168)
            return std::nullopt;
        const quint64 type = bits.unsignedAt(40, 8);
        out.shipType = type ? std::optional(int(type)) : std::nullopt;
        out.callSign = bits.textAt(90, 42);
        // An auxiliary craft (MMSI 98xxxxxxx) carries its mother ship's MMSI in these bits.
        if (!isAuxiliaryCraft(out.mmsi))
            readDimensions(bits, 132, out);
        return out;
    }
    default:
        return std::nullopt;
    }
}

// Drops a checksum tail if there is one. Text that is not a number counts as 0, and the clamp to 5
// reflects that a symbol has only six bits.
int parseFillBits(QByteArrayView field)
{
    const qsizetype star = field.indexOf('*');
    const auto value = nmeaInteger(star < 0 ? field : field.first(star));
    return int(std::clamp<long long>(value.value_or(0), 0, 5));
}

}  // namespace

// Only the address of the clock is stored, so the clock must outlive the parser.
AisParser::AisParser(const Clock &clock) : m_clock(&clock) {}

// The payload is copied because the view points into the caller's line. A repeated fragment number
// replaces the earlier part, and only the final fragment's fill bits count, as the padding sits at
// the end of the message.
void AisParser::MultipartBuffer::add(long long number, QByteArrayView payload, int fill)
{
    parts[number] = payload.toByteArray();
    if (number == total)
        fillBits = fill;
}

// Fragments are joined as characters before any decoding, because a bit field may span two of
// them.
QByteArray AisParser::MultipartBuffer::payload() const
{
    QByteArray joined;
    for (const auto &[number, part] : parts)
        joined += part;
    return joined;
}

void AisParser::clearBuffers()
{
    m_pending.clear();
}

// Decodes a single-fragment sentence at once. Otherwise it stores the fragment and returns nothing
// until the last missing one arrives, so an empty result can mean either a rejected line or a
// message still in progress.
std::optional<VesselData> AisParser::parse(QByteArrayView line, QStringView source)
{
    const QByteArrayView text = NmeaSentence::stripToMarker(line, '!');
    if (text.size() < 7 || !text.startsWith('!'))
        return std::nullopt;
    const QByteArrayView kind = text.sliced(3, 3);
    if (kind != "VDM" && kind != "VDO")
        return std::nullopt;
    const auto parts = NmeaSentence::splitBody(text);
    if (!NmeaSentence::checksumOk(parts.body, parts.checksum))
        return std::nullopt;
    const NmeaFields fields(parts.body);
    if (fields.size() < 7)
        return std::nullopt;

    // A missing or unreadable count is taken as 1, which sends the sentence down the
    // single-fragment path.
    const long long count = nmeaInteger(fields[1]).value_or(1);
    const long long number = nmeaInteger(fields[2]).value_or(1);
    const int fillBits = parseFillBits(fields[6]);
    if (count <= 1)
        return decodePayload(fields[5], fillBits);
    // The count is one digit on the wire; a larger one would let a sender grow a key's parts
    // without bound.
    if (count > kMaxFragments)
        return std::nullopt;

    // A fragment number outside 1..count belongs to no message of that size; storing it would
    // let one key grow without bound and complete a message from the wrong parts.
    if (number < 1 || number > count)
        return std::nullopt;
    // Fragments whose partners never arrive would pile up, so the table is emptied once it exceeds
    // the limit. Messages half received at that moment are lost.
    if (qsizetype(m_pending.size()) > kMaxPending)
        m_pending.clear();

    // Sentence address, channel and sequence number identify a message, and the source is compared
    // beside them, so equal numbers from two feeds do not mix. Fragments without a sequence number
    // share the "default" slot.
    const QByteArrayView sequence = fields[3];
    QByteArray key;
    key.reserve(fields[0].size() + fields[4].size() + 12);
    key.append(fields[0]).append(':').append(fields[4]).append(':');
    key.append(sequence.isEmpty() ? QByteArrayView("default") : sequence);

    auto it = std::find_if(m_pending.begin(), m_pending.end(), [&](const Pending &p) {
        return p.key == key && p.source == source;
    });
    if (it == m_pending.end()) {
        MultipartBuffer buffer;
        buffer.total = int(count);
        m_pending.push_back(Pending{source.toString(), std::move(key), std::move(buffer)});
        it = std::prev(m_pending.end());
    }
    // The announced total of the first fragment seen stands; later fragments only add parts.
    if (number > it->buffer.total)
        return std::nullopt;
    it->buffer.add(number, fields[5], fillBits);
    if (!it->buffer.isComplete())
        return std::nullopt;
    // The buffer is moved out first, because erasing the entry invalidates the iterator.
    const MultipartBuffer complete = std::move(it->buffer);
    m_pending.erase(it);
    return decodePayload(complete.payload(), complete.fillBits);
}

// The 38 bits required cover the message type, the repeat indicator and the 30-bit MMSI; each
// decoder then checks its own length.
std::optional<VesselData> AisParser::decodePayload(QByteArrayView payload, int fillBits) const
{
    if (payload.isEmpty())
        return std::nullopt;
    const AisBits bits(payload, fillBits);
    if (bits.size() < 38)
        return std::nullopt;
    VesselData out;
    out.mmsi = qint64(bits.unsignedAt(8, 30));
    // The clock is read once, so the update time and the year chosen for an ETA rest on the same
    // moment.
    const QDateTime now = m_clock->nowUtc();
    out.lastUpdated = now;
    switch (bits.unsignedAt(0, 6)) {
    case 1:
    case 2:
    case 3:
        return classAPosition(bits, std::move(out));
    case 5:
        return staticVoyage(bits, std::move(out), now);
    case 18:
        return classBPosition(bits, std::move(out));
    case 24:
        return classBStatic(bits, std::move(out));
    default:
        return std::nullopt;
    }
}

}  // namespace qf
