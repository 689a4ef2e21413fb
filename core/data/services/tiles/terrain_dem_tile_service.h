// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

#include <optional>

namespace qf {

// Terrain-RGB (height = (R * 65536 + G * 256 + B) * 0.1 - 10000 m) with every height below
// 0 m raised to 0 m, so the sea floor does not dent the chart's 3-D terrain.
class TerrainDemTileService
{
public:
    TerrainDemTileService() = delete;

    // None when the tile does not decode; the input bytes untouched when no pixel needs the
    // clamp; otherwise the re-encoded tile. Reentrant.
    static std::optional<QByteArray> renderTile(const QByteArray &png);
};

}  // namespace qf
