// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QEvent>
#include <QMargins>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace qf {

// Wraps a small control laid over the chart and claims a band around it as part of the control:
// presses in the band are taken here and never reach the chart beneath. The halo widget covers
// the control's box grown by the band; the control itself is its child at the band's offset, so
// the control's box stays where it is placed when the band changes.
class MapButtonHalo : public QWidget {
    Q_OBJECT
public:
    explicit MapButtonHalo(QWidget *parent);
    ~MapButtonHalo() override;

    // Takes the control as a child (Qt ownership).
    void setChild(QWidget *child);
    QWidget *child() const { return m_child; }

    void setPadding(const QMargins &padding);
    QMargins padding() const { return m_padding; }

    // None: the band still swallows presses but nothing runs.
    void setOnTap(std::function<void()> onTap) { m_onTap = std::move(onTap); }

    // Places the control's box in the parent's coordinates; the halo follows.
    void setBoxGeometry(const QRect &box);
    QRect boxGeometry() const { return m_box; }

    // Whether a position in the box's own coordinates (origin at its top-left) belongs to the halo.
    bool claims(QPointF posInBox) const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void relayout();
    void handlePointer(QEvent::Type type, QPointF globalPos, Qt::MouseButton button, quint64 timestamp);

    QPointer<QWidget> m_child;
    QMargins m_padding;
    QRect m_box;
    std::function<void()> m_onTap;
    bool m_tracking = false;
    QPointF m_pressGlobal;
    quint64 m_lastTimestamp = 0;
    QEvent::Type m_lastType = QEvent::None;
};

}  // namespace qf
