// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/surface/desktop_map_hover_scope.h"

#include "core/utils/foreign_objects.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

namespace qf {

// Filters the events of the whole application for as long as the object lives, because Qt delivers
// a move to the widget under the pointer and not first to the scope. The filter returns false on
// every path, so delivery goes on as if it were not there.
DesktopMapHoverScope::DesktopMapHoverScope(QWidget *scope, std::function<void(QPointF)> onHover)
    : QObject(scope), m_scope(scope), m_onHover(std::move(onHover))
{
    qApp->installEventFilter(this);
}

DesktopMapHoverScope::~DesktopMapHoverScope() { qApp->removeEventFilter(this); }

QF_SEES_FOREIGN_OBJECTS bool DesktopMapHoverScope::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::MouseMove && type != QEvent::HoverMove) || !watched->isWidgetType() || !m_scope)
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    if (widget != m_scope && !m_scope->isAncestorOf(widget))
        return false;
    const auto *pointer = static_cast<const QSinglePointEvent *>(event);
    // A hover position is local to the receiving widget; mapping it gives both event kinds one
    // global point to compare.
    const QPointF global = type == QEvent::HoverMove ? widget->mapToGlobal(pointer->position()) : pointer->globalPosition();
    // Time and place must both match to count as a repeat.
    if (pointer->timestamp() == m_lastTimestamp && global == m_lastGlobal)
        return false;
    m_lastTimestamp = pointer->timestamp();
    m_lastGlobal = global;
    if (m_onHover)
        m_onHover(m_scope->mapFromGlobal(global));
    return false;
}

}  // namespace qf
