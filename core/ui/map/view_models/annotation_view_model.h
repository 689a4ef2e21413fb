// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/models/map_annotation.h"
#include "core/data/models/ordered_table.h"
#include "core/data/services/app/annotation_service.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <functional>
#include <optional>
#include <vector>

namespace qf {

class KeyValueStore;

// Every marked point on the chart, the selected one and the point sheet's two flags. All
// changes to marked points go through here; the table, not the store, is the reference while
// the application runs (saves are started and left). Emits changed() on every change.
class AnnotationViewModel final : public QObject {
    Q_OBJECT
public:
    // Loads the stored points; changed() follows once on the next event-loop turn.
    explicit AnnotationViewModel(KeyValueStore &store, QObject *parent = nullptr);
    ~AnnotationViewModel() override;

    // Hooks that team sharing installs; each may be empty. They report changes the user made,
    // never those pulled in through upsertExternal / removeExternal.
    std::function<QCoro::Task<void>(MapAnnotation)> onAnnotationPersisted;
    std::function<QCoro::Task<void>(QString)> onAnnotationRemoved;
    std::function<QCoro::Task<void>(QString, MapAnnotation)> onAnnotationRelocated;  // old id, point
    // Usage telemetry of every save, team-notified or not; may be empty.
    std::function<void(const MapAnnotation &)> trackAnnotationSaved;

    // Own and teammates' points, in insertion order.
    const OrderedTable<MapAnnotation> &annotations() const { return m_annotations; }
    const std::optional<MapAnnotation> &selectedAnnotation() const { return m_selected; }
    bool isSheetVisible() const { return m_sheetVisible; }
    bool dismissSheetRequested() const { return m_dismissRequested; }

    // The number of points, teammates' included, plus one: the number of the next default title.
    int nextPointNumber() const { return static_cast<int>(m_annotations.size()) + 1; }
    // True while any point is titled with the experimental-features phrase.
    bool experimentalFeaturesEnabled() const;

    // The point nearest to `point` within 150 / zoom^4 degrees (plain degree distance, no
    // latitude scaling), the first in table order on a tie; none below zoom 3.
    std::optional<MapAnnotation> findNearestAnnotation(const GeoJsonPoint &point, double zoom) const;

    struct PointRequest {
        std::optional<QString> title;
        std::optional<QString> defaultTitle;
        std::optional<double> zoom;  // given: snap to a nearby point first
    };
    // The snapped point, else the point already stored under the position's id (its title
    // kept), else a new point titled title, else defaultTitle, else its id, saved and reported.
    // None when the position is off the globe.
    std::optional<MapAnnotation> getOrCreateAnnotationAtPoint(const GeoJsonPoint &point,
                                                              const PointRequest &request = {});

    struct ImportedPoint {
        GeoJsonPoint position;
        QString title;
    };
    // getOrCreateAnnotationAtPoint without snapping for many points at once, as a file import
    // brings them: the new points are stored in one write and changed() follows once. Gives,
    // for each position in order, its point, or none when it is off the globe. When the store
    // refuses the write the new points are not kept and every entry is none.
    std::vector<std::optional<MapAnnotation>> importAnnotations(const std::vector<ImportedPoint> &points);

    void selectAndShowSheet(const MapAnnotation &point);
    void clearSelection();
    void dismissSheetAnimated();
    void hideSheet();

    // Renames the selected point in place; nothing without a selection.
    void updateSelectedTitle(const QString &title);
    // Moves the selected point to a new position and so to that position's id. Gives the moved
    // point, or none when nothing is selected, the position is off the globe or another point
    // already holds the new id (it is left as it is). Callers then rewrite route waypoints.
    QCoro::Task<std::optional<MapAnnotation>> updateSelectedLocation(double lat, double lng);
    void deleteAnnotation(const MapAnnotation &point);
    // False when the store could not remove some keys; those points stay in the table.
    QCoro::Task<bool> deleteAllAnnotations();

    // Changes pulled in through team sharing; never reported through the hooks.
    QCoro::Task<void> upsertExternal(MapAnnotation point);
    QCoro::Task<void> removeExternal(QString id);

Q_SIGNALS:
    void changed();

private:
    // Stores the point, records the save and, when asked, tells team sharing. False when the
    // store refused the write; nothing further happens then.
    QCoro::Task<bool> savePoint(MapAnnotation point, bool notifyTeam);

    AnnotationService m_service;
    OrderedTable<MapAnnotation> m_annotations;
    std::optional<MapAnnotation> m_selected;
    bool m_sheetVisible = false;
    bool m_dismissRequested = false;
};

}  // namespace qf
