// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/ui/settings/items_settings_section.h"

namespace qf {

class AnnotationViewModel;

// Exports every marked point, own and teammates', as one GPX file, and deletes them all.
class MarkedPointsSettingsSection final : public ItemsSettingsSection {
    Q_OBJECT
public:
    MarkedPointsSettingsSection(AnnotationViewModel &points, Params params, QWidget *parent);

protected:
    Texts texts(const AppLocalizations &l, const QString &ownerEmail) const override;
    int itemCount() const override;
    QString exportDocument() const override;
    QString exportFileName() const override { return QStringLiteral("quillfin-points.gpx"); }
    QString exportReviewSource() const override { return QStringLiteral("export_waypoints"); }
    QString deleteReviewSource() const override { return QStringLiteral("delete_points"); }
    QCoro::Task<void> deleteItems() override;

private:
    AnnotationViewModel &m_points;
};

}  // namespace qf
