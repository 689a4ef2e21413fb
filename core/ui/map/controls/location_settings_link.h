// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace qf {

// The desktop's own page for turning location access on: a program and its arguments, started
// without a shell.
struct LocationSettingsLink {
    QString program;
    QStringList arguments;

    bool operator==(const LocationSettingsLink &) const = default;
};

// The page of a desktop, or none when it has no such page. desktops: the names the session
// gives (XDG_CURRENT_DESKTOP's colon-separated list); hasProgram: whether a program can be
// started. One implementation per platform, chosen by the build.
std::optional<LocationSettingsLink> locationSettingsLinkFor(const QStringList &desktops,
                                                            const std::function<bool(const QString &)> &hasProgram);

// The page of the running session's desktop.
std::optional<LocationSettingsLink> desktopLocationSettingsLink();

// Starts the page; false when the program could not be started.
bool openLocationSettingsLink(const LocationSettingsLink &link);

}  // namespace qf
