// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as a PNG tile.

#include "fuzz/tile_ops.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    qf::decodePng(bytes);
    qf::fuzz::runTileOperations(bytes, 0.1, 30.0);
    return 0;
}
