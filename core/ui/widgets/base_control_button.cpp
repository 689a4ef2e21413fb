// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/widgets/base_control_button.h"

#include "core/ui/widgets/app_scale.h"
#include "core/ui/widgets/kit_icons.h"
#include "core/ui/widgets/picker_kit.h"

#include <QEvent>
#include <QPainter>

#include <cmath>

namespace qf {

// Draws a square button on top of a stack and keeps it in position as the stack resizes. The halo
// base class holds the tap action, while a child widget paints the box and then either the label
// or the icon. The child reads the owner's parameters at paint time, so the setters for state and
// label change the parameters first and then ask it to repaint.
class BaseControlButton::Square final : public QWidget {
public:
    explicit Square(BaseControlButton *owner) : QWidget(owner), m_owner(owner)
    {
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ScaleContext ctx = ScaleContext::from(this);
        QPainter p(this);
        pickerkit::paintBox(p, ctx, QRectF(rect()), fillColor(m_owner->m_params.isActive));
        const auto &label = m_owner->m_params.label;
        if (label) {
            TextStyle s;
            s.fontSize = AppScale::of(ctx, 16);
            s.weight = 700;
            s.color = Qt::white;
            TextBlock::paint(p, QRectF(rect()), *label, s, Qt::AlignCenter, TextBlock::Mode::Elide);
        } else {
            kiticons::paintCentred(p, m_owner->m_params.icon, QRectF(rect()).center(), AppScale::of(ctx, 30), Qt::white);
        }
    }

private:
    BaseControlButton *m_owner;
};

BaseControlButton::BaseControlButton(const Params &params, QWidget *stack)
    : MapButtonHalo(stack), m_params(params)
{
    m_square = new Square(this);
    setPadding(QMargins(kHaloBand, kHaloBand, kHaloBand, kHaloBand));
    setChild(m_square);
    setOnTap(m_params.onTap);
    // A child gets no event of its own when its parent resizes, so a button held to the right edge
    // would stay behind without this filter.
    if (stack)
        stack->installEventFilter(this);
    place();
}

QColor BaseControlButton::fillColor(bool active)
{
    return active ? pickerkit::brandFill() : pickerkit::darkFill();
}

void BaseControlButton::setActive(bool active)
{
    if (active == m_params.isActive)
        return;
    m_params.isActive = active;
    m_square->update();
}

void BaseControlButton::setLabel(const std::optional<QString> &label)
{
    m_params.label = label;
    m_square->update();
}

void BaseControlButton::setOnTapAction(std::function<void()> onTap)
{
    // The copy has to come before the move on the next line, which may leave onTap empty.
    m_params.onTap = onTap;
    setOnTap(std::move(onTap));
}

void BaseControlButton::place()
{
    QWidget *stack = parentWidget();
    const ScaleContext ctx = ScaleContext::from(stack ? stack : this);
    const int side = int(std::lround(AppScale::of(ctx, 40)));
    int x = 0;
    // Left wins when both sides are set, and with neither the button sits at x = 0. For right = 10
    // in a stack 800 wide at body size 14, the side is 34 and x is 800 - 10 - 34 = 756.
    if (m_params.left)
        x = int(std::lround(*m_params.left));
    else if (m_params.right && stack)
        x = stack->width() - int(std::lround(*m_params.right)) - side;
    setBoxGeometry(QRect(x, int(std::lround(m_params.top)), side, side));
}

bool BaseControlButton::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return MapButtonHalo::eventFilter(watched, event);
}

}  // namespace qf
