// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/view_models/annotation_view_model.h"

#include <QDebug>
#include <QPointer>

#include <cmath>

namespace qf {

// Keeps the marked points, the selection and the sheet flags in memory and mirrors point changes
// to the store. Most edits alter the table first and then write, while deleteAllAnnotations clears
// the table only after the store has agreed. Edits made here can reach the team hooks;
// upsertExternal and removeExternal bypass them, so a teammate's change is not sent back. The
// selection is a copy of a table entry, so code that alters the selected point has to update both.
// Coroutines hold a QPointer across awaits, because the view model may be destroyed while they are
// suspended.
AnnotationViewModel::AnnotationViewModel(KeyValueStore &store, QObject *parent)
    : QObject(parent), m_service(store)
{
    // Reads are served from memory, so loading here is cheap; the one notification is queued
    // so that listeners connected right after construction still hear it.
    for (MapAnnotation &point : m_service.loadAll())
        m_annotations.upsert(std::move(point));
    QMetaObject::invokeMethod(this, &AnnotationViewModel::changed, Qt::QueuedConnection);
}

AnnotationViewModel::~AnnotationViewModel() = default;

bool AnnotationViewModel::experimentalFeaturesEnabled() const
{
    // Worked out afresh on each call, so removing or renaming the triggering point switches the
    // features off without any further bookkeeping.
    for (const MapAnnotation &a : m_annotations) {
        if (a.isExperimentalFeaturesTrigger())
            return true;
    }
    return false;
}

std::optional<MapAnnotation> AnnotationViewModel::findNearestAnnotation(const GeoJsonPoint &point,
                                                                        double zoom) const
{
    // Written as a negation so that a NaN zoom is rejected too; `zoom < 3` would let it through.
    if (!(zoom >= 3))
        return std::nullopt;
    // The radius shrinks quickly as the chart zooms in: 150 / 81, about 1.85 degrees, at zoom 3,
    // but 150 / 10000 = 0.015 degrees at zoom 10.
    const double radius = 150.0 / std::pow(zoom, 4);
    const MapAnnotation *best = nullptr;
    // Starting from the radius makes one comparison do both jobs. It is strict, so a point exactly
    // on the radius does not count and the first of two equally near points stays.
    double bestDistance = radius;
    for (const MapAnnotation &a : m_annotations) {
        const double dLng = a.lng() - point.lng;
        const double dLat = a.lat() - point.lat;
        const double distance = std::sqrt(dLng * dLng + dLat * dLat);
        if (distance < bestDistance) {
            best = &a;
            bestDistance = distance;
        }
    }
    return best ? std::optional(*best) : std::nullopt;
}

std::optional<MapAnnotation> AnnotationViewModel::getOrCreateAnnotationAtPoint(
    const GeoJsonPoint &point, const PointRequest &request)
{
    // Checked before anything is looked up or created, so no id is ever made here from an
    // impossible position.
    if (!point.isValid()) {
        qWarning() << "marked points: position" << point.lat << point.lng << "is off the globe";
        return std::nullopt;
    }
    // Snapping comes before the id lookup, so a nearby point wins even over one stored at exactly
    // this position only if it is nearer.
    if (request.zoom) {
        if (auto near = findNearestAnnotation(point, *request.zoom))
            return near;
    }
    // The id is derived from the coordinates, which is what makes a second request for the same
    // position find the first point instead of adding a duplicate.
    const QString id = MapAnnotation::coordinateId(point.lat, point.lng);
    if (const MapAnnotation *existing = m_annotations.find(id))
        return *existing;
    MapAnnotation created{id, request.title.value_or(request.defaultTitle.value_or(id)), point};
    m_annotations.upsert(created);
    // Not awaited. A QCoro task runs at once up to its first suspension, so the store write has
    // been tried when this returns and only the team hook may still be running. After a refused
    // write the point stays in the table.
    savePoint(created, true);
    Q_EMIT changed();
    return created;
}

std::vector<std::optional<MapAnnotation>> AnnotationViewModel::importAnnotations(
    const std::vector<ImportedPoint> &points)
{
    std::vector<std::optional<MapAnnotation>> result;
    result.reserve(points.size());
    // Holds just the points this call added. It is both the batch to write and the list to undo
    // when the write fails.
    std::vector<MapAnnotation> created;
    for (const ImportedPoint &p : points) {
        if (!p.position.isValid()) {
            qWarning() << "marked points: position" << p.position.lat << p.position.lng << "is off the globe";
            // An empty entry keeps the result aligned with the input; GpxImportApplier relies on
            // matching the two by index.
            result.emplace_back();
            continue;
        }
        const QString id = MapAnnotation::coordinateId(p.position.lat, p.position.lng);
        // Also catches duplicates within one import: the first occurrence is already in the table,
        // so the second gives that same point and is not written twice.
        if (const MapAnnotation *existing = m_annotations.find(id)) {
            result.emplace_back(*existing);
            continue;
        }
        MapAnnotation point{id, p.title.isEmpty() ? id : p.title, p.position};
        m_annotations.upsert(point);
        created.push_back(point);
        result.emplace_back(std::move(point));
    }
    // With nothing new there is no write and no changed(), since the table is as it was.
    if (created.empty())
        return result;
    if (!m_service.saveAll(created)) {
        qWarning() << "marked points: could not store" << created.size() << "imported points";
        for (auto it = created.crbegin(); it != created.crend(); ++it)
            m_annotations.remove(it->id);  // the newest first: each removal is then at the end
        // Entries that matched points from before the import become none as well, although those
        // points remain in the table.
        return std::vector<std::optional<MapAnnotation>>(points.size());
    }
    // Runs after the batch is stored, so neither telemetry nor the team hears of a point that was
    // rolled back. The team tasks are started without waiting for one another.
    for (const MapAnnotation &point : created) {
        if (trackAnnotationSaved)
            trackAnnotationSaved(point);
        if (onAnnotationPersisted)
            onAnnotationPersisted(point);
    }
    Q_EMIT changed();
    return result;
}

void AnnotationViewModel::selectAndShowSheet(const MapAnnotation &point)
{
    m_selected = point;
    m_sheetVisible = true;
    Q_EMIT changed();
}

void AnnotationViewModel::clearSelection()
{
    // Also withdraws a pending dismiss request, which hideSheet leaves standing.
    m_selected.reset();
    m_sheetVisible = false;
    m_dismissRequested = false;
    Q_EMIT changed();
}

void AnnotationViewModel::dismissSheetAnimated()
{
    // Sets only the request; the sheet still counts as visible until hideSheet or clearSelection
    // is called.
    m_dismissRequested = true;
    Q_EMIT changed();
}

void AnnotationViewModel::hideSheet()
{
    m_sheetVisible = false;
    Q_EMIT changed();
}

void AnnotationViewModel::updateSelectedTitle(const QString &title)
{
    if (!m_selected)
        return;
    m_selected->title = title;
    // The selection is a separate copy, so the new title must be put back into the table under the
    // unchanged id.
    m_annotations.upsert(*m_selected);
    savePoint(*m_selected, true);
    Q_EMIT changed();
}

QCoro::Task<std::optional<MapAnnotation>> AnnotationViewModel::updateSelectedLocation(double lat,
                                                                                      double lng)
{
    if (!m_selected)
        co_return std::nullopt;
    // GeoJsonPoint takes longitude first, the reverse of this method's parameters.
    const GeoJsonPoint position{lng, lat};
    if (!position.isValid()) {
        qWarning() << "marked points: cannot move to" << lat << lng << "- off the globe";
        co_return std::nullopt;
    }
    // Copied now because the selection may change during the awaits below, and the old record
    // still has to be found.
    const QString oldId = m_selected->id;
    const MapAnnotation moved{MapAnnotation::coordinateId(lat, lng), m_selected->title, position};
    // Refused before the table is touched. Moving to a position that gives the same id is allowed
    // and merely replaces the point.
    if (moved.id != oldId && m_annotations.contains(moved.id)) {
        qWarning().noquote() << "marked points: cannot move" << oldId << "onto" << moved.id
                             << "- another point is there";
        co_return std::nullopt;
    }

    QPointer<AnnotationViewModel> guard(this);
    m_annotations.remove(oldId);
    m_annotations.upsert(moved);
    // The new record is written before the old key goes, so a failing disk never leaves the
    // point in neither place.
    const bool stored = co_await savePoint(moved, false);
    if (!guard)
        co_return std::nullopt;
    // A failed write does not undo the move in memory: the table keeps the new position while the
    // store keeps the old record.
    if (!stored)
        qWarning().noquote() << "marked points: the old record" << oldId << "is kept";
    else if (moved.id != oldId && !m_service.deleteAnnotation(oldId))
        qWarning().noquote() << "marked points: could not remove the old record" << oldId;
    // Called even when the store refused, since the point has moved in the table either way. It
    // gets the old id as well, because the move may have changed it.
    if (onAnnotationRelocated) {
        co_await onAnnotationRelocated(oldId, moved);
        if (!guard)
            co_return std::nullopt;
    }
    m_selected = moved;
    Q_EMIT changed();
    co_return moved;
}

void AnnotationViewModel::deleteAnnotation(const MapAnnotation &point)
{
    // A copy, because the argument may refer to the table entry or to the selection, both of which
    // can go in the next lines.
    const QString id = point.id;
    m_annotations.remove(id);
    if (m_selected && m_selected->id == id) {
        m_selected.reset();
        m_sheetVisible = false;
    }
    Q_EMIT changed();
    if (!m_service.deleteAnnotation(id))
        qWarning().noquote() << "marked points: could not remove the record" << id;
    if (onAnnotationRemoved)
        onAnnotationRemoved(id);
}

QCoro::Task<bool> AnnotationViewModel::deleteAllAnnotations()
{
    // Taken before the table is cleared; the hook loop needs the ids afterwards.
    const QStringList ids = m_annotations.ids();
    // One write for all: either every record goes or every point stays.
    const bool removedAll = m_service.deleteAll(ids).isEmpty();
    const QStringList removed = removedAll ? ids : QStringList();
    if (removedAll)
        m_annotations.clear();
    else
        qWarning() << "marked points:" << ids.size() << "records could not be removed; kept";
    // The selection and the sheet are reset even when the store refused and the points stay.
    m_selected.reset();
    m_sheetVisible = false;
    m_dismissRequested = false;
    Q_EMIT changed();
    if (onAnnotationRemoved) {
        QPointer<AnnotationViewModel> guard(this);
        for (const QString &id : removed) {
            co_await onAnnotationRemoved(id);
            // Checked after each await, as the view model may be gone or the hook uninstalled by
            // then.
            if (!guard || !onAnnotationRemoved)
                break;
        }
    }
    co_return removedAll;
}

QCoro::Task<void> AnnotationViewModel::upsertExternal(MapAnnotation point)
{
    if (!point.point.isValid()) {
        qWarning().noquote() << "marked points: shared point" << point.id << "is off the globe; ignored";
        co_return;
    }
    QPointer<AnnotationViewModel> guard(this);
    m_annotations.upsert(point);
    co_await savePoint(point, false);
    if (!guard)
        co_return;
    // Compared after the await, so a selection made meanwhile is respected. Without the refresh
    // the sheet would go on showing the older copy.
    if (m_selected && m_selected->id == point.id)
        m_selected = point;
    Q_EMIT changed();
}

QCoro::Task<void> AnnotationViewModel::removeExternal(QString id)
{
    m_annotations.remove(id);
    // A teammate can remove the point that is open here, so its sheet must close with it.
    if (m_selected && m_selected->id == id) {
        m_selected.reset();
        m_sheetVisible = false;
    }
    if (!m_service.deleteAnnotation(id))
        qWarning().noquote() << "marked points: could not remove the record" << id;
    Q_EMIT changed();
    co_return;
}

QCoro::Task<bool> AnnotationViewModel::savePoint(MapAnnotation point, bool notifyTeam)
{
    // The write comes first: a point that could not be stored is neither counted nor shared.
    if (!m_service.save(point)) {
        qWarning().noquote() << "marked points: could not store" << point.id;
        co_return false;
    }
    if (trackAnnotationSaved)
        trackAnnotationSaved(point);
    if (notifyTeam && onAnnotationPersisted)
        co_await onAnnotationPersisted(point);
    co_return true;
}

}  // namespace qf
