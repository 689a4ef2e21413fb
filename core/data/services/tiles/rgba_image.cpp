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

std::optional<QByteArray> encodePng(const RgbaImage &image)
{
    return encodePng(image, PngEncodeSettings{});
}

std::optional<QByteArray> encodePng(const RgbaImage &image, const PngEncodeSettings &settings)
{
    if (image.width <= 0 || image.height <= 0
        || image.pixels.size() != std::size_t(image.width) * std::size_t(image.height) * 4)
        return std::nullopt;
    Ctx ctx(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!ctx)
        return std::nullopt;
    spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, settings.compressionLevel);
    if (settings.subFilterOnly)
        spng_set_option(ctx.get(), SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_SUB);
    spng_ihdr ihdr{};
    ihdr.width = std::uint32_t(image.width);
    ihdr.height = std::uint32_t(image.height);
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    if (spng_set_ihdr(ctx.get(), &ihdr) != 0)
        return std::nullopt;
    if (spng_encode_image(ctx.get(), image.pixels.data(), image.pixels.size(), SPNG_FMT_PNG,
                          SPNG_ENCODE_FINALIZE)
        != 0)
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

}  // namespace qf
