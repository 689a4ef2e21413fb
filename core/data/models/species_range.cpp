// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/models/species_range.h"

#include <algorithm>
#include <cmath>

namespace qf {

// Holds rough outlines of where some species live and tells whether a point or a map tile falls in
// them. Each RangePolygon works out its bounding box once, in the constructor; contains uses it to
// turn away distant points before walking the edges, and intersectsTile looks at the boxes alone.
// speciesRanges builds the table on first use, and speciesRangeForId reaches it by name.
RangePolygon::RangePolygon(std::vector<RangePoint> points)
    : m_points(std::move(points))
    , m_minLat(INFINITY)
    , m_maxLat(-INFINITY)
    , m_minLon(INFINITY)
    , m_maxLon(-INFINITY)
{
    // The box starts inverted, with infinite minima and minus infinite maxima, so the first point
    // sets all four limits. A polygon without points keeps the inverted box, which overlaps no
    // tile.
    for (const RangePoint &p : m_points) {
        m_minLat = std::min(m_minLat, p.lat);
        m_maxLat = std::max(m_maxLat, p.lat);
        m_minLon = std::min(m_minLon, p.lon);
        m_maxLon = std::max(m_maxLon, p.lon);
    }
}

bool RangePolygon::contains(double lat, double lon) const
{
    // NaN must be caught here, since every comparison in the box test would be false and let it
    // through. The empty check also keeps size() - 1 below from wrapping around.
    if (std::isnan(lat) || std::isnan(lon) || m_points.empty())
        return false;
    if (lat < m_minLat || lat > m_maxLat || lon < m_minLon || lon > m_maxLon)
        return false;
    bool inside = false;
    // Starting j at the last vertex makes the first edge the one that closes the polygon. Each
    // edge crossed by a ray running east from the point flips the result, so an odd number of
    // crossings means inside.
    std::size_t j = m_points.size() - 1;
    for (std::size_t i = 0; i < m_points.size(); ++i) {
        const double xi = m_points[i].lon, yi = m_points[i].lat;
        const double xj = m_points[j].lon, yj = m_points[j].lat;
        // The first test passes only when the edge's ends lie on different sides of lat, so
        // horizontal edges are skipped and the divisor yj - yi is never zero. In the box from 47
        // to 57 east and 23 to 31 north, the point lat 25, lon 50 flips once: 50 < 57 holds for
        // the eastern edge, 50 < 47 fails for the western.
        if ((yi > lat) != (yj > lat) && lon < (xj - xi) * (lat - yi) / (yj - yi) + xi)
            inside = !inside;
        j = i;
    }
    return inside;
}

bool SpeciesRange::contains(double lat, double lon) const
{
    // One hit is enough, so the polygons of a species may overlap freely.
    return std::any_of(polygons.begin(), polygons.end(),
                       [&](const RangePolygon &p) { return p.contains(lat, lon); });
}

bool SpeciesRange::intersectsTile(double north, double east, double south, double west) const
{
    return std::any_of(polygons.begin(), polygons.end(), [&](const RangePolygon &p) {
        // Negates the four ways two boxes can lie apart. A tile over an empty corner of a
        // polygon's box still counts, so true means a possible overlap, while false means there is
        // none.
        return !(north < p.minLat() || south > p.maxLat() || east < p.minLon() || west > p.maxLon());
    });
}

const std::map<FishId, SpeciesRange> &speciesRanges()
{
    static const std::map<FishId, SpeciesRange> ranges = [] {
        // Shared by the Atlantic bluefin and the white marlin: the Gulf and the Caribbean.
        const RangePolygon gulf({{-98, 18}, {-80, 8}, {-58, 8}, {-58, 35}, {-98, 35}});
        // Shared by the black and the striped marlin: the Red Sea and the Gulf.
        const RangePolygon redSea({{32, 12}, {44, 12}, {44, 30}, {32, 30}});
        const RangePolygon persianGulf({{47, 23}, {57, 23}, {57, 31}, {47, 31}});
        // Points are written {lon, lat}, the reverse of the argument order of contains. Indexing
        // creates an entry, so only the species assigned below are in the map.
        std::map<FishId, SpeciesRange> m;
        m[FishId::bluefinAtlantic].polygons = {
            RangePolygon({{-75, 0}, {20, 0}, {20, 70}, {-100, 70}, {-100, 45}, {-75, 35}}),
            RangePolygon({{-6, 30}, {37, 30}, {37, 37}, {30, 37}, {30, 41}, {26, 41}, {26, 46}, {-6, 46}}),
            gulf,
        };
        m[FishId::bluefinPacific].polygons = {
            RangePolygon({{120, 0}, {180, 0}, {180, 60}, {120, 60}}),
            RangePolygon({{-180, 0}, {-100, 0}, {-110, 30}, {-130, 60}, {-180, 60}}),
        };
        m[FishId::bluefinSouthern].polygons = {
            RangePolygon({{-180, -60}, {180, -60}, {180, 0}, {-180, 0}}),
        };
        m[FishId::marlinBlack].polygons = {
            RangePolygon({{12, -45}, {180, -45}, {180, 40}, {120, 40}, {100, 30}, {80, 25}, {60, 30},
                          {45, 25}, {35, 10}, {20, 0}, {17.9, -32.8}}),
            redSea,
            persianGulf,
            RangePolygon({{-180, -45}, {-95, -45}, {-85, -25}, {-75, -5}, {-80, 8}, {-95, 18},
                          {-115, 35}, {-125, 40}, {-180, 40}}),
        };
        m[FishId::marlinStriped].polygons = {
            RangePolygon({{12, -45}, {180, -45}, {180, 45}, {120, 45}, {100, 30}, {80, 25}, {60, 30},
                          {45, 25}, {35, 10}, {20, 0}, {17.9, -32.8}}),
            redSea,
            persianGulf,
            RangePolygon({{-180, -45}, {-68, -45}, {-70, -35}, {-72, -20}, {-80, 8}, {-95, 18},
                          {-115, 35}, {-125, 45}, {-180, 45}}),
        };
        m[FishId::marlinWhite].polygons = {
            RangePolygon({{-75, -45}, {12, -45}, {17.9, -32.8}, {20, 0}, {20, 36}, {-6, 36}, {-6, 50},
                          {-85, 50}, {-85, 35}, {-55, 5}}),
            gulf,
        };
        return m;
    }();
    return ranges;
}

const SpeciesRange *speciesRangeForId(QStringView id)
{
    const auto fish = fishIdFromName(id);
    if (!fish)
        return nullptr;
    const auto &ranges = speciesRanges();
    const auto it = ranges.find(*fish);
    return it == ranges.end() ? nullptr : &it->second;
}

}  // namespace qf
