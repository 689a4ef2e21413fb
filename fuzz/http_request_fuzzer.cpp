// SPDX-License-Identifier: GPL-3.0-or-later
// The input as a run of chunks, each led by one byte: its length is the low six bits plus one,
// and bit 6 repeats it 4096 times, so that heads without end and long bodies are reached; bit 7
// takes every request out before the next chunk. The reader must never hold more than its
// bound, never be full without a whole request (the connection would stall), take nothing
// after an error, and give every request a method and a path from "/".
#include "core/data/services/tiles/http_request_reader.h"
#include "fuzz/fuzz_chunks.h"

#include <QByteArray>

#include <cstdlib>

namespace {

using Kind = qf::HttpRequestReader::Next::Kind;

// Takes every whole request out; false once the reader has refused the connection.
bool drain(qf::HttpRequestReader &reader)
{
    for (;;) {
        const auto next = reader.next();
        if (next.kind == Kind::needMore)
            return true;
        if (next.kind == Kind::error) {
            if (next.errorStatus < 400 || next.errorStatus > 599 || reader.room() != 0 || reader.buffered() != 0)
                std::abort();
            return false;
        }
        if (!next.request.path.startsWith(QLatin1Char('/')) && !next.request.path.isEmpty())
            std::abort();
        if (next.request.method.isEmpty())
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    qf::HttpRequestReader reader;
    const bool wholeInput = qf::fuzz::forEachChunk(data, size, 4096, [&](const QByteArray &chunk, uint8_t head) {
        // The connection reads only what there is room for, and takes requests out to make more.
        QByteArrayView rest(chunk);
        while (!rest.isEmpty()) {
            const qsizetype taken = reader.append(rest);
            if (reader.buffered() > qf::HttpRequestReader::kMaxBufferedBytes)
                std::abort();
            rest = rest.sliced(taken);
            if (!drain(reader))
                return false;
            if (reader.room() == 0)
                std::abort();  // full, yet no whole request: the connection would stall for ever
        }
        return !(head & 0x80) || drain(reader);
    });
    if (wholeInput)
        drain(reader);
    return 0;
}
