// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/ui/map/controls/attribution_overlay.h"
#include "core/utils/value_notifier.h"

#include <QWidget>

#include <array>
#include <functional>
#include <memory>

namespace qf {

class DesktopMapHoverScope;
class DisclaimerViewModel;
class HeadsUpDisplayViewModel;
class MapViewModel;
class OwnLocationService;
class PointDetailsViewModel;
class SettingsViewModel;
class WeatherService;

struct MapScreenContext {
    MapViewModel &mapViewModel;
    SettingsViewModel &settingsViewModel;
    // The tile proxy's count of fetches in flight, the one the map view model was given.
    ValueNotifier<int> &inFlightNotifier;
    DisclaimerViewModel &disclaimerViewModel;
    UrlOpener openUrl = {};  // none: the desktop's URL handler
    // None: the heads-up display, its button and the zoom-to-user button stay empty slots.
    HeadsUpDisplayViewModel *headsUpDisplayViewModel = nullptr;
    // Also where the layer picker finds the own position; none: no position is known.
    OwnLocationService *ownLocationService = nullptr;
    std::function<void()> openLocationSettings = {};  // none: the macOS privacy pane
    // None: the point sheet makes its own over ownLocationService (none: no distance line).
    PointDetailsViewModel *pointDetailsViewModel = nullptr;
    // One per opened point sheet; none: the configured forecast hosts.
    std::function<std::unique_ptr<WeatherService>()> makeWeatherService = {};
};

// The chart screen: the chart at the bottom and every control and sheet laid over it, later
// elements drawn above and hit-tested before earlier ones; each element places itself. The
// pointer is reported to the map view model wherever it is over the screen.
//
// Controls that other parts of the application build start as empty slots that let every
// pointer event through, and are put in their place with setElement.
class MapScreen final : public QWidget {
    Q_OBJECT
public:
    enum class Element {
        mapContainer,
        reticleOverlay,
        headsUpDisplay,
        menuButton,
        layerPicker,
        layerLoadingIndicator,
        toggleHeadsUpDisplayButton,
        zoomToUserButton,
        toggleReticleButton,
        toggle3DButton,
        rangeMaskPicker,
        attributionOverlay,
        datePicker,
        pointDetailsSheet,
        vesselDetailsSheet,
        routeBuilderBar,
        routeDetailsSheet,
        disclaimerOverlay,
    };
    static constexpr int kElementCount = 18;

    explicit MapScreen(const MapScreenContext &context, QWidget *parent = nullptr);

    QWidget *element(Element which) const { return m_elements[std::size_t(which)]; }
    // Takes the widget (Qt ownership) in place of the element, at the same height in the stack.
    void setElement(Element which, QWidget *widget);
    // The empty slots keep the stack's size; filled elements place themselves.
    bool isSlot(Element which) const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    std::array<QWidget *, kElementCount> m_elements{};
    DesktopMapHoverScope *m_hoverScope;
};

}  // namespace qf
