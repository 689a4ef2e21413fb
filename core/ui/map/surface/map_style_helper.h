// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/models/map_annotation.h"
#include "core/data/models/recorded_track.h"
#include "core/data/models/ordered_table.h"
#include "core/ui/map/surface/great_circle_feature.h"
#include "core/utils/ordered_json.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace qf {

// A GeoJSON position: [longitude, latitude] in degrees.
using LngLat = std::array<double, 2>;
using TrackSegments = std::vector<std::vector<LngLat>>;

// The recorded track as the chart draws it: positions of fewer than two numbers are left out,
// extra numbers dropped; segments (empty ones too) kept in order.
TrackSegments toTrackSegments(const RecordedTrack &track);

// The upstream tile templates and the species of a habitat-suitability tile through the proxy.
// Named members, because callers hold the templates in different orders.
struct ProductivityRasterTemplates {
    QString aggregation;
    QString chlorophyll;
    QString fishId;  // the species identifier, the name of its FishId
    QString sst;
    QString proxyBaseUrl;
};

// The GeoJSON the chart's sources receive, and the URL helpers for tiles through the local
// proxy. Pure functions; members of every object in the order the page reads them.
class MapStyleHelper {
public:
    MapStyleHelper() = delete;

    // {"type": "FeatureCollection", "features": []}: returned whenever there is nothing to draw.
    static OrderedJson emptyFeatureCollection();

    // One MultiLineString of the segments with two or more positions, or the empty collection.
    static OrderedJson breadcrumbGeoJson(const std::optional<TrackSegments> &segments);
    static OrderedJson courseLineGeoJson(const std::optional<std::vector<LngLat>> &positions);
    static OrderedJson navigationLineGeoJson(const std::optional<OrderedJson> &feature);
    // One point feature per marked point, in table order, with "title" and "selected".
    static OrderedJson annotationGeoJson(const OrderedTable<MapAnnotation> &points,
                                         const std::optional<QString> &selectedId);
    // Vessel maps with "mmsi", "lat", "lng", "heading", "cog", "sog" and "name"; absent or null
    // members fall back ("name" "", "heading" the "cog" else 0.0, "sog" 0.0).
    static OrderedJson aisGeoJson(const OrderedJson::Array &vessels, std::optional<std::int64_t> selectedMmsi);

    // Bathymetry raster tiles through the proxy (base: "http://127.0.0.1:<port>/tiles").
    static QString bathymetryProxyTileUrl(const QString &proxyBaseUrl);
    // The habitat-suitability tile template of the proxy with the species' own habitat window.
    // The upstream templates use "__Z__/__X__/__Y__" so that only the outer placeholders are
    // filled by the map library.
    static QString buildProductivityRasterUrl(const ProductivityRasterTemplates &templates);
    // The terrain (DEM) tile template of the terrain service, with "{z}/{x}/{y}".
    static QString terrainTileTemplate();
};

}  // namespace qf
