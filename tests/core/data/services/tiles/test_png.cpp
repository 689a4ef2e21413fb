// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/core/data/services/tiles/test_png.h"

#include <QtEndian>

#include <zlib.h>

namespace qf::test {

namespace {

// Turns raw scanlines or a per-pixel function into PNG bytes and reads single pixels back.
// writePng wraps each part with pngChunk and deflates the rows with zlib itself, while tilePng and
// solidTilePng fill an RgbaImage and send it through encodePng. pixelOf goes the other way through
// decodePng.
void appendU32(QByteArray &out, std::uint32_t v)
{
    char b[4];
    qToBigEndian(v, b);
    out.append(b, 4);
}

}  // namespace

QByteArray pngChunk(const char *type, const QByteArray &data)
{
    QByteArray out;
    appendU32(out, std::uint32_t(data.size()));
    // The checksum covers the type and the data but not the length, so these two are joined before
    // the CRC is taken.
    QByteArray body = QByteArray(type, 4) + data;
    out += body;
    appendU32(out, std::uint32_t(crc32(0, reinterpret_cast<const Bytef *>(body.constData()),
                                       uInt(body.size()))));
    return out;
}

QByteArray writePng(const RawPng &png)
{
    const int channels = png.colorType == 6 ? 4 : png.colorType == 4 ? 2 : png.colorType == 2 ? 3 : 1;
    // Rows are packed and rounded up to whole bytes: 5 palette pixels at 1 bit give (5 + 7) / 8 =
    // 1 byte.
    const std::size_t stride = (std::size_t(png.width) * channels * png.bitDepth + 7) / 8;
    QByteArray filtered;
    // Rows stop with the data, so a header may announce far more than is written.
    for (std::uint32_t y = 0; y < png.height && qsizetype(y * stride) < png.rows.size(); ++y) {
        // Filter type 0 goes before each row, so the bytes after it are the samples unchanged.
        filtered.append('\0');
        filtered.append(png.rows.mid(qsizetype(y * stride), qsizetype(stride)));
    }
    // compressBound gives the worst case, so one call is enough; compress then sets size to the
    // length used and the buffer is cut to it.
    uLongf size = compressBound(uLong(filtered.size()));
    QByteArray deflated(qsizetype(size), '\0');
    compress(reinterpret_cast<Bytef *>(deflated.data()), &size,
             reinterpret_cast<const Bytef *>(filtered.constData()), uLong(filtered.size()));
    deflated.resize(qsizetype(size));

    QByteArray ihdr;
    appendU32(ihdr, png.width);
    appendU32(ihdr, png.height);
    ihdr.append(char(png.bitDepth));
    ihdr.append(char(png.colorType));
    // Compression, filter and interlace method, all 0.
    ihdr.append(3, '\0');
    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    out += pngChunk("IHDR", ihdr);
    if (!png.plte.isEmpty())
        out += pngChunk("PLTE", png.plte);
    if (!png.trns.isEmpty())
        out += pngChunk("tRNS", png.trns);
    out += pngChunk("IDAT", deflated);
    out += pngChunk("IEND", {});
    return out;
}

RgbaImage tileImage(const PixelFunction &pixel)
{
    RgbaImage image = RgbaImage::transparent(kTileSize, kTileSize);
    for (int y = 0; y < kTileSize; ++y) {
        for (int x = 0; x < kTileSize; ++x) {
            const auto p = pixel(x, y);
            std::copy(p.begin(), p.end(), image.pixel(x, y));
        }
    }
    return image;
}

QByteArray tilePng(const PixelFunction &pixel)
{
    return encodePng(tileImage(pixel)).value();
}

QByteArray solidTilePng(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a)
{
    return tilePng([=](int, int) { return std::array<std::uint8_t, 4>{r, g, b, a}; });
}

std::array<std::uint8_t, 4> pixelOf(const QByteArray &png, int x, int y)
{
    const auto image = decodePng(png);
    if (!image || x >= image->width || y >= image->height)
        return {0, 0, 0, 0};
    const std::uint8_t *p = image->pixel(x, y);
    return {p[0], p[1], p[2], p[3]};
}

}  // namespace qf::test
