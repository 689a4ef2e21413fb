// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>

namespace qf {

struct AppVersionInfo {
    QString name;
    QString version;
    QString build;
};

struct SupportEmailDeps {
    QString supportAddress;
    AppVersionInfo app;
    QString osVersion;
    QString openerProgram;                    // "open" on macOS, "xdg-open" elsewhere
    std::function<bool(const QUrl &)> openUrl;  // the URL opener fallback
};

// The "mailto:" link with the subject and a body naming the application and the system.
QString supportMailLink(const QString &subject, const SupportEmailDeps &deps);

// Opens the user's mail program: the system opener as a detached process without a shell, left
// to run (never waited for, never ended); the URL opener only when the opener cannot start.
// Failures only reach the debug log.
QCoro::Task<void> launchSupportEmail(QString subject, SupportEmailDeps deps);

// The defaults of this platform (build settings, version, opener, QDesktopServices).
SupportEmailDeps platformSupportEmailDeps();

}  // namespace qf
