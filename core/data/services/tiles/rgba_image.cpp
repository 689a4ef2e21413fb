// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/tiles/rgba_image.h"

#include <spng.h>

#include <cstdlib>
#include <memory>

namespace qf {

namespace {

struct CtxFree {
    void operator()(spng_ctx *ctx) const { spng_ctx_free(ctx); }
};
using Ctx = std::unique_ptr<spng_ctx, CtxFree>;

// Ancillary chunks we never read may not make us hold more than this.
constexpr std::size_t kChunkLimit = 1 << 20;

}  // namespace

RgbaImage RgbaImage::transparent(int width, int height)
{
    RgbaImage image;
    image.width = width;
    image.height = height;
    image.pixels.assign(std::size_t(width) * std::size_t(height) * 4, 0);
    return image;
}

std::optional<RgbaImage> decodePng(QByteArrayView png, int maxDimension)
{
    if (png.isEmpty() || maxDimension <= 0)
        return std::nullopt;
    Ctx ctx(spng_ctx_new(0));
    if (!ctx)
        return std::nullopt;
    spng_set_image_limits(ctx.get(), std::uint32_t(maxDimension), std::uint32_t(maxDimension));
    spng_set_chunk_limits(ctx.get(), kChunkLimit, kChunkLimit);
    if (spng_set_png_buffer(ctx.get(), png.data(), std::size_t(png.size())) != 0)
        return std::nullopt;
    spng_ihdr ihdr{};
    if (spng_get_ihdr(ctx.get(), &ihdr) != 0)
        return std::nullopt;
    if (ihdr.width == 0 || ihdr.height == 0 || ihdr.width > std::uint32_t(maxDimension)
        || ihdr.height > std::uint32_t(maxDimension))
        return std::nullopt;
    std::size_t size = 0;
    if (spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size) != 0
        || size != std::size_t(ihdr.width) * ihdr.height * 4)
        return std::nullopt;
    RgbaImage image;
    image.width = int(ihdr.width);
    image.height = int(ihdr.height);
    image.pixels.resize(size);
    // SPNG_DECODE_TRNS applies palette and colour-key transparency; no gamma is applied.
    if (spng_decode_image(ctx.get(), image.pixels.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS)
        != 0)
        return std::nullopt;
    return image;
}

std::optional<RgbaImage> decodeTilePng(QByteArrayView png)
{
    auto image = decodePng(png, kTileSize);
    if (!image || image->width != kTileSize || image->height != kTileSize)
        return std::nullopt;
    return image;
}

namespace {

struct Encoding {
    int colorType;  // SPNG_COLOR_TYPE_*
    int level;
    int filterChoice;  // SPNG_FILTER_CHOICE_*, or 0 for libspng's adaptive choice
    bool blackIsClear;  // a tRNS key of black
};

bool wellFormed(const RgbaImage &image)
{
    return image.width > 0 && image.height > 0
           && image.pixels.size() == std::size_t(image.width) * std::size_t(image.height) * 4;
}

std::optional<QByteArray> encodeRows(const std::uint8_t *data, std::size_t size, int width,
                                     int height, const Encoding &encoding)
{
    Ctx ctx(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!ctx)
        return std::nullopt;
    spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, encoding.level);
    if (encoding.filterChoice != 0)
        spng_set_option(ctx.get(), SPNG_FILTER_CHOICE, encoding.filterChoice);
    spng_ihdr ihdr{};
    ihdr.width = std::uint32_t(width);
    ihdr.height = std::uint32_t(height);
    ihdr.bit_depth = 8;
    ihdr.color_type = std::uint8_t(encoding.colorType);
    if (spng_set_ihdr(ctx.get(), &ihdr) != 0)
        return std::nullopt;
    if (encoding.blackIsClear) {
        spng_trns trns{};
        if (spng_set_trns(ctx.get(), &trns) != 0)
            return std::nullopt;
    }
    if (spng_encode_image(ctx.get(), data, size, SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) != 0)
        return std::nullopt;
    std::size_t length = 0;
    int error = 0;
    void *buffer = spng_get_png_buffer(ctx.get(), &length, &error);
    if (!buffer || error != 0) {
        std::free(buffer);
        return std::nullopt;
    }
    QByteArray out(static_cast<const char *>(buffer), qsizetype(length));
    std::free(buffer);
    return out;
}

// The RGB of an image whose pixels are all clear (0, 0, 0, 0) or opaque and not black, and
// whether any is clear; none for any other image.
std::optional<std::pair<std::vector<std::uint8_t>, bool>> keyedRgb(const RgbaImage &image)
{
    const std::size_t count = image.pixels.size() / 4;
    std::vector<std::uint8_t> rgb(count * 3);
    const std::uint8_t *src = image.pixels.data();
    std::uint8_t *dst = rgb.data();
    bool anyClear = false;
    for (std::size_t i = 0; i < count; ++i, src += 4, dst += 3) {
        const bool black = (src[0] | src[1] | src[2]) == 0;
        if (src[3] == 0 && black)
            anyClear = true;
        else if (src[3] != 255 || black)
            return std::nullopt;
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
    }
    return std::pair{std::move(rgb), anyClear};
}

}  // namespace

std::optional<QByteArray> encodePng(const RgbaImage &image)
{
    return encodePng(image, PngEncodeSettings{});
}

std::optional<QByteArray> encodePng(const RgbaImage &image, const PngEncodeSettings &settings)
{
    if (!wellFormed(image))
        return std::nullopt;
    const int filters = settings.subFilterOnly ? SPNG_FILTER_CHOICE_SUB : 0;
    return encodeRows(image.pixels.data(), image.pixels.size(), image.width, image.height,
                      {SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, settings.compressionLevel, filters, false});
}

std::optional<QByteArray> encodeColourTilePng(const RgbaImage &image, ColourTileContent content,
                                              ColourTileLayout layout)
{
    if (!wellFormed(image))
        return std::nullopt;
    // Ramps over noisy data dither between neighbouring colours, which the row above predicts
    // better than the pixel to the left; flat areas repeat whole runs of bytes as they are.
    // Level 2 finds enough of the dither's repeats to pay for its extra time on RGB rows but
    // not on the larger RGBA ones (bench/tiles).
    const bool ramp = content == ColourTileContent::ramp;
    const int filters = ramp ? SPNG_FILTER_CHOICE_UP : SPNG_FILTER_CHOICE_NONE;
    if (layout == ColourTileLayout::compact) {
        if (const auto keyed = keyedRgb(image)) {
            const auto &[rgb, anyClear] = *keyed;
            return encodeRows(rgb.data(), rgb.size(), image.width, image.height,
                              {SPNG_COLOR_TYPE_TRUECOLOR, ramp ? 2 : 1, filters, anyClear});
        }
    }
    return encodeRows(image.pixels.data(), image.pixels.size(), image.width, image.height,
                      {SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 1, filters, false});
}

}  // namespace qf
