// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary pixels: the input (repeated) fills a 256 x 256 RGBA tile, its first 16 bytes also
// give the value window, and every operation runs on the encoded tile.

#include "fuzz/tile_ops.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 16)
        return 0;
    double window[2];
    std::memcpy(window, data, sizeof window);
    qf::RgbaImage image = qf::RgbaImage::transparent(qf::kTileSize, qf::kTileSize);
    for (std::size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = data[i % size];
    const auto png = qf::encodePng(image);
    if (!png)
        std::abort();
    qf::fuzz::runTileOperations(*png, window[0], window[1]);
    for (const QString &id : qf::kTileDecoders.ids())
        qf::kTileDecoders.find(id)->decodePointValue(data[0], data[1], data[2], data[3]);
    return 0;
}
