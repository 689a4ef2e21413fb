// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QStringList>

class QLocalServer;

namespace qf {

// One running instance per data folder. The first launch listens on a local socket named after
// its data folder (so profiles with their own folders run side by side); a later launch hands it
// its GPX paths and exits. A socket left behind by a killed instance is taken over. Only the
// same user can connect; what a peer sends is bounded.
class SingleInstanceGuard final : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMaxMessageBytes = 1 << 20;
    static constexpr int kConnectTimeoutMs = 1000;

    explicit SingleInstanceGuard(const QString &dataFolder, QObject *parent = nullptr);
    ~SingleInstanceGuard() override;

    static QString serverNameFor(const QString &dataFolder);
    const QString &serverName() const { return m_name; }

    // Hands the paths (absolute, in order) to a running instance; false when none answers.
    bool sendToRunningInstance(const QStringList &paths) const;
    // Starts listening; false when the socket cannot be made.
    bool listen();

    // The ".gpx" arguments (any letter case) after the program name, made absolute.
    static QStringList gpxPathsOf(const QStringList &arguments);

Q_SIGNALS:
    // A later launch asked to open these files (possibly none) and to bring the window forward.
    void activationRequested(const QStringList &paths);

private:
    void onNewConnection();

    QString m_name;
    QLocalServer *m_server = nullptr;
};

}  // namespace qf
