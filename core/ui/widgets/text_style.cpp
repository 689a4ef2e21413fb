// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/widgets/text_style.h"

#include "core/ui/widgets/kit_paint.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QTextLayout>

#include <cmath>
#include <memory>

namespace qf {

namespace {

// Turns text styles into fonts and line heights, and uses these to measure and paint text. Styles
// are plain values: merged and the with methods return changed copies. measure and paint both go
// through layOut, so the same width, mode and base font give the same line breaks in both. paint
// then aligns the lines and draws the blurred shadows first, so that the text lies on top.
template <typename T>
void take(std::optional<T> &into, const std::optional<T> &from)
{
    if (from)
        into = from;
}

// A copy of style with one field set.
template <typename T, typename V>
TextStyle withField(TextStyle style, std::optional<T> TextStyle::*field, V value)
{
    // V is deduced apart from T, so callers pass a plain value and this assignment wraps it in the
    // optional.
    style.*field = std::move(value);
    return style;
}

// font() divides by this to turn pixels into points: at 96, the default 14 pixels become 14 * 72 /
// 96 = 10.5 points. Without a primary screen 96 is assumed.
double logicalDpi()
{
    const QScreen *s = QGuiApplication::primaryScreen();
    return s ? s->logicalDotsPerInchY() : 96.0;
}

// Lines of text laid out in the style; y positions follow the style's line height.
struct Lines {
    // QTextLayout cannot be copied, so it is held by pointer to let Lines be returned by value.
    std::unique_ptr<QTextLayout> layout;
    double lineHeight = 0;
    double width = 0;
    int count = 0;
};

// A maxWidth that is zero, negative or not finite means no limit: Elide cuts nothing, and Wrap
// lines get a width of 1e6, so in practice they end only at the line separators.
Lines layOut(const QString &text, const TextStyle &style, double maxWidth, TextBlock::Mode mode,
             const QFont &base)
{
    Lines out;
    const QFont font = style.font(base);
    const QFontMetricsF fm(font);
    QString shown = text;
    if (mode == TextBlock::Mode::Wrap) {
        shown.replace(QLatin1Char('\n'), QChar::LineSeparator);  // the layout breaks only at these
    } else {
        // Newlines are replaced before eliding, so the width is checked on the single line that
        // will be drawn.
        shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
        if (maxWidth > 0 && std::isfinite(maxWidth))
            shown = fm.elidedText(shown, Qt::ElideRight, maxWidth);
    }
    out.layout = std::make_unique<QTextLayout>(shown, font);
    QTextOption opt;
    opt.setWrapMode(mode == TextBlock::Mode::Wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere
                                                  : QTextOption::NoWrap);
    out.layout->setTextOption(opt);
    out.lineHeight = style.lineHeight(base);
    out.layout->beginLayout();
    double y = 0;
    for (;;) {
        QTextLine line = out.layout->createLine();
        if (!line.isValid())
            break;
        if (mode == TextBlock::Mode::Wrap && maxWidth > 0 && std::isfinite(maxWidth))
            line.setLineWidth(maxWidth);
        else
            line.setLineWidth(1e6);
        // Spread the extra leading of a tall line evenly above and below the glyphs.
        const double glyphs = line.ascent() + line.descent();
        // With a line height of 24 and glyphs 16 tall, the line starts 4 below y. A line height
        // smaller than the glyphs makes the offset negative and lets neighbouring lines overlap.
        line.setPosition(QPointF(0, y + (out.lineHeight - glyphs) / 2));
        // The natural width is the extent of the text itself; the line's set width could be the
        // 1e6 used for no limit.
        out.width = std::max(out.width, line.naturalTextWidth());
        y += out.lineHeight;
        ++out.count;
    }
    out.layout->endLayout();
    return out;
}

}  // namespace

TextStyle TextStyle::merged(const TextStyle &over) const
{
    TextStyle r = *this;
    take(r.fontSize, over.fontSize);
    take(r.weight, over.weight);
    take(r.color, over.color);
    take(r.italic, over.italic);
    take(r.height, over.height);
    take(r.letterSpacing, over.letterSpacing);
    take(r.family, over.family);
    take(r.underlineColor, over.underlineColor);
    // underline is a plain bool with no unset state, so over can switch it on but not off.
    // Likewise an empty shadow list in over keeps ours, and a filled one replaces the whole list.
    r.underline = r.underline || over.underline;
    if (!over.shadows.isEmpty())
        r.shadows = over.shadows;
    return r;
}

TextStyle TextStyle::withColor(const QColor &c) const { return withField(*this, &TextStyle::color, c); }
TextStyle TextStyle::withSize(double px) const { return withField(*this, &TextStyle::fontSize, px); }
TextStyle TextStyle::withWeight(int w) const { return withField(*this, &TextStyle::weight, w); }
TextStyle TextStyle::withHeight(double h) const { return withField(*this, &TextStyle::height, h); }
TextStyle TextStyle::withLetterSpacing(double px) const { return withField(*this, &TextStyle::letterSpacing, px); }

// Unset fields keep what base has, with two exceptions: an unset size becomes 14 pixels, and the
// underline is set from the style either way.
QFont TextStyle::font(const QFont &base) const
{
    QFont f = base;
    if (family)
        f.setFamilies({*family});
    // Point sizes keep fractional pixel sizes; widgets draw at the screen's logical DPI.
    f.setPointSizeF(fontSize.value_or(14.0) * 72.0 / logicalDpi());
    if (weight)
        f.setWeight(QFont::Weight(*weight));
    if (italic)
        f.setItalic(*italic);
    if (letterSpacing)
        f.setLetterSpacing(QFont::AbsoluteSpacing, *letterSpacing);
    f.setUnderline(underline);
    return f;
}

double TextStyle::lineHeight(const QFont &base) const
{
    // A height of 1.5 at 14 pixels gives 21. Without a height, the metrics of the resolved font
    // decide.
    if (height)
        return *height * fontSize.value_or(14.0);
    return QFontMetricsF(font(base)).height();
}

QSizeF TextBlock::measure(const QString &text, const TextStyle &style, double maxWidth, Mode mode,
                          const QFont &base)
{
    const Lines l = layOut(text, style, maxWidth, mode, base);
    // Rounding up keeps a width of 40.2 from becoming 40, which would wrap or cut the text when it
    // is painted. At least one line's height is reserved.
    return {std::ceil(l.width), std::ceil(l.lineHeight * std::max(1, l.count))};
}

void TextBlock::paint(QPainter &p, const QRectF &rect, const QString &text, const TextStyle &style,
                      Qt::Alignment align, Mode mode, const QColor &fallbackColor, const QFont &base)
{
    const Lines l = layOut(text, style, rect.width(), mode, base);
    const double total = l.lineHeight * l.count;
    double top = rect.top();
    // Text taller than the rectangle spills out evenly when centred: 60 in a height of 40 starts
    // 10 above the top. Without a vertical flag the text starts at the top.
    if (align & Qt::AlignVCenter)
        top += (rect.height() - total) / 2;
    else if (align & Qt::AlignBottom)
        top += rect.height() - total;

    auto draw = [&](QPainter &painter, QPointF origin, const QColor &c) {
        painter.setPen(c);
        for (int i = 0; i < l.layout->lineCount(); ++i) {
            const QTextLine line = l.layout->lineAt(i);
            double x = 0;
            // In the layout each line starts at x 0, so each is shifted by its own free space: a
            // 60 wide line in 100 leaves 40 and is centred at x 20.
            const double free = rect.width() - line.naturalTextWidth();
            if (align & Qt::AlignHCenter)
                x = free / 2;
            else if (align & Qt::AlignRight)
                x = free;
            line.draw(&painter, origin + QPointF(x, 0));
        }
    };

    const QPointF origin(rect.left(), top);
    for (const TextShadow &s : style.shadows) {
        const double sigma = kitpaint::sigmaForBlurRadius(s.blurRadius);
        // Room for the blur to fade out on each side: a radius of 10 gives sigma 6.27, three
        // sigmas are 18.81, and the margin is 20.
        const double m = std::ceil(sigma * 3) + 1;
        const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
        const QSizeF size(rect.width() + 2 * m, std::max(total, rect.height()) + 2 * m);
        QImage img((size * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        // An image that is empty or cannot be allocated costs only this shadow; the text is still
        // painted.
        if (img.isNull())
            continue;
        img.fill(Qt::transparent);
        {
            // The scope ends this painter before blurImage changes the same pixels.
            QPainter ip(&img);
            ip.setRenderHint(QPainter::TextAntialiasing);
            ip.scale(dpr, dpr);
            draw(ip, QPointF(m, m + (top - rect.top())), s.color);
        }
        // The image holds device pixels, so sigma is scaled too. The ratio is set on the image
        // afterwards, so that drawImage shows it at its logical size.
        kitpaint::blurImage(img, sigma * dpr);
        img.setDevicePixelRatio(dpr);
        p.drawImage(rect.topLeft() + s.offset - QPointF(m, m), img);
    }
    // The font draws the underline in the text colour; the kit's links use one colour for both.
    draw(p, origin, style.colorOr(fallbackColor));
}

}  // namespace qf
