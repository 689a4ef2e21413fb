// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/sample-upstream/sample_tile_painter.h"

#include <QByteArray>

#include <vector>

namespace qf::sample::vectorTiles {

// The levels at which a field's contour lines are drawn, in the field's unit.
std::vector<double> contourLevels(OceanField field);

// Layer "contours": one line string per piece of isoline, property "value" in the field's unit.
QByteArray contours(const FieldSpec &spec, const TileAddress &tile);
// Layer "contours": isobaths, property "value" = depth in metres.
QByteArray isobaths(const TileAddress &tile);
// Layer "eez": zone lines about 200 nautical miles off every coast, property "LINE_NAME".
QByteArray zoneLines(const TileAddress &tile);
// Layer "land" (filled land, for the base style's land layer) and layer "coastline".
QByteArray land(const TileAddress &tile);

}  // namespace qf::sample::vectorTiles
