// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/tiles/tile_registries.h"

#include "core/data/services/tiles/colour_maps.h"

namespace qf {

const TileDecoder *TileDecoderRegistry::find(QStringView) const { return nullptr; }
QStringList TileDecoderRegistry::ids() const { return {}; }
const TileColorizer *TileColorizerRegistry::find(QStringView) const { return nullptr; }
QStringList TileColorizerRegistry::ids() const { return {}; }
std::span<const ColorMapEntry> kSstLut() { return kSstColorMap; }
std::span<const ColorMapEntry> kChlLut() { return kChlColorMap; }
std::vector<Rgb> sampleColormapStops(std::span<const ColorMapEntry>, EncodingFunction, double, double)
{
    return {};
}
const std::vector<Rgb> &kSstStopsFromLut() { static const std::vector<Rgb> v; return v; }
const std::vector<Rgb> &kChlStopsFromLut() { static const std::vector<Rgb> v; return v; }
void warmTileTables() {}

}  // namespace qf
