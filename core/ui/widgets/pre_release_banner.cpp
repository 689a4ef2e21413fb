// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/widgets/pre_release_banner.h"

#include "core/ui/widgets/follow_resizes.h"
#include "core/ui/widgets/info_text_style.h"

#include <QPainter>

#include <cmath>

namespace qf {

// Draws a fixed text as a pill, centred near the bottom of its parent, and lets mouse events
// through. place() runs once here and is handed to followResizes() for the parent's later resizes.
// It takes its size from sizeHint(), whose padding paintEvent() removes again before drawing the
// text.
ExperimentalPreReleaseBanner::ExperimentalPreReleaseBanner(QWidget *stack) : QWidget(stack)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    if (stack)
        followResizes(stack, this, [this] { place(); });
    place();
}

QSize ExperimentalPreReleaseBanner::sizeHint() const
{
    const ScaleContext ctx = ScaleContext::from(this);
    const QMarginsF pad = InfoTextStyle::pillPadding(ctx);
    // The width of 1e6 leaves the text room for its natural size.
    const QSizeF t = TextBlock::measure(text(), InfoTextStyle::of(ctx), 1e6, TextBlock::Mode::Elide);
    return QSizeF(t.width() + pad.left() + pad.right(), t.height() + pad.top() + pad.bottom()).toSize();
}

void ExperimentalPreReleaseBanner::place()
{
    QWidget *stack = parentWidget();
    if (!stack)
        return;
    const ScaleContext ctx = ScaleContext::from(stack);
    const QSize s = sizeHint();
    // With a stack 800 high, a safe area of 34, of(10) = 10 and a pill 30 high, bottom is 756 and
    // top is 756 - 30 - 21 = 705.
    const double bottom = stack->height() - ctx.safeArea.bottom() - AppScale::of(ctx, 10);
    // Kept above the safe-area edge, then raised by 70 % of its own height.
    const double top = bottom - s.height() - 0.7 * s.height();
    setGeometry(int(std::lround((stack->width() - s.width()) / 2.0)), int(std::lround(top)), s.width(), s.height());
}

void ExperimentalPreReleaseBanner::paintEvent(QPaintEvent *)
{
    const ScaleContext ctx = ScaleContext::from(this);
    QPainter p(this);
    InfoTextStyle::paintPill(p, QRectF(rect()));
    TextBlock::paint(p, QRectF(rect()).marginsRemoved(InfoTextStyle::pillPadding(ctx)), text(),
                     InfoTextStyle::of(ctx), Qt::AlignCenter, TextBlock::Mode::Elide);
}

}  // namespace qf
