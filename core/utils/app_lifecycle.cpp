// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/utils/app_lifecycle.h"

#include <QGuiApplication>

namespace qf {

AppLifecycle::AppLifecycle(QObject *parent) : QObject(parent) {}

void AppLifecycle::followApplication(QGuiApplication *app)
{
    // Desktop platforms report Inactive while another window has focus; the chart still shows,
    // so only Hidden and Suspended count as background there.
    connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        setState(s == Qt::ApplicationInactive ? Qt::ApplicationActive : s);
    });
}

void AppLifecycle::setState(Qt::ApplicationState state)
{
    if (state == m_state)
        return;
    const bool wasActive = isForeground();
    m_state = state;
    Q_EMIT stateChanged(state);
    if (!wasActive && isForeground())
        Q_EMIT resumed();
    else if (wasActive && !isForeground())
        Q_EMIT paused();
}

}  // namespace qf
