// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

namespace qf {

// Cuts received data into instrument lines. Lines end at a line feed; each is trimmed (a
// carriage return included) and empty ones are dropped. Data after the last line feed waits for
// the next chunk. The length guard applies to that unfinished line alone: once it would pass
// kMaxChars it is dropped, with the rest of it up to its line feed, and the complete lines
// around it are kept. So a source that never sends a line feed cannot grow the buffer, and a
// large chunk of good lines loses none.
class NmeaLineBuffer {
public:
    static constexpr qsizetype kMaxChars = 65536;

    // Appends one chunk of text and returns the complete lines it finished, in order.
    QStringList append(QStringView text);
    // The same over the bytes of a UTF-8 stream. Each line is decoded by itself: one that is not
    // valid UTF-8 is dropped and counted, and the lines around it stay.
    QStringList appendUtf8(QByteArrayView bytes);

    void clear();
    qsizetype size() const { return m_pending.size() + m_pendingBytes.size(); }
    qint64 malformedLines() const { return m_malformed; }
    qint64 overlongLines() const { return m_overlong; }

private:
    QString m_pending;
    QByteArray m_pendingBytes;
    bool m_discarding = false;  // inside a line that passed the limit, until its line feed
    qint64 m_malformed = 0;
    qint64 m_overlong = 0;
    QStringDecoder m_decoder{QStringDecoder::Utf8, QStringDecoder::Flag::Stateless};
};

// One chunk on its own; malformed bytes become the replacement character.
QString decodeUtf8Lenient(QByteArrayView bytes);

}  // namespace qf
