// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/surface/mapbox_map_surface.h"

#include "core/utils/clock.h"

#include <QCoro/QCoroSignal>

#include <QDebug>
#include <QPointer>

#include <memory>

namespace qf {

namespace {

// Turns chart operations into calls on the native map controller and keeps the numbered data
// rasters, the data contours and the overlay contours in its style. The surface class handles
// camera, route and source requests itself and hands layer work to NativeMapStyle, which reads and
// updates the generation counter and current ids in NativeDataLayerState. A raster is drawn in two
// steps: setDataRaster records it, then setDataContours draws it together with the contours. The
// new raster is added before the old one goes, either at once or after a delay on the clock.
constexpr int kTileSize = 256;
constexpr int kFitDurationMs = 800;
constexpr int kPitchDurationMs = 400;
constexpr double kTrueColorMaxZoom = 9;
const QString kContourSource = QStringLiteral("data-contour-source");
const QString kContourLayer = QStringLiteral("data-contour-layer");
const QString kCountryBoundaries = QStringLiteral("country-boundaries");
const QString kTiles = QStringLiteral("tiles");
const QString kFilter = QStringLiteral("filter");
const QString kData = QStringLiteral("data");
const QString kContourOpacity = QStringLiteral("contourLineOpacityExpression");

OrderedJson str(const char *s) { return OrderedJson(QString::fromUtf8(s)); }

OrderedJson roundLineLayout()
{
    return OrderedJson::object({{QStringLiteral("line-cap"), str("round")}, {QStringLiteral("line-join"), str("round")}});
}

// A white contour line layer on the "contours" layer of a vector source.
OrderedJson contourLineLayer(const QString &id, const QString &source, const OrderedJson &opacity,
                             std::optional<OrderedJson> filter)
{
    // The layer shows from zoom 3 up to 13 while its sources stop at 7 or 8, so closer views draw
    // lines from the deepest tiles there are.
    OrderedJson layer = OrderedJson::object({{QStringLiteral("id"), id},
                                             {QStringLiteral("type"), str("line")},
                                             {QStringLiteral("source"), source},
                                             {QStringLiteral("source-layer"), str("contours")},
                                             {QStringLiteral("minzoom"), 3.0},
                                             {QStringLiteral("maxzoom"), 13.0},
                                             {QStringLiteral("layout"), roundLineLayout()},
                                             {QStringLiteral("paint"), OrderedJson::object({
                                                                           {QStringLiteral("line-color"), str("#ffffff")},
                                                                           {QStringLiteral("line-opacity"), opacity},
                                                                       })}});
    if (filter)
        layer.insert(QStringLiteral("filter"), *filter);
    return layer;
}

OrderedJson vectorSource(const QString &url, double minZoom, double maxZoom)
{
    return OrderedJson::object({{QStringLiteral("type"), str("vector")},
                                {QStringLiteral("tiles"), OrderedJson::array({url})},
                                {QStringLiteral("minzoom"), minZoom},
                                {QStringLiteral("maxzoom"), maxZoom}});
}

// Builds an inclusive value test: 10 and 20 give ["all", [">=", ["get", "value"], 10], ["<=",
// ["get", "value"], 20]]. contourRangeFromFilter can read the same shape back into its two
// numbers.
OrderedJson windowFilter(double min, double max)
{
    const auto value = OrderedJson::array({str("get"), str("value")});
    return OrderedJson::array(
        {str("all"), OrderedJson::array({str(">="), value, min}), OrderedJson::array({str("<="), value, max})});
}

// A filter that passes every feature. An existing layer needs it to lose an earlier window,
// because its filter property is overwritten, not removed.
OrderedJson literalTrue() { return OrderedJson::array({str("literal"), true}); }

OrderedJson rasterSource(const QString &url, double maxZoom)
{
    return OrderedJson::object({{QStringLiteral("type"), str("raster")},
                                {QStringLiteral("tiles"), OrderedJson::array({url})},
                                {QStringLiteral("tileSize"), kTileSize},
                                {QStringLiteral("maxzoom"), maxZoom},
                                {QStringLiteral("volatile"), true}});
}

OrderedJson rasterLayer(const QString &id, const QString &source, const OrderedJson &opacity)
{
    return OrderedJson::object({{QStringLiteral("id"), id},
                                {QStringLiteral("type"), str("raster")},
                                {QStringLiteral("source"), source},
                                {QStringLiteral("maxzoom"), 18.0},
                                {QStringLiteral("paint"), OrderedJson::object({{QStringLiteral("raster-opacity"), opacity}})}});
}

// Picks the opacity expression from the boot object. True colour is tested first, so a raster
// flagged as both true colour and clarity gets the true-colour one.
QString opacityKeyFor(bool isTrueColor, bool isClarity)
{
    if (isTrueColor)
        return QStringLiteral("trueColorRasterOpacityExpression");
    return isClarity ? QStringLiteral("clarityRasterOpacityExpression") : QStringLiteral("rasterOpacityExpression");
}

NativeLayerPosition below(const QString &id)
{
    NativeLayerPosition p;
    p.below = id;
    return p;
}

QString numbered(const char *prefix, int n) { return QLatin1String(prefix) + QString::number(n); }

void logFailure(const char *what, const QString &id, const std::exception &e)
{
    qDebug().noquote() << QLatin1String("[map-style] ") + QLatin1String(what) + QLatin1Char(' ') + id +
                              QLatin1String(" failed: ") + QString::fromUtf8(e.what());
}

const QString kIsobaths = QStringLiteral("isobaths");
const QString kRouteHitLayer = QStringLiteral("route-layer-hit");
const QString kRouteId = QStringLiteral("routeId");

// removeAllOverlays walks this list instead of asking the style what is there. A new overlay type
// has to be added here as well, or its layer stays on the map when the set is replaced.
const QStringList kOverlayDataTypes = {QStringLiteral("SST"),
                                       QStringLiteral("Chl"),
                                       QStringLiteral("Currents"),
                                       QStringLiteral("Dive Visibility"),
                                       QStringLiteral("Sea Surface Height"),
                                       QStringLiteral("Mixed Layer Depth"),
                                       QStringLiteral("SSS"),
                                       QStringLiteral("Dissolved Oxygen")};

// Both ids come from the slug: "Dive Visibility" gives overlay-dive-visibility-source and
// overlay-dive-visibility-layer. Ids that differ only in case therefore share one layer.
QString overlaySource(const QString &id) { return QStringLiteral("overlay-") + NativeMapStyle::overlaySlug(id) + QStringLiteral("-source"); }
QString overlayLayer(const QString &id) { return QStringLiteral("overlay-") + NativeMapStyle::overlaySlug(id) + QStringLiteral("-layer"); }

}  // namespace

// ---- Style ---------------------------------------------------------------------------------

NativeMapStyle::NativeMapStyle(NativeMapController &map, NativeDataLayerState &state, Clock &clock, OrderedJson boot)
    : m_map(map), m_state(state), m_clock(clock), m_boot(std::move(boot))
{
}

QString NativeMapStyle::overlaySlug(const QString &id)
{
    QString slug = id.toLower();
    for (QChar &c : slug) {
        if (c.isSpace())
            c = QLatin1Char('-');
    }
    return slug;
}

// Turns ["all", [">=", v, 10], ["<=", v, 20]] into 10 and 20. The entry at index 0 is the
// combining operator and is passed over; if a bound occurs twice, the last one counts. Conditions
// other than the two bounds are dropped, since the contour layer's filter is built afresh from the
// window.
std::optional<std::pair<double, double>> NativeMapStyle::contourRangeFromFilter(const std::optional<OrderedJson> &filter)
{
    if (!filter || !filter->isArray() || filter->size() < 3)
        return std::nullopt;
    std::optional<double> min, max;
    const OrderedJson::Array &entries = filter->toArray();
    for (std::size_t i = 1; i < entries.size(); ++i) {
        const OrderedJson &e = entries[i];
        if (!e.isArray() || e.size() <= 2 || !e.toArray()[2].isNumber())
            continue;
        const QString op = e.toArray()[0].toString();
        if (op == QLatin1String(">="))
            min = e.toArray()[2].toDouble();
        else if (op == QLatin1String("<="))
            max = e.toArray()[2].toDouble();
    }
    if (!min || !max)
        return std::nullopt;
    return std::pair(*min, *max);
}

// The layer goes first because Mapbox does not remove a source that a layer still uses. The
// separate try blocks let the source be attempted even when the layer's removal fails.
QCoro::Task<void> NativeMapStyle::tryRemove(NativeMapController &map, QString layerId, QString sourceId)
{
    try {
        const bool hasLayer = co_await map.styleLayerExists(layerId);
        if (hasLayer)
            co_await map.removeStyleLayer(layerId);
    } catch (const std::exception &) {
    }
    try {
        const bool hasSource = co_await map.styleSourceExists(sourceId);
        if (hasSource)
            co_await map.removeStyleSource(sourceId);
    } catch (const std::exception &) {
    }
}

QCoro::Task<void> NativeMapStyle::updateDataLayers(Raster raster, Contours contours)
{
    // The number is taken before the first co_await, so an update that starts while this one is
    // suspended gets other ids. With the generation at 4, this call makes data-source-5 and
    // data-layer-5.
    const int n = ++m_state.generation;
    const QString sourceId = numbered("data-source-", n);
    const QString layerId = numbered("data-layer-", n);
    try {
        co_await m_map.addStyleSource(sourceId, rasterSource(raster.url, raster.isTrueColor ? kTrueColorMaxZoom : raster.maxZoom));
    } catch (const std::exception &e) {
        logFailure("addSource", sourceId, e);
    }
    try {
        // Placed below the isobaths, so the depth lines stay visible over the data. Each new
        // raster goes directly below them and so covers the older one.
        co_await m_map.addStyleLayer(rasterLayer(layerId, sourceId, m_boot[opacityKeyFor(raster.isTrueColor, raster.isClarity)]),
                                     below(kIsobaths));
    } catch (const std::exception &e) {
        logFailure("addLayerAt", layerId, e);
    }

    // The new ids become current even if an add failed above; tryRemove later checks whether they
    // exist. The old ids are kept in locals, since the delayed removal needs them after the state
    // has moved on.
    const std::optional<QString> oldLayer = std::exchange(m_state.currentLayerId, layerId);
    const std::optional<QString> oldSource = std::exchange(m_state.currentSourceId, sourceId);
    if (oldLayer || oldSource) {
        const QString l = oldLayer.value_or(QString());
        const QString s = oldSource.value_or(QString());
        if (raster.replaceImmediately) {
            co_await tryRemove(m_map, l, s);
        } else {
            // The old generation stays under the new one while it loads, then goes.
            [](NativeMapStyle *style, std::weak_ptr<int> alive, QString l, QString s) -> QCoro::Task<void> {
                // The lambda captures nothing and takes what it needs as parameters, which are
                // copied into the coroutine frame; captures would die with the temporary lambda
                // while the timer runs. The returned task is dropped and the coroutine runs on
                // alone, so the contours are synced without waiting for the fade.
                auto timer = style->m_clock.createTimer();
                timer->setSingleShot(true);
                timer->start(MapBasemapConfig::dataLayerCrossfadeMs);
                co_await qCoro(timer.get(), &ClockTimer::timeout);
                // The style may be gone after the wait, and then style->m_map must not be touched.
                // m_alive dies with the style, so lock() yields null.
                if (alive.lock())
                    co_await tryRemove(style->m_map, l, s);
            }(this, m_alive, l, s);
        }
    }
    co_await syncDataContours(std::move(contours));
}

QCoro::Task<void> NativeMapStyle::removeDataLayers()
{
    ++m_state.generation;
    // The ids are copied and the state cleared before the first co_await, so an update that runs
    // during the removals does not take these ids for its predecessor.
    const QString layer = m_state.currentLayerId.value_or(QString());
    const QString source = m_state.currentSourceId.value_or(QString());
    m_state.currentLayerId.reset();
    m_state.currentSourceId.reset();
    co_await tryRemove(m_map, layer, source);
    co_await tryRemove(m_map, kContourLayer, kContourSource);
}

QCoro::Task<void> NativeMapStyle::syncDataContours(Contours contours)
{
    if (!contours.url) {
        co_await tryRemove(m_map, kContourLayer, kContourSource);
        co_return;
    }
    std::optional<OrderedJson> filter;
    if (contours.window)
        filter = windowFilter(contours.window->first, contours.window->second);
    try {
        // The source stands for the pair: if it is there, the layer is taken to be there too and
        // both are changed in place.
        if (co_await m_map.styleSourceExists(kContourSource)) {
            OrderedJson tiles = OrderedJson::array({*contours.url});
            co_await m_map.setStyleSourceProperty(kContourSource, kTiles, std::move(tiles));
            co_await m_map.setStyleLayerProperty(kContourLayer, kFilter, filter.value_or(literalTrue()));
        } else {
            // The source must exist before the layer that names it. Going directly below
            // country-boundaries puts the contours above isobaths that were placed there earlier.
            co_await m_map.addStyleSource(kContourSource, vectorSource(*contours.url, 3, 7));
            co_await m_map.addStyleLayer(contourLineLayer(kContourLayer, kContourSource, m_boot[kContourOpacity], filter),
                                         below(kCountryBoundaries));
        }
    } catch (const std::exception &) {
    }
}

QCoro::Task<void> NativeMapStyle::addOverlayContours(QString id, QString url)
{
    const QString source = overlaySource(id);
    try {
        // An existing source only gets new tiles. This happens when one list names a slug twice:
        // for "SST" and then "sst", the second url wins on a single layer.
        if (co_await m_map.styleSourceExists(source)) {
            OrderedJson tiles = OrderedJson::array({url});
            co_await m_map.setStyleSourceProperty(source, kTiles, std::move(tiles));
            co_return;
        }
        co_await m_map.addStyleSource(source, vectorSource(url, 3, 8));
        co_await m_map.addStyleLayer(contourLineLayer(overlayLayer(id), source, m_boot[kContourOpacity], std::nullopt),
                                     below(kCountryBoundaries));
    } catch (const std::exception &) {
    }
}

QCoro::Task<void> NativeMapStyle::removeAllOverlays()
{
    for (const QString &type : kOverlayDataTypes)
        {
        QString layer = overlayLayer(type);
        QString source = overlaySource(type);
        co_await tryRemove(m_map, std::move(layer), std::move(source));
    }
}

QCoro::Task<void> NativeMapStyle::enableTerrain()
{
    // The terrain is JSON text that refers to dem-source, so the base map's sources must have been
    // added first.
    QString terrain = QLatin1String(R"({"source":"dem-source","exaggeration":1.6})");
    co_await m_map.setStyleTerrain(std::move(terrain));
}

QCoro::Task<void> NativeMapStyle::disableTerrain()
{
    // Flattens the map with an exaggeration of zero and leaves the terrain and its source
    // attached.
    QString terrain = QLatin1String(R"({"source":"dem-source","exaggeration":0.0})");
    co_await m_map.setStyleTerrain(std::move(terrain));
}

// ---- Surface -------------------------------------------------------------------------------

MapboxMapSurface::MapboxMapSurface(NativeMapController &map, NativeDataLayerState &state, Clock &clock, OrderedJson boot)
    : m_map(map), m_style(map, state, clock, boot), m_fitBoundsPadding(fitBoundsPaddingFrom(boot[u"fitBoundsPadding"]))
{
}

// Each side falls back on its own when it is missing or not a number: {"top": 100} gives top 100,
// left 25, bottom 165 and right 90.
NativeEdgeInsets MapboxMapSurface::fitBoundsPaddingFrom(const OrderedJson &padding)
{
    const auto side = [&](const char *key, double fallback) {
        const OrderedJson &v = padding[QString::fromUtf8(key)];
        return v.isNumber() ? v.toDouble() : fallback;
    };
    return {side("top", 80), side("left", 25), side("bottom", 165), side("right", 90)};
}

QCoro::Task<void> MapboxMapSurface::flyTo(double lng, double lat, std::optional<double> zoom, int durationMs)
{
    NativeCamera camera;
    camera.lng = lng;
    camera.lat = lat;
    camera.zoom = zoom;
    co_await m_map.flyTo(camera, durationMs);
}

QCoro::Task<void> MapboxMapSurface::setSourceData(QString sourceId, OrderedJson data)
{
    // The controller gets the GeoJSON as one string value, not as a nested object, hence the
    // serialising and wrapping again.
    co_await m_map.setStyleSourceProperty(sourceId, kData, OrderedJson(data.toJsonString()));
}

QCoro::Task<void> MapboxMapSurface::fitBounds(int, double west, double south, double east, double north)
{
    // The controller works out the camera that shows the box inside the padding, then flies to it.
    // The flight takes kFitDurationMs; the caller's duration is not used.
    const NativeCamera camera = co_await m_map.cameraForBounds(west, south, east, north, m_fitBoundsPadding);
    co_await m_map.flyTo(camera, kFitDurationMs);
}

QCoro::Task<std::optional<QString>> MapboxMapSurface::queryRouteAt(double lng, double lat)
{
    try {
        const QPointF at = co_await m_map.pixelForCoordinate(lng, lat);
        QStringList layers{kRouteHitLayer};
        const QList<OrderedJson> features = co_await m_map.queryRenderedFeatureProperties(at, std::move(layers));
        // Only the first feature is looked at; without a string routeId the answer is none, even
        // if other features follow.
        if (features.isEmpty() || !features.first()[kRouteId].isString())
            co_return std::nullopt;
        co_return features.first()[kRouteId].toString();
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

QCoro::Task<void> MapboxMapSurface::hoverAtScreen(double, double) { co_return; }

QCoro::Task<void> MapboxMapSurface::setDataRaster(QString url, double maxZoom, bool replaceImmediately, bool isTrueColor,
                                                  bool isClarity)
{
    m_raster = NativeMapStyle::Raster{std::move(url), maxZoom, isTrueColor, isClarity, replaceImmediately};
    m_rasterPending = true;
    co_return;
}

QCoro::Task<void> MapboxMapSurface::setDataContours(std::optional<QString> url, std::optional<OrderedJson> filter)
{
    // The filter is reduced to its window. One without both bounds becomes no window, and then the
    // contours are drawn unfiltered.
    m_contours = {std::move(url), NativeMapStyle::contourRangeFromFilter(filter)};
    if (m_rasterPending && m_raster) {
        // The copy is taken before the flag is cleared, so this draw still replaces at once if
        // asked to, while a later draw from the same record cross-fades.
        const NativeMapStyle::Raster raster = *m_raster;
        m_raster->replaceImmediately = false;
        co_await m_style.updateDataLayers(raster, m_contours);
    } else {
        co_await m_style.syncDataContours(m_contours);
    }
}

QCoro::Task<void> MapboxMapSurface::setCurrents(std::optional<QString>) { co_return; }

QCoro::Task<std::optional<double>> MapboxMapSurface::getZoom()
{
    const NativeCamera camera = co_await m_map.cameraState();
    co_return camera.zoom;
}

QCoro::Task<void> MapboxMapSurface::setTerrain(bool enabled)
{
    if (enabled)
        co_await m_style.enableTerrain();
    else
        co_await m_style.disableTerrain();
}

QCoro::Task<void> MapboxMapSurface::setPitch(int, double pitch)
{
    NativeCamera camera;
    camera.pitch = pitch;
    co_await m_map.flyTo(camera, kPitchDurationMs);
}

QCoro::Task<void> MapboxMapSurface::setUserLocation(std::optional<double>, double, double) { co_return; }

QCoro::Task<void> MapboxMapSurface::setPitchEnabled(bool enabled) { co_await m_map.setPitchGestureEnabled(enabled); }

QCoro::Task<void> MapboxMapSurface::clearDataRaster()
{
    // The record is dropped before the layers are removed; otherwise a setDataContours call during
    // or after the removal would draw the cleared raster again.
    m_raster.reset();
    m_rasterPending = false;
    m_contours = {};
    co_await m_style.removeDataLayers();
}

QCoro::Task<void> MapboxMapSurface::setOverlayContours(QList<OverlayContour> overlays)
{
    // Clearing first is what makes a type that is left out of the new list disappear.
    co_await m_style.removeAllOverlays();
    for (const OverlayContour &o : overlays) {
        if (!o.id.isEmpty() && !o.url.isEmpty())
            co_await m_style.addOverlayContours(o.id, o.url);
    }
}

}  // namespace qf
