// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/instruments/nmea_line_buffer.h"

namespace qf {

QStringList NmeaLineBuffer::append(QStringView text)
{
    QStringList lines;
    if (m_pending.size() + text.size() > kMaxChars)
        m_pending.clear();
    if (text.size() > kMaxChars)
        return lines;
    m_pending.append(text);

    const qsizetype lastFeed = m_pending.lastIndexOf(u'\n');
    if (lastFeed < 0)
        return lines;
    const QStringView complete = QStringView(m_pending).left(lastFeed);
    qsizetype start = 0;
    while (start <= complete.size()) {
        qsizetype end = complete.indexOf(u'\n', start);
        if (end < 0)
            end = complete.size();
        const QStringView line = complete.sliced(start, end - start).trimmed();
        if (!line.isEmpty())
            lines.append(line.toString());
        start = end + 1;
    }
    m_pending.remove(0, lastFeed + 1);
    return lines;
}

std::optional<QString> Utf8StreamDecoder::decode(QByteArrayView bytes)
{
    if (m_failed)
        return std::nullopt;
    QString text = m_decoder.decode(bytes);
    if (m_decoder.hasError()) {
        m_failed = true;
        return std::nullopt;
    }
    return text;
}

void Utf8StreamDecoder::reset()
{
    m_decoder.resetState();
    m_failed = false;
}

QString decodeUtf8Lenient(QByteArrayView bytes) { return QString::fromUtf8(bytes); }

}  // namespace qf
