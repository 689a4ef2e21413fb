// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/ui/map/surface/native_map_controller.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace qf {

class MapViewModel;
class SettingsViewModel;

// What a chart view is built from; the view models outlive it.
struct MapContainerContext {
    MapViewModel &mapViewModel;
    SettingsViewModel &settingsViewModel;
};

// Chooses the chart view: whatever the desktop builder hook makes when start-up has set it
// (the chart page), otherwise the native map view. The chosen view fills the container.
class MapContainer final : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<QWidget *(const MapContainerContext &, QWidget *parent)>;

    // Set once by start-up, before the first chart screen is built.
    static Builder desktopMapBuilder;

    MapContainer(const MapContainerContext &context, QWidget *parent = nullptr);

    QWidget *chartView() const { return m_view; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_view;  // child
};

// The view of a native map-rendering SDK: makes the SDK's map with the factory, hands it to the
// view model and passes on its events and the window's metrics. Without a factory (no SDK, as
// on the desktop, which always sets the builder hook instead) it shows the chart's empty navy sea.
class NativeMapView final : public QWidget {
    Q_OBJECT
public:
    // Set by a platform that has a native map SDK.
    static NativeMapFactory factory;

    explicit NativeMapView(MapViewModel &mapViewModel, QWidget *parent = nullptr);
    ~NativeMapView() override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    NativeWindowMetrics metrics() const;

    QPointer<MapViewModel> m_mapViewModel;
    std::unique_ptr<NativeMapController> m_controller;
};

}  // namespace qf
