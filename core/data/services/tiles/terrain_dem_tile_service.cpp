// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/tiles/terrain_dem_tile_service.h"

#include "core/data/services/tiles/rgba_image.h"

namespace qf {

namespace {

// Code 100000 is 0 m: (1, 134, 160).
constexpr std::uint32_t kSeaLevelCode = 100000;

}  // namespace

// Works on the decoded pixels and encodes them again only when at least one was raised.
std::optional<QByteArray> TerrainDemTileService::renderTile(const QByteArray &png)
{
    auto image = decodePng(png);
    if (!image)
        return std::nullopt;
    bool changed = false;
    std::uint8_t *px = image->pixels.data();
    std::uint8_t *const end = px + image->pixels.size();
    for (; px != end; px += 4) {
        // Fully clear pixels keep their bytes, even where their colour is below the sea-level
        // code.
        if (px[3] == 0)
            continue;
        const std::uint32_t code = std::uint32_t(px[0]) << 16 | std::uint32_t(px[1]) << 8 | px[2];
        // For example (1, 134, 159) is 99999, or -0.1 m, and is raised; 100000 itself stays.
        if (code < kSeaLevelCode) {
            px[0] = 1;
            px[1] = 134;
            px[2] = 160;
            changed = true;
        }
    }
    if (!changed)
        return png;
    return encodePng(*image);
}

}  // namespace qf
