// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMarginsF>
#include <QPointer>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace qf {

// The card surface used everywhere: rounded, bordered, with one soft shadow. `padding` lies
// inside the card around the child, `margin` outside the card.
class AppCard : public QWidget {
    Q_OBJECT
public:
    AppCard(QWidget *child, QWidget *parent, std::optional<QMarginsF> margin = std::nullopt,
            std::optional<QMarginsF> padding = std::nullopt);

    QWidget *child() const { return m_child; }
    // The card's own rectangle in this widget (the widget less the margin).
    QRectF cardRect() const;

    static void paintSurface(QPainter &p, const QRectF &rect, double radius, double shadowOffset,
                             double shadowBlur);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<QWidget> m_child;
    QMarginsF m_margin;
    QVBoxLayout *m_layout;
};

}  // namespace qf
