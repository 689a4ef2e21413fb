// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include <functional>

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

// The view of a native map-rendering SDK. No such SDK exists on the desktop, so it shows the
// chart's empty navy sea; the desktop always sets the builder hook and never reaches it.
class NativeMapView final : public QWidget {
    Q_OBJECT
public:
    explicit NativeMapView(QWidget *parent = nullptr);
};

}  // namespace qf
