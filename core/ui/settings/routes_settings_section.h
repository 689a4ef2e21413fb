// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/ui/settings/items_settings_section.h"

#include <vector>

namespace qf {

class AnnotationViewModel;
class RouteViewModel;
struct MapAnnotation;

// Exports every route of two or more existing points as one GPX file, and deletes all routes.
class RoutesSettingsSection final : public ItemsSettingsSection {
    Q_OBJECT
public:
    RoutesSettingsSection(RouteViewModel &routes, const AnnotationViewModel &points, Params params,
                          QWidget *parent);

    // The routes in table order as their points; missing points dropped, short routes passed over.
    static std::vector<std::vector<MapAnnotation>> exportableRoutes(const RouteViewModel &routes,
                                                                    const AnnotationViewModel &points);

protected:
    Texts texts(const AppLocalizations &l, const QString &ownerEmail) const override;
    int itemCount() const override;
    QString exportDocument() const override;
    QString exportFileName() const override { return QStringLiteral("quillfin-routes.gpx"); }
    QString exportReviewSource() const override { return QStringLiteral("export_routes"); }
    QString deleteReviewSource() const override { return QStringLiteral("delete_routes"); }
    QCoro::Task<void> deleteItems() override;

private:
    RouteViewModel &m_routes;
    const AnnotationViewModel &m_points;
};

}  // namespace qf
