// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/services/tiles/productivity_sources.h"
#include "core/data/services/tiles/rgba_image.h"

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace qf {

// One source tile the renderer asks for. sourceName is "sst", "chl", "aggregation", "dem" or
// "dem-structure"; the template still holds its "__Z__", "__X__", "__Y__" placeholders.
struct ProductivitySourceRequest {
    QString tileTemplate;
    QString sourceName;
    int z = 0;
    int x = 0;
    int y = 0;
};

// Gives the bytes of a source tile, or none; never fails.
using ProductivityFetch =
    std::function<QCoro::Task<std::optional<QByteArray>>(ProductivitySourceRequest request)>;

// Decoded source tiles of one productivity tile. sst, chl and agg are required; depth and
// structure may be null (no depth, no structure signal). structure may equal depth.
struct ProductivityTileInputs {
    const RgbaImage *sst = nullptr;
    const RgbaImage *chl = nullptr;
    const RgbaImage *agg = nullptr;
    const RgbaImage *depth = nullptr;
    const RgbaImage *structure = nullptr;
};

// Renders habitat-suitability tiles for one species. One instance per server worker; it keeps
// the newest available date of each dated template it has resolved. Not thread-safe: use it
// on the thread that created it, and keep it alive while renderings run.
class ProductivityTileService
{
public:
    // monotonicMs and earlierDayRetryMs: a template resolved to an earlier day than asked for
    // is resolved again once that long has passed; without them, never.
    explicit ProductivityTileService(std::function<qint64()> monotonicMs = {}, qint64 earlierDayRetryMs = -1);
    ~ProductivityTileService();
    ProductivityTileService(const ProductivityTileService &) = delete;
    ProductivityTileService &operator=(const ProductivityTileService &) = delete;

    // mode "data" gives the 16-bit data image (s * 65535 in R,G), any other mode the display
    // image. None when a source is missing, undecodable, has no date within a week, or the
    // tile lies outside the species' range.
    QCoro::Task<std::optional<QByteArray>> renderTile(ProductivityFetch fetch, QString mode,
                                                      ProductivitySources sources, int x, int y,
                                                      int z);

    // The pixel stage alone, once the sources are decoded. None when the tile lies outside
    // the species' range or a required input is missing. Pure; safe on any thread.
    static std::optional<RgbaImage> renderPixels(const ProductivityTileInputs &inputs,
                                                 QStringView mode, const HabitatEnvelope &envelope,
                                                 QStringView fish, int x, int y, int z);

    // The zoom of the depth tile (min(z, 9)) and of the structure tile (min(z, 7), only from
    // z 5 up and when a dem template is given).
    static int depthZoom(int z);
    static std::optional<int> structureZoom(int z, bool hasDem);

    struct State;

private:
    std::shared_ptr<State> m_state;
};

}  // namespace qf
