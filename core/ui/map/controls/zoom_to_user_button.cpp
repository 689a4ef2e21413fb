// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/controls/zoom_to_user_button.h"

#include "core/data/services/location/own_location_service.h"
#include "core/ui/map/controls/chart_edge_button.h"
#include "core/ui/map/controls/location_settings_link.h"
#include "core/ui/map/surface/map_surface.h"
#include "core/ui/map/view_models/map_view_model.h"
#include "core/ui/map/surface/particle_camera_state.h"
#include "core/ui/widgets/app_dialogs.h"
#include "core/ui/widgets/kit_icons.h"
#include "core/ui/widgets/kit_texts.h"

#include <QPointer>

#include <cmath>

namespace qf {

namespace {

// Runs the tap that brings the chart to the user's own position. The constructor wires the tap to
// zoomToUser, a coroutine that settles a target zoom, obtains a fix, reports it to the map view
// model and then waits for the camera flight. Location access is requested only when no fix is
// held, and a refusal leads to promptForLocationAccess, whose answer decides whether the settings
// opener runs. Since the button can be destroyed during a wait, the coroutine works on local
// references and copies.
BaseControlButton::Params zoomToUserParams(QWidget *stack)
{
    BaseControlButton::Params p = chartEdgeButtonParams(stack, 178);
    p.icon = kiticons::navigation();
    return p;
}

// The desktop's own location page, or none (the button then says that location is off).
ZoomToUserButton::SettingsOpener desktopOpener()
{
    // The link is copied into the closure because the optional ends with this if statement.
    if (const std::optional<LocationSettingsLink> link = desktopLocationSettingsLink())
        return [link = *link] { openLocationSettingsLink(link); };
    return {};
}

}  // namespace

ZoomToUserButton::ZoomToUserButton(MapViewModel &mapViewModel, OwnLocationService &locationService,
                                   SettingsOpener openSettings, QWidget *stack)
    : BaseControlButton(zoomToUserParams(stack), stack),
      m_mapViewModel(mapViewModel),
      m_location(locationService),
      m_openSettings(openSettings ? std::move(openSettings) : desktopOpener())
{
    setObjectName(QStringLiteral("ZoomToUserButton"));
    setOnTapAction([this] { zoomToUser(); });
}

QCoro::Task<void> ZoomToUserButton::zoomToUser()
{
    // Everything after the first wait goes through these, never through the button itself.
    QPointer<ZoomToUserButton> guard(this);
    MapViewModel &map = m_mapViewModel;
    OwnLocationService &location = m_location;
    const SettingsOpener openSettings = m_openSettings;

    MapSurface *surface = map.surface();
    if (!surface)
        co_return;
    auto zoomTask = surface->getZoom();
    const std::optional<double> surfaceZoom = co_await std::move(zoomTask);
    // The particle camera's zoom stands in when the surface reports none. A zoom of 8 then becomes
    // 11, 14 stays 14, and NaN becomes 11.
    const double zoom = surfaceZoom.value_or(map.particleCamera().zoom());
    // Never zoom out; a chart without a usable zoom still shows the position close up.
    const double targetZoom = std::isfinite(zoom) && zoom > kMinZoom ? zoom : kMinZoom;

    // A known fix skips the permission request altogether. With device location suppressed and no
    // fix, nothing is asked and the tap ends at the check below.
    std::optional<PositionFix> position = location.lastPosition();
    if (!position && !location.suppressDeviceLocation()) {
        auto permissionTask = location.ensureLocationPermission();
        const bool allowed = co_await std::move(permissionTask);
        if (!allowed) {
            // The dialog is parented to the button, so a deleted or hidden button gets no prompt.
            if (guard && guard->isVisible()) {
                auto promptTask = guard->promptForLocationAccess(bool(openSettings));
                const bool confirmed = co_await std::move(promptTask);
                if (confirmed && openSettings)
                    openSettings();
            }
            co_return;
        }
        auto currentTask = location.getCurrentPosition();
        position = co_await std::move(currentTask);
    }
    if (!position)
        co_return;

    // A negative or non-finite heading is passed on as unset, while 0 is kept as a valid heading.
    std::optional<double> heading;
    if (std::isfinite(position->heading) && position->heading >= 0)
        heading = position->heading;
    map.onUserLocationUpdated(heading, position->longitude, position->latitude);
    auto flight = map.zoomToLngLat(position->longitude, position->latitude, targetZoom, kFlightMs);
    co_await std::move(flight);
}

QCoro::Task<bool> ZoomToUserButton::promptForLocationAccess(bool canOpenSettings)
{
    const AppLocalizations &texts = kitTexts(this);
    // With no opener to run there is nothing to confirm, so the notice has a single button and the
    // result is false whatever the user does.
    if (!canOpenSettings) {
        auto notice = showAppConfirmDialog(this, texts.dialogLocationOffTitle(), texts.dialogLocationOffMessage(),
                                           texts.dialogOk(), std::nullopt, false);
        co_await std::move(notice);
        co_return false;
    }
    auto dialog = showAppConfirmDialog(this, texts.dialogPermissionDeniedTitle(), texts.dialogLocationPermissionMessage(),
                                       texts.dialogOpenSettings(), texts.dialogCancel(), false);
    const std::optional<bool> answer = co_await std::move(dialog);
    // A dialog that ends without an answer counts as a refusal.
    co_return answer.value_or(false);
}

}  // namespace qf
