// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace qf {

class MethodChannelRegistry;

// Brings the GPX files the desktop asks the application to open to one import operation: the
// ".gpx" paths (any letter case) among the process's arguments, then every "open" call on the
// "quillfin/gpx" channel whose argument is such a path. Only the extension is checked; the
// import finds out whether the file can be read. Keeps no list, so a file opened twice is
// imported twice.
class DesktopGpxIntake {
public:
    static constexpr const char kChannelName[] = "quillfin/gpx";
    static constexpr const char kOpenMethod[] = "open";

    DesktopGpxIntake() = delete;

    using OnOpen = std::function<void(const QString &path)>;

    // Returns at once; onOpen is called for each argument now and for each call later, for the
    // life of the process. arguments are the program's, program name first.
    static void listen(MethodChannelRegistry &channels, OnOpen onOpen, const QStringList &arguments);

    static bool isGpxPath(const QString &path);
};

}  // namespace qf
