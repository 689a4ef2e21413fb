// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <optional>
#include <vector>

namespace qf {

inline constexpr int kTileSize = 256;
// Largest width or height a PNG may announce before we refuse to allocate for it.
inline constexpr int kMaxPngDimension = 4096;

// Exact 8-bit RGBA, rows top to bottom, no gamma, no premultiplication. Data tiles carry numbers
// in every channel, alpha included, so this never goes through QImage.
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 4 bytes

    // Every pixel (0, 0, 0, 0).
    static RgbaImage transparent(int width, int height);

    std::uint8_t *pixel(int x, int y) { return pixels.data() + (std::size_t(y) * width + x) * 4; }
    const std::uint8_t *pixel(int x, int y) const
    {
        return pixels.data() + (std::size_t(y) * width + x) * 4;
    }
};

// Any valid PNG (palette with transparency, grey, RGB, 16-bit, interlaced) as 8-bit RGBA; an
// image without alpha comes out opaque. None for bytes that are not a whole PNG or that
// announce a side above maxDimension. Reentrant.
std::optional<RgbaImage> decodePng(QByteArrayView png, int maxDimension = kMaxPngDimension);

// decodePng, but only a kTileSize x kTileSize image counts.
std::optional<RgbaImage> decodeTilePng(QByteArrayView png);

// 8-bit RGBA PNG tuned for tiles that travel over loopback into a local cache: deflate level 1
// with the sub filter. None only when the image is malformed. Reentrant.
std::optional<QByteArray> encodePng(const RgbaImage &image);

// Encoder settings, for measuring the tuned form against others.
struct PngEncodeSettings {
    int compressionLevel = 1;
    bool subFilterOnly = true;  // false: libspng's adaptive filter choice
};
std::optional<QByteArray> encodePng(const RgbaImage &image, const PngEncodeSettings &settings);

// What a colour tile shows, which decides how its rows are best predicted.
enum class ColourTileContent {
    ramp,     // smooth gradients of many colours
    palette,  // flat areas of a few colours
};
// How a colour tile is laid out in the file; both decode to the same RGBA.
enum class ColourTileLayout {
    // RGB with black as the transparent key when every pixel is clear (0, 0, 0, 0) or an opaque
    // colour other than black (a quarter less to compress), else RGBA.
    compact,
    rgba,
};

// Colour tiles are pictures for the map's image decoder, never numbers, so they are tuned for
// size at a cost close to encodePng's. Exact: decodePng gives back the image. None only when
// the image is malformed. Reentrant.
std::optional<QByteArray> encodeColourTilePng(const RgbaImage &image, ColourTileContent content,
                                              ColourTileLayout layout = ColourTileLayout::compact);

}  // namespace qf
