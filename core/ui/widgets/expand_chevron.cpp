// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/widgets/expand_chevron.h"

#include "core/ui/widgets/app_scale.h"
#include "core/ui/widgets/kit_icons.h"
#include "core/ui/widgets/kit_paint.h"
#include "core/ui/widgets/kit_palette.h"

#include <QPainter>

#include <cmath>

namespace qf {

// Draws one icon rotated by a stored fraction of a turn, which an animation moves between 0
// (expanded) and 0.25 (collapsed). Each animation step stores the new fraction and requests a
// repaint, and painting turns that fraction into degrees.
ExpandChevron::ExpandChevron(bool expanded, QWidget *parent, std::optional<QColor> color,
                             std::optional<double> size)
    : QWidget(parent), m_expanded(expanded), m_color(color), m_size(size), m_turns(expanded ? 0 : 0.25)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_anim.setDuration(kTurnMs);
    m_anim.setEasingCurve(QEasingCurve::InOutCubic);
    connect(&m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_turns = v.toDouble();
        update();
    });
}

void ExpandChevron::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    m_anim.stop();
    // Starts from the current angle, so a reversal halfway, say at 0.1, turns back from 0.1
    // without a jump.
    m_anim.setStartValue(m_turns);
    m_anim.setEndValue(expanded ? 0.0 : 0.25);
    if (isVisible()) {
        m_anim.start();
    } else {
        // Nobody sees a hidden chevron turn, so it takes its final angle at once.
        m_turns = expanded ? 0 : 0.25;
        update();
    }
}

void ExpandChevron::setColor(const QColor &c)
{
    m_color = c;
    update();
}

QSize ExpandChevron::sizeHint() const
{
    // Rounded up so the icon is not cut off: a size of 18.2 gives a 19 pixel square.
    const int side = int(std::ceil(m_size.value_or(AppScale::settingsChevronSize(ScaleContext::from(this)))));
    return {side, side};
}

void ExpandChevron::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height());
    // The origin moves to the centre first, so the rotation is about the icon's middle. A value of
    // 0.25 gives 90 degrees clockwise, which turns down into left.
    p.translate(width() / 2.0, height() / 2.0);
    p.rotate(m_turns * 360.0);
    kitpaint::paintTintedIcon(p, kiticons::expandMore(), QRectF(-side / 2, -side / 2, side, side),
                              m_color.value_or(palette::color(palette::kGrey)));
}

}  // namespace qf
