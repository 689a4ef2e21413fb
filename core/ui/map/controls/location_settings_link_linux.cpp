// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/controls/location_settings_link.h"

#include <algorithm>

namespace qf {

std::optional<LocationSettingsLink> locationSettingsLinkFor(const QStringList &desktops,
                                                            const std::function<bool(const QString &)> &hasProgram)
{
    // GNOME and the desktops built on its settings keep location under privacy. Plasma, Xfce
    // and the rest have no page of their own for it.
    static const QStringList kGnomeFamily = {QStringLiteral("GNOME"), QStringLiteral("Unity"),
                                             QStringLiteral("Budgie"), QStringLiteral("Pantheon")};
    for (const QString &desktop : desktops) {
        const bool gnome = std::any_of(kGnomeFamily.begin(), kGnomeFamily.end(), [&](const QString &name) {
            return desktop.compare(name, Qt::CaseInsensitive) == 0;
        });
        const QString program = QStringLiteral("gnome-control-center");
        if (gnome && hasProgram(program))
            return LocationSettingsLink{program, {QStringLiteral("privacy")}};
    }
    return std::nullopt;
}

}  // namespace qf
