// SPDX-License-Identifier: GPL-3.0-or-later
// The input as a run of chunks, each led by one byte: its length is the low six bits plus one,
// and bit 6 repeats it 2048 times so that the line cap is reached. Every chunk goes through the
// strict stream decoder and the per-chunk lenient one into a line cutter each. Lines must be
// non-empty, trimmed and free of line feeds; no cutter may hold more than its cap; and the strict
// stream, while it has not failed, is the start of the whole input decoded at once.
#include "core/data/services/instruments/nmea_line_buffer.h"

#include <QByteArray>

#include <cstdlib>

namespace {

void checkLines(const QStringList &lines, const qf::NmeaLineBuffer &buffer)
{
    for (const QString &line : lines)
        if (line.isEmpty() || line.contains(u'\n') || line.trimmed() != line)
            std::abort();
    if (buffer.size() > qf::NmeaLineBuffer::kMaxChars)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    qf::Utf8StreamDecoder strict;
    qf::NmeaLineBuffer strictLines;
    qf::NmeaLineBuffer lenientLines;
    QByteArray whole;
    QString strictText;
    bool strictFailed = false;

    size_t at = 0;
    while (at < size) {
        const uint8_t head = data[at++];
        const size_t length = std::min<size_t>((head & 0x3f) + 1, size - at);
        QByteArray chunk(reinterpret_cast<const char *>(data + at), qsizetype(length));
        at += length;
        if (head & 0x40)
            chunk = chunk.repeated(2048);
        whole += chunk;

        if (!strictFailed) {
            if (const auto text = strict.decode(chunk)) {
                strictText += *text;
                checkLines(strictLines.append(*text), strictLines);
            } else {
                strictFailed = true;
            }
        }
        checkLines(lenientLines.append(qf::decodeUtf8Lenient(chunk)), lenientLines);
    }
    if (!strictFailed && !strictText.isEmpty() && !QString::fromUtf8(whole).startsWith(strictText))
        std::abort();
    return 0;
}
