// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/widgets/sidebar_nav_item.h"

#include "core/ui/widgets/app_scale.h"
#include "core/ui/widgets/kit_paint.h"
#include "core/ui/widgets/kit_palette.h"

#include <QPainter>

#include <cmath>

namespace qf {

// Draws one navigation entry and works out its height from the width it is given. heightForWidth()
// and paintEvent() use the same padding, icon size and icon gap, so the wrapped title fits the
// space the layout reserves. The setters change m_params and request a repaint, and a new layout
// only where the height can change. The base class is initialised before m_params, so it copies
// onTap before the parameters are moved.
SidebarNavItem::SidebarNavItem(Params params, QWidget *parent)
    : TapArea(parent, params.onTap), m_params(std::move(params))
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // A wrapping title makes the height depend on the width, and the policy tells the layout so.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(m_params.title);
}

void SidebarNavItem::setSelected(bool selected)
{
    if (selected == m_params.selected)
        return;
    m_params.selected = selected;
    // A repaint is enough, because the size methods measure with the unselected styles whatever
    // the state.
    update();
}

double SidebarNavItem::textWidth(double itemWidth) const
{
    const ScaleContext ctx = ScaleContext::from(this);
    const QMarginsF pad = AppScale::navItemPadding(ctx);
    // Without an icon its gap goes too, so the title starts right at the padding.
    const double iconW = m_params.icon.isNull() ? 0 : AppScale::navIconSize(ctx) + AppScale::navIconGap(ctx);
    // A width of 200 with 16 of padding on each side, an icon of 24 and a gap of 12 leaves 132 for
    // text. The floor of 1 keeps the wrap width positive when the item is narrower than its
    // padding and icon.
    return std::max(1.0, itemWidth - pad.left() - pad.right() - iconW);
}

int SidebarNavItem::heightForWidth(int width) const
{
    const ScaleContext ctx = ScaleContext::from(this);
    const QMarginsF pad = AppScale::navItemPadding(ctx);
    double textH = TextBlock::measure(m_params.title, AppScale::navTitle(ctx, false), textWidth(width),
                                      TextBlock::Mode::Wrap).height();
    if (m_params.subtitle)
        textH += AppScale::navSubtitle(ctx, false).lineHeight();
    // The taller of text and icon decides. Two title lines of 20 and a subtitle of 16 make 56,
    // which beats an icon of 24; with 10 of padding above and below, the item is 76 high.
    const double h = std::max(textH, m_params.icon.isNull() ? 0.0 : AppScale::navIconSize(ctx));
    return int(std::ceil(pad.top() + h + pad.bottom()));
}

void SidebarNavItem::setSubtitle(const std::optional<QString> &subtitle)
{
    if (subtitle == m_params.subtitle)
        return;
    // The subtitle always takes exactly one line, so only its appearing or vanishing alters the
    // height; a changed text just needs a repaint.
    const bool heightChanges = subtitle.has_value() != m_params.subtitle.has_value();
    m_params.subtitle = subtitle;
    if (heightChanges)
        updateGeometry();
    update();
}

QSize SidebarNavItem::sizeHint() const
{
    const ScaleContext ctx = ScaleContext::from(this);
    const QMarginsF pad = AppScale::navItemPadding(ctx);
    const double titleW = TextBlock::measure(m_params.title, AppScale::navTitle(ctx, false), 1e6,
                                             TextBlock::Mode::Elide).width();
    const double iconW = m_params.icon.isNull() ? 0 : AppScale::navIconSize(ctx) + AppScale::navIconGap(ctx);
    // Rounded up, so that the title is not forced to wrap by a lost fraction of a pixel. The
    // subtitle is not measured and may be cut at this width.
    const int w = int(std::ceil(pad.left() + iconW + titleW + pad.right()));
    return {w, heightForWidth(w)};
}

QSize SidebarNavItem::minimumSizeHint() const
{
    // One line of title: the layout asks heightForWidth for the height at the width it gives.
    return {0, heightForWidth(int(1e6))};
}

void SidebarNavItem::paintEvent(QPaintEvent *)
{
    const ScaleContext ctx = ScaleContext::from(this);
    const bool sel = m_params.selected;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double radius = AppScale::navRadius(ctx);
    const QRectF r(rect());
    p.setPen(Qt::NoPen);
    if (sel) {
        p.setBrush(palette::color(palette::kBrand));
        p.drawRoundedRect(r, radius, radius);
    }
    if (isPressed() || m_hovered) {
        // Pressed or hovered highlight, clipped to the corners.
        const QColor hl = sel ? QColor(255, 255, 255, isPressed() ? 40 : 20) : QColor(0, 0, 0, isPressed() ? 25 : 10);
        p.setBrush(hl);
        p.drawRoundedRect(r, radius, radius);
    }

    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QMarginsF pad = AppScale::navItemPadding(ctx);
    QRectF content = r.marginsRemoved(pad);
    const QColor ink = sel ? QColor(Qt::white) : palette::color(palette::kInk);
    if (!m_params.icon.isNull()) {
        const double s = AppScale::navIconSize(ctx);
        const double gap = s + AppScale::navIconGap(ctx);
        const double x = rtl ? content.right() - s : content.left();
        kitpaint::paintTintedIcon(p, m_params.icon, QRectF(x, content.center().y() - s / 2, s, s), ink);
        // Takes icon and gap off the reading start. With content from 16 to 184, an icon of 24 and
        // a gap of 12, text starts at 52; right to left, the icon sits at 160 and text ends at
        // 148.
        if (rtl)
            content.setRight(content.right() - gap);
        else
            content.setLeft(content.left() + gap);
    }
    const Qt::Alignment start = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    const TextStyle title = AppScale::navTitle(ctx, sel);
    const double th = TextBlock::measure(m_params.title, title, content.width(), TextBlock::Mode::Wrap).height();
    const TextStyle sub = AppScale::navSubtitle(ctx, sel);
    const double sh = m_params.subtitle ? sub.lineHeight() : 0;
    // Centres title and subtitle as one block when the item is taller than needed: content 76 high
    // with 56 of text starts 10 lower.
    const double top = content.top() + (content.height() - th - sh) / 2;
    TextBlock::paint(p, QRectF(content.left(), top, content.width(), th), m_params.title, title, start,
                     TextBlock::Mode::Wrap);
    if (m_params.subtitle)
        TextBlock::paint(p, QRectF(content.left(), top + th, content.width(), sh), *m_params.subtitle, sub, start,
                         TextBlock::Mode::Elide);
}

void SidebarNavItem::enterEvent(QEnterEvent *)
{
    // Hover is tracked here, apart from the pressed state of the base class, and each change needs
    // its own repaint to show.
    m_hovered = true;
    update();
}

void SidebarNavItem::leaveEvent(QEvent *)
{
    m_hovered = false;
    update();
}

}  // namespace qf
