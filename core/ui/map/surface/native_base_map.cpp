// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/surface/native_base_map.h"

#include "core/data/services/app/settings_view_model.h"
#include "core/data/services/tiles/raster_layer_catalogue.h"
#include "core/ui/map/surface/map_json_literal.h"
#include "core/ui/map/surface/mapbox_map_surface.h"
#include "core/ui/widgets/kit_icons.h"

#include <QPainter>
#include <QPainterPath>

#include <exception>
#include <vector>

namespace qf {

namespace {

// Builds the standing part of a native map style: background, tiled sources, empty GeoJSON sources
// with their layers, terrain and the location puck. setupBaseMap starts the independent groups
// together, waits for all of them, and then adds the navigation and fixed layers, which rely on
// what came before. A group whose first source exists is left alone, so a repeated setup mostly
// adds what is missing; the marked points are rebuilt each time. The GeoJSON sources start empty
// and are filled later by id. The remaining functions change tile addresses and report visibility,
// or calculate ornaments and draw icons.
const QString kNavy = QStringLiteral("#00021D");
const QString kBackground = QStringLiteral("background");
const QString kTiles = QStringLiteral("tiles");
const QString kBathymetrySource = QStringLiteral("bathymetry-source");
const QString kDepthContourSource = QStringLiteral("depth-contour-source");
const QString kEezSource = QStringLiteral("eez-source");
const QString kDemSource = QStringLiteral("dem-source");
const QString kAnnotationSource = QStringLiteral("annotation-source");
const QString kReportLayers[] = {QStringLiteral("report-layer-border"), QStringLiteral("report-layer")};

// A layer in style-specification JSON and where it goes; no place puts it on top.
struct LayerDef {
    // These pointers must refer to string literals. The definitions are copied into coroutine
    // frames and read after suspensions, when a temporary string would be gone.
    const char *json;
    // The layer tables fill these members by position, so a layer that goes below another needs
    // nullptr here first, as bathymetry-layer does.
    const char *above = nullptr;
    const char *below = nullptr;
};

struct GeoJsonSource {
    const char *id;
    bool lineMetrics;
};

NativeLayerPosition positionOf(const LayerDef &def)
{
    NativeLayerPosition p;
    if (def.above)
        p.above = QString::fromUtf8(def.above);
    if (def.below)
        p.below = QString::fromUtf8(def.below);
    return p;
}

QCoro::Task<void> addLayers(NativeMapController &map, std::vector<LayerDef> layers)
{
    // Strictly one after the other, because a definition may name an earlier one as its anchor:
    // course-layer-core can only go above course-layer-outline once that layer exists.
    for (const LayerDef &def : layers) {
        OrderedJson layer = mapJsonLiteral(def.json);
        const NativeLayerPosition position = positionOf(def);
        co_await map.addStyleLayer(std::move(layer), position);
    }
}

// The empty collection lets layers be added before there is anything to draw. lineMetrics makes
// the renderer measure distance along each line, which Mapbox needs for line gradients.
OrderedJson emptyGeoJsonSource(bool lineMetrics)
{
    OrderedJson source = mapJsonLiteral(R"js({"type": "geojson", "data": {"type": "FeatureCollection", "features": []}})js");
    if (lineMetrics)
        source.insert(QStringLiteral("lineMetrics"), true);
    return source;
}

// A group of GeoJSON sources and their layers, built only while its first source is missing.
QCoro::Task<void> buildGroup(NativeMapController &map, std::vector<GeoJsonSource> sources, std::vector<LayerDef> layers)
{
    // The first source stands for the whole group, so the list must not be empty, and a layer
    // added to a group's table appears only in styles where that source is still missing. Sources
    // go in before the layers that name them.
    const QString first = QString::fromUtf8(sources.front().id);
    const bool built = co_await map.styleSourceExists(first);
    if (built)
        co_return;
    for (const GeoJsonSource &s : sources) {
        OrderedJson source = emptyGeoJsonSource(s.lineMetrics);
        QString id = QString::fromUtf8(s.id);
        co_await map.addStyleSource(std::move(id), std::move(source));
    }
    co_await addLayers(map, std::move(layers));
}

// Waits for every task and then fails with the first failure, so none is left running unheard.
QCoro::Task<void> awaitAll(std::vector<QCoro::Task<void>> tasks)
{
    // The first exception is stored and the loop goes on. If the second and fifth of eight tasks
    // fail, all eight are still awaited, the second failure is rethrown and the fifth is dropped.
    std::exception_ptr failure;
    for (QCoro::Task<void> &task : tasks) {
        try {
            co_await std::move(task);
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

// The marked points are drawn afresh every time, so a changed style never keeps stale layers.
QCoro::Task<void> rebuildAnnotationGroup(NativeMapController &map)
{
    // The layers go before the source, since Mapbox does not remove a source in use. With the
    // source gone, buildGroup finds the group missing and builds it again. The new source is
    // empty, so the points have to be sent again afterwards.
    const QString none;
    for (const char *layer : {"annotation-layer-label", "annotation-layer-top", "annotation-layer-bottom"}) {
        QString id = QString::fromUtf8(layer);
        co_await NativeMapStyle::tryRemove(map, std::move(id), none);
    }
    co_await NativeMapStyle::tryRemove(map, none, kAnnotationSource);
    std::vector<GeoJsonSource> sources = {{"annotation-source", false}};
    // Two circles make a ringed dot: at zoom 19 the radii are 7 and 6.5, a rim of 0.5, or 10 and 9
    // when selected, a rim of 1 with the colours swapped. Radii grow from 0 at zoom 3, so at zoom
    // 11 they are half as large. The list order stacks the circles, with the label last and on
    // top. The label fades in between zoom 8.5 and 9.
    std::vector<LayerDef> layers = {{R"js({"id": "annotation-layer-bottom", "type": "circle", "source": "annotation-source",
                              "paint": {"circle-color": ["case", ["get", "selected"], "#000", "#fff"],
                                        "circle-radius": ["interpolate", ["linear"], ["zoom"], 3, 0, 19,
                                                          ["case", ["get", "selected"], 10, 7]]}})js"},
                         {R"js({"id": "annotation-layer-top", "type": "circle", "source": "annotation-source",
                              "paint": {"circle-color": ["case", ["get", "selected"], "#fff", "#000"],
                                        "circle-radius": ["interpolate", ["linear"], ["zoom"], 3, 0, 19,
                                                          ["case", ["get", "selected"], 9, 6.5]]}})js"},
                         {R"js({"id": "annotation-layer-label", "type": "symbol", "source": "annotation-source",
                              "layout": {"text-field": ["get", "title"], "text-offset": [0, 1.4], "symbol-spacing": 0,
                                         "text-size": ["interpolate", ["linear"], ["zoom"], 7, 0, 12, 13]},
                              "paint": {"text-color": ["interpolate", ["linear"], ["zoom"], 8.5, "hsla(0, 0%, 100%, 0)",
                                                       9, "hsla(0, 0%, 0%, 1)"],
                                        "text-halo-color": "#ffffff", "text-halo-width": 2,
                                        "text-opacity": ["interpolate", ["linear"], ["zoom"], 8.5, 0, 9, 1]}})js"}};
    co_await buildGroup(map, std::move(sources), std::move(layers));
}

QCoro::Task<void> buildCourseGroup(NativeMapController &map)
{
    std::vector<GeoJsonSource> sources = {{"course-source", true}};
    // The white outline lies under the black core. Both are 0.5 wide at zoom 5; at zoom 11 they
    // are 4 and 2.5, which leaves 0.75 of white on each side.
    std::vector<LayerDef> layers = {{R"js({"id": "course-layer-outline", "type": "line", "source": "course-source",
                              "layout": {"line-cap": "round", "line-join": "round"},
                              "paint": {"line-color": "#ffffff",
                                        "line-width": ["interpolate", ["linear"], ["zoom"], 5, 0.5, 11, 4.0]}})js"},
                         {R"js({"id": "course-layer-core", "type": "line", "source": "course-source",
                              "layout": {"line-cap": "round", "line-join": "round"},
                              "paint": {"line-color": "#000000",
                                        "line-width": ["interpolate", ["linear"], ["zoom"], 5, 0.5, 11, 2.5]}})js",
                          "course-layer-outline"}};
    co_await buildGroup(map, std::move(sources), std::move(layers));
}

QCoro::Task<void> buildRouteGroup(NativeMapController &map)
{
    std::vector<GeoJsonSource> sources = {{"route-source", true}, {"route-builder-source", false}};
    // The hit line is for queryRouteAt: opacity 0.01 keeps it practically unseen but still
    // rendered, and its width grows from 20 at zoom 5 to 30 at zoom 11. Outline, core and label
    // are stacked on it in turn. The builder line is added last but anchored to the core, so it
    // ends up between the core and the label. Only a selected route gets its distance as text.
    std::vector<LayerDef> layers = {{R"js({"id": "route-layer-hit", "type": "line", "source": "route-source",
                              "paint": {"line-color": "#000000", "line-opacity": 0.01,
                                        "line-width": ["interpolate", ["linear"], ["zoom"], 5, 20, 11, 30]}})js"},
                         {R"js({"id": "route-layer-outline", "type": "line", "source": "route-source",
                              "paint": {"line-color": ["case", ["get", "selected"], "#fff", "#555"], "line-opacity": 0.8,
                                        "line-width": ["interpolate", ["linear"], ["zoom"], 5, 2, 11, 6]}})js",
                          "route-layer-hit"},
                         {R"js({"id": "route-layer-core", "type": "line", "source": "route-source",
                              "paint": {"line-color": ["case", ["get", "selected"], "#fff", "#aaa"],
                                        "line-width": ["interpolate", ["linear"], ["zoom"], 5, 1, 11, 3.5]}})js",
                          "route-layer-outline"},
                         {R"js({"id": "route-layer-label", "type": "symbol", "source": "route-source", "minzoom": 6,
                              "layout": {"text-field": ["case", ["get", "selected"], ["get", "distance"], ""],
                                         "text-font": ["DIN Pro Medium", "Arial Unicode MS Regular"],
                                         "text-size": ["interpolate", ["linear"], ["zoom"], 6, 6, 7, 12],
                                         "symbol-placement": "line-center", "text-allow-overlap": true},
                              "paint": {"text-color": "#ffffff", "text-halo-color": "#000000", "text-halo-width": 1.5,
                                        "text-opacity": ["interpolate", ["linear"], ["zoom"], 6, 0, 7, 1]}})js",
                          "route-layer-core"},
                         {R"js({"id": "route-builder-layer", "type": "line", "source": "route-builder-source",
                              "paint": {"line-color": "#ffffff", "line-width": 2, "line-opacity": 0.9,
                                        "line-dasharray": [2, 3]}})js",
                          "route-layer-core"}};
    co_await buildGroup(map, std::move(sources), std::move(layers));
}

QCoro::Task<void> buildBreadcrumbGroup(NativeMapController &map)
{
    std::vector<GeoJsonSource> sources = {{"breadcrumb-source", true}};
    // The black dashes run over a solid white line, which shows through the gaps. Dash lengths
    // count in line widths: at zoom 11 the width is 1.1, so [4, 6] means 4.4 drawn and 6.6 left
    // open.
    std::vector<LayerDef> layers = {{R"js({"id": "breadcrumb-layer-bg", "type": "line", "source": "breadcrumb-source", "maxzoom": 14,
                              "layout": {"line-cap": "round", "line-join": "round"},
                              "paint": {"line-color": "#ffffff",
                                        "line-width": ["interpolate", ["linear"], ["zoom"], 4, 0.5, 11, 1.1]}})js"},
                         {R"js({"id": "breadcrumb-layer-fg", "type": "line", "source": "breadcrumb-source", "maxzoom": 14,
                              "layout": {"line-cap": "round", "line-join": "round"},
                              "paint": {"line-color": "#000000", "line-dasharray": [4, 6],
                                        "line-width": ["interpolate", ["linear"], ["zoom"], 0.5, 0.01, 11, 1.1]}})js",
                          "breadcrumb-layer-bg"}};
    co_await buildGroup(map, std::move(sources), std::move(layers));
}

QCoro::Task<void> buildVesselGroup(NativeMapController &map)
{
    const QString source = QStringLiteral("ais-source");
    // Asked here as well as in buildGroup, so the icons are not drawn and registered again for a
    // group that is already there.
    const bool built = co_await map.styleSourceExists(source);
    if (built)
        co_return;
    // Both icons are registered before the layer, whose icon-image expression refers to them by
    // these ids.
    for (const bool selected : {false, true}) {
        QString id = selected ? QStringLiteral("ais-vessel-icon-selected") : QStringLiteral("ais-vessel-icon-default");
        QImage image = NativeBaseMap::vesselImage(selected);
        co_await map.addStyleImage(std::move(id), std::move(image));
    }
    std::vector<GeoJsonSource> sources = {{"ais-source", false}};
    // The icon points up and is turned by the heading in map alignment, so heading 0 points north
    // even on a rotated map. Its size grows from 0.15 at zoom 3 to 0.6 at zoom 17, giving 0.375 at
    // zoom 10.
    std::vector<LayerDef> layers = {{R"js({"id": "ais-layer", "type": "symbol", "source": "ais-source",
                              "layout": {"icon-image": ["case", ["get", "selected"], "ais-vessel-icon-selected",
                                                        "ais-vessel-icon-default"],
                                         "icon-rotate": ["get", "heading"], "icon-rotation-alignment": "map",
                                         "icon-allow-overlap": true,
                                         "icon-size": ["interpolate", ["linear"], ["zoom"], 3, 0.15, 17, 0.6]}})js"}};
    co_await buildGroup(map, std::move(sources), std::move(layers));
}

QCoro::Task<void> buildReportGroup(NativeMapController &map)
{
    std::vector<GeoJsonSource> sources = {{"report-source", false}};
    // The larger translucent circle forms a rim: 5 against 3.5 at zoom 8, 9 against 7 at zoom 14.
    // The colour runs with hours_ago, so 12 is halfway between the first two colours and anything
    // past 120 keeps the last. The ids must match kReportLayers.
    std::vector<LayerDef> layers = {{R"js({"id": "report-layer-border", "type": "circle", "source": "report-source",
                              "paint": {"circle-color": "rgba(0, 0, 0, 0.5)",
                                        "circle-radius": ["interpolate", ["linear"], ["zoom"], 3, 0, 8, 5, 14, 9]}})js"},
                         {R"js({"id": "report-layer", "type": "circle", "source": "report-source",
                              "paint": {"circle-color": ["interpolate", ["linear"], ["get", "hours_ago"],
                                                         0, "#4CAF50", 24, "#CDDC39", 48, "#FFEB3B",
                                                         72, "#FF9800", 96, "#FF5722", 120, "#F44336"],
                                        "circle-radius": ["interpolate", ["linear"], ["zoom"], 3, 0, 8, 3.5, 14, 7]}})js"}};
    co_await buildGroup(map, std::move(sources), std::move(layers));
}

QCoro::Task<void> buildNavigationGroup(NativeMapController &map)
{
    std::vector<GeoJsonSource> sources = {{"navigation-source", true}};
    // The outline is anchored to a layer of the route group, so that group must be finished first.
    // Both navigation lines then lie above the builder line and below the route label.
    std::vector<LayerDef> layers = {{R"js({"id": "navigation-layer-outline", "type": "line", "source": "navigation-source",
                              "layout": {"line-cap": "round", "line-join": "round"},
                              "paint": {"line-color": "#9E9E9E", "line-opacity": 0.8,
                                        "line-width": ["interpolate", ["linear"], ["zoom"], 5, 2, 11, 6]}})js",
                          "route-builder-layer"},
                         {R"js({"id": "navigation-layer-core", "type": "line", "source": "navigation-source",
                              "layout": {"line-cap": "round", "line-join": "round"},
                              "paint": {"line-color": "#ffffff",
                                        "line-width": ["interpolate", ["linear"], ["zoom"], 5, 1, 11, 3.5]}})js",
                          "navigation-layer-outline"}};
    co_await buildGroup(map, std::move(sources), std::move(layers));
}

OrderedJson tiledSource(const char *type, const QString &tiles, std::optional<double> minZoom, double maxZoom)
{
    OrderedJson source = OrderedJson::object({{QStringLiteral("type"), QString::fromUtf8(type)},
                                              {kTiles, OrderedJson::array({tiles})}});
    // The type is compared as text, since comparing the char pointers would compare addresses.
    // Raster and elevation tiles need the size stated, because Mapbox otherwise assumes 512;
    // vector tiles take none.
    if (QLatin1String(type) != QLatin1String("vector"))
        source.insert(QStringLiteral("tileSize"), 256);
    if (minZoom)
        source.insert(QStringLiteral("minzoom"), *minZoom);
    source.insert(QStringLiteral("maxzoom"), maxZoom);
    return source;
}

QCoro::Task<void> addFixedSources(NativeMapController &map, QString proxyBase, OrderedJson boot)
{
    const std::pair<QString, OrderedJson> sources[] = {
        {kBathymetrySource, tiledSource("raster", NativeBaseMap::bathymetryTiles(proxyBase, boot), std::nullopt, 14)},
        {kDepthContourSource, tiledSource("vector", NativeBaseMap::depthContourTiles(proxyBase, boot), 8, 12)},
        {kEezSource, tiledSource("vector", NativeBaseMap::eezTiles(proxyBase, boot), 5, 9)},
        {kDemSource, tiledSource("raster-dem", NativeBaseMap::demTiles(proxyBase, boot), std::nullopt, 9)},
    };
    // A source that is already there keeps its old tile address; updateProxyBaseUrl is the way to
    // change it.
    for (const auto &[id, source] : sources) {
        const bool exists = co_await map.styleSourceExists(id);
        if (!exists)
            co_await map.addStyleSource(id, source);
    }
}

QCoro::Task<void> addFixedLayers(NativeMapController &map, OrderedJson boot)
{
    std::vector<LayerDef> missing;
    // country-boundaries must already be in the style, as it anchors the stack. Bathymetry goes
    // below it, and the zone line and then its label go above. Keep the label after the line,
    // since it is anchored to it. The zone source stops at zoom 9 while its layers run on to 14.1
    // and 12, drawn from the deepest tiles.
    const std::vector<LayerDef> fixed = {
        {R"js({"id": "eez-layer", "type": "line", "source": "eez-source", "source-layer": "eez", "minzoom": 5, "maxzoom": 14.1,
             "paint": {"line-color": "#000000",
                       "line-width": ["interpolate", ["linear"], ["zoom"], 1, 0.0, 10, 1.0],
                       "line-opacity": ["interpolate", ["linear"], ["zoom"], 5, 0.0, 10, 1.0]}})js",
         "country-boundaries"},
        {R"js({"id": "eez_label", "type": "symbol", "source": "eez-source", "source-layer": "eez", "minzoom": 5, "maxzoom": 12,
             "layout": {"text-field": ["get", "LINE_NAME"], "symbol-placement": "line", "symbol-spacing": 400,
                        "text-size": ["interpolate", ["linear"], ["zoom"], 9, 8, 13, 14]},
             "paint": {"text-color": "#ffffff", "text-halo-color": "rgba(0, 0, 0, 0.75)",
                       "text-halo-width": ["interpolate", ["linear"], ["zoom"], 9, 0, 14, 1], "text-halo-blur": 0.25,
                       "text-opacity": ["interpolate", ["linear"], ["zoom"], 9.5, 0, 10, 0.8]}})js",
         "eez-layer"},
        {R"js({"id": "bathymetry-layer", "type": "raster", "source": "bathymetry-source"})js", nullptr, "country-boundaries"},
    };
    for (const LayerDef &def : fixed) {
        // The id is read from the layer's own JSON, so the table does not have to repeat it.
        // Missing definitions keep their table order.
        const QString id = mapJsonLiteral(def.json)[u"id"].toString();
        const bool exists = co_await map.styleLayerExists(id);
        if (!exists)
            missing.push_back(def);
    }
    co_await addLayers(map, std::move(missing));

    // Isobaths come after bathymetry: both go directly below country-boundaries, so the later one
    // lies on top. Data rasters are then placed below the isobaths, between the two.
    const QString isobaths = QStringLiteral("isobaths");
    const bool hasIsobaths = co_await map.styleLayerExists(isobaths);
    if (!hasIsobaths) {
        OrderedJson layer = mapJsonLiteral(R"js({"id": "isobaths", "type": "line", "source": "depth-contour-source",
                                               "source-layer": "contours", "minzoom": 8, "maxzoom": 14.1,
                                               "paint": {"line-color": "#000000", "line-width": 0.75}})js");
        // The opacity comes from the boot object, so it cannot stand in the literal. paint is a
        // copy, and the change reaches the layer only when it is inserted again.
        OrderedJson paint = layer[u"paint"];
        paint.insert(QStringLiteral("line-opacity"), boot[u"isobathLineOpacityExpression"]);
        layer.insert(QStringLiteral("paint"), paint);
        NativeLayerPosition below;
        below.below = QStringLiteral("country-boundaries");
        co_await map.addStyleLayer(std::move(layer), below);
    }
}

QImage transparentPixel()
{
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// A path drawn first as a round stroke in the outline colour, then filled.
QImage strokedAndFilled(QSize size, const QPainterPath &path, double strokeWidth, QColor outline, QColor fill)
{
    // A new QImage holds undefined pixels, so it has to be cleared before painting.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The stroke is centred on the path, and the fill then covers its inner half. A width of 4
    // thus leaves an outline of 2 around the shape. Round joins keep sharp tips from sticking out
    // further.
    p.setPen(QPen(outline, strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.fillPath(path, fill);
    return image;
}

}  // namespace

QString NativeBaseMap::bathymetryTiles(const QString &proxyBase, const OrderedJson &boot)
{
    return proxyWrapPng(proxyBase, boot[u"bathymetryBackend"].toString());
}

QString NativeBaseMap::depthContourTiles(const QString &proxyBase, const OrderedJson &boot)
{
    return proxyWrapPbf(proxyBase, boot[u"depthContourBackend"].toString());
}

QString NativeBaseMap::eezTiles(const QString &proxyBase, const OrderedJson &boot)
{
    return proxyWrapPbf(proxyBase, boot[u"eezBackend"].toString());
}

QString NativeBaseMap::demTiles(const QString &proxyBase, const OrderedJson &boot)
{
    // Elevation tiles have their own route on the proxy: the first "/tiles" in the base, six
    // characters, becomes "/terrain-dem". A base without it is used as it is. The work is done on
    // a copy, so the caller's base stays valid for the other sources.
    QString base = proxyBase;
    const qsizetype at = base.indexOf(QLatin1String("/tiles"));
    if (at >= 0)
        base.replace(at, 6, QStringLiteral("/terrain-dem"));
    return proxyWrapPng(base, boot[u"demBackend"].toString());
}

QCoro::Task<void> NativeBaseMap::ensureNavyBackground(NativeMapController &map)
{
    const QString json = co_await map.styleJson();
    // If the style's JSON cannot be parsed, the loop is skipped and the lookup by id further down
    // decides alone.
    const std::optional<OrderedJson> style = OrderedJson::parse(json.toUtf8());
    bool found = false;
    if (style && (*style)[u"layers"].isArray()) {
        for (const OrderedJson &layer : (*style)[u"layers"].toArray()) {
            if (layer[u"type"].toString() != kBackground)
                continue;
            // The search goes by type, not by id, and does not stop at the first match, so every
            // background layer is turned navy and opaque.
            found = true;
            const QString id = layer[u"id"].toString();
            const QString color = QStringLiteral("background-color");
            const QString opacity = QStringLiteral("background-opacity");
            const OrderedJson navy(kNavy);
            const OrderedJson opaque(1.0);
            co_await map.setStyleLayerProperty(id, color, navy);
            co_await map.setStyleLayerProperty(id, opacity, opaque);
        }
    }
    if (found)
        co_return;
    // Guards against adding a second layer with this id, for instance when the JSON could not be
    // read or the id belongs to another type.
    const bool exists = co_await map.styleLayerExists(kBackground);
    if (exists)
        co_return;
    OrderedJson layer = mapJsonLiteral(R"js({"id": "background", "type": "background",
                                           "paint": {"background-color": "#00021D", "background-opacity": 1.0}})js");
    NativeLayerPosition second;
    second.at = 1;
    co_await map.addStyleLayer(std::move(layer), second);
}

QCoro::Task<void> NativeBaseMap::setupBaseMap(NativeMapController &map, QString proxyBase, OrderedJson boot,
                                              double devicePixelRatio)
{
    {
        // A QCoro task starts running when it is called, so these eight are under way together and
        // take turns at their suspensions. None of them may therefore name a source or layer that
        // another one makes. Work that depends on a group belongs after the wait.
        std::vector<QCoro::Task<void>> first;
        first.push_back(ensureNavyBackground(map));
        first.push_back(addFixedSources(map, proxyBase, boot));
        first.push_back(rebuildAnnotationGroup(map));
        first.push_back(buildCourseGroup(map));
        first.push_back(buildRouteGroup(map));
        first.push_back(buildBreadcrumbGroup(map));
        first.push_back(buildVesselGroup(map));
        first.push_back(buildReportGroup(map));
        co_await awaitAll(std::move(first));
    }
    // Placed against the route builder's line, which the route group made.
    co_await buildNavigationGroup(map);
    // Needs the tiled sources from the first batch, which awaitAll has seen through; a failure
    // there ends the setup before this point.
    co_await addFixedLayers(map, boot);
    QString terrain = QLatin1String(R"js({"source":"dem-source","exaggeration":1.6})js");
    co_await map.setStyleTerrain(std::move(terrain));

    NativeLocationPuck puck;
    // ais-layer comes from the vessel group, so the puck has to follow the first batch. The arrow
    // is the top image, while the bearing and shadow images are single clear pixels and show
    // nothing.
    puck.aboveLayer = QStringLiteral("ais-layer");
    puck.bearingEnabled = true;
    puck.topImage = locationArrow(devicePixelRatio);
    puck.bearingImage = transparentPixel();
    puck.shadowImage = transparentPixel();
    co_await map.enableLocationPuck(std::move(puck));
}

QCoro::Task<void> NativeBaseMap::updateProxyBaseUrl(NativeMapController &map, QString proxyBase, OrderedJson boot)
{
    const std::pair<QString, QString> sources[] = {
        {kBathymetrySource, bathymetryTiles(proxyBase, boot)},
        {kDepthContourSource, depthContourTiles(proxyBase, boot)},
        {kEezSource, eezTiles(proxyBase, boot)},
        {kDemSource, demTiles(proxyBase, boot)},
    };
    // Only the tiles change; zoom ranges and layers stay as they are. The four sources must have
    // been added before, and an exception on one leaves the rest with their old addresses.
    for (const auto &[id, tiles] : sources) {
        OrderedJson value = OrderedJson::array({tiles});
        co_await map.setStyleSourceProperty(id, kTiles, std::move(value));
    }
}

QCoro::Task<void> NativeBaseMap::setReportLayersVisible(NativeMapController &map, bool visible)
{
    // Border and dot are switched together, or the rims would stay behind alone. The source and
    // its data are kept while hidden.
    for (const QString &layer : kReportLayers) {
        OrderedJson value(visible ? QStringLiteral("visible") : QStringLiteral("none"));
        const QString property = QStringLiteral("visibility");
        co_await map.setStyleLayerProperty(layer, property, std::move(value));
    }
}

NativeOrnaments NativeBaseMap::ornamentsFor(const NativeWindowMetrics &metrics, DistanceUnit unit)
{
    NativeOrnaments o;
    // Margins keep clear of the safe areas: with safeTop 47 the compass sits at 267, and with
    // height 800 and safeBottom 34 the scale bar sits at 736.
    o.compassMargins = QPointF(8, metrics.safeTop + 220);
    o.scaleBarMargins = QPointF(10, metrics.size.height() - 30 - metrics.safeBottom);
    switch (unit) {
    case DistanceUnit::kilometers:
        o.scaleBarUnit = NativeScaleUnit::metric;
        break;
    case DistanceUnit::nauticalMiles:
        o.scaleBarUnit = NativeScaleUnit::nautical;
        break;
    case DistanceUnit::miles:
        o.scaleBarUnit = NativeScaleUnit::imperial;
        break;
    }
    // Wide windows get a smaller share, so the bar does not grow too long: 800 gives at most 200,
    // as does 400. A width of exactly 700 still takes half.
    o.scaleBarWidthRatio = metrics.size.width() > 700 ? 0.25 : 0.5;
    o.attributionVisible = false;
    return o;
}

QImage NativeBaseMap::vesselImage(bool selected)
{
    // An arrowhead with its tip at the top and a notch in its base, pointing up so that rotation
    // by heading works. The path runs from 3 to 57 and the stroke adds 2 on each side, so the
    // drawing spans 1 to 59 and fits the 60 by 60 image.
    const QPainterPath path = kiticons::polygon({QPointF(30, 3), QPointF(45, 57), QPointF(30, 43.5), QPointF(15, 57)});
    return selected ? strokedAndFilled(QSize(60, 60), path, 4, QColor(0, 0, 0), QColor(255, 255, 255))
                    : strokedAndFilled(QSize(60, 60), path, 4, QColor(0, 0, 0, 0x8A), QColor(0xDE, 0xDE, 0xDE));
}

QImage NativeBaseMap::locationArrow(double devicePixelRatio)
{
    // All sizes scale with the pixel ratio. At ratio 2, s is 40: the image is 80 by 40, the tip is
    // at (40, 4), the wings are at x 24 and 56 on y 36, and the stroke is 4 wide. The casts to int
    // cut fractions off, so ratio 1.33 gives 53 by 26.
    const double s = 20 * devicePixelRatio;
    const QPainterPath path =
        kiticons::polygon({QPointF(s, 0.1 * s), QPointF(1.4 * s, 0.9 * s), QPointF(s, 0.7 * s), QPointF(0.6 * s, 0.9 * s)});
    return strokedAndFilled(QSize(int(2 * s), int(s)), path, 2 * devicePixelRatio, Qt::white, Qt::black);
}

}  // namespace qf
