// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/view_models/gpx_import_applier.h"

#include "core/data/models/gpx_data.h"
#include "core/ui/map/view_models/annotation_view_model.h"
#include "core/ui/map/view_models/map_view_model.h"
#include "core/ui/map/view_models/route_view_model.h"

#include <vector>

namespace qf {

void GpxImportApplier::apply(AnnotationViewModel &annotationViewModel, const GpxData &data, MapViewModel &mapViewModel,
                             RouteViewModel &routeViewModel)
{
    if (data.isEmpty())
        return;
    // Every point of the document in one store write: a file of thousands of points would
    // otherwise cost a durable write and a chart refresh for each.
    std::vector<AnnotationViewModel::ImportedPoint> wanted;
    for (const GpxWaypoint &w : data.waypoints)
        wanted.push_back({{w.longitude, w.latitude}, w.name});
    for (const QList<GpxWaypoint> &route : data.routes) {
        for (const GpxWaypoint &w : route)
            wanted.push_back({{w.longitude, w.latitude}, w.name});
    }
    const std::vector<std::optional<MapAnnotation>> made = annotationViewModel.importAnnotations(wanted);
    std::size_t next = std::size_t(data.waypoints.size());

    std::optional<MapRoute> lastRoute;
    for (const QList<GpxWaypoint> &route : data.routes) {
        std::vector<MapAnnotation> points;
        for (qsizetype i = 0; i < route.size(); ++i, ++next) {
            // A point off the globe is left out of its route rather than failing the import.
            if (made[next])
                points.push_back(*made[next]);
        }
        // Only a route the route view model really made counts; a short one makes none.
        if (auto imported = routeViewModel.importRoute(points))
            lastRoute = std::move(imported);
    }

    if (lastRoute) {
        mapViewModel.runWhenMapReady([&mapViewModel, route = *lastRoute] { return mapViewModel.zoomToRoute(route); });
        return;
    }
    if (!data.waypoints.isEmpty()) {
        const GpxWaypoint &last = data.waypoints.last();
        mapViewModel.handleDeepLink(last.name, last.latitude, last.longitude);
    }
}

}  // namespace qf
