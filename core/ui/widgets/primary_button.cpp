// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/widgets/primary_button.h"

#include "core/ui/widgets/app_scale.h"
#include "core/ui/widgets/kit_paint.h"
#include "core/ui/widgets/kit_palette.h"

#include <QPainter>

#include <cmath>

namespace qf {

namespace {

// Paints a push button whose whole face shrinks while it is held. The base class's pressed and
// released signals start m_anim, which writes m_progress and asks for a repaint; paintEvent()
// derives both the scale and the shadow from that one value. The click callback runs from clicked
// and does not wait for the animation. sizeHint() and paintEvent() share padding() and the two
// text styles, so the measured size fits what is drawn.
double lerp(double a, double b, double t) { return a + (b - a) * t; }

}  // namespace

PrimaryButton::PrimaryButton(Params params, QWidget *parent) : QAbstractButton(parent), m_params(std::move(params))
{
    setText(m_params.title);
    setAccessibleName(m_params.title);
    setCursor(Qt::PointingHandCursor);
    // The height stays at sizeHint(), while a layout may stretch or squeeze the width.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_anim.setDuration(kPressMs);
    connect(&m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_progress = v.toDouble();
        update();
    });
    // QAbstractButton un-presses when the pointer leaves while held, and then gives no click.
    connect(this, &QAbstractButton::pressed, this, [this] { animatePressed(true); });
    // Leaving the button while held also emits released, so the face grows back at once; moving
    // back in emits pressed again.
    connect(this, &QAbstractButton::released, this, [this] { animatePressed(false); });
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Desktop machines have no haptic engine to give the impact to.
        if (m_params.onPressed)
            m_params.onPressed();
    });
}

// Starts from the current m_progress rather than from 0 or 1, so a quick release does not jump.
// Let go at 0.4, it runs from 0.4 to 0, still over the full kPressMs.
void PrimaryButton::animatePressed(bool pressed)
{
    m_anim.stop();
    m_anim.setStartValue(m_progress);
    m_anim.setEndValue(pressed ? 1.0 : 0.0);
    m_anim.start();
}

// Half way, at 0.5, OutCubic gives 0.875 and the scale is 1 - 0.03 * 0.875 = 0.97375.
double PrimaryButton::currentScale() const
{
    // The scale eases out; the shadow (in paintEvent) follows linearly.
    return 1.0 - 0.03 * QEasingCurve(QEasingCurve::OutCubic).valueForProgress(m_progress);
}

// A padding given in the params is used as it stands; only the default is scaled.
QMarginsF PrimaryButton::padding() const
{
    const ScaleContext ctx = ScaleContext::from(this);
    return m_params.padding.value_or(
        QMarginsF(AppScale::of(ctx, 16), AppScale::of(ctx, 18), AppScale::of(ctx, 16), AppScale::of(ctx, 18)));
}

namespace {

TextStyle titleStyle(const ScaleContext &ctx, std::optional<double> size)
{
    TextStyle s;
    s.fontSize = size.value_or(AppScale::of(ctx, 17));
    s.weight = 700;
    s.letterSpacing = 0.3;
    s.color = Qt::white;
    return s;
}

TextStyle subtitleStyle(const ScaleContext &ctx)
{
    TextStyle s;
    s.fontSize = AppScale::of(ctx, 13);
    s.weight = 500;
    s.color = QColor(255, 255, 255, 235);
    return s;
}

}  // namespace

// The texts are stacked, so the wider one sets the width and the heights add up. A title of 120 x
// 22 over a subtitle of 150 x 17, with padding 16 and 18, gives 182 x 75.
QSize PrimaryButton::sizeHint() const
{
    const ScaleContext ctx = ScaleContext::from(this);
    const QMarginsF pad = padding();
    QSizeF t = TextBlock::measure(m_params.title, titleStyle(ctx, m_params.fontSize), 1e6, TextBlock::Mode::Elide);
    if (m_params.subtitle) {
        const QSizeF s = TextBlock::measure(*m_params.subtitle, subtitleStyle(ctx), 1e6, TextBlock::Mode::Elide);
        t = QSizeF(std::max(t.width(), s.width()), t.height() + s.height());
    }
    return QSizeF(t.width() + pad.left() + pad.right(), t.height() + pad.top() + pad.bottom()).toSize();
}

void PrimaryButton::paintEvent(QPaintEvent *)
{
    const ScaleContext ctx = ScaleContext::from(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    const double s = currentScale();
    // Scaling works about the origin, so the centre is moved there and back; otherwise the button
    // would shrink towards its top left corner.
    p.translate(r.center());
    p.scale(s, s);
    p.translate(-r.center());
    // Capped at half the height, where the ends become half circles: a radius of 25 on a height of
    // 40 becomes 20.
    const double radius = std::min(m_params.radius.value_or(AppScale::of(ctx, 25)), r.height() / 2);
    const double t = m_progress;
    // At t = 0.5 the shadow has alpha 32, offset 2 and a last argument of 6.
    kitpaint::paintBoxShadow(p, r, radius, QColor(0, 0, 0, int(std::lround(lerp(38, 25, t)))),
                             QPointF(0, lerp(3, 1, t)), lerp(8, 4, t));
    p.setPen(Qt::NoPen);
    p.setBrush(palette::color(palette::kSystemBlue));
    p.drawRoundedRect(r, radius, radius);

    const QRectF inner = r.marginsRemoved(padding());
    const TextStyle ts = titleStyle(ctx, m_params.fontSize);
    if (!m_params.subtitle) {
        TextBlock::paint(p, inner, m_params.title, ts, Qt::AlignCenter, TextBlock::Mode::Elide);
        return;
    }
    const TextStyle ss = subtitleStyle(ctx);
    const double th = ts.lineHeight();
    const double sh = ss.lineHeight();
    // Centres both lines as one block: 50 of inner height less 22 and 17 leaves 11, so the title
    // starts 5.5 down.
    const double top = inner.top() + (inner.height() - th - sh) / 2;
    TextBlock::paint(p, QRectF(inner.left(), top, inner.width(), th), m_params.title, ts, Qt::AlignCenter,
                     TextBlock::Mode::Elide);
    TextBlock::paint(p, QRectF(inner.left(), top + th, inner.width(), sh), *m_params.subtitle, ss,
                     Qt::AlignCenter, TextBlock::Mode::Elide);
}

}  // namespace qf
