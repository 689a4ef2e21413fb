// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/widgets/settings_switch.h"

#include "core/ui/widgets/app_scale.h"
#include "core/ui/widgets/kit_paint.h"
#include "core/ui/widgets/kit_palette.h"

#include <QKeyEvent>
#include <QPainter>

#include <cmath>

namespace qf {

// Draws and runs a sliding on/off switch whose value belongs to its owner. A tap or key press goes
// through tap(), which just passes the opposite value to the callback; the knob moves once the
// owner answers with setValue. That starts an animation whose steps write m_position, and
// paintEvent derives both colour and knob place from it. The callback doubles as the enabled
// state: without one, taps do nothing and the switch is drawn faded.
SettingsSwitch::SettingsSwitch(bool value, std::function<void(bool)> onChanged, QWidget *parent)
    : TapArea(parent), m_value(value), m_onChanged(std::move(onChanged)), m_position(value ? 1 : 0)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(QStringLiteral("switch"));
    m_anim.setDuration(kSlideMs);
    m_anim.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_position = v.toDouble();
        update();
    });
    setOnChanged(m_onChanged);
}

void SettingsSwitch::setOnChanged(std::function<void(bool)> onChanged)
{
    m_onChanged = std::move(onChanged);
    setCursor(m_onChanged ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // A null tap handler is installed along with the arrow cursor, so pointer, cursor and faded
    // drawing change together.
    setOnTap(m_onChanged ? std::function<void()>([this] { tap(); }) : nullptr);
    update();
}

void SettingsSwitch::setValue(bool value)
{
    if (value == m_value)
        return;
    m_value = value;
    m_anim.stop();
    if (isVisible()) {
        // Starting from the current position avoids a jump when the value flips mid-slide: turned
        // off at 0.4, the knob runs from 0.4 to 0. A hidden switch skips the slide and is set at
        // once.
        m_anim.setStartValue(m_position);
        m_anim.setEndValue(value ? 1.0 : 0.0);
        m_anim.start();
    } else {
        m_position = value ? 1 : 0;
        update();
    }
}

QSize SettingsSwitch::sizeHint() const
{
    const double s = AppScale::scale(ScaleContext::from(this));
    // Rounded up so the track is not cut off: at scale 1.1 the width 56.1 becomes 57 and the
    // height 34.1 becomes 35.
    return {int(std::ceil(kTrackWidth * s)), int(std::ceil(kTrackHeight * s))};
}

void SettingsSwitch::paintEvent(QPaintEvent *)
{
    const double s = AppScale::scale(ScaleContext::from(this));
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Scaled about the right-centre point, so the switch keeps to the row's right edge.
    const QSizeF track(kTrackWidth * s, kTrackHeight * s);
    const QRectF r(QPointF(width() - track.width(), (height() - track.height()) / 2), track);
    const QColor off(0xE9, 0xE9, 0xEA);
    const QColor on = palette::color(palette::kBrand);
    const double t = m_position;
    QColor fill(int(off.red() + (on.red() - off.red()) * t), int(off.green() + (on.green() - off.green()) * t),
                int(off.blue() + (on.blue() - off.blue()) * t));
    if (!m_onChanged)
        fill.setAlpha(128);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);

    const double inset = 2 * s;
    const double knob = r.height() - 2 * inset;
    const double extra = isPressed() ? 7 * s : 0;  // the knob stretches while held
    const double x0 = r.left() + inset;
    // At scale 1 and width 51 the knob is 31 - 4 = 27 wide and travels from 2 to 51 - 2 - 27 = 22.
    // While held it is 34 wide and the end drops to 15, so it stays inside the track.
    const double x1 = r.right() - inset - knob - extra;
    const QRectF k(x0 + (x1 - x0) * t, r.top() + inset, knob + extra, knob);
    kitpaint::paintBoxShadow(p, k, knob / 2, QColor(0, 0, 0, 40), QPointF(0, 3 * s), 8 * s);
    p.setBrush(m_onChanged ? QColor(Qt::white) : QColor(255, 255, 255, 200));
    p.drawRoundedRect(k, knob / 2, knob / 2);
}

void SettingsSwitch::tap()
{
    if (!m_onChanged)
        return;
    // The copy keeps the function alive if the callback replaces it through setOnChanged or
    // deletes the switch. No member is touched after the call.
    const auto onChanged = m_onChanged;
    onChanged(!m_value);
}

void SettingsSwitch::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return)
        tap();
    else
        QWidget::keyPressEvent(e);
}

}  // namespace qf
