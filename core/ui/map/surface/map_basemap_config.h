// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/utils/ordered_json.h"

#include <QString>

namespace qf {

// Where the chart's map library, base style and fixed tile sets come from. Every value is a
// build setting; tests and the offline configuration point them at loopback.
struct MapVendorSettings {
    QString cdnHost;           // content network of the map library (origin, no trailing "/")
    QString token;             // the map vendor's public access token
    QString styleUri;          // base map style
    QString bathymetryHost;    // the maker's bathymetry raster tiles
    QString depthContourHost;  // the maker's depth-contour vector tiles
    QString terrainHost;       // the maker's elevation tiles
    QString apiHost;           // the vendor's vector-tile service (zone lines)
    QString eezTileset;        // vendor tileset id of the zone lines

    static MapVendorSettings fromBuildSettings();
};

// Padding of fitBounds in logical pixels: clear of the controls over the chart.
struct FitBoundsPadding {
    int top;
    int bottom;
    int left;  // the sidebar inset (125.8) rounded, plus 32
    int right;
};

// The chart page's boot object and the camera limits the native surface shares with it.
struct MapBasemapConfig {
    // How long a new data raster stays fully loaded before the old one goes.
    static constexpr int dataLayerCrossfadeMs = 250;
    static constexpr double terrainExaggeration = 1.6;
    static constexpr double mapMinZoom = 1.0;
    static constexpr double mapMaxZoom = 13.9;
    static constexpr double fitBoundsMaxZoom = 13.9;
    static constexpr FitBoundsPadding fitBoundsPadding{80, 120, 158, 90};
    static constexpr double trueColorRasterMaxZoom = 9.0;

    static QString bathymetryBackend(const MapVendorSettings &settings);
    static QString depthContourBackend(const MapVendorSettings &settings);
    static QString demBackend(const MapVendorSettings &settings);
    static QString eezBackend(const MapVendorSettings &settings);

    // proxy: the tile-proxy base URL the page wraps every tile URL in ("http://127.0.0.1:<port>/tiles").
    static OrderedJson toBootJson(const QString &proxy,
                                  const MapVendorSettings &settings = MapVendorSettings::fromBuildSettings());
};

}  // namespace qf
