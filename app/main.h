// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/app_export.h"

#include <QStringList>

#include <functional>

class QWidget;

namespace qf {
class MethodChannelRegistry;
class TileProxyService;
}

namespace qf::app {

// What the host hands the library at start.
struct LaunchContext {
    QStringList arguments;                          // the process arguments, program name first
    MethodChannelRegistry *channels = nullptr;      // shared with the host, outlives the library's use
    std::function<void(QWidget *root)> showRoot;    // the window takes ownership of root and shows
    std::function<void(int status)> exit;           // ends the event loop with that status
};

// The library's entry: runs the start-up and shows the application root in the host's window.
// Returns at the start-up's first wait; the rest runs on the event loop.
QF_APP_EXPORT void appMain(LaunchContext context);

// Frees what the start-up made, in reverse order of creation. The host calls it once, after its
// window (and with it the root) is gone and before the application object goes.
QF_APP_EXPORT void appShutdown();

// The process's one local tile proxy, made on first use; never stopped by the shell.
QF_APP_EXPORT TileProxyService &localTileServer();

}  // namespace qf::app
