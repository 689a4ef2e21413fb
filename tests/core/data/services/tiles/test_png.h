// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Builders of PNG inputs for the tile tests: any colour type through a plain zlib writer, so the
// decoder is checked against files it did not write itself.

#include "core/data/services/tiles/rgba_image.h"

#include <QByteArray>

#include <array>
#include <cstdint>
#include <functional>

namespace qf::test {

struct RawPng {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int colorType = 6;  // 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
    int bitDepth = 8;
    QByteArray rows;  // packed scanlines without filter bytes
    QByteArray plte;
    QByteArray trns;
};

QByteArray pngChunk(const char *type, const QByteArray &data);
QByteArray writePng(const RawPng &png);

using PixelFunction = std::function<std::array<std::uint8_t, 4>(int x, int y)>;
RgbaImage tileImage(const PixelFunction &pixel);
// A 256 x 256 tile through our own encoder.
QByteArray tilePng(const PixelFunction &pixel);
QByteArray solidTilePng(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);

// Pixel (x, y) of a PNG as decoded by our decoder; all 0 on failure.
std::array<std::uint8_t, 4> pixelOf(const QByteArray &png, int x = 0, int y = 0);

}  // namespace qf::test
