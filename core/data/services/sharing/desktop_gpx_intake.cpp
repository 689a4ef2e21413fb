// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/sharing/desktop_gpx_intake.h"

#include "core/utils/method_channel.h"

#include <QLoggingCategory>
#include <QVariant>

namespace qf {

namespace {
// Forwards paths of GPX files to one callback, first from the program's arguments and then from
// calls on a method channel, with isGpxPath() filtering both.
Q_LOGGING_CATEGORY(lcIntake, "quillfin.gpx")
}

bool DesktopGpxIntake::isGpxPath(const QString &path)
{
    return path.toLower().endsWith(QLatin1String(".gpx"));
}

void DesktopGpxIntake::listen(MethodChannelRegistry &channels, OnOpen onOpen, const QStringList &arguments)
{
    // Starts at 1 because entry 0 is the program name.
    for (qsizetype i = 1; i < arguments.size(); ++i)
        if (isGpxPath(arguments[i])) {
            qCDebug(lcIntake).noquote() << "argument" << arguments[i];
            onOpen(arguments[i]);
        }
    MethodChannel *channel = channels.channel(QString::fromLatin1(kChannelName));
    // The handler takes over onOpen, so this must follow the loop above, which still calls it.
    // Calls with another method name or a non-text argument are ignored.
    channel->setMethodCallHandler([onOpen = std::move(onOpen)](const QString &method, const QVariant &argument) {
        if (method != QLatin1String(kOpenMethod) || argument.typeId() != QMetaType::QString)
            return;
        const QString path = argument.toString();
        if (isGpxPath(path)) {
            qCDebug(lcIntake).noquote() << "open" << path;
            onOpen(path);
        }
    });
}

}  // namespace qf
