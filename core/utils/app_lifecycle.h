// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

class QGuiApplication;

namespace qf {

// Foreground and background of the application. Follows QGuiApplication's state once
// attached; tests drive it with setState().
class AppLifecycle : public QObject {
    Q_OBJECT
public:
    explicit AppLifecycle(QObject *parent = nullptr);

    void followApplication(QGuiApplication *app);
    Qt::ApplicationState state() const { return m_state; }
    bool isForeground() const { return m_state == Qt::ApplicationActive; }
    void setState(Qt::ApplicationState state);

Q_SIGNALS:
    void stateChanged(Qt::ApplicationState state);
    void resumed();  // became active after not being active
    void paused();   // stopped being active

private:
    Qt::ApplicationState m_state = Qt::ApplicationActive;
};

}  // namespace qf
