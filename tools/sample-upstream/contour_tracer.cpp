// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/sample-upstream/contour_tracer.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace qf::sample {

namespace {

// Turns a grid of values into contour lines or filled rings, working on one cell of four
// neighbouring nodes at a time. For lines, traceIsolines lets addSegments cut each cell into at
// most two segments whose ends carry edge ids, then chains the segments that share an id. For
// fills, fillAbove clips each cell by itself and needs no ids. Both place their crossings with the
// same interpolation along an edge. Edge ids depend on the grid's column count, so they mean
// nothing outside the grid they were made for.
enum Edge { kTop, kRight, kBottom, kLeft };

struct Cell {
    int i, j;
    double a, b, c, d;  // top-left, top-right, bottom-right, bottom-left
};

// Reads the nodes one to the right and one below, and at() checks no bounds, so i + 1 and j + 1
// must lie inside the grid.
Cell cellAt(const ScalarGrid &grid, int i, int j)
{
    return {i, j, grid.at(i, j), grid.at(i + 1, j), grid.at(i + 1, j + 1), grid.at(i, j + 1)};
}

// Returns how far along the edge from v0 to v1 the level lies: 2 and 6 at level 3 give (3 - 2) / 4
// = 0.25. A quotient that isn't finite, as with equal ends, becomes the middle.
double crossing(double v0, double v1, double level)
{
    const double t = (level - v0) / (v1 - v0);
    return std::isfinite(t) ? std::clamp(t, 0.0, 1.0) : 0.5;
}

// Values go in from left to right or from top to bottom, whichever way the caller walks. Both
// cells beside an edge therefore compute the identical point, and joined lines show no gap.
GridPoint edgePoint(const Cell &c, Edge e, double level)
{
    switch (e) {
    case kTop: return {c.i + crossing(c.a, c.b, level), double(c.j)};
    case kRight: return {c.i + 1.0, c.j + crossing(c.b, c.c, level)};
    case kBottom: return {c.i + crossing(c.d, c.c, level), c.j + 1.0};
    case kLeft: return {double(c.i), c.j + crossing(c.a, c.d, level)};
    }
    return {};
}

// Edges shared by neighbouring cells get the same id, so segments chain across cells.
long edgeId(const ScalarGrid &grid, const Cell &c, Edge e)
{
    // Horizontal edges get even ids from their left node, vertical ones odd ids from their top
    // node. With 10 columns, the right edge of cell (2, 1) and the left edge of cell (3, 1) are
    // both 2 * (10 + 3) + 1 = 27.
    const auto horizontal = [&](int i, int j) { return 2L * (long(j) * grid.columns + i); };
    const auto vertical = [&](int i, int j) { return 2L * (long(j) * grid.columns + i) + 1; };
    switch (e) {
    case kTop: return horizontal(c.i, c.j);
    case kBottom: return horizontal(c.i, c.j + 1);
    case kLeft: return vertical(c.i, c.j);
    case kRight: return vertical(c.i + 1, c.j);
    }
    return -1;
}

// Point p lies on edge from and q on edge to. The order of the two says nothing about which side
// is higher, so a chain may run through a segment either way.
struct Segment {
    long from, to;
    GridPoint p, q;
};

void addSegments(const ScalarGrid &grid, const Cell &c, double level, std::vector<Segment> &out)
{
    // One bit per corner at or above the level. Corners 5, 1, 1, 1 at level 3 give 8, a single
    // segment from left to top. Complementary indexes share a case because they cut the same
    // edges; 0 and 15 cut none.
    const int index = (c.a >= level ? 8 : 0) | (c.b >= level ? 4 : 0) | (c.c >= level ? 2 : 0) | (c.d >= level ? 1 : 0);
    const bool centreAbove = (c.a + c.b + c.c + c.d) / 4 >= level;
    const auto seg = [&](Edge e1, Edge e2) {
        out.push_back({edgeId(grid, c, e1), edgeId(grid, c, e2), edgePoint(c, e1, level), edgePoint(c, e2, level)});
    };
    switch (index) {
    case 1: case 14: seg(kLeft, kBottom); break;
    case 2: case 13: seg(kBottom, kRight); break;
    case 3: case 12: seg(kLeft, kRight); break;
    case 4: case 11: seg(kTop, kRight); break;
    case 6: case 9: seg(kTop, kBottom); break;
    case 7: case 8: seg(kLeft, kTop); break;
    // The top-right and bottom-left corners are above, so all four edges are crossed and two
    // pairings are possible. The mean of the corners decides: a high centre connects the two high
    // corners and the segments cut off the low ones, otherwise each high corner is cut off alone.
    // Case 10 is the mirror image.
    case 5:
        if (centreAbove) { seg(kLeft, kTop); seg(kBottom, kRight); }
        else { seg(kTop, kRight); seg(kLeft, kBottom); }
        break;
    case 10:
        if (centreAbove) { seg(kTop, kRight); seg(kLeft, kBottom); }
        else { seg(kLeft, kTop); seg(kBottom, kRight); }
        break;
    default: break;
    }
}

}  // namespace

std::vector<GridLine> traceIsolines(const ScalarGrid &grid, double level)
{
    std::vector<Segment> segments;
    for (int j = 0; j + 1 < grid.rows; ++j) {
        for (int i = 0; i + 1 < grid.columns; ++i) {
            const Cell c = cellAt(grid, i, j);
            if (std::isfinite(c.a) && std::isfinite(c.b) && std::isfinite(c.c) && std::isfinite(c.d))
                addSegments(grid, c, level, segments);
        }
    }
    // Each edge is crossed by at most two segments, one from each cell beside it.
    std::unordered_multimap<long, std::size_t> byEdge;
    for (std::size_t s = 0; s < segments.size(); ++s) {
        byEdge.emplace(segments[s].from, s);
        byEdge.emplace(segments[s].to, s);
    }
    std::vector<bool> used(segments.size(), false);
    // Finds the segment that continues across an edge. The result is -1 at the grid's border,
    // beside a skipped cell, or when a loop has come back to segments already used.
    const auto next = [&](long edge, std::size_t current) -> long {
        const auto range = byEdge.equal_range(edge);
        for (auto it = range.first; it != range.second; ++it)
            if (it->second != current && !used[it->second])
                return long(it->second);
        return -1;
    };
    std::vector<GridLine> lines;
    for (std::size_t start = 0; start < segments.size(); ++start) {
        if (used[start])
            continue;
        used[start] = true;
        std::vector<GridPoint> forward{segments[start].p, segments[start].q};
        std::vector<GridPoint> backward;
        // The first pass extends the line from the end q, the second from p. A closed loop is used
        // up by the first pass, which ends on the starting point again, so its first and last
        // points coincide.
        for (int direction = 0; direction < 2; ++direction) {
            long edge = direction == 0 ? segments[start].to : segments[start].from;
            std::size_t current = start;
            for (long s = next(edge, current); s >= 0; s = next(edge, current)) {
                const Segment &seg = segments[std::size_t(s)];
                used[std::size_t(s)] = true;
                // The segment may have been stored in either direction. Only its far point is
                // added, since the shared one is already in the line.
                const bool entersAtFrom = seg.from == edge;
                (direction == 0 ? forward : backward).push_back(entersAtFrom ? seg.q : seg.p);
                edge = entersAtFrom ? seg.to : seg.from;
                current = std::size_t(s);
            }
        }
        // The backward points were collected moving away from the start, so they go in reversed:
        // backward b1, b2 and forward p, q, f1 give b2, b1, p, q, f1.
        GridLine line(backward.rbegin(), backward.rend());
        line.insert(line.end(), forward.begin(), forward.end());
        lines.push_back(std::move(line));
    }
    return lines;
}

std::vector<GridLine> fillAbove(const ScalarGrid &grid, double level)
{
    // Infinite values fail this test like NaN does, so they count as below too.
    const auto above = [level](double v) { return std::isfinite(v) && v >= level; };
    std::vector<GridLine> rings;
    for (int j = 0; j + 1 < grid.rows; ++j) {
        int runStart = -1;
        for (int i = 0; i + 1 < grid.columns; ++i) {
            const Cell c = cellAt(grid, i, j);
            const bool full = above(c.a) && above(c.b) && above(c.c) && above(c.d);
            if (full) {
                if (runStart < 0)
                    runStart = i;
                continue;
            }
            // The run ends before this cell. If cells 2 to 4 are full and cell 5 isn't, the
            // rectangle spans x = 2 to x = 5.
            if (runStart >= 0) {
                rings.push_back({{double(runStart), double(j)}, {double(i), double(j)},
                                 {double(i), j + 1.0}, {double(runStart), j + 1.0}});
                runStart = -1;
            }
            // Walk the corners clockwise, keeping those above and the crossings between.
            const double corners[4] = {c.a, c.b, c.c, c.d};
            const GridPoint cornerPoints[4] = {{double(i), double(j)}, {i + 1.0, double(j)},
                                               {i + 1.0, j + 1.0}, {double(i), j + 1.0}};
            const Edge edges[4] = {kTop, kRight, kBottom, kLeft};
            GridLine ring;
            for (int k = 0; k < 4; ++k) {
                const bool here = above(corners[k]);
                const bool there = above(corners[(k + 1) % 4]);
                if (here)
                    ring.push_back(cornerPoints[k]);
                if (here != there) {
                    // A corner without value has no crossing to speak of: cut at the middle.
                    const bool bothFinite = std::isfinite(corners[k]) && std::isfinite(corners[(k + 1) % 4]);
                    ring.push_back(bothFinite ? edgePoint(c, edges[k], level)
                                              : GridPoint{(cornerPoints[k].x + cornerPoints[(k + 1) % 4].x) / 2,
                                                          (cornerPoints[k].y + cornerPoints[(k + 1) % 4].y) / 2});
                }
            }
            // A cell with no corner above leaves the ring empty. One corner above already gives
            // three points: the corner and the crossings on its two edges.
            if (ring.size() >= 3)
                rings.push_back(std::move(ring));
        }
        // A run that reaches the last cell has no later cell to close it, so it is closed here at
        // the x of the last node.
        if (runStart >= 0)
            rings.push_back({{double(runStart), double(j)}, {double(grid.columns - 1), double(j)},
                             {double(grid.columns - 1), j + 1.0}, {double(runStart), j + 1.0}});
    }
    return rings;
}

}  // namespace qf::sample
