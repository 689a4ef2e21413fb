// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>

#include <functional>

class QWidget;

namespace qf {

// Watches every mouse press of the application while active and reports those that land outside
// a widget. It only looks: the press still goes wherever it was going (the chart included).
class OutsidePressWatcher : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(QPointF globalPos)>;

    OutsidePressWatcher(QWidget *watched, Handler onOutsidePress);
    ~OutsidePressWatcher() override;

    void setActive(bool active);
    bool isActive() const { return m_active; }

    // Whether a global position lies outside the widget's box (false when it is not laid out).
    static bool isOutside(const QWidget *w, QPointF globalPos);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_widget;
    Handler m_onOutsidePress;
    bool m_active = false;
    quint64 m_lastTimestamp = 0;
    QPointF m_lastPos{-1e9, -1e9};
};

}  // namespace qf
