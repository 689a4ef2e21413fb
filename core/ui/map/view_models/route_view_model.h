// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/models/map_annotation.h"
#include "core/data/models/map_route.h"
#include "core/data/models/ordered_table.h"
#include "core/utils/clock.h"
#include "core/utils/ordered_json.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <functional>
#include <optional>
#include <vector>

namespace qf {

class AnnotationViewModel;
class KeyValueStore;
class SettingsViewModel;

enum class BuildMode { none, newRoute, extendFront, extendBack, measureOnly };

// The stored routes, the route being built, the selected route with its details bar and the live
// distance while building. Keeps waypoint ids in step when points move or go, persists the whole
// list under "routes" on every change (started and left: the table is the reference) and builds
// the GeoJSON the chart draws. Emits changed() on every change.
class RouteViewModel final : public QObject {
    Q_OBJECT
public:
    // The default title of the point with the given number.
    using DefaultPointName = std::function<QString(int)>;

    // Loads the stored routes; when there were any, changed() follows on the next turn. The
    // distance unit is read from settings on every format, so a change shows at once.
    RouteViewModel(AnnotationViewModel &annotations, DefaultPointName defaultPointName,
                   const SettingsViewModel &settings, KeyValueStore &store,
                   Clock &clock = Clock::system(), QObject *parent = nullptr);
    ~RouteViewModel() override;

    // Hooks that team sharing installs; each may be empty. They report the user's changes only.
    std::function<QCoro::Task<void>(MapRoute)> onRoutePersisted;
    std::function<QCoro::Task<void>(QString)> onRouteRemoved;

    const OrderedTable<MapRoute> &routes() const { return m_routes; }
    // A provisional route (new route, measurement) or the stored route being extended.
    std::optional<MapRoute> activeRoute() const;
    BuildMode buildMode() const { return m_mode; }
    std::optional<MapRoute> selectedRoute() const;
    bool isDetailsVisible() const { return m_detailsVisible; }
    // Metres from the active end to the chart centre last reported while building.
    std::optional<double> liveDistanceMeters() const { return m_liveDistance; }
    bool hasRememberedCenter() const { return m_centerLat && m_centerLng; }

    void beginFromAnnotation(const MapAnnotation &point);
    // While building: the point at that position (created when new, never snapped) goes to the
    // active end. Otherwise nothing.
    void addWaypointAtCoordinates(double lng, double lat);
    void finishRoute();
    // The waypoint new points join: the first one when extending at the front, else the last.
    std::optional<QString> activeEndId() const;
    // Latitude first. Ignored unless building; notifies only when asked to.
    void onCameraMove(bool notify, double lat, double lng);
    // The 32-step great circle from the remembered centre to the active end, when there is one.
    std::optional<OrderedJson> buildBuilderLineGeoJson() const;

    void selectRouteAndShowDetails(const MapRoute &route);
    void clearSelection();

    std::optional<MapRoute> routeForAnnotation(const QString &id) const;
    bool isAnnotationRouteEndpoint(const QString &id) const;
    // Sum of consecutive legs; a leg with a missing point adds nothing.
    double calculateTotalDistanceMeters(const MapRoute &route) const;
    QString formatDistance(double meters) const;
    // One great-circle feature per leg of every route, then of the route being built, each with
    // "routeId", "selected" and "distance".
    OrderedJson buildRoutesGeoJson() const;

    // A new selected route through the points, or none with fewer than two points.
    std::optional<MapRoute> importRoute(const std::vector<MapAnnotation> &points);
    // Every occurrence in every route, so a round trip keeps its closing leg.
    void updateWaypointId(const QString &oldId, const QString &newId);
    // Every occurrence goes; a route left with fewer than two waypoints is deleted.
    void removeWaypointFromRoutes(const QString &id);
    void deleteRouteAndPoints(const QString &routeId);
    QCoro::Task<void> deleteAllRoutes();

    // Changes pulled in through team sharing; never reported through the hooks.
    void upsertExternal(const MapRoute &route);
    void removeExternal(const QString &id);

Q_SIGNALS:
    void changed();

private:
    MapRoute *active();
    const MapRoute *active() const;
    QString newRouteId(QLatin1String prefix) const;
    std::optional<GeoJsonPoint> positionOf(const QString &id) const;
    void appendLegs(OrderedJson::Array &features, const MapRoute &route) const;
    // Takes a route out of the table, with its selection.
    void dropRoute(const QString &id);
    QCoro::Task<void> saveRoutes(QStringList reportIds = {});

    AnnotationViewModel &m_annotations;
    const DefaultPointName m_defaultPointName;
    const SettingsViewModel &m_settings;
    KeyValueStore &m_store;
    Clock &m_clock;

    OrderedTable<MapRoute> m_routes;
    std::optional<MapRoute> m_draft;
    QString m_extendingId;
    BuildMode m_mode = BuildMode::none;
    std::optional<QString> m_selectedId;
    bool m_detailsVisible = false;
    std::optional<double> m_liveDistance;
    std::optional<double> m_centerLat;
    std::optional<double> m_centerLng;
};

}  // namespace qf
