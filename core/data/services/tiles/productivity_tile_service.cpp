// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/tiles/productivity_tile_service.h"

#include <algorithm>

namespace qf {

struct ProductivityTileService::State {
};

ProductivityTileService::ProductivityTileService() : m_state(std::make_shared<State>()) {}
ProductivityTileService::~ProductivityTileService() = default;

QCoro::Task<std::optional<QByteArray>> ProductivityTileService::renderTile(
    ProductivityFetch, QString, ProductivitySources, int, int, int)
{
    co_return std::nullopt;
}

std::optional<RgbaImage> ProductivityTileService::renderPixels(const ProductivityTileInputs &,
                                                               QStringView, const HabitatEnvelope &,
                                                               QStringView, int, int, int)
{
    return std::nullopt;
}

int ProductivityTileService::depthZoom(int z) { return std::min(z, 9); }

std::optional<int> ProductivityTileService::structureZoom(int z, bool hasDem)
{
    if (!hasDem || z < 5)
        return std::nullopt;
    return std::min(z, 7);
}

}  // namespace qf
