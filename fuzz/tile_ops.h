// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Every tile operation on one PNG; shared by the tile fuzzers.

#include "core/data/services/tiles/productivity_tile_service.h"
#include "core/data/services/tiles/terrain_dem_tile_service.h"
#include "core/data/services/tiles/tile_registries.h"

#include <QByteArray>

#include <cstdlib>

namespace qf::fuzz {

// Feeds one byte string through each registered decoder and colorizer, then the terrain and
// productivity renderers. Results are dropped: a crash or abort() is the only signal, so callers
// may pass bytes that are no PNG.
inline void runTileOperations(const QByteArray &png, double maskMin, double maskMax)
{
    for (const QString &id : kTileDecoders.ids()) {
        const auto out = kTileDecoders.find(id)->transcode(png);
        if (out && !decodePng(*out))
            std::abort();  // what we write must read back
    }
    for (const QString &id : kTileColorizers.ids())
        kTileColorizers.find(id)->colorize(png, maskMin, maskMax);
    TerrainDemTileService::renderTile(png);
    if (const auto image = decodeTilePng(png)) {
        const ProductivityTileInputs inputs{&*image, &*image, &*image, &*image, &*image};
        const HabitatEnvelope envelope;
        // At z = 3 the last three arguments are 4, 2 and 3: half and a quarter of the 8 tiles per
        // side, then the zoom.
        for (int z : {3, 6, 10})
            ProductivityTileService::renderPixels(inputs, u"data", envelope, u"marlinBlack", 1 << (z - 1), 1 << (z - 2), z);
    }
}

}  // namespace qf::fuzz
