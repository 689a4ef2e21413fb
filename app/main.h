// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/app_export.h"

#include <QStringList>

#include <functional>

class QWidget;

namespace qf {
class MethodChannelRegistry;
}

namespace qf::app {

// What the host hands the library at start.
struct LaunchContext {
    QStringList arguments;                          // the process arguments, program name first
    MethodChannelRegistry *channels = nullptr;      // shared with the host, outlives the library's use
    std::function<void(QWidget *root)> showRoot;    // the window takes ownership of root
};

// The library's entry: runs the start-up and shows the application root in the host's window.
QF_APP_EXPORT void appMain(LaunchContext context);

}  // namespace qf::app
