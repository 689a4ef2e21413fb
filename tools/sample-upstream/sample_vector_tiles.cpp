// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/sample-upstream/sample_vector_tiles.h"

#include "tools/sample-upstream/contour_tracer.h"
#include "tools/sample-upstream/vector_tile_writer.h"

#include <cmath>
#include <functional>

namespace qf::sample::vectorTiles {

namespace {

// Turns scalar functions on the sphere into encoded vector tiles. Each tile function samples its
// quantity on a grid slightly larger than the tile, has lines or filled rings traced at chosen
// levels, converts them from grid cells to tile units and encodes the layers. Sampling and
// conversion must use the same Sampling value, because toTile takes out the buffer offset that
// sampleGrid put in. Nothing is kept between calls.
constexpr int kExtent = 4096;
// 200 nautical miles in degrees of arc.
constexpr double kZoneDistanceDeg = 200.0 * 1852.0 / 111195.0;

struct Sampling {
    int cells;   // across the tile
    int buffer;  // extra cells beyond each edge, so lines run on into the next tile
};

ScalarGrid sampleGrid(const TileAddress &tile, Sampling s, const std::function<double(const SpherePoint &)> &fn)
{
    ScalarGrid grid;
    // Samples sit on cell corners, hence the extra one: 64 cells with a buffer of 2 give 69 per
    // side.
    grid.columns = grid.rows = s.cells + 2 * s.buffer + 1;
    grid.values.reserve(std::size_t(grid.columns) * grid.rows);
    for (int j = 0; j < grid.rows; ++j) {
        // Index s.buffer falls on the tile's edge (0) and s.buffer + s.cells on the opposite one
        // (1); indices outside that reach into the neighbours. Latitude is constant along a row,
        // so it is computed once.
        const double lat = tile.latAt(double(j - s.buffer) / s.cells);
        for (int i = 0; i < grid.columns; ++i)
            grid.values.push_back(fn(SpherePoint::fromLonLat(tile.lonAt(double(i - s.buffer) / s.cells), lat)));
    }
    return grid;
}

TileLine toTile(const GridLine &line, Sampling s)
{
    TileLine out;
    out.reserve(line.size());
    // With 64 cells a cell is 64 units wide: grid position 2 maps to 0, 66 to 4096, and 0 to -128
    // in the buffer.
    const double scale = double(kExtent) / s.cells;
    for (const GridPoint &p : line)
        out.push_back({int(std::lround((p.x - s.buffer) * scale)), int(std::lround((p.y - s.buffer) * scale))});
    return out;
}

void addIsolines(VectorTileLayer &layer, const ScalarGrid &grid, Sampling s, double level, const TileProperties &props)
{
    for (const GridLine &line : traceIsolines(grid, level))
        layer.addLineString(toTile(line, s), props);
}

std::vector<double> steps(double from, double to, double step)
{
    std::vector<double> out;
    // Multiplying avoids the drift of repeated addition, and the tolerance keeps the last level.
    // Rounding to three decimals tidies the values: -0.6 + 6 * 0.1 leaves a tiny remainder that
    // becomes 0.
    for (int i = 0; from + i * step <= to + 1e-9; ++i)
        out.push_back(std::round((from + i * step) * 1000.0) / 1000.0);
    return out;
}

}  // namespace

std::vector<double> contourLevels(OceanField field)
{
    switch (field) {
    case OceanField::seaTemperature: return steps(34, 88, 2);
    case OceanField::chlorophyll: return {0.03, 0.05, 0.1, 0.2, 0.3, 0.5, 1, 2, 3, 5, 10};
    case OceanField::seaHeight: return steps(-0.6, 0.6, 0.1);
    case OceanField::mixedLayerDepth: return {10, 20, 30, 50, 75, 100, 150, 200, 300, 500};
    case OceanField::salinity: return steps(30, 40, 0.5);
    case OceanField::oxygen: return steps(160, 390, 10);
    case OceanField::aggregation: return steps(0.1, 0.9, 0.1);
    case OceanField::visibility: return {2, 5, 10, 15, 20, 25, 30, 35};
    }
    return {};
}

QByteArray contours(const FieldSpec &spec, const TileAddress &tile)
{
    constexpr Sampling s{64, 2};
    // One grid serves every level, so the field is evaluated 69 * 69 = 4761 times however many
    // levels there are.
    const ScalarGrid grid = sampleGrid(tile, s, [&spec](const SpherePoint &p) { return fieldValue(spec, p); });
    VectorTileLayer layer("contours", kExtent);
    for (double level : contourLevels(spec.field))
        addIsolines(layer, grid, s, level, {{"value", level}});
    return encodeVectorTile({&layer});
}

QByteArray isobaths(const TileAddress &tile)
{
    constexpr Sampling s{64, 2};
    const ScalarGrid grid = sampleGrid(tile, s, [](const SpherePoint &p) {
        // Depth is the elevation negated, so -200 becomes 200; land has no depth and becomes NaN.
        const double h = ocean::elevation(p);
        return h < 0 ? -h : std::nan("");
    });
    VectorTileLayer layer("contours", kExtent);
    for (double depth : {10.0, 20.0, 50.0, 100.0, 200.0, 500.0, 1000.0, 1500.0, 2000.0, 3000.0, 4000.0, 5000.0})
        addIsolines(layer, grid, s, depth, {{"value", depth}});
    return encodeVectorTile({&layer});
}

QByteArray zoneLines(const TileAddress &tile)
{
    constexpr Sampling s{48, 2};
    // A smoother coast than the real one, as zone lines are drawn from base points, not bays.
    const ScalarGrid grid = sampleGrid(tile, s, [](const SpherePoint &p) { return ocean::coastDistance(p, 2); });
    VectorTileLayer layer("eez", kExtent);
    // Distances are negative offshore, so the line lies at about -3.33 degrees.
    addIsolines(layer, grid, s, -kZoneDistanceDeg, {{"LINE_NAME", QByteArray("200 NM Limit")}});
    return encodeVectorTile({&layer});
}

QByteArray land(const TileAddress &tile)
{
    constexpr Sampling s{128, 1};
    const ScalarGrid grid = sampleGrid(tile, s, [](const SpherePoint &p) { return ocean::coastDistance(p); });
    VectorTileLayer fill("land", kExtent);
    std::vector<TileLine> rings;
    for (const GridLine &ring : fillAbove(grid, 0.0))
        rings.push_back(toTile(ring, s));
    fill.addPolygons(rings, {{"class", QByteArray("land")}});
    VectorTileLayer coast("coastline", kExtent);
    // Uses the grid and level of the fill above, so the coastline follows the edge of the land.
    addIsolines(coast, grid, s, 0.0, {});
    return encodeVectorTile({&fill, &coast});
}

}  // namespace qf::sample::vectorTiles
