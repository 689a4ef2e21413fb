// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/tiles/terrain_dem_tile_service.h"

namespace qf {

std::optional<QByteArray> TerrainDemTileService::renderTile(const QByteArray &) { return std::nullopt; }

}  // namespace qf
