// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

namespace qf::sample {

// Node values of a regular grid, row-major; NaN where the field has no value.
struct ScalarGrid {
    int columns = 0;
    int rows = 0;
    std::vector<double> values;

    double at(int column, int row) const { return values[std::size_t(row) * columns + column]; }
};

// A position in grid units: node (i, j) is at (i, j), y grows with the row.
struct GridPoint {
    double x = 0;
    double y = 0;
};
using GridLine = std::vector<GridPoint>;

// Marching squares. Isolines at level, joined into polylines across cells; cells with a
// corner without value are skipped.
std::vector<GridLine> traceIsolines(const ScalarGrid &grid, double level);

// The part of each cell at or above level as rings wound clockwise on screen (y down); runs of
// whole cells along a row come as one rectangle. A corner without value counts as below.
std::vector<GridLine> fillAbove(const ScalarGrid &grid, double level);

}  // namespace qf::sample
