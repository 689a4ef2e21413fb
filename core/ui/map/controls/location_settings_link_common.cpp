// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/controls/location_settings_link.h"

#include <QProcess>
#include <QStandardPaths>

namespace qf {

// Splits the session's desktop names at the colons, hands them with an executable lookup to the
// platform's function, and starts a link detached from this process. An unset variable gives an
// empty list.
std::optional<LocationSettingsLink> desktopLocationSettingsLink()
{
    const QStringList desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts);
    return locationSettingsLinkFor(desktops, [](const QString &program) {
        return !QStandardPaths::findExecutable(program).isEmpty();
    });
}

bool openLocationSettingsLink(const LocationSettingsLink &link)
{
    return QProcess::startDetached(link.program, link.arguments);
}

}  // namespace qf
