// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/utils/ordered_json.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace qf {

// One overlay contour layer of the chart: {"id": ..., "url": ...}.
struct OverlayContour {
    QString id;
    QString url;

    OrderedJson toJson() const;
    friend bool operator==(const OverlayContour &, const OverlayContour &) = default;
};

// Whatever renders the chart. MapViewModel holds at most one at a time (non-owning); the
// implementation binds itself and unbinds before it goes away. Every operation is asynchronous
// and only the two queries answer. Degrees throughout, longitude first; durations in ms.
class MapSurface {
public:
    virtual ~MapSurface();

    // zoom none keeps the current zoom.
    virtual QCoro::Task<void> flyTo(double lng, double lat, std::optional<double> zoom, int durationMs) = 0;
    // Replaces the whole data of one GeoJSON source ("annotation-source", "route-source",
    // "route-builder-source", "breadcrumb-source", "course-source", "navigation-source",
    // "ais-source").
    virtual QCoro::Task<void> setSourceData(QString sourceId, OrderedJson data) = 0;
    virtual QCoro::Task<void> fitBounds(int durationMs, double west, double south, double east, double north) = 0;
    // The id of the route drawn under the point, or none.
    virtual QCoro::Task<std::optional<QString>> queryRouteAt(double lng, double lat) = 0;
    // Logical pixels from the chart's top-left corner; the page answers with a hover report.
    virtual QCoro::Task<void> hoverAtScreen(double x, double y) = 0;
    virtual QCoro::Task<void> setDataRaster(QString url, double maxZoom, bool replaceImmediately, bool isTrueColor,
                                            bool isClarity) = 0;
    // url none removes the contours; filter is a value filter expression (a JSON list) or none.
    virtual QCoro::Task<void> setDataContours(std::optional<QString> url, std::optional<OrderedJson> filter) = 0;
    // none stops the current particles.
    virtual QCoro::Task<void> setCurrents(std::optional<QString> urlTemplate) = 0;
    virtual QCoro::Task<std::optional<double>> getZoom() = 0;
    virtual QCoro::Task<void> setTerrain(bool enabled) = 0;
    virtual QCoro::Task<void> setPitch(int durationMs, double pitch) = 0;
    virtual QCoro::Task<void> setUserLocation(std::optional<double> heading, double lng, double lat) = 0;
    // Off locks the pitch at 0 and levels the camera at once.
    virtual QCoro::Task<void> setPitchEnabled(bool enabled) = 0;
    virtual QCoro::Task<void> clearDataRaster() = 0;
    // The overlay contour layers become exactly this set.
    virtual QCoro::Task<void> setOverlayContours(QList<OverlayContour> overlays) = 0;
};

}  // namespace qf
