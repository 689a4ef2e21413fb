// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/models/fish_id.h"

#include <QStringView>

#include <map>
#include <vector>

namespace qf {

// Degrees; lon in -180..180.
struct RangePoint {
    double lon;
    double lat;
};

// A closed polygon (the last vertex joins the first, which is not repeated). Never crosses the
// antimeridian; ranges that span it are split into an east and a west polygon.
class RangePolygon
{
public:
    explicit RangePolygon(std::vector<RangePoint> points);

    const std::vector<RangePoint> &points() const { return m_points; }
    double minLat() const { return m_minLat; }
    double maxLat() const { return m_maxLat; }
    double minLon() const { return m_minLon; }
    double maxLon() const { return m_maxLon; }

    // Even-odd test: a point on a southern or western box edge is inside, on a northern or
    // eastern edge outside. NaN gives false.
    bool contains(double lat, double lon) const;

private:
    std::vector<RangePoint> m_points;
    double m_minLat;
    double m_maxLat;
    double m_minLon;
    double m_maxLon;
};

struct SpeciesRange {
    std::vector<RangePolygon> polygons;

    bool contains(double lat, double lon) const;
    // Whether the box (west < east, degrees) overlaps the bounding box of any polygon; boxes
    // that only touch overlap.
    bool intersectsTile(double north, double east, double south, double west) const;
};

// The six species with a range; the others live everywhere.
const std::map<FishId, SpeciesRange> &speciesRanges();

// The range of the species named exactly id, or nullptr (no range, or no such species).
const SpeciesRange *speciesRangeForId(QStringView id);

}  // namespace qf
