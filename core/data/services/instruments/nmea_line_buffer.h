// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

#include <optional>

namespace qf {

// Cuts received text into instrument lines. Lines end at a line feed; each is trimmed (a
// carriage return included) and empty ones are dropped. Text after the last line feed waits for
// the next chunk. The held text never exceeds kMaxChars: a source that never sends a line feed
// cannot grow it without bound.
class NmeaLineBuffer {
public:
    static constexpr qsizetype kMaxChars = 65536;

    // Appends one chunk and returns the complete lines it finished, in order. When the held text
    // plus the chunk would pass kMaxChars the held text is dropped; a chunk longer than kMaxChars
    // on its own is then dropped whole as well.
    QStringList append(QStringView text);
    void clear() { m_pending.clear(); }
    qsizetype size() const { return m_pending.size(); }

private:
    QString m_pending;
};

// Strict UTF-8 over a byte stream: a character split across chunks is joined, and malformed
// bytes are an error (after which the decoder stays failed until reset).
class Utf8StreamDecoder {
public:
    // The text of the chunk, or none when the stream holds malformed bytes.
    std::optional<QString> decode(QByteArrayView bytes);
    void reset();

private:
    QStringDecoder m_decoder{QStringDecoder::Utf8};
    bool m_failed = false;
};

// One chunk on its own; malformed bytes become the replacement character.
QString decodeUtf8Lenient(QByteArrayView bytes);

}  // namespace qf
