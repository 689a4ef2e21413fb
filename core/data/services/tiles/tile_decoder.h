// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/services/tiles/tile_colorizer.h"

#include <memory>
#include <span>

namespace qf {

// One colour of a palette: key "R,G,B" (decimal, no blanks) and the value it stands for.
struct ColorMapEntry {
    const char *key;
    double value;
};

// Reads colour-mapped imagery back into numbers, turns it into uint16 data tiles and repaints
// it for a window. Built once per colour map; immutable afterwards.
class TileDecoder final : public TileColorizer
{
public:
    static constexpr int kVersion = 15;

    // toEncodingDomain maps a value into the domain in which [min, max] and the stops live.
    static std::unique_ptr<TileDecoder> fromColorMap(const QString &id,
                                                     std::span<const ColorMapEntry> colorMap,
                                                     double min, double max,
                                                     EncodingFunction toEncodingDomain = nullptr,
                                                     EncodingFunction fromEncodingDomain = nullptr);
    ~TileDecoder() override;

    QString id() const override;
    int version() const override { return kVersion; }
    bool saturatedOutOfRange() const override { return false; }
    std::optional<QByteArray> colorize(const QByteArray &png, double maskMin,
                                       double maskMax) const override;

    double min() const;
    double max() const;
    double toEncodingDomain(double value) const;
    double fromEncodingDomain(double value) const;
    const std::vector<ColorStop> &stops() const;

    // The value (layer unit) of one palette pixel: needs alpha >= 250, then the exact colour,
    // then the nearest colour of its 8x8x8 cell; none when neither places it.
    std::optional<double> valueOf(std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                  std::uint8_t a) const;

    // A uint16 data tile over [min, max] of the encoding domain, or none.
    std::optional<QByteArray> transcode(const QByteArrayView png) const;

    // The value (layer unit) of one pixel of a transcoded tile; b is not read.
    std::optional<double> decodePointValue(std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                           std::uint8_t a) const;

private:
    struct Tables;
    explicit TileDecoder(std::unique_ptr<const Tables> tables);
    std::unique_ptr<const Tables> m_tables;
};

}  // namespace qf
