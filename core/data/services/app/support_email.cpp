// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/app/support_email.h"

#include "core/utils/build_settings.h"
#include "core/utils/query_decode.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>


namespace qf {

QString supportMailLink(const QString &subject, const SupportEmailDeps &deps)
{
#ifdef Q_OS_MACOS
    const QString osName = QStringLiteral("macos");
#else
    const QString osName = QStringLiteral("linux");
#endif
    const QString body = QStringLiteral("\n\n\n---\n") % deps.app.name % QLatin1Char(' ') % deps.app.version
        % QStringLiteral(" (") % deps.app.build % QStringLiteral(")\n") % osName % QLatin1Char(' ') % deps.osVersion
        % QLatin1Char('\n');
    return QStringLiteral("mailto:") % deps.supportAddress % QLatin1Char('?') % encodeUriComponent(u"subject")
        % QLatin1Char('=') % encodeUriComponent(subject) % QLatin1Char('&') % encodeUriComponent(u"body")
        % QLatin1Char('=') % encodeUriComponent(body);
}

QCoro::Task<void> launchSupportEmail(QString subject, SupportEmailDeps deps)
{
    const QString link = supportMailLink(subject, deps);
    // Resolve first: a program that cannot start reports nothing to wait for.
    const QString program = QFileInfo(deps.openerProgram).isAbsolute()
        ? deps.openerProgram
        : QStandardPaths::findExecutable(deps.openerProgram);
    if (program.isEmpty() || !QFileInfo(program).isExecutable()) {
        qDebug().noquote() << "External mailto launch failed: " % deps.openerProgram % QStringLiteral(" not found");
    } else {
        // Detached: an opener may stay to run the mail program itself, and ending this
        // process or the call must never end it. Only a failure to start counts.
        QProcess process;
        process.setProgram(program);
        process.setArguments({link});
        process.setStandardInputFile(QProcess::nullDevice());
        if (process.startDetached())
            co_return;
        qDebug().noquote() << "External mailto launch failed: " % process.errorString();
    }
    if (!deps.openUrl || !deps.openUrl(QUrl(link)))
        qDebug().noquote() << "Could not launch support email: " % link;
}

SupportEmailDeps platformSupportEmailDeps()
{
    SupportEmailDeps d;
    d.supportAddress = QString::fromUtf8(build::kSupportEmail);
    d.app.name = QStringLiteral("Quillfin Helmdeck");
    d.app.version = QString::fromLatin1(build::kVersion);
    d.app.build = QString::fromLatin1(build::kBuildNumber);
    d.osVersion = QSysInfo::productVersion();
#ifdef Q_OS_MACOS
    d.openerProgram = QStringLiteral("open");
#else
    d.openerProgram = QStringLiteral("xdg-open");
#endif
    d.openUrl = [](const QUrl &u) { return QDesktopServices::openUrl(u); };
    return d;
}

}  // namespace qf
