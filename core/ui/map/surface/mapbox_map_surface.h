// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/ui/map/surface/map_basemap_config.h"
#include "core/ui/map/surface/map_surface.h"
#include "core/ui/map/surface/native_map_controller.h"

#include <QPointer>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

namespace qf {

class Clock;

// The data raster now on a native map, numbered across every map of the process: each update
// and each removal raises the generation, and the ids of a raster carry its number.
struct NativeDataLayerState {
    int generation = 0;
    std::optional<QString> currentLayerId;
    std::optional<QString> currentSourceId;
};

// The data layers of a native style: the data raster generations with their cross-fade, the
// data contour layer and the overlay contour layers, with the same ids as the chart page's.
// Removals and the contour builders swallow failures; a failing raster source or layer is
// written to the debug log and the rest goes on.
class NativeMapStyle {
public:
    struct Raster {
        QString url;
        double maxZoom = 8;
        bool isTrueColor = false;
        bool isClarity = false;
        bool replaceImmediately = false;
    };
    struct Contours {
        std::optional<QString> url;
        std::optional<std::pair<double, double>> window;  // min, max
    };

    // boot: the chart page's boot object (its opacity expressions).
    NativeMapStyle(NativeMapController &map, NativeDataLayerState &state, Clock &clock, OrderedJson boot);

    QCoro::Task<void> updateDataLayers(Raster raster, Contours contours);
    QCoro::Task<void> removeDataLayers();
    QCoro::Task<void> syncDataContours(Contours contours);
    QCoro::Task<void> addOverlayContours(QString id, QString url);
    QCoro::Task<void> removeAllOverlays();
    QCoro::Task<void> enableTerrain();
    QCoro::Task<void> disableTerrain();

    // The value window of a contour filter: its ">=" and "<=" entries, only when both are there.
    static std::optional<std::pair<double, double>> contourRangeFromFilter(const std::optional<OrderedJson> &filter);
    // "Sea Surface Height" -> "sea-surface-height".
    static QString overlaySlug(const QString &id);
    // Removes the layer and then the source where they exist, ignoring every failure.
    static QCoro::Task<void> tryRemove(NativeMapController &map, QString layerId, QString sourceId);

private:

    NativeMapController &m_map;
    NativeDataLayerState &m_state;
    Clock &m_clock;
    const OrderedJson m_boot;
    // Delayed removals check it, so none outlives the style.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

// The map surface over a native map view: the chart's operations become calls of the SDK's
// controller. The data raster is only recorded by setDataRaster and drawn with the contours
// that the view model always sends right after it, so each application of the data layers
// adds exactly one raster generation. Particles, the own-ship marker and hover reports are
// left to the SDK or not offered.
class MapboxMapSurface final : public MapSurface {
public:
    // boot: the chart page's boot object (padding and opacity expressions).
    MapboxMapSurface(NativeMapController &map, NativeDataLayerState &state, Clock &clock, OrderedJson boot);

    // The boot object's "fitBoundsPadding", each missing side as top 80, left 25, bottom 165, right 90.
    static NativeEdgeInsets fitBoundsPaddingFrom(const OrderedJson &padding);

    QCoro::Task<void> flyTo(double lng, double lat, std::optional<double> zoom, int durationMs) override;
    QCoro::Task<void> setSourceData(QString sourceId, OrderedJson data) override;
    QCoro::Task<void> fitBounds(int durationMs, double west, double south, double east, double north) override;
    QCoro::Task<std::optional<QString>> queryRouteAt(double lng, double lat) override;
    QCoro::Task<void> hoverAtScreen(double x, double y) override;
    QCoro::Task<void> setDataRaster(QString url, double maxZoom, bool replaceImmediately, bool isTrueColor,
                                    bool isClarity) override;
    QCoro::Task<void> setDataContours(std::optional<QString> url, std::optional<OrderedJson> filter) override;
    QCoro::Task<void> setCurrents(std::optional<QString> urlTemplate) override;
    QCoro::Task<std::optional<double>> getZoom() override;
    QCoro::Task<void> setTerrain(bool enabled) override;
    QCoro::Task<void> setPitch(int durationMs, double pitch) override;
    QCoro::Task<void> setUserLocation(std::optional<double> heading, double lng, double lat) override;
    QCoro::Task<void> setPitchEnabled(bool enabled) override;
    QCoro::Task<void> clearDataRaster() override;
    QCoro::Task<void> setOverlayContours(QList<OverlayContour> overlays) override;

    NativeMapStyle &style() { return m_style; }

private:
    NativeMapController &m_map;
    NativeMapStyle m_style;
    const NativeEdgeInsets m_fitBoundsPadding;
    std::optional<NativeMapStyle::Raster> m_raster;  // recorded by setDataRaster
    bool m_rasterPending = false;
    NativeMapStyle::Contours m_contours;
};

}  // namespace qf
