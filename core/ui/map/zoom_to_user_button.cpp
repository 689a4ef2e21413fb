// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/zoom_to_user_button.h"

#include "core/data/services/location/own_location_service.h"
#include "core/ui/map/map_surface.h"
#include "core/ui/map/map_view_model.h"
#include "core/ui/map/particle_camera_state.h"
#include "core/ui/widgets/app_dialogs.h"
#include "core/ui/widgets/app_scale.h"
#include "core/ui/widgets/kit_icons.h"
#include "core/ui/widgets/kit_texts.h"

#include <QDesktopServices>
#include <QPointer>
#include <QUrl>

#include <cmath>

namespace qf {

namespace {

// Places a button at the chart's upper right that flies the chart to the user's own position. A
// tap runs zoomToUser, which reads the current zoom, takes the last known position or asks for
// permission and a fresh one, reports it to the map view model and then starts the flight. If
// permission is refused, promptForLocationAccess offers to open the system settings instead. The
// work is a coroutine that may outlive the button, so the map view model and location service must
// outlive the coroutine as well.
BaseControlButton::Params zoomToUserParams(QWidget *stack)
{
    const ScaleContext ctx = ScaleContext::from(stack);
    BaseControlButton::Params p;
    p.icon = kiticons::navigation();
    // The safe area is added as it is; only the fixed offset is scaled.
    p.top = ctx.safeArea.top() + AppScale::of(ctx, 178);
    p.right = AppScale::of(ctx, 10);
    return p;
}

// Opens the Location Services page of the macOS privacy settings through its URL scheme.
void openMacLocationPrivacy()
{
    QDesktopServices::openUrl(QUrl(QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_LocationServices")));
}

}  // namespace

// An empty openSettings falls back to openMacLocationPrivacy, so zoomToUser can call the stored
// opener without checking it.
ZoomToUserButton::ZoomToUserButton(MapViewModel &mapViewModel, OwnLocationService &locationService,
                                   SettingsOpener openSettings, QWidget *stack)
    : BaseControlButton(zoomToUserParams(stack), stack),
      m_mapViewModel(mapViewModel),
      m_location(locationService),
      m_openSettings(openSettings ? std::move(openSettings) : SettingsOpener(openMacLocationPrivacy))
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
    // A copy, since the settings may have to be opened after the button is gone.
    const SettingsOpener openSettings = m_openSettings;

    MapSurface *surface = map.surface();
    if (!surface)
        co_return;
    auto zoomTask = surface->getZoom();
    const std::optional<double> surfaceZoom = co_await std::move(zoomTask);
    const double zoom = surfaceZoom.value_or(map.particleCamera().zoom());
    // Never zoom out; a chart without a usable zoom still shows the position close up.
    const double targetZoom = std::isfinite(zoom) && zoom > kMinZoom ? zoom : kMinZoom;

    std::optional<PositionFix> position = location.lastPosition();
    // A known position skips the permission request altogether. With device location suppressed
    // and no known position, the tap ends quietly below.
    if (!position && !location.suppressDeviceLocation()) {
        auto permissionTask = location.ensureLocationPermission();
        const bool allowed = co_await std::move(permissionTask);
        if (!allowed) {
            // The dialog needs the button as its parent, so it is left out when the button was
            // destroyed or hidden during the permission request.
            if (guard && guard->isVisible()) {
                auto promptTask = guard->promptForLocationAccess();
                const bool confirmed = co_await std::move(promptTask);
                if (confirmed)
                    openSettings();
            }
            co_return;
        }
        auto currentTask = location.getCurrentPosition();
        position = co_await std::move(currentTask);
    }
    if (!position)
        co_return;

    std::optional<double> heading;
    // A negative or non-finite heading means the direction is unknown; -1 is passed on as no
    // heading, while 0 is a valid one.
    if (std::isfinite(position->heading) && position->heading >= 0)
        heading = position->heading;
    // Reported before the flight, so the map view model has the position before the camera sets
    // off towards it.
    map.onUserLocationUpdated(heading, position->longitude, position->latitude);
    auto flight = map.zoomToLngLat(position->longitude, position->latitude, targetZoom, kFlightMs);
    co_await std::move(flight);
}

// Touches the button only before the wait, so the button may go away while the dialog is open.
QCoro::Task<bool> ZoomToUserButton::promptForLocationAccess()
{
    const AppLocalizations &texts = kitTexts(this);
    auto dialog = showAppConfirmDialog(this, texts.dialogPermissionDeniedTitle(), texts.dialogLocationPermissionMessage(),
                                       texts.dialogOpenSettings(), texts.dialogCancel(), false);
    const std::optional<bool> answer = co_await std::move(dialog);
    // A dialog closed without an answer counts as a refusal.
    co_return answer.value_or(false);
}

}  // namespace qf
