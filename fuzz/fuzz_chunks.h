// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace qf::fuzz {

// Cuts the fuzzer's input into chunks, each led by one byte: the chunk's length is that byte's low
// six bits plus one (cut short at the end of the input), and bit 6 repeats the chunk `repeats`
// times. Calls f(chunk, head) with each; stops, answering false, as soon as f answers false.
template <typename F>
bool forEachChunk(const uint8_t *data, size_t size, qsizetype repeats, F &&f)
{
    size_t at = 0;
    while (at < size) {
        const uint8_t head = data[at++];
        const size_t length = std::min<size_t>((head & 0x3f) + 1, size - at);
        QByteArray chunk(reinterpret_cast<const char *>(data + at), qsizetype(length));
        at += length;
        if (head & 0x40)
            chunk = chunk.repeated(repeats);
        if (!f(chunk, head))
            return false;
    }
    return true;
}

}  // namespace qf::fuzz
