// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include <functional>

namespace qf {

// A transparent area that runs an action on a completed left click (press and release inside),
// shown pressed while the pointer that pressed it is over it, as a push button is. Children that
// ignore the mouse leave their presses to it, so a whole row can be one target. Without an
// action it leaves presses to its parent.
class TapArea : public QWidget {
    Q_OBJECT
public:
    explicit TapArea(QWidget *parent, std::function<void()> onTap = nullptr);

    void setOnTap(std::function<void()> onTap) { m_onTap = std::move(onTap); }
    bool isPressed() const { return m_pressed; }

Q_SIGNALS:
    void pressedChanged(bool pressed);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void setPressed(bool pressed);

    std::function<void()> m_onTap;
    bool m_armed = false;  // the left button went down here and is still held
    bool m_pressed = false;
};

}  // namespace qf
