// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/controls/location_settings_link.h"

namespace qf {

// Ignores both arguments and returns one fixed link: the open command with the address of the
// Location Services page in the privacy settings.
std::optional<LocationSettingsLink> locationSettingsLinkFor(const QStringList &,
                                                            const std::function<bool(const QString &)> &)
{
    return LocationSettingsLink{
        QStringLiteral("open"),
        {QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_LocationServices")}};
}

}  // namespace qf
