// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/gpx_import_applier.h"

#include "core/data/models/gpx_data.h"
#include "core/ui/map/annotation_view_model.h"
#include "core/ui/map/map_view_model.h"
#include "core/ui/map/route_view_model.h"

#include <vector>

namespace qf {

namespace {

std::optional<MapAnnotation> pointFor(AnnotationViewModel &annotations, const GpxWaypoint &w)
{
    AnnotationViewModel::PointRequest request;
    request.title = w.name;
    return annotations.getOrCreateAnnotationAtPoint({w.longitude, w.latitude}, request);
}

}  // namespace

void GpxImportApplier::apply(AnnotationViewModel &annotationViewModel, const GpxData &data, MapViewModel &mapViewModel,
                             RouteViewModel &routeViewModel)
{
    if (data.isEmpty())
        return;
    for (const GpxWaypoint &w : data.waypoints)
        pointFor(annotationViewModel, w);

    std::optional<MapRoute> lastRoute;
    for (const QList<GpxWaypoint> &route : data.routes) {
        std::vector<MapAnnotation> points;
        for (const GpxWaypoint &w : route) {
            // A point off the globe is left out of its route rather than failing the import.
            if (auto p = pointFor(annotationViewModel, w))
                points.push_back(std::move(*p));
        }
        // Only a route the route view model really made counts; a short one makes none.
        if (auto made = routeViewModel.importRoute(points))
            lastRoute = std::move(made);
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
