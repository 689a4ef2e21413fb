// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/services/tiles/tile_colorizer.h"
#include "core/data/services/tiles/tile_decoder.h"

#include <QStringList>

namespace qf {

// Read-only registries by id. Their tables are built on first use, once per process and
// thread-safely; every later call only reads them.
class TileDecoderRegistry
{
public:
    const TileDecoder *find(QStringView id) const;  // nullptr when not registered
    QStringList ids() const;                        // "sst_f", "chl_log10"
};

class TileColorizerRegistry
{
public:
    const TileColorizer *find(QStringView id) const;  // nullptr when not registered
    QStringList ids() const;                          // the ten ids in catalogue order
};

inline constexpr TileDecoderRegistry kTileDecoders{};
inline constexpr TileColorizerRegistry kTileColorizers{};

// The palettes of the colour-mapped imagery: temperature in °F and chlorophyll in mg/m³.
std::span<const ColorMapEntry> kSstLut();
std::span<const ColorMapEntry> kChlLut();

// 32 colours taken from a colour map at evenly spaced points of [min, max] of its encoding
// domain (nearest sample, the first on ties).
std::vector<Rgb> sampleColormapStops(std::span<const ColorMapEntry> colorMap,
                                     EncodingFunction toEncodingDomain, double min, double max);
const std::vector<Rgb> &kSstStopsFromLut();
const std::vector<Rgb> &kChlStopsFromLut();

// Builds every table now (decoders, sampled stops, registries); later calls return at once.
void warmTileTables();

}  // namespace qf
