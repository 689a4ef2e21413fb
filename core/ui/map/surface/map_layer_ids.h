// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/utils/ordered_json.h"

namespace qf {

// Fixed source, layer and image ids shared by the chart page and the app's map features.
// GeoJSON sources are filled by the app with setSourceData; the page makes the bathymetry,
// depth-contour, zone-line and elevation sources itself.
struct MapLayerIds {
    static constexpr const char *annotationSource = "annotation-source";
    static constexpr const char *annotationLayerBottom = "annotation-layer-bottom";
    static constexpr const char *annotationLayerTop = "annotation-layer-top";
    static constexpr const char *annotationLayerLabel = "annotation-layer-label";
    static constexpr const char *navigationSource = "navigation-source";
    static constexpr const char *navigationLayerOutline = "navigation-layer-outline";
    static constexpr const char *navigationLayerCore = "navigation-layer-core";
    static constexpr const char *courseSource = "course-source";
    static constexpr const char *courseLayerOutline = "course-layer-outline";
    static constexpr const char *courseLayerCore = "course-layer-core";
    static constexpr const char *routeSource = "route-source";
    static constexpr const char *routeLayerHit = "route-layer-hit";
    static constexpr const char *routeLayerOutline = "route-layer-outline";
    static constexpr const char *routeLayerCore = "route-layer-core";
    static constexpr const char *routeLayerLabel = "route-layer-label";
    static constexpr const char *routeBuilderSource = "route-builder-source";
    static constexpr const char *routeBuilderLayer = "route-builder-layer";
    static constexpr const char *breadcrumbSource = "breadcrumb-source";
    static constexpr const char *breadcrumbLayerBg = "breadcrumb-layer-bg";
    static constexpr const char *breadcrumbLayerFg = "breadcrumb-layer-fg";
    static constexpr const char *aisSource = "ais-source";
    static constexpr const char *aisLayer = "ais-layer";
    static constexpr const char *aisIconSelected = "ais-vessel-icon-selected";
    static constexpr const char *aisIconDefault = "ais-vessel-icon-default";
    static constexpr const char *bathymetrySource = "bathymetry-source";
    static constexpr const char *bathymetryLayer = "bathymetry-layer";
    static constexpr const char *depthContourSource = "depth-contour-source";
    static constexpr const char *isobaths = "isobaths";
    static constexpr const char *eezSource = "eez-source";
    static constexpr const char *eezLayer = "eez-layer";
    static constexpr const char *eezLabel = "eez_label";
    static constexpr const char *demSource = "dem-source";
    // A layer of the base style: the land test and the anchor of the layer order.
    static constexpr const char *countryBoundaries = "country-boundaries";
    static constexpr const char *dataContourSource = "data-contour-source";
    static constexpr const char *dataContourLayer = "data-contour-layer";

    // Every id under its key, in the order above.
    static OrderedJson toBootJson();
};

}  // namespace qf
