// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/widgets/outside_press_watcher.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

namespace qf {

OutsidePressWatcher::OutsidePressWatcher(QWidget *watched, Handler onOutsidePress)
    : QObject(watched), m_widget(watched), m_onOutsidePress(std::move(onOutsidePress))
{
}

OutsidePressWatcher::~OutsidePressWatcher() { setActive(false); }

void OutsidePressWatcher::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    if (auto *app = QCoreApplication::instance()) {
        if (active)
            app->installEventFilter(this);
        else
            app->removeEventFilter(this);
    }
}

bool OutsidePressWatcher::isOutside(const QWidget *w, QPointF globalPos)
{
    if (!w || !w->isVisible() || w->size().isEmpty())
        return false;
    return !QRectF(QPointF(0, 0), QSizeF(w->size())).contains(w->mapFromGlobal(globalPos));
}

bool OutsidePressWatcher::eventFilter(QObject *watched, QEvent *event)
{
    Q_UNUSED(watched);
    if (event->type() == QEvent::MouseButtonPress) {
        const auto *me = static_cast<QMouseEvent *>(event);
        // One press reaches the filter at its window, its widget and each parent it propagates
        // to; it is the same press as long as time and place are the same.
        if (me->timestamp() == m_lastTimestamp && me->globalPosition() == m_lastPos)
            return false;
        m_lastTimestamp = me->timestamp();
        m_lastPos = me->globalPosition();
        if (m_widget && isOutside(m_widget, me->globalPosition())) {
            const auto handler = m_onOutsidePress;
            handler(me->globalPosition());
        }
    }
    return false;
}

}  // namespace qf
