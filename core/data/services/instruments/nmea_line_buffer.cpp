// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/instruments/nmea_line_buffer.h"

namespace qf {

namespace {

// Walks the chunk's line feeds; complete(line) receives each whole line (pending text first),
// and the unfinished tail is left in pending unless it passed the limit.
template <typename Text, typename View, typename Feed, typename Complete>
void cut(Text &pending, bool &discarding, qint64 &overlong, View chunk, Feed lineFeed, Complete &&complete)
{
    // start is the index just past the last line feed handled, so the code after the loop sees
    // only the unfinished tail.
    qsizetype start = 0;
    for (;;) {
        const qsizetype feed = chunk.indexOf(lineFeed, start);
        if (feed < 0)
            break;
        const View segment = chunk.sliced(start, feed - start);
        if (discarding) {
            discarding = false;  // the end of a line already dropped
        } else if (pending.size() + segment.size() > NmeaLineBuffer::kMaxChars) {
            // The limit is inclusive: 65536 units in all still pass, 65537 do not. A line dropped
            // in an earlier chunk was counted there and takes the branch above.
            ++overlong;
        } else if (pending.isEmpty()) {
            // Nothing was waiting, so the line goes out as a view into the chunk, without a copy.
            complete(segment);
        } else {
            pending.append(segment);
            complete(View(pending));
        }
        // Must follow complete(), which may have been given a view into pending.
        pending.clear();
        start = feed + 1;
    }
    const View rest = chunk.sliced(start);
    if (discarding || rest.isEmpty())
        return;
    // With 65000 units waiting and 600 more without a line feed, both parts are dropped here.
    if (pending.size() + rest.size() > NmeaLineBuffer::kMaxChars) {
        pending.clear();
        discarding = true;
        ++overlong;
        return;
    }
    pending.append(rest);
}

}  // namespace

QStringList NmeaLineBuffer::append(QStringView text)
{
    QStringList lines;
    cut(m_pending, m_discarding, m_overlong, text, u'\n', [&](QStringView line) {
        const QStringView trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            lines.append(trimmed.toString());
    });
    return lines;
}

// Cutting comes before decoding: a line feed byte cannot occur inside a multi-byte UTF-8
// character, so a character split between two chunks is whole again when its line is decoded.
QStringList NmeaLineBuffer::appendUtf8(QByteArrayView bytes)
{
    QStringList lines;
    cut(m_pendingBytes, m_discarding, m_overlong, bytes, '\n', [&](QByteArrayView line) {
        const QByteArrayView trimmed = line.trimmed();
        if (trimmed.isEmpty())
            return;
        // Clears the error of an earlier bad line, which would otherwise condemn this one too.
        m_decoder.resetState();
        // decode() returns a lazy object; storing it as a QString runs the decoding before
        // hasError() is asked.
        QString text = m_decoder.decode(trimmed);
        if (m_decoder.hasError()) {
            ++m_malformed;
            return;
        }
        lines.append(std::move(text));
    });
    return lines;
}

// The two counters keep running, so callers can measure by difference.
void NmeaLineBuffer::clear()
{
    m_pending.clear();
    m_pendingBytes.clear();
    m_discarding = false;
}

QString decodeUtf8Lenient(QByteArrayView bytes) { return QString::fromUtf8(bytes); }

}  // namespace qf
