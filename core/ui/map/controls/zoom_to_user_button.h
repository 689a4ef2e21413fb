// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/ui/widgets/base_control_button.h"

#include <QCoro/QCoroTask>

#include <functional>

namespace qf {

class MapViewModel;
class OwnLocationService;

// The navigation-arrow button on the right of the chart: flies the chart to the own position at
// zoom 11 or closer, asking for location access first when there is no fix and no instrument
// provides one. Never active.
class ZoomToUserButton final : public BaseControlButton {
    Q_OBJECT
public:
    static constexpr double kMinZoom = 11;
    static constexpr int kFlightMs = 2500;

    // Opens the system's location settings. Empty: the desktop's own location page; where the
    // desktop has none, a denied access is answered with a notice that location is off.
    using SettingsOpener = std::function<void()>;

    // The view model and the service outlive the button.
    ZoomToUserButton(MapViewModel &mapViewModel, OwnLocationService &locationService, SettingsOpener openSettings,
                     QWidget *stack);

    // What a tap runs. Safe to outlive the button.
    QCoro::Task<void> zoomToUser();

private:
    QCoro::Task<bool> promptForLocationAccess(bool canOpenSettings);

    MapViewModel &m_mapViewModel;
    OwnLocationService &m_location;
    SettingsOpener m_openSettings;
};

}  // namespace qf
