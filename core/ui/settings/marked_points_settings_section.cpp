// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/settings/marked_points_settings_section.h"

#include "core/data/services/sharing/gpx_exporter.h"
#include "core/l10n/app_localizations.h"
#include "core/ui/map/view_models/annotation_view_model.h"

namespace qf {

namespace {

// Feeds the marked-points table into the shared settings section: its size becomes the header
// count, its values become the GPX document, and its change signal refreshes the count. The helper
// here turns the view model's bool task into the void task that the base class awaits.
QCoro::Task<void> awaitDeletion(QCoro::Task<bool> deletion) { co_await std::move(deletion); }

}  // namespace

MarkedPointsSettingsSection::MarkedPointsSettingsSection(AnnotationViewModel &points, Params params,
                                                         QWidget *parent)
    : ItemsSettingsSection(std::move(params), parent), m_points(points)
{
    connect(&m_points, &AnnotationViewModel::changed, this, &MarkedPointsSettingsSection::refreshCount);
    build();
}

ItemsSettingsSection::Texts MarkedPointsSettingsSection::texts(const AppLocalizations &l,
                                                               const QString &ownerEmail) const
{
    // The values fill Texts by position and are all strings, so a swapped pair would still
    // compile; keep the order of the struct's fields.
    return {l.settingsMarkedPointsSection(),
            l.settingsExportGpx(),
            l.settingsMarkedPoints(),
            l.dialogDeletePointsOwnerOnlyTitle(),
            l.dialogDeletePointsOwnerOnlyMessage(ownerEmail),
            l.dialogDeletePointsTitle(),
            l.dialogDeletePointsMessageShared(ownerEmail),
            l.dialogDeletePointsMessage()};
}

int MarkedPointsSettingsSection::itemCount() const { return int(m_points.annotations().size()); }

QString MarkedPointsSettingsSection::exportDocument() const
{
    // The document is generated from the same table that itemCount() measures, without a filter.
    return GpxExporter::generateWaypointsGpx(m_points.annotations().values());
}

QCoro::Task<void> MarkedPointsSettingsSection::deleteItems() { return awaitDeletion(m_points.deleteAllAnnotations()); }

}  // namespace qf
