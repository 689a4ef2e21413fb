// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/widgets/map_button_halo.h"

#include <QMouseEvent>
#include <QWheelEvent>

namespace qf {

namespace {

// A press that moves further than this before it is released is a drag, not a tap.
constexpr double kTapSlop = 18;

}  // namespace

MapButtonHalo::MapButtonHalo(QWidget *parent) : QWidget(parent)
{
    // The band is painted in a fully transparent colour: it shows nothing.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
}

MapButtonHalo::~MapButtonHalo() = default;

void MapButtonHalo::setChild(QWidget *child)
{
    // The former child loses only the filter; it is not deleted, hidden or given another parent
    // here.
    if (m_child)
        m_child->removeEventFilter(this);
    m_child = child;
    if (child) {
        child->setParent(this);
        child->installEventFilter(this);
        // With no box set yet, one is derived that leaves the halo where it is: at (100, 50) with
        // padding 8 the box starts at (108, 58). A box that is already set is kept, whatever size
        // the new child prefers.
        if (m_box.isEmpty())
            m_box = QRect(pos() + QPoint(m_padding.left(), m_padding.top()), child->sizeHint());
        // Setting a parent hides a widget, so it has to be shown again.
        child->show();
    }
    relayout();
}

void MapButtonHalo::setPadding(const QMargins &padding)
{
    if (padding == m_padding)
        return;
    m_padding = padding;
    relayout();
}

void MapButtonHalo::setBoxGeometry(const QRect &box)
{
    m_box = box;
    relayout();
}

void MapButtonHalo::relayout()
{
    // The box is the fixed reference: a 40 by 40 box at (108, 58) with padding 8 puts the halo at
    // (100, 50), 56 by 56, and the child at (8, 8) inside it.
    setGeometry(m_box.marginsAdded(m_padding));
    if (m_child)
        m_child->setGeometry(QRect(QPoint(m_padding.left(), m_padding.top()), m_box.size()));
    update();
}

bool MapButtonHalo::claims(QPointF p) const
{
    // Left and top edges belong to the halo, right and bottom ones do not: with a width of 40 and
    // padding 8, x runs from -8 to just under 48.
    return p.x() >= -m_padding.left() && p.x() < m_box.width() + m_padding.right()
        && p.y() >= -m_padding.top() && p.y() < m_box.height() + m_padding.bottom();
}

// Turns pointer events into taps, both those on the band, from the mouse handlers, and those on
// the child, from the event filter. Positions are global because the two arrive in different local
// coordinates.
void MapButtonHalo::handlePointer(QEvent::Type type, QPointF globalPos, Qt::MouseButton button,
                                  quint64 timestamp)
{
    // A press the child ignored comes here a second time through propagation.
    if (timestamp == m_lastTimestamp && type == m_lastType)
        return;
    m_lastTimestamp = timestamp;
    m_lastType = type;
    switch (type) {
    case QEvent::MouseButtonPress:
        // Without an action no press is tracked, so its release does nothing.
        if (button == Qt::LeftButton && m_onTap) {
            m_tracking = true;
            m_pressGlobal = globalPos;
        }
        break;
    case QEvent::MouseMove:
        // Leaving the slop ends the tap for good; moving back does not revive it.
        if (m_tracking && QLineF(globalPos, m_pressGlobal).length() > kTapSlop)
            m_tracking = false;
        break;
    case QEvent::MouseButtonRelease:
        if (button == Qt::LeftButton && m_tracking) {
            // Cleared before the action runs, so that a nested event finds no press still open.
            m_tracking = false;
            // Tested again, since the release may lie further out than the last move reported, and
            // the action may have been removed since the press.
            if (QLineF(globalPos, m_pressGlobal).length() <= kTapSlop && m_onTap) {
                // Copy: the tap may replace or destroy the action.
                const auto tap = m_onTap;
                tap();
            }
        }
        break;
    default:
        break;
    }
}

void MapButtonHalo::mousePressEvent(QMouseEvent *e)
{
    handlePointer(e->type(), e->globalPosition(), e->button(), e->timestamp());
    // Accepting stops the event from propagating to the parent.
    e->accept();
}

void MapButtonHalo::mouseMoveEvent(QMouseEvent *e)
{
    handlePointer(e->type(), e->globalPosition(), e->button(), e->timestamp());
    e->accept();
}

void MapButtonHalo::mouseReleaseEvent(QMouseEvent *e)
{
    handlePointer(e->type(), e->globalPosition(), e->button(), e->timestamp());
    e->accept();
}

void MapButtonHalo::mouseDoubleClickEvent(QMouseEvent *e)
{
    // A quick second click is one more tap, not a gesture of its own.
    handlePointer(QEvent::MouseButtonPress, e->globalPosition(), e->button(), e->timestamp());
    e->accept();
}

void MapButtonHalo::wheelEvent(QWheelEvent *e) { e->accept(); }

bool MapButtonHalo::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_child) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease: {
            auto *me = static_cast<QMouseEvent *>(event);
            // Qt sends a double click in place of the second press. It is mapped as in
            // mouseDoubleClickEvent, so that the repeat check also recognises it when it
            // propagates.
            const auto type = event->type() == QEvent::MouseButtonDblClick ? QEvent::MouseButtonPress
                                                                            : event->type();
            handlePointer(type, me->globalPosition(), me->button(), me->timestamp());
            break;
        }
        default:
            break;
        }
    }
    // The filter only watches: the event is not consumed, and the child still handles it itself.
    return QWidget::eventFilter(watched, event);
}

}  // namespace qf
