// SPDX-License-Identifier: GPL-3.0-or-later
#include "macos/Runner/app_delegate.h"

#include "core/utils/method_channel.h"

#include <QFileInfo>
#include <QFileOpenEvent>

namespace qf {

// Turns file-open events and URL lists into "open" calls on the bound channel. eventFilter()
// passes on the event's file as a URL, openUrls() filters by extension, and paths wait in
// m_pendingGpxPaths until bindGpxChannel() replays them.
AppDelegate::AppDelegate(QObject *parent) : QObject(parent) {}

void AppDelegate::bindGpxChannel(MethodChannel *channel)
{
    m_gpxChannel = channel;
    for (const QString &path : std::as_const(m_pendingGpxPaths))
        m_gpxChannel->invokeMethod(QStringLiteral("open"), path);
    // Emptied so that binding again does not send the same paths twice.
    m_pendingGpxPaths.clear();
}

void AppDelegate::openUrls(const QList<QUrl> &urls)
{
    QStringList paths;
    for (const QUrl &url : urls) {
        const QString path = url.isLocalFile() ? url.toLocalFile() : url.path();
        // suffix() is what follows the last dot, so "a.tar.GPX" passes and "a.gpx.zip" does not.
        if (QFileInfo(path).suffix().toLower() == QLatin1String("gpx"))
            paths.append(path);
    }
    if (paths.isEmpty())
        return;
    if (!m_gpxChannel) {
        m_pendingGpxPaths.append(paths);
        return;
    }
    for (const QString &path : std::as_const(paths))
        m_gpxChannel->invokeMethod(QStringLiteral("open"), path);
}

bool AppDelegate::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FileOpen) {
        const auto *open = static_cast<QFileOpenEvent *>(event);
        openUrls({open->url().isEmpty() ? QUrl::fromLocalFile(open->file()) : open->url()});
        // True stops the event here, also when openUrls() kept nothing.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace qf
