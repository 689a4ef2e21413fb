// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/view_models/route_view_model.h"

#include "core/data/services/app/settings_view_model.h"
#include "core/ui/map/view_models/annotation_view_model.h"
#include "core/ui/map/surface/great_circle_feature.h"
#include "core/utils/geo.h"
#include "core/utils/key_value_store.h"

#include <QDebug>
#include <QPointer>

#include <cmath>

namespace qf {

namespace {

// Keeps the table of routes, the one route being built and the selection, and turns them into
// stored JSON and into GeoJSON for the chart. A route refers to its points by annotation id;
// positions are looked up in the AnnotationViewModel whenever they are needed, so only the ids
// have to be kept in step. Building starts in beginFromAnnotation, grows through
// addWaypointAtCoordinates, follows the chart through onCameraMove and ends in finishRoute, with
// active() resolving which route is meant. The user's deletions save the list first, then emit
// changed() and call onRouteRemoved last.
const QString kRoutesKey = QStringLiteral("routes");

}  // namespace

RouteViewModel::RouteViewModel(AnnotationViewModel &annotations, DefaultPointName defaultPointName,
                               const SettingsViewModel &settings, KeyValueStore &store, Clock &clock,
                               QObject *parent)
    : QObject(parent),
      m_annotations(annotations),
      m_defaultPointName(std::move(defaultPointName)),
      m_settings(settings),
      m_store(store),
      m_clock(clock)
{
    // With no stored list there is nothing to announce, so changed() is not queued either.
    if (!m_store.contains(kRoutesKey))
        return;
    const auto text = m_store.getString(kRoutesKey);
    QString why;
    const auto json = text ? OrderedJson::parse(text->toUtf8(), &why) : std::nullopt;
    if (json && !json->isArray())
        why = QStringLiteral("not an array");
    // An unreadable list leaves the table empty and is only logged; the stored text stays as it is
    // until the next saveRoutes overwrites it.
    if (!json || !json->isArray()) {
        qWarning().noquote() << "routes: the stored list cannot be read (" << why << ")";
    } else {
        // A record that does not fit is skipped so that the others still load.
        for (const OrderedJson &element : json->toArray()) {
            if (auto route = MapRoute::fromJson(element, &why))
                m_routes.upsert(std::move(*route));
            else
                qWarning().noquote() << "routes: a stored route cannot be read (" << why << "); skipped";
        }
    }
    // Queued because nobody can be connected while the constructor runs; a direct emit would reach
    // no one.
    QMetaObject::invokeMethod(this, &RouteViewModel::changed, Qt::QueuedConnection);
}

RouteViewModel::~RouteViewModel() = default;

// The draft takes precedence over a stored route being extended; an empty m_extendingId means no
// extension. The pointer leads into m_draft or into the table, so it must be fetched again after
// anything that may change either.
MapRoute *RouteViewModel::active()
{
    if (m_draft)
        return &*m_draft;
    return m_extendingId.isEmpty() ? nullptr : m_routes.find(m_extendingId);
}

// Shares the lookup of the other overload; the cast changes nothing, as that overload only reads
// and the result is const again.
const MapRoute *RouteViewModel::active() const { return const_cast<RouteViewModel *>(this)->active(); }

std::optional<MapRoute> RouteViewModel::activeRoute() const
{
    const MapRoute *r = active();
    return r ? std::optional(*r) : std::nullopt;
}

// The selection is held as an id, so a route that has left the table reads as no selection.
std::optional<MapRoute> RouteViewModel::selectedRoute() const
{
    const MapRoute *r = m_selectedId ? m_routes.find(*m_selectedId) : nullptr;
    return r ? std::optional(*r) : std::nullopt;
}

// Counts up from the current time until the id is free: with route-1000 and route-1001 in the
// table at millisecond 1000, the result is route-1002. The draft is checked separately because it
// is not in the table yet.
QString RouteViewModel::newRouteId(QLatin1String prefix) const
{
    // Routes made within one millisecond (a GPX import makes all of its routes at once) take
    // the next free number, so none replaces another.
    for (qint64 ms = m_clock.nowEpochMs();; ++ms) {
        const QString id = prefix + QString::number(ms);
        if (!m_routes.contains(id) && !(m_draft && m_draft->id == id))
            return id;
    }
}

std::optional<GeoJsonPoint> RouteViewModel::positionOf(const QString &id) const
{
    const MapAnnotation *a = m_annotations.annotations().find(id);
    return a ? std::optional(a->point) : std::nullopt;
}

// Neither saves nor notifies; callers do both afterwards, once per change.
void RouteViewModel::dropRoute(const QString &id)
{
    // An extension of this route carries on as a provisional route.
    if (!m_extendingId.isEmpty() && m_extendingId == id) {
        // Copied before the removal below, while the entry still exists. m_mode stays as it is, so
        // the draft goes on growing at the same end and finishRoute puts it back under the same
        // id.
        if (const MapRoute *r = m_routes.find(id))
            m_draft = *r;
        m_extendingId.clear();
    }
    m_routes.remove(id);
    if (m_selectedId == id) {
        m_selectedId.reset();
        m_detailsVisible = false;
    }
}

// The point's place decides the mode. With a stored route A-B-C, starting at A extends the front,
// at C the back, and at B only measures, because a route cannot branch; a point D on no route
// starts a new one. When a round trip A-B-A starts at A, both ends match and the front wins.
void RouteViewModel::beginFromAnnotation(const MapAnnotation &point)
{
    const auto route = routeForAnnotation(point.id);
    // Starting again discards an unfinished draft. This comes before newRouteId, so the discarded
    // draft's id no longer counts as taken.
    m_draft.reset();
    m_extendingId.clear();
    if (route && (route->waypointIds.first() == point.id || route->waypointIds.last() == point.id)) {
        m_extendingId = route->id;
        m_mode = route->waypointIds.first() == point.id ? BuildMode::extendFront : BuildMode::extendBack;
        m_selectedId.reset();
        m_detailsVisible = false;
    } else if (!route) {
        m_draft = MapRoute{newRouteId(QLatin1String("route-")), {point.id}};
        m_mode = BuildMode::newRoute;
    } else {
        m_draft = MapRoute{newRouteId(QLatin1String("measure-")), {point.id}};
        m_mode = BuildMode::measureOnly;
    }
    m_liveDistance.reset();
    // The centre from an earlier build outlives finishRoute; without this reset the builder line
    // would run to that old place until the camera moves.
    m_centerLat.reset();
    m_centerLng.reset();
    Q_EMIT changed();
}

void RouteViewModel::addWaypointAtCoordinates(double lng, double lat)
{
    if (!active())
        return;
    AnnotationViewModel::PointRequest request;
    if (m_defaultPointName)
        request.defaultTitle = m_defaultPointName(m_annotations.nextPointNumber());
    // May return an existing point at that position, so the same id can occur twice in a route, as
    // when a round trip is closed.
    const auto point = m_annotations.getOrCreateAnnotationAtPoint({lng, lat}, request);
    // Creating the point notifies its listeners, who may have ended the building meanwhile.
    MapRoute *route = active();
    if (!point || !route)
        return;
    // When a stored route is extended, this changes its entry in the table directly. Nothing is
    // saved here; finishRoute writes the list.
    if (m_mode == BuildMode::extendFront)
        route->waypointIds.prepend(point->id);
    else
        route->waypointIds.append(point->id);
    // The distance was measured from the previous end, so it goes until the next camera move
    // measures from the new one.
    m_liveDistance.reset();
    m_centerLat.reset();
    m_centerLng.reset();
    Q_EMIT changed();
}

// Ends the building. A measurement, or a route with fewer than two waypoints, is not stored and
// hands the selection back to a point; any other route is stored, reported and selected.
void RouteViewModel::finishRoute()
{
    const MapRoute *current = active();
    if (!current)
        return;
    // Mode and route are copied because the resets below destroy the draft that current may point
    // to. The resets come first so that listeners called further down already find the building
    // ended.
    const BuildMode mode = m_mode;
    const MapRoute route = *current;
    m_draft.reset();
    m_extendingId.clear();
    m_liveDistance.reset();
    m_mode = BuildMode::none;

    if (mode == BuildMode::measureOnly || route.waypointIds.size() < 2) {
        if (!route.waypointIds.isEmpty()) {
            // The end opposite the growing one, which is where building began: after measuring
            // from P to Q, P is selected again.
            const QString &endId =
                mode == BuildMode::extendFront ? route.waypointIds.last() : route.waypointIds.first();
            if (const MapAnnotation *a = m_annotations.annotations().find(endId))
                m_annotations.selectAndShowSheet(*a);
        }
    } else {
        m_routes.upsert(route);
        saveRoutes({route.id});
        m_selectedId = route.id;
        m_detailsVisible = true;
    }
    Q_EMIT changed();
}

// A route can lose its last waypoint while it is being extended, hence the check for an empty list
// before first() and last().
std::optional<QString> RouteViewModel::activeEndId() const
{
    const MapRoute *r = active();
    if (!r || r->waypointIds.isEmpty())
        return std::nullopt;
    return m_mode == BuildMode::extendFront ? r->waypointIds.first() : r->waypointIds.last();
}

void RouteViewModel::onCameraMove(bool notify, double lat, double lng)
{
    if (!active())
        return;
    // A centre that is not a real position is ignored and the last good one stays remembered.
    if (!std::isfinite(lat) || !std::isfinite(lng) || std::abs(lat) > 90)
        return;
    // The chart may report a centre on a copy of the world beside the first one.
    lng = std::remainder(lng, 360.0);
    m_centerLat = lat;
    m_centerLng = lng;
    if (const auto endId = activeEndId()) {
        if (const auto end = positionOf(*endId))
            m_liveDistance = haversineDistance(end->lat, end->lng, lat, lng);
    }
    if (notify)
        Q_EMIT changed();
}

// The centre stays remembered after finishRoute, so the check for an active route is what makes
// the line disappear.
std::optional<OrderedJson> RouteViewModel::buildBuilderLineGeoJson() const
{
    if (!active() || !hasRememberedCenter())
        return std::nullopt;
    const auto endId = activeEndId();
    const auto end = endId ? positionOf(*endId) : std::nullopt;
    if (!end)
        return std::nullopt;
    return generateGreatCircleFeature(end->lat, end->lng, *m_centerLat, *m_centerLng, 32);
}

void RouteViewModel::selectRouteAndShowDetails(const MapRoute &route)
{
    // Copied first: the point view model's listeners run inside clearSelection.
    const QString id = route.id;
    m_annotations.clearSelection();
    // Set only after the point selection is cleared, so a listener that calls clearSelection()
    // here cannot undo it.
    m_selectedId = id;
    m_detailsVisible = true;
    Q_EMIT changed();
}

void RouteViewModel::clearSelection()
{
    m_selectedId.reset();
    m_detailsVisible = false;
    Q_EMIT changed();
}

// When several routes share a point, the first in table order is returned. The result contains the
// id, so callers may use first() and last() on its waypoints without checking for an empty list.
std::optional<MapRoute> RouteViewModel::routeForAnnotation(const QString &id) const
{
    for (const MapRoute &r : m_routes) {
        if (r.waypointIds.contains(id))
            return r;
    }
    return std::nullopt;
}

bool RouteViewModel::isAnnotationRouteEndpoint(const QString &id) const
{
    const auto r = routeForAnnotation(id);
    return r && (r->waypointIds.first() == id || r->waypointIds.last() == id);
}

// With A, B and C where B has no position, both legs are skipped and the total is 0; the gap from
// A to C is not bridged. Fewer than two waypoints also give 0.
double RouteViewModel::calculateTotalDistanceMeters(const MapRoute &route) const
{
    double total = 0;
    for (qsizetype i = 1; i < route.waypointIds.size(); ++i) {
        const auto a = positionOf(route.waypointIds[i - 1]);
        const auto b = positionOf(route.waypointIds[i]);
        if (a && b)
            total += haversineDistance(a->lat, a->lng, b->lat, b->lng);
    }
    return total;
}

// Precision depends on the converted value. In kilometres, 50 m is 0.05 and shows as 0, 1852 m
// shows as 1.9 and 12345 m as 12.
QString RouteViewModel::formatDistance(double meters) const
{
    double value = meters / 1000;
    switch (m_settings.distanceUnit()) {
    case DistanceUnit::kilometers:
        break;
    case DistanceUnit::nauticalMiles:
        value = meters * 0.000539957;
        break;
    case DistanceUnit::miles:
        value = meters * 0.000621371;
        break;
    }
    const QString number = value < 0.1 ? QStringLiteral("0")
        : value < 10                    ? QString::number(value, 'f', 1)
                                        : QString::number(value, 'f', 0);
    return SettingsViewModel::formatWithUnit(number, m_settings.distanceLabel());
}

// Waypoints without a position are left out before the legs are formed, so their neighbours are
// joined directly: A, a missing B and C give one leg between A and C.
void RouteViewModel::appendLegs(OrderedJson::Array &features, const MapRoute &route) const
{
    std::vector<GeoJsonPoint> positions;
    for (const QString &id : route.waypointIds) {
        if (const auto p = positionOf(id))
            positions.push_back(*p);
    }
    const bool selected = m_selectedId && *m_selectedId == route.id;
    for (std::size_t i = 1; i < positions.size(); ++i) {
        const GeoJsonPoint &from = positions[i - 1];
        const GeoJsonPoint &to = positions[i];
        // Drawn from the later waypoint back to the earlier one.
        OrderedJson feature = generateGreatCircleFeature(from.lat, from.lng, to.lat, to.lng);
        feature.insert(QStringLiteral("properties"),
                       OrderedJson::object({{QStringLiteral("routeId"), route.id},
                                            {QStringLiteral("selected"), selected},
                                            {QStringLiteral("distance"),
                                             formatDistance(haversineDistance(from.lat, from.lng, to.lat, to.lng))}}));
        features.push_back(std::move(feature));
    }
}

OrderedJson RouteViewModel::buildRoutesGeoJson() const
{
    OrderedJson::Array features;
    for (const MapRoute &r : m_routes)
        appendLegs(features, r);
    // A draft is held outside the table, so its legs are added here.
    if (const MapRoute *r = active())
        appendLegs(features, *r);
    return OrderedJson::object({{QStringLiteral("type"), QStringLiteral("FeatureCollection")},
                                {QStringLiteral("features"), OrderedJson(std::move(features))}});
}

// Waypoints follow the order of the points. The points are expected to exist in the annotation
// view model already, since only their ids are kept.
std::optional<MapRoute> RouteViewModel::importRoute(const std::vector<MapAnnotation> &points)
{
    if (points.size() < 2)
        return std::nullopt;
    MapRoute route{newRouteId(QLatin1String("route-")), {}};
    for (const MapAnnotation &p : points)
        route.waypointIds.append(p.id);
    m_routes.upsert(route);
    saveRoutes({route.id});
    m_selectedId = route.id;
    m_detailsVisible = true;
    Q_EMIT changed();
    return route;
}

void RouteViewModel::updateWaypointId(const QString &oldId, const QString &newId)
{
    // Reports whether anything matched, so an id that no route uses causes no save and no signal.
    const auto replaceAll = [&](QStringList &ids) {
        bool hit = false;
        for (QString &w : ids) {
            if (w == oldId) {
                w = newId;
                hit = true;
            }
        }
        return hit;
    };
    bool replaced = false;
    QStringList report;
    for (MapRoute &r : m_routes.mutableValues()) {
        // replaceAll stands on the left of the || so that it runs for every route; the other way
        // round, the first hit would stop the replacing.
        replaced = replaceAll(r.waypointIds) || replaced;
        if (r.waypointIds.contains(newId))
            report.append(r.id);
    }
    if (m_draft)
        replaced = replaceAll(m_draft->waypointIds) || replaced;
    if (!replaced)
        return;
    saveRoutes(report);
    Q_EMIT changed();
}

// Removing A from A-B-C leaves B-C, which is saved and reported as changed. Removing A from A-B-A
// leaves only B, so that route is deleted.
void RouteViewModel::removeWaypointFromRoutes(const QString &id)
{
    QStringList changedIds;
    QStringList emptiedIds;
    for (MapRoute &r : m_routes.mutableValues()) {
        if (r.waypointIds.removeAll(id) == 0)
            continue;
        (r.waypointIds.size() > 1 ? changedIds : emptiedIds).append(r.id);
    }
    if (changedIds.isEmpty() && emptiedIds.isEmpty())
        return;
    // Dropped only after the loop, because removing entries would disturb the table while it is
    // being walked.
    for (const QString &gone : emptiedIds)
        dropRoute(gone);
    saveRoutes(changedIds);
    Q_EMIT changed();
    if (onRouteRemoved) {
        for (const QString &gone : emptiedIds)
            onRouteRemoved(gone);
    }
}

void RouteViewModel::deleteRouteAndPoints(const QString &routeId)
{
    const MapRoute *found = m_routes.find(routeId);
    if (!found)
        return;
    // The ids are copied because deleting points can set off changes to this very route, leaving
    // found invalid.
    const QStringList waypointIds = found->waypointIds;
    for (const QString &id : waypointIds) {
        if (const MapAnnotation *a = m_annotations.annotations().find(id)) {
            // Copied so that the argument does not refer to the table entry that the deletion
            // removes. An id that occurs twice is no longer found the second time and is passed
            // over.
            const MapAnnotation point = *a;
            m_annotations.deleteAnnotation(point);
        }
    }
    dropRoute(routeId);
    saveRoutes();
    Q_EMIT changed();
    if (onRouteRemoved)
        onRouteRemoved(routeId);
}

QCoro::Task<void> RouteViewModel::deleteAllRoutes()
{
    // Taken before the table is cleared, as the hook needs the ids afterwards. Everything up to
    // changed() runs before the first wait, so the caller sees the empty table at once.
    const QStringList ids = m_routes.ids();
    m_routes.clear();
    m_selectedId.reset();
    m_detailsVisible = false;
    m_draft.reset();
    m_extendingId.clear();
    m_liveDistance.reset();
    m_mode = BuildMode::none;
    saveRoutes();
    Q_EMIT changed();
    if (onRouteRemoved) {
        QPointer<RouteViewModel> guard(this);
        for (const QString &id : ids) {
            co_await onRouteRemoved(id);
            // During the wait this object may have been destroyed or the hook uninstalled; calling
            // an empty std::function would throw.
            if (!guard || !onRouteRemoved)
                break;
        }
    }
}

// Saves without ids to report, so a change that came from sharing is not sent back through
// onRoutePersisted.
void RouteViewModel::upsertExternal(const MapRoute &route)
{
    m_routes.upsert(route);
    saveRoutes();
    Q_EMIT changed();
}

void RouteViewModel::removeExternal(const QString &id)
{
    if (!m_routes.contains(id))
        return;
    // If the user is extending this route, dropRoute keeps their work as a draft.
    dropRoute(id);
    saveRoutes();
    Q_EMIT changed();
}

// The task starts running when called, so the list is written before the caller goes on, even
// though callers drop the task. reportIds is taken by value because it must outlive the caller's
// temporaries across the waits.
QCoro::Task<void> RouteViewModel::saveRoutes(QStringList reportIds)
{
    OrderedJson::Array list;
    for (const MapRoute &r : m_routes)
        list.push_back(r.toJson());
    if (!m_store.setString(kRoutesKey, OrderedJson(std::move(list)).toJsonString()))
        qWarning() << "routes: could not store the route list";
    if (!onRoutePersisted)
        co_return;
    QPointer<RouteViewModel> guard(this);
    for (const QString &id : reportIds) {
        // Looked up afresh for each id, since the table may change during a wait. A route deleted
        // meanwhile is skipped, and one changed meanwhile is reported in its newer form.
        const MapRoute *r = m_routes.find(id);
        if (!r)
            continue;
        co_await onRoutePersisted(*r);
        if (!guard || !onRoutePersisted)
            co_return;
    }
}

}  // namespace qf
