// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

namespace qf {

// An indeterminate circular progress indicator: a turning arc, turning only while shown.
class ProgressRing final : public QWidget {
    Q_OBJECT
public:
    // Diameter and stroke in logical pixels.
    ProgressRing(double diameter, double stroke, const QColor &color, QWidget *parent);

    QSize sizeHint() const override;
    bool isTurning() const { return m_turn.state() == QAbstractAnimation::Running; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    double m_diameter;
    double m_stroke;
    QColor m_color;
    QVariantAnimation m_turn;
};

}  // namespace qf
