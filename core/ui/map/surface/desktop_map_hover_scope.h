// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>

#include <functional>

class QWidget;

namespace qf {

// Reports the pointer over the whole of a screen, controls laid over the chart included,
// without taking any event from them: every move and hover over the scope or any widget in it
// is handed on in the scope's own coordinates, which are the chart's.
class DesktopMapHoverScope final : public QObject {
    Q_OBJECT
public:
    DesktopMapHoverScope(QWidget *scope, std::function<void(QPointF)> onHover);
    ~DesktopMapHoverScope() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_scope;
    std::function<void(QPointF)> m_onHover;
    // One pointer move reaches a widget and then its parents; it is reported once.
    quint64 m_lastTimestamp = 0;
    QPointF m_lastGlobal{-1e9, -1e9};
};

}  // namespace qf
