// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/widgets/tap_area.h"

#include <QMouseEvent>

namespace qf {

TapArea::TapArea(QWidget *parent, std::function<void()> onTap) : QWidget(parent), m_onTap(std::move(onTap))
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void TapArea::setPressed(bool pressed)
{
    if (pressed == m_pressed)
        return;
    m_pressed = pressed;
    update();
    Q_EMIT pressedChanged(pressed);
}

void TapArea::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton || !m_onTap || !isEnabled()) {
        e->ignore();
        return;
    }
    m_armed = true;
    setPressed(true);
    e->accept();
}

// The moves and the release of a press it left to its parent go on to the parent as well.
void TapArea::mouseMoveEvent(QMouseEvent *e)
{
    if (!m_armed) {
        e->ignore();
        return;
    }
    setPressed(rect().contains(e->position().toPoint()));
}

void TapArea::mouseReleaseEvent(QMouseEvent *e)
{
    if (!m_armed) {
        e->ignore();
        return;
    }
    m_armed = false;
    setPressed(false);
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onTap) {
        const auto tap = m_onTap;  // the tap may replace the action or delete us
        tap();
    }
}

}  // namespace qf
