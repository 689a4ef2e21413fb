// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QStringList>
#include <QUrl>

namespace qf {

class MethodChannel;

// Takes the system's requests to open files and hands GPX paths to the library on the
// "quillfin/gpx" channel. Paths that come before the channel is bound are held, in order.
class AppDelegate final : public QObject {
    Q_OBJECT
public:
    explicit AppDelegate(QObject *parent = nullptr);

    void bindGpxChannel(MethodChannel *channel);
    // Keeps the URLs whose extension is "gpx" in any case; drops the others silently.
    void openUrls(const QList<QUrl> &urls);
    QStringList pendingGpxPaths() const { return m_pendingGpxPaths; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    MethodChannel *m_gpxChannel = nullptr;
    QStringList m_pendingGpxPaths;
};

}  // namespace qf
