// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/ui/map/surface/map_surface.h"
#include "tests/core/ui/map/async_gate.h"

#include <QHash>
#include <QStringList>

namespace qf::test {

// A MapSurface that writes every call, with its arguments, as one line of text. Calls answer at
// once unless a builder-line hold is on; the two queries answer what the test set.
class RecordingMapSurface final : public MapSurface {
public:
    QStringList log;
    QHash<QString, OrderedJson> sources;  // last data per source id
    std::optional<double> zoomAnswer;
    std::optional<QString> routeAnswer;
    // While closed, "route-builder-source" pushes wait for it.
    AsyncGate builderLineGate;

    QStringList take() { return std::exchange(log, {}); }
    int count(const QString &prefix) const;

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
};

}  // namespace qf::test
