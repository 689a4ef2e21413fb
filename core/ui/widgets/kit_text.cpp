// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/widgets/kit_text.h"

#include <QPainter>
#include <QStyle>

#include <cmath>
#include <limits>

namespace qf {

// Shows one text in one style, measuring and painting through TextBlock with the same text, style,
// mode and font, so that the size told to the layout matches what is drawn. The mode decides how
// height is settled: wrapped text lets it follow the width, other text keeps a fixed height.
// Changing text or style asks for a new layout as well as a repaint.
KitText::KitText(const QString &text, const TextStyle &style, QWidget *parent, TextBlock::Mode mode,
                 Qt::Alignment align)
    : QWidget(parent), m_text(text), m_style(style), m_mode(mode), m_align(align)
{
    QSizePolicy sp(mode == TextBlock::Mode::Elide ? QSizePolicy::Ignored : QSizePolicy::Preferred,
                   QSizePolicy::Preferred);
    if (mode == TextBlock::Mode::Wrap)
        sp.setHeightForWidth(true);
    else
        sp = QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setSizePolicy(sp);
    setAttribute(Qt::WA_TranslucentBackground);
}

void KitText::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

void KitText::setStyle(const TextStyle &style)
{
    m_style = style;
    updateGeometry();
    update();
}

QSize KitText::sizeHint() const
{
    // Infinite width means no wrapping, so the hint is the text's natural size.
    const QSizeF s = TextBlock::measure(m_text, m_style, std::numeric_limits<double>::infinity(), m_mode, font());
    return s.toSize();
}

QSize KitText::minimumSizeHint() const
{
    // Wrapped text asks for one line: its true height comes from heightForWidth at the width the
    // layout gives, never from whatever width the widget had before.
    return {0, sizeHint().height()};
}

int KitText::heightForWidth(int width) const
{
    // Rounded up so that a fraction of a pixel is not cut off: 30.2 becomes 31.
    return int(std::ceil(TextBlock::measure(m_text, m_style, width, m_mode, font()).height()));
}

void KitText::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Swaps left and right alignment in a right-to-left layout.
    TextBlock::paint(p, rect(), m_text, m_style, QStyle::visualAlignment(layoutDirection(), m_align), m_mode,
                     Qt::black, font());
}

}  // namespace qf
