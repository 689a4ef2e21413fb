// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/tiles/rgba_image.h"

#include "tests/core/data/services/tiles/test_png.h"
#include "tests/support/test_util.h"

#include <gtest/gtest.h>

namespace qf {
namespace {

using test::RawPng;
using test::writePng;
using Px = std::array<std::uint8_t, 4>;

// Tests the PNG codec in both directions. Hand-built files are decoded and compared byte by byte,
// malformed ones must be refused, and encoded images must decode to the same pixels. Both decoders
// are used: the general one accepts other sizes, while the tile decoder also refuses an image that
// is not tile-sized. Failure is reported as an empty result, so results are checked before they
// are read.
TEST(PngCodec, DecodesEveryColourTypeToExactRgba)
{
    const struct {
        const char *name;
        // Filled by position: width, height, colour type, bit depth, image bytes, palette, palette
        // alpha. The byte arrays carry explicit lengths because a zero byte would otherwise end
        // them. In the palette case the alpha list has one entry, so index 0 gets 7 and index 1
        // defaults to 255.
        RawPng png;
        Px first;
        Px second;
    } cases[] = {
        {"palette with transparency",
         {2, 1, 3, 8, QByteArray("\x00\x01", 2), QByteArray("\x0a\x14\x1e\x28\x32\x3c", 6),
          QByteArray("\x07", 1)},
         Px{10, 20, 30, 7}, Px{40, 50, 60, 255}},
        {"grey", {2, 1, 0, 8, QByteArray("\x05\xfa", 2), {}, {}}, Px{5, 5, 5, 255},
         Px{250, 250, 250, 255}},
        {"grey with alpha", {2, 1, 4, 8, QByteArray("\x05\x00\xfa\x01", 4), {}, {}},
         Px{5, 5, 5, 0}, Px{250, 250, 250, 1}},
        {"RGB", {2, 1, 2, 8, QByteArray("\x01\x02\x03\x04\x05\x06", 6), {}, {}},
         Px{1, 2, 3, 255}, Px{4, 5, 6, 255}},
        // Colour and alpha are independent data bytes: nothing is premultiplied.
        {"RGBA", {2, 1, 6, 8, QByteArray("\xff\x80\x01\x00\x7f\x7e\x7d\x01", 8), {}, {}},
         Px{255, 128, 1, 0}, Px{127, 126, 125, 1}},
        {"16-bit RGBA keeps the high bytes",
         {2, 1, 6, 16, QByteArray("\x12\x34\x56\x78\x9a\xbc\xde\xf0" "\x01\xff\x02\xff\x03\xff\x04\xff", 16), {}, {}},
         Px{0x12, 0x56, 0x9a, 0xde}, Px{1, 2, 3, 4}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto image = decodePng(writePng(c.png));
        ASSERT_TRUE(image);
        ASSERT_EQ(image->width, 2);
        ASSERT_EQ(image->height, 1);
        // The extra parentheses keep the macro from splitting the braces at their commas. Pixels
        // are four bytes each, so the second one starts at offset 4.
        EXPECT_EQ((Px{image->pixels[0], image->pixels[1], image->pixels[2], image->pixels[3]}), c.first);
        EXPECT_EQ((Px{image->pixels[4], image->pixels[5], image->pixels[6], image->pixels[7]}), c.second);
    }
}

TEST(PngCodec, RejectsBadInput)
{
    const QByteArray good = test::solidTilePng(1, 2, 3, 4);
    QByteArray badCrc = good;
    // Offset 29 is 8 signature bytes, 4 length, 4 type and 13 header data. The pixels are
    // untouched, so the checksum alone gives the damage away.
    badCrc[29] = char(badCrc[29] ^ 0x40);  // the IHDR checksum
    // As RGBA this header announces 40,000,000,000 bytes of pixels, with just 16 supplied.
    const RawPng huge{100000, 100000, 6, 8, QByteArray(16, '\0'), {}, {}};
    // PNG allows RGB at 8 or 16 bits per channel, not 4.
    const RawPng wrongDepth{2, 1, 2, 4, QByteArray(1, '\0'), {}, {}};
    const RawPng badType{2, 1, 5, 8, QByteArray(2, '\0'), {}, {}};
    const RawPng paletteWithoutPlte{2, 1, 3, 8, QByteArray(2, '\0'), {}, {}};
    // A complete, valid image that is one column short of a tile; it is kept out of the list below
    // because the general decoder must accept it.
    const RawPng narrow{255, 256, 6, 8, QByteArray(255 * 256 * 4, '\x11'), {}, {}};
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"empty", {}},
        {"not a PNG", QByteArray("GIF89a not a png at all")},
        {"signature only", good.left(8)},
        {"truncated in the image data", good.left(good.size() / 2)},
        {"damaged checksum", badCrc},
        {"huge dimensions", writePng(huge)},
        {"impossible bit depth", writePng(wrongDepth)},
        {"unknown colour type", writePng(badType)},
        {"palette image without palette", writePng(paletteWithoutPlte)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(decodePng(c.bytes));
        EXPECT_FALSE(decodeTilePng(c.bytes));
    }
    EXPECT_TRUE(decodePng(writePng(narrow)));
    EXPECT_FALSE(decodeTilePng(writePng(narrow)));
    // Shows that the undamaged tile is accepted, so the truncated and bad-checksum cases fail
    // because of their damage.
    EXPECT_TRUE(decodeTilePng(good));
}

TEST(PngCodec, EncodeRoundTripsEveryByte)
{
    const RgbaImage image = test::tileImage([](int x, int y) {
        // The values wrap at 256, so some pixels have zero alpha over a real colour: x = 1, y =
        // 249 gives 1, 249, 248, 0. Such colours must survive too.
        return Px{std::uint8_t(x), std::uint8_t(y), std::uint8_t(x ^ y), std::uint8_t(x * 7 + y)};
    });
    for (const PngEncodeSettings &settings : {PngEncodeSettings{}, PngEncodeSettings{6, false}}) {
        SCOPED_TRACE(settings.compressionLevel);
        const auto png = encodePng(image, settings);
        ASSERT_TRUE(png);
        const auto back = decodeTilePng(*png);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->pixels, image.pixels);
    }
    EXPECT_FALSE(encodePng(RgbaImage{}));
    // A 2 by 2 image needs 16 bytes and has 3; encoding it by its dimensions would read past the
    // buffer.
    EXPECT_FALSE(encodePng(RgbaImage{2, 2, std::vector<std::uint8_t>(3)}));
}

TEST(PngCodec, ColourTilesDecodeToTheSameRgba)
{
    const auto ramp = [](int x, int y) {
        // Clear pixels are pure black, and no opaque pixel is: red is 0 at x = 0 and green is 0 at
        // y = 255, but blue is then 255.
        return x + y < 40 ? Px{0, 0, 0, 0} : Px{std::uint8_t(x), std::uint8_t(255 - y), std::uint8_t(x ^ y), 255};
    };
    const struct {
        const char *name;
        test::PixelFunction pixel;
        // RGB can mark a single colour as transparent. That works while clear black is the one
        // clear colour and no opaque pixel shares it. Opaque black at (7, 9), alpha 128 at (7, 90)
        // or a clear pixel with red 5 each break this, so those images need full RGBA.
        int compactColourType;  // 2 RGB, 6 RGBA
    } cases[] = {
        {"clear and opaque colours", ramp, 2},
        {"opaque colours only", [](int x, int y) { return Px{std::uint8_t(x | 1), std::uint8_t(y), 9, 255}; }, 2},
        {"an opaque black pixel", [&](int x, int y) { return x == 7 && y == 9 ? Px{0, 0, 0, 255} : ramp(x, y); }, 6},
        {"a translucent pixel", [&](int x, int y) { return x == 7 && y == 90 ? Px{5, 6, 7, 128} : ramp(x, y); }, 6},
        {"a clear pixel with colour", [&](int x, int y) { return x == 0 && y == 0 ? Px{5, 0, 0, 0} : ramp(x, y); }, 6},
    };
    for (const auto &c : cases) {
        const RgbaImage image = test::tileImage(c.pixel);
        for (const auto content : {ColourTileContent::ramp, ColourTileContent::palette}) {
            for (const auto layout : {ColourTileLayout::compact, ColourTileLayout::rgba}) {
                SCOPED_TRACE(std::string(c.name) + (content == ColourTileContent::ramp ? " ramp" : " palette")
                             + (layout == ColourTileLayout::compact ? " compact" : " rgba"));
                const auto png = encodeColourTilePng(image, content, layout);
                ASSERT_TRUE(png);
                // Offset 25 is the colour type in the header, after 8 signature, 8 chunk prefix, 8
                // size and 1 depth byte. It depends on layout and pixels, not on the content hint:
                // palette content is also expected as 2 or 6.
                EXPECT_EQ(int(png->at(25)), layout == ColourTileLayout::compact ? c.compactColourType : 6);
                const auto back = decodeTilePng(*png);
                ASSERT_TRUE(back);
                // Compares the colour of clear pixels as well, so an encoder may not drop it to
                // get a smaller file.
                EXPECT_EQ(back->pixels, image.pixels);
            }
        }
    }
    // The buffer length is checked in this encoder too, and a mismatch gives an empty result.
    EXPECT_FALSE(encodeColourTilePng(RgbaImage{2, 2, std::vector<std::uint8_t>(3)}, ColourTileContent::ramp));
}

}  // namespace
}  // namespace qf
