// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/widgets/settings_button.h"

#include "core/ui/widgets/app_scale.h"
#include "core/ui/widgets/expand_chevron.h"
#include "core/ui/widgets/kit_paint.h"
#include "core/ui/widgets/kit_palette.h"
#include "core/ui/widgets/settings_rows.h"

#include <QPainter>

#include <cmath>

namespace qf {

namespace {

// Shows a compact button as an icon, a centred label, or a label with a chevron, chosen from one
// Params value. The constructor and setParams() both go through apply(), which brings tooltip,
// cursor, tap handler, chevron and size in line with m_params. The colours are computed from the
// params on demand, all from baseColor(). The chevron is a child widget placed by resizeEvent(),
// while paintEvent() draws the rest and leaves room for it.
double cornerRadius(const ScaleContext &ctx) { return AppScale::of(ctx, 8); }

}  // namespace

SettingsButton::SettingsButton(Params params, QWidget *parent) : TapArea(parent), m_params(std::move(params))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    apply();
}

// Replaces the whole set: a field left out of the new params falls back to its default instead of
// keeping its old value.
void SettingsButton::setParams(Params params)
{
    m_params = std::move(params);
    apply();
}

// The state is stored even without a chevron, so one created later by apply() starts out right.
void SettingsButton::setChevronExpanded(bool expanded)
{
    m_params.chevronExpanded = expanded;
    if (m_chevron)
        m_chevron->setExpanded(expanded);
}

void SettingsButton::apply()
{
    // A button needs a label or an icon, otherwise there would be nothing to show.
    Q_ASSERT(m_params.label || !m_params.icon.isNull());
    const ScaleContext ctx = ScaleContext::from(parentWidget());
    setToolTip(!m_params.icon.isNull() && m_params.label ? *m_params.label : QString());
    setAccessibleName(m_params.label.value_or(QString()));
    setCursor(reactsToTaps() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // A disabled button, or one without a callback, gets a null handler, which also clears one set
    // by earlier params.
    setOnTap(reactsToTaps() ? m_params.onPressed : nullptr);
    // An icon wins over the chevron when both are asked for.
    const bool chevron = m_params.showChevron && m_params.icon.isNull();
    // Created on first need and then kept; later params without a chevron only hide it.
    if (chevron && !m_chevron) {
        m_chevron = new ExpandChevron(m_params.chevronExpanded, this, foregroundColor(),
                                      settingsControlIconSize(ctx));
        // Lets clicks on the chevron reach the button underneath.
        m_chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    if (m_chevron) {
        m_chevron->setVisible(chevron);
        m_chevron->setColor(foregroundColor());
        m_chevron->setExpanded(m_params.chevronExpanded);
        // Called directly because Qt sends no resize event when the size stays the same, and a new
        // chevron would then have no position. The handler does not use its argument.
        resizeEvent(nullptr);
    }
    // updateGeometry() tells a parent layout about the new size hint; adjustSize() also resizes a
    // button that sits in no layout.
    updateGeometry();
    adjustSize();
    update();
}

// An explicit colour also overrides the destructive one.
QColor SettingsButton::baseColor() const
{
    if (m_params.color)
        return *m_params.color;
    return palette::color(m_params.isDestructive ? palette::kDestructive : palette::kInk);
}

QColor SettingsButton::foregroundColor() const
{
    return palette::withAlpha(baseColor(), m_params.isDisabled ? 100 : 255);
}

QColor SettingsButton::backgroundColor() const
{
    return palette::withAlpha(baseColor(), m_params.isDisabled ? 10 : 20);
}

// With a label 50 wide, an icon size of 16 and padding 12, menu mode needs 50 + 16 + 24 = 90; a
// menu minimum of 110 would raise that to 110.
QSize SettingsButton::sizeHint() const
{
    const ScaleContext ctx = ScaleContext::from(this);
    const double pad = settingsControlPadding(ctx);
    double content = 0;
    if (!m_params.icon.isNull()) {
        content = settingsControlIconSize(ctx);
    } else {
        content = TextBlock::measure(m_params.label.value_or(QString()), AppScale::settingsButtonLabel(ctx), 1e6,
                                     TextBlock::Mode::Elide).width();
        if (m_params.showChevron)
            content += settingsControlIconSize(ctx);
    }
    double w = content + 2 * pad;
    // Menu mode: at least the menu button width, growing with its label.
    if (m_params.showChevron && m_params.icon.isNull())
        w = std::max(w, AppScale::settingsMenuButtonMinWidth(ctx));
    return {int(std::ceil(w)), int(std::lround(settingsControlHeight(ctx)))};
}

// In menu mode a long label does not raise the minimum, since the text can be elided; the other
// forms report their full size.
QSize SettingsButton::minimumSizeHint() const
{
    if (m_params.showChevron && m_params.icon.isNull()) {
        const ScaleContext ctx = ScaleContext::from(this);
        return {int(std::ceil(AppScale::settingsMenuButtonMinWidth(ctx))), sizeHint().height()};
    }
    return sizeHint();
}

void SettingsButton::paintEvent(QPaintEvent *)
{
    const ScaleContext ctx = ScaleContext::from(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double radius = cornerRadius(ctx);
    const QRectF r(rect());
    p.setPen(Qt::NoPen);
    p.setBrush(backgroundColor());
    p.drawRoundedRect(r, radius, radius);
    // Laid over the normal fill, so the two translucent layers add up to a darker face.
    if (isPressed()) {
        p.setBrush(palette::withAlpha(baseColor(), 30));
        p.drawRoundedRect(r, radius, radius);
    }
    const QColor fg = foregroundColor();
    const double pad = settingsControlPadding(ctx);
    const QRectF inner = r.adjusted(pad, 0, -pad, 0);
    if (!m_params.icon.isNull()) {
        const double s = settingsControlIconSize(ctx);
        kitpaint::paintTintedIcon(p, m_params.icon, QRectF(r.center() - QPointF(s / 2, s / 2), QSizeF(s, s)), fg);
        return;
    }
    const TextStyle style = AppScale::settingsButtonLabel(ctx).withColor(fg);
    const QString label = m_params.label.value_or(QString());
    if (m_params.showChevron) {
        const double s = settingsControlIconSize(ctx);
        // Ends the text where resizeEvent() puts the chevron's left edge, so a long label is
        // elided before it.
        const QRectF text = inner.adjusted(0, 0, -s, 0);
        TextBlock::paint(p, text, label, style, Qt::AlignLeft | Qt::AlignVCenter, TextBlock::Mode::Elide);
        return;
    }
    TextBlock::paint(p, inner, label, style, Qt::AlignCenter, TextBlock::Mode::Elide);
}

// Sets the chevron against the right padding, centred vertically. At 120 x 36 with padding 12 and
// size 16 it lands at x = 92, y = 10.
void SettingsButton::resizeEvent(QResizeEvent *)
{
    if (!m_chevron)
        return;
    const ScaleContext ctx = ScaleContext::from(this);
    const double s = settingsControlIconSize(ctx);
    const double right = width() - settingsControlPadding(ctx);
    m_chevron->setGeometry(QRectF(right - s, height() / 2.0 - s / 2, s, s).toRect());
}

}  // namespace qf
