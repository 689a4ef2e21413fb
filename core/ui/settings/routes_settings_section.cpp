// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/settings/routes_settings_section.h"

#include "core/data/services/sharing/gpx_exporter.h"
#include "core/l10n/app_localizations.h"
#include "core/ui/map/view_models/annotation_view_model.h"
#include "core/ui/map/view_models/route_view_model.h"

namespace qf {

// Feeds the route table into the shared settings section and resolves each route's waypoint ids
// against the points table for export. The view models are held by reference and must outlive the
// section. Only route changes refresh the count; points are looked up when an export starts.
RoutesSettingsSection::RoutesSettingsSection(RouteViewModel &routes, const AnnotationViewModel &points,
                                             Params params, QWidget *parent)
    : ItemsSettingsSection(std::move(params), parent), m_routes(routes), m_points(points)
{
    connect(&m_routes, &RouteViewModel::changed, this, &RoutesSettingsSection::refreshCount);
    build();
}

std::vector<std::vector<MapAnnotation>> RoutesSettingsSection::exportableRoutes(const RouteViewModel &routes,
                                                                                const AnnotationViewModel &points)
{
    std::vector<std::vector<MapAnnotation>> out;
    for (const MapRoute &route : routes.routes()) {
        std::vector<MapAnnotation> waypoints;
        // Ids are resolved in route order. With B missing, A-B-C is exported as A-C; with C
        // missing too, only A remains and the route is left out.
        for (const QString &id : route.waypointIds) {
            if (const MapAnnotation *point = points.annotations().find(id))
                waypoints.push_back(*point);
        }
        if (waypoints.size() >= 2)
            out.push_back(std::move(waypoints));
    }
    return out;
}

ItemsSettingsSection::Texts RoutesSettingsSection::texts(const AppLocalizations &l, const QString &ownerEmail) const
{
    // Filled by position, so the order must match the fields of Texts.
    return {l.settingsRoutesSection(),
            l.routeExportGpx(),
            l.settingsClearRoutes(),
            l.dialogDeleteAllRoutesOwnerOnlyTitle(),
            l.dialogDeleteAllRoutesOwnerOnlyMessage(ownerEmail),
            l.dialogDeleteAllRoutesTitle(),
            l.dialogDeleteAllRoutesMessageShared(ownerEmail),
            l.dialogDeleteAllRoutesMessage()};
}

// Counts every route, including those exportableRoutes() leaves out, so the header can show more
// than the file holds.
int RoutesSettingsSection::itemCount() const { return int(m_routes.routes().size()); }

QString RoutesSettingsSection::exportDocument() const
{
    return GpxExporter::generateRoutesGpx(exportableRoutes(m_routes, m_points));
}

QCoro::Task<void> RoutesSettingsSection::deleteItems() { return m_routes.deleteAllRoutes(); }

}  // namespace qf
