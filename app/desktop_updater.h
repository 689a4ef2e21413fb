// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/app_export.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <array>
#include <functional>
#include <memory>

namespace qf::app {

// The self-update framework, a platform component loaded at run time. Both operations throw
// on failure. On Linux no framework exists: the package manager updates the application, and
// the null backend answers both at once.
class QF_APP_EXPORT UpdateBackend {
public:
    virtual ~UpdateBackend();
    virtual QCoro::Task<void> initialize(QUrl feedUrl) = 0;
    // Waits for the application to exit, then applies a pending update.
    virtual QCoro::Task<void> waitForExitThenApply() = 0;

    // The framework of this platform when its library ("quillfin-updater") loads, else the
    // null backend.
    static std::unique_ptr<UpdateBackend> platform();
    static std::unique_ptr<UpdateBackend> null();
};

// The arguments the framework starts the application with to run its install, update,
// obsolescence and uninstall hooks. Whole, case-sensitive arguments.
inline const std::array<QString, 4> kUpdaterHookArguments = {
    QStringLiteral("--updater-install"), QStringLiteral("--updater-updated"),
    QStringLiteral("--updater-obsolete"), QStringLiteral("--updater-uninstall")};

QF_APP_EXPORT bool isUpdaterHookMode(const QStringList &arguments);
// The feed URL for a configured base, or empty when the base is not an https URL.
QF_APP_EXPORT QString updateFeedUrl(const QString &configuredBase);

struct DesktopUpdaterOptions {
    UpdateBackend &backend;
    QString feedBaseUrl;                      // the configured update-feed base URL
    std::function<void(int status)> exitProcess;  // ends the process; the start-up goes no further
};

// Starts the self-update framework. In hook mode the process ends here with status 0, whether
// or not the framework starts. Answers whether the start-up goes on (false after exitProcess).
QF_APP_EXPORT QCoro::Task<bool> initDesktopUpdater(QStringList arguments, DesktopUpdaterOptions options);

}  // namespace qf::app
