// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/widgets/app_card.h"

#include "core/ui/widgets/app_scale.h"
#include "core/ui/widgets/kit_paint.h"
#include "core/ui/widgets/kit_palette.h"

#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace qf {

namespace {

// Draws the shared card surface and lays one child out inside it. Margin and padding together
// become whole-pixel layout insets, while painting takes off the margin alone, which leaves that
// strip for the shadow.
QMargins roundOut(const QMarginsF &m)
{
    return {int(std::lround(m.left())), int(std::lround(m.top())), int(std::lround(m.right())),
            int(std::lround(m.bottom()))};
}

}  // namespace

AppCard::AppCard(QWidget *child, QWidget *parent, std::optional<QMarginsF> margin,
                 std::optional<QMarginsF> padding)
    : QWidget(parent), m_child(child), m_margin(margin.value_or(QMarginsF()))
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_layout = new QVBoxLayout(this);
    m_layout->setSpacing(0);
    // A margin of 10 with a padding of 12.4 insets the child by 22; the sum is rounded once, not
    // each part.
    m_layout->setContentsMargins(roundOut(m_margin + padding.value_or(QMarginsF())));
    if (child)
        m_layout->addWidget(child);
}

QRectF AppCard::cardRect() const { return QRectF(rect()).marginsRemoved(m_margin); }

void AppCard::paintSurface(QPainter &p, const QRectF &rect, double radius, double shadowOffset,
                           double shadowBlur)
{
    kitpaint::paintBoxShadow(p, rect, radius, QColor(0, 0, 0, 7), QPointF(0, shadowOffset), shadowBlur);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(palette::color(palette::kCardBorder), 1));
    p.setBrush(palette::color(palette::kCardSurface));
    // A one-unit pen is centred on its path, so the half-unit inset keeps the whole border inside
    // the rectangle: a width of 100 is outlined from 0.5 to 99.5.
    p.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

void AppCard::paintEvent(QPaintEvent *)
{
    const ScaleContext ctx = ScaleContext::from(this);
    QPainter p(this);
    paintSurface(p, cardRect(), AppScale::of(ctx, 12), AppScale::of(ctx, 4), AppScale::of(ctx, 10));
}

}  // namespace qf
