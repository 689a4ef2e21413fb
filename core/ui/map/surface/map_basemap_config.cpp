// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/surface/map_basemap_config.h"

#include "core/ui/map/surface/map_json_literal.h"
#include "core/ui/map/surface/map_layer_ids.h"
#include "core/ui/map/surface/map_overlay_expressions.h"
#include "core/ui/map/surface/map_particle_config.h"
#include "core/utils/build_settings.h"
#include "core/utils/query_decode.h"

namespace qf {

// Gathers the build settings into one value and turns them into tile URL templates and the chart
// page's boot object. The initializer is positional and all eight members are strings, so its
// order must follow the declaration in MapVendorSettings; a swapped pair would still compile. The
// template methods read only the settings they are given, which lets toBootJson work on another
// set than the built-in one.
MapVendorSettings MapVendorSettings::fromBuildSettings()
{
    return {
        QString::fromUtf8(build::kMapCdnHost),      QString::fromUtf8(build::kMapAccessToken),
        QString::fromUtf8(build::kMapStyleUri),     QString::fromUtf8(build::kHostBathymetry),
        QString::fromUtf8(build::kHostDepthContours), QString::fromUtf8(build::kHostTerrain),
        QString::fromUtf8(build::kMapApiHost),      QString::fromUtf8(build::kMapEezTileset),
    };
}

QString MapBasemapConfig::bathymetryBackend(const MapVendorSettings &settings)
{
    // The braces stay literal for whoever requests the tile to fill in. The path starts with "/",
    // so a host ending in "/" would give a double slash.
    return settings.bathymetryHost + QLatin1String("/{z}/{x}/{y}");
}

QString MapBasemapConfig::depthContourBackend(const MapVendorSettings &settings)
{
    return settings.depthContourHost + QLatin1String("/tiles/{z}/{x}/{y}.mvt");
}

QString MapBasemapConfig::demBackend(const MapVendorSettings &settings)
{
    return settings.terrainHost + QLatin1String("/tiles/{z}/{x}/{y}");
}

// One query parameter only: it reaches the proxy whole inside the proxy's own "url".
QString MapBasemapConfig::eezBackend(const MapVendorSettings &settings)
{
    // Only the token is encoded, which keeps a "&" or "#" in it from ending the parameter early.
    // The placeholders must keep their braces to be filled in later.
    return settings.apiHost + QLatin1String("/v4/") + settings.eezTileset
           + QLatin1String("/{z}/{x}/{y}.mvt?access_token=") + encodeUriComponent(settings.token);
}

OrderedJson MapBasemapConfig::toBootJson(const QString &proxy, const MapVendorSettings &settings)
{
    const auto &padding = fitBoundsPadding;
    // The opacity expressions interpolate linearly between zoom and value pairs and hold the end
    // values outside them. Raster opacity at zoom 8 is halfway from 6.5 to 9.5, so 0.9, and from
    // 12 on it stays 0.1. The true-colour one has a single stop and is therefore 1 at every zoom.
    // The clarity one ends at zoom 18, beyond mapMaxZoom, so at 13.9 it is still about 0.56.
    return OrderedJson::object({
        {QStringLiteral("token"), settings.token},
        {QStringLiteral("proxy"), proxy},
        {QStringLiteral("styleUri"), settings.styleUri},
        {QStringLiteral("bathymetryBackend"), bathymetryBackend(settings)},
        {QStringLiteral("depthContourBackend"), depthContourBackend(settings)},
        {QStringLiteral("demBackend"), demBackend(settings)},
        {QStringLiteral("eezBackend"), eezBackend(settings)},
        {QStringLiteral("dataLayerCrossfadeMs"), dataLayerCrossfadeMs},
        {QStringLiteral("terrainExaggeration"), terrainExaggeration},
        {QStringLiteral("mapMinZoom"), mapMinZoom},
        {QStringLiteral("mapMaxZoom"), mapMaxZoom},
        {QStringLiteral("fitBoundsMaxZoom"), fitBoundsMaxZoom},
        {QStringLiteral("fitBoundsPadding"), OrderedJson::object({
                                                 {QStringLiteral("top"), padding.top},
                                                 {QStringLiteral("bottom"), padding.bottom},
                                                 {QStringLiteral("left"), padding.left},
                                                 {QStringLiteral("right"), padding.right},
                                             })},
        {QStringLiteral("rasterOpacityExpression"),
         mapJsonLiteral(R"(["interpolate", ["linear"], ["zoom"], 6.5, 1, 9.5, 0.8, 12, 0.1])")},
        {QStringLiteral("trueColorRasterOpacityExpression"),
         mapJsonLiteral(R"(["interpolate", ["linear"], ["zoom"], 1, 1])")},
        {QStringLiteral("clarityRasterOpacityExpression"),
         mapJsonLiteral(R"(["interpolate", ["linear"], ["zoom"], 6.5, 1, 10, 0.9, 18, 0.2])")},
        {QStringLiteral("contourLineOpacityExpression"),
         mapJsonLiteral(
             R"(["interpolate", ["linear"], ["zoom"], 2, 0.006, 5, 0.14, 6.5, 0.35, 9.0, 0.35, 12.5, 0.0])")},
        {QStringLiteral("isobathLineOpacityExpression"),
         mapJsonLiteral(R"(["interpolate", ["linear"], ["zoom"], 8, 0.0, 9, 0.1, 12, 0.3])")},
        {QStringLiteral("trueColorRasterMaxZoom"), trueColorRasterMaxZoom},
        {QStringLiteral("particles"), MapParticleConfig::toBootJson()},
        {QStringLiteral("layerIds"), MapLayerIds::toBootJson()},
        {QStringLiteral("overlayExpressions"), MapOverlayExpressions::toBootJson()},
    });
}

}  // namespace qf
