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

void TapArea::mouseMoveEvent(QMouseEvent *e)
{
    if (m_armed)
        setPressed(rect().contains(e->position().toPoint()));
}

void TapArea::mouseReleaseEvent(QMouseEvent *e)
{
    const bool armed = m_armed;
    m_armed = false;
    setPressed(false);
    if (e->button() == Qt::LeftButton && armed && rect().contains(e->position().toPoint()) && m_onTap) {
        const auto tap = m_onTap;  // the tap may replace the action or delete us
        tap();
    }
}

}  // namespace qf
