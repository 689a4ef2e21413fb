// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/surface/map_style_helper.h"

#include "core/utils/build_settings.h"
#include "core/utils/query_decode.h"

namespace qf {

namespace {

// Builds the GeoJSON for the chart's line and point sources and the URL templates for its tiles.
// Recorded tracks pass through toTrackSegments first and then breadcrumbGeoJson, which drops what
// cannot form a line. The small builders at the top fix the shape and member order that the public
// methods share. Nothing is kept between calls except one constant empty collection.
OrderedJson position(const LngLat &p) { return OrderedJson::array({p[0], p[1]}); }

// The nesting of the coordinates must suit the type and is not checked: a list of positions for
// "LineString", a list of such lists for "MultiLineString".
OrderedJson lineFeature(const QString &type, OrderedJson coordinates)
{
    return OrderedJson::object(
        {{QStringLiteral("type"), QStringLiteral("Feature")},
         {QStringLiteral("geometry"),
          OrderedJson::object({{QStringLiteral("type"), type}, {QStringLiteral("coordinates"), std::move(coordinates)}})},
         {QStringLiteral("properties"), OrderedJson::object()}});
}

OrderedJson featureCollection(OrderedJson::Array features)
{
    return OrderedJson::object({{QStringLiteral("type"), QStringLiteral("FeatureCollection")},
                                {QStringLiteral("features"), OrderedJson(std::move(features))}});
}

OrderedJson pointGeometry(double lng, double lat)
{
    return OrderedJson::object({{QStringLiteral("type"), QStringLiteral("Point")},
                                {QStringLiteral("coordinates"), OrderedJson::array({lng, lat})}});
}

// A member that is missing or null counts as absent.
const OrderedJson *member(const OrderedJson &map, QStringView key)
{
    // The pointer refers into the map's own storage, so it must not outlive the map or a change to
    // it.
    const OrderedJson &v = map[key];
    return v.isNull() ? nullptr : &v;
}

// The upstream template goes in unencoded, so its placeholders are filled together with the outer
// ones. It must not contain "&", which would end the "url" parameter.
QString proxyTileUrl(const QString &base, QLatin1String extension, const QString &upstream)
{
    return base + QStringLiteral("/{z}/{x}/{y}.") + extension + QStringLiteral("?url=") + upstream;
}

}  // namespace

TrackSegments toTrackSegments(const RecordedTrack &track)
{
    TrackSegments out;
    out.reserve(track.size());
    for (const TrackSegment &segment : track) {
        std::vector<LngLat> line;
        line.reserve(segment.size());
        for (const TrackPosition &p : segment) {
            // Guards the two reads below. A segment can come out shorter than it went in, even
            // empty, which breadcrumbGeoJson deals with later.
            if (p.size() >= 2)
                line.push_back({p[0], p[1]});
        }
        out.push_back(std::move(line));
    }
    return out;
}

OrderedJson MapStyleHelper::emptyFeatureCollection()
{
    // Built on the first call only; callers get a copy and cannot alter the shared one.
    static const OrderedJson empty = featureCollection({});
    return empty;
}

OrderedJson MapStyleHelper::breadcrumbGeoJson(const std::optional<TrackSegments> &segments)
{
    if (!segments)
        return emptyFeatureCollection();
    OrderedJson::Array kept;
    for (const auto &segment : *segments) {
        // A GeoJSON line needs two positions. Segments of 3, 1 and 2 positions leave two lines.
        if (segment.size() < 2)
            continue;
        OrderedJson::Array line;
        line.reserve(segment.size());
        for (const LngLat &p : segment)
            line.push_back(position(p));
        kept.emplace_back(std::move(line));
    }
    if (kept.empty())
        return emptyFeatureCollection();
    return lineFeature(QStringLiteral("MultiLineString"), OrderedJson(std::move(kept)));
}

// Only an absent list gives the empty collection. The number of positions is left to the caller,
// with no filter like that of breadcrumbGeoJson.
OrderedJson MapStyleHelper::courseLineGeoJson(const std::optional<std::vector<LngLat>> &positions)
{
    if (!positions)
        return emptyFeatureCollection();
    OrderedJson::Array line;
    for (const LngLat &p : *positions)
        line.push_back(position(p));
    return lineFeature(QStringLiteral("LineString"), OrderedJson(std::move(line)));
}

// The feature is passed on unchanged, so it has to be complete GeoJSON already, as
// generateGreatCircleFeature returns it.
OrderedJson MapStyleHelper::navigationLineGeoJson(const std::optional<OrderedJson> &feature)
{
    return feature ? *feature : emptyFeatureCollection();
}

OrderedJson MapStyleHelper::annotationGeoJson(const OrderedTable<MapAnnotation> &points,
                                              const std::optional<QString> &selectedId)
{
    OrderedJson::Array features;
    features.reserve(points.values().size());
    for (const MapAnnotation &a : points) {
        // Without a selected id no point is marked, not even one whose own id is empty.
        features.push_back(OrderedJson::object(
            {{QStringLiteral("type"), QStringLiteral("Feature")},
             {QStringLiteral("id"), a.id},
             {QStringLiteral("geometry"), pointGeometry(a.lng(), a.lat())},
             {QStringLiteral("properties"),
              OrderedJson::object({{QStringLiteral("title"), a.title},
                                   {QStringLiteral("selected"), selectedId.has_value() && *selectedId == a.id}})}}));
    }
    return featureCollection(std::move(features));
}

OrderedJson MapStyleHelper::aisGeoJson(const OrderedJson::Array &vessels, std::optional<std::int64_t> selectedMmsi)
{
    OrderedJson::Array features;
    features.reserve(vessels.size());
    for (const OrderedJson &v : vessels) {
        const OrderedJson &mmsi = v[u"mmsi"];
        const OrderedJson *name = member(v, u"name");
        const OrderedJson *heading = member(v, u"heading");
        // Only an absent or null heading gives way to the course: heading null with cog 87 yields
        // 87, but heading 0 with cog 87 stays 0.
        if (!heading)
            heading = member(v, u"cog");
        const OrderedJson *sog = member(v, u"sog");
        // An MMSI has nine digits, far below 2^53, so comparing as doubles is exact. A vessel
        // whose "mmsi" is not a number is never selected.
        const bool selected =
            selectedMmsi && mmsi.isNumber() && mmsi.toDouble() == static_cast<double>(*selectedMmsi);
        features.push_back(OrderedJson::object(
            {{QStringLiteral("type"), QStringLiteral("Feature")},
             {QStringLiteral("geometry"), pointGeometry(v[u"lng"].toDouble(), v[u"lat"].toDouble())},
             {QStringLiteral("properties"),
              OrderedJson::object({{QStringLiteral("mmsi"), mmsi},
                                   {QStringLiteral("name"), name ? *name : OrderedJson(QString())},
                                   {QStringLiteral("heading"), heading ? *heading : OrderedJson(0.0)},
                                   {QStringLiteral("sog"), sog ? *sog : OrderedJson(0.0)},
                                   {QStringLiteral("selected"), selected}})}}));
    }
    return featureCollection(std::move(features));
}

QString MapStyleHelper::bathymetryProxyTileUrl(const QString &proxyBaseUrl)
{
    return proxyTileUrl(proxyBaseUrl, QLatin1String("png"),
                        QLatin1String(build::kHostBathymetry) + QStringLiteral("/{z}/{x}/{y}"));
}

// The address of the service itself, without the proxy. It uses the built-in host, whereas
// MapBasemapConfig::demBackend takes the host from the settings passed in.
QString MapStyleHelper::terrainTileTemplate()
{
    return QLatin1String(build::kHostTerrain) + QStringLiteral("/tiles/{z}/{x}/{y}");
}

QString MapStyleHelper::buildProductivityRasterUrl(const ProductivityRasterTemplates &t)
{
    QString base = t.proxyBaseUrl;
    // Replaces the first "/tiles", six characters long, so a base ending in "/tiles" then ends in
    // "/productivity". A base without it is used as it stands.
    if (const qsizetype at = base.indexOf(QLatin1String("/tiles")); at >= 0)
        base.replace(at, 6, QStringLiteral("/productivity"));
    // terrainTileTemplate cannot serve here because of its braces; underscores and capitals pass
    // through the encoding below unchanged.
    const QString dem = QLatin1String(build::kHostTerrain) + QStringLiteral("/tiles/__Z__/__X__/__Y__");
    // Each value is encoded by itself, since a template may hold its own "?" and "&"; only the "&"
    // added by the join separates parameters.
    const QStringList query{
        QStringLiteral("sst=") + encodeUriComponent(t.sst),
        QStringLiteral("chl=") + encodeUriComponent(t.chlorophyll),
        QStringLiteral("agg=") + encodeUriComponent(t.aggregation),
        QStringLiteral("dem=") + encodeUriComponent(dem),
        QStringLiteral("fish=") + encodeUriComponent(t.fishId),
    };
    return base + QStringLiteral("/{z}/{x}/{y}.png?") + query.join(QLatin1Char('&'));
}

}  // namespace qf
