// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayView>

#include <cstddef>
#include <cstdint>

namespace qf::fuzz {

// Calls f with every "\n"-separated line of the fuzzer's input, the last one included.
template <typename F>
void forEachLine(const uint8_t *data, size_t size, F &&f)
{
    const QByteArrayView input(reinterpret_cast<const char *>(data), qsizetype(size));
    qsizetype start = 0;
    while (start <= input.size()) {
        qsizetype end = input.indexOf('\n', start);
        if (end < 0)
            end = input.size();
        f(input.sliced(start, end - start));
        start = end + 1;
    }
}

}  // namespace qf::fuzz
