// SPDX-License-Identifier: GPL-3.0-or-later
// The input as a run of chunks, each led by one byte: its length is the low six bits plus one,
// and bit 6 repeats it 2048 times so that the line cap is reached. Every chunk goes through the
// UTF-8 line cutter and, decoded on its own, through the text one. Lines must be non-empty,
// trimmed and free of line feeds; no cutter may hold more than its cap; and the UTF-8 cutter
// gives the same lines and counts the same drops however the input is cut into chunks.
#include "core/data/services/instruments/nmea_line_buffer.h"
#include "fuzz/fuzz_chunks.h"

#include <QByteArray>

#include <cstdlib>

namespace {

// The UTF-8 cutter trims ASCII white space before decoding; the text one trims Unicode's.
bool untrimmed(const QString &line, bool fromBytes)
{
    if (!fromBytes)
        return line.trimmed() != line;
    const auto space = [](QChar c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
    return space(line.front()) || space(line.back());
}

void checkLines(const QStringList &lines, const qf::NmeaLineBuffer &buffer, bool fromBytes)
{
    for (const QString &line : lines)
        if (line.isEmpty() || line.contains(u'\n') || untrimmed(line, fromBytes))
            std::abort();
    if (buffer.size() > qf::NmeaLineBuffer::kMaxChars)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    qf::NmeaLineBuffer byteCutter;
    qf::NmeaLineBuffer textCutter;
    QByteArray whole;
    QStringList byteLines;

    qf::fuzz::forEachChunk(data, size, 2048, [&](const QByteArray &chunk, uint8_t) {
        whole += chunk;
        const QStringList lines = byteCutter.appendUtf8(chunk);
        checkLines(lines, byteCutter, true);
        byteLines += lines;
        checkLines(textCutter.append(qf::decodeUtf8Lenient(chunk)), textCutter, false);
        return true;
    });
    qf::NmeaLineBuffer atOnce;
    if (atOnce.appendUtf8(whole) != byteLines || atOnce.malformedLines() != byteCutter.malformedLines() ||
        atOnce.overlongLines() != byteCutter.overlongLines())
        std::abort();
    return 0;
}
