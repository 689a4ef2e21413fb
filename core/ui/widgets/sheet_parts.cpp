// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/widgets/sheet_parts.h"

#include "core/ui/widgets/app_scale.h"
#include "core/ui/widgets/info_text_style.h"
#include "core/ui/widgets/kit_icons.h"
#include "core/ui/widgets/kit_paint.h"
#include "core/ui/widgets/kit_line.h"
#include "core/ui/widgets/kit_palette.h"
#include "core/ui/widgets/kit_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace qf {

namespace {

// Supplies the pieces of a sheet below its header: an editable title, two painted tap buttons and
// a list of label and value rows. The buttons and rows draw their own text and icons, reading the
// scale anew for each size hint and paint. labelStyle() and valueStyle() serve both measuring and
// painting of a row, so its size hint fits what is drawn. DetailRowGroup stacks one
// DetailRowWidget per row under a heading. Right-to-left layouts are handled by mirroring
// positions inside the paint code.
TextStyle labelStyle(const ScaleContext &ctx)
{
    TextStyle s;
    s.fontSize = AppScale::of(ctx, 13);
    s.color = palette::color(palette::kGrey);
    return s;
}

TextStyle valueStyle(const ScaleContext &ctx)
{
    return InfoTextStyle::mono(palette::color(palette::kInk), AppScale::of(ctx, 13), 600);
}

}  // namespace

EditableTitleField::EditableTitleField(Params params, QWidget *parent) : QLineEdit(parent), m_params(std::move(params))
{
    const ScaleContext ctx = ScaleContext::from(parent);
    setFrame(false);
    setAttribute(Qt::WA_TranslucentBackground);
    setTextMargins(0, 0, 0, 0);
    TextStyle s;
    s.fontSize = AppScale::of(ctx, 24);
    s.weight = 700;
    s.letterSpacing = -0.5;
    setFont(s.font(font()));
    QPalette pal = palette();
    // A read-only field is also disabled below, so the disabled group needs the same colours or
    // the title would turn grey.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Text, palette::color(palette::kBrand));
        pal.setColor(group, QPalette::Base, Qt::transparent);
        pal.setColor(group, QPalette::PlaceholderText, QColor(0, 0, 0, 66));
    }
    setPalette(pal);
    setPlaceholderText(m_params.hintText.value_or(QString()));
    setReadOnly(m_params.readOnly);
    // Disabling as well as locking keeps a read-only title from taking focus or showing a text
    // cursor.
    setEnabled(!m_params.readOnly);
    setText(m_params.text);
    // Hands over the text as it stands in the field. m_params.text is left alone, as it records
    // what the caller last supplied and not what was typed.
    connect(this, &QLineEdit::returnPressed, this, [this] {
        if (m_params.onSubmitted)
            m_params.onSubmitted(text());
    });
}

void EditableTitleField::setSourceText(const QString &text)
{
    // Compares with the caller's last title, not with the field. If the source is A and the user
    // has typed B, another call with A leaves B in place.
    if (text == m_params.text)
        return;
    m_params.text = text;
    // setText() moves the cursor to the end and clears the undo history, so it is skipped when the
    // field already shows the new title.
    if (this->text() != text)
        setText(text);
}

PrimaryActionButton::PrimaryActionButton(const QString &label, std::function<void()> onTap, QWidget *parent)
    : TapArea(parent, std::move(onTap)), m_label(label)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The label is only painted, so assistive tools need it as the accessible name.
    setAccessibleName(label);
}

QSize PrimaryActionButton::sizeHint() const
{
    const ScaleContext ctx = ScaleContext::from(this);
    // The three extra pixels are not scaled. They lie below the box that paintEvent() fills: a box
    // of 52 gives a height of 55.
    return {px(AppScale::of(ctx, 200)), px(AppScale::of(ctx, 52)) + 3};
}

void PrimaryActionButton::paintEvent(QPaintEvent *)
{
    const ScaleContext ctx = ScaleContext::from(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double r = AppScale::of(ctx, 12);
    // Raised: the brand-tinted shadow takes the few pixels under the button.
    const QRectF box(0, 0, width(), AppScale::of(ctx, 52));
    kitpaint::paintBoxShadow(p, box, r, palette::withAlpha(palette::kBrand, 70), QPointF(0, 2), 4);
    p.setPen(Qt::NoPen);
    p.setBrush(palette::color(palette::kBrand));
    p.drawRoundedRect(box, r, r);
    // The pressed look is a faint white layer over the brand fill, drawn before the text so that
    // the label stays crisp.
    if (isPressed()) {
        p.setBrush(QColor(255, 255, 255, 36));
        p.drawRoundedRect(box, r, r);
    }
    TextStyle s;
    s.fontSize = AppScale::of(ctx, 15);
    s.weight = 700;
    s.letterSpacing = 0.5;
    s.color = Qt::white;
    const double icon = AppScale::of(ctx, 18);
    const double gap = AppScale::of(ctx, 8);
    // The huge width measures the label unshortened; the result is then capped so that icon, gap
    // and 32 of side room still fit. In a box of 300, with icon 18 and gap 8, a label may take 242
    // before it is cut.
    const double textW = std::min(TextBlock::measure(m_label, s, 1e6, TextBlock::Mode::Elide).width(),
                                  box.width() - icon - gap - AppScale::of(ctx, 32));
    // Centres label, gap and arrow as one block. With a label of 100 in a box of 300, left is 87
    // and the arrow starts at 195; right to left, the arrow starts at 87 and the label at 113.
    const double left = (box.width() - textW - gap - icon) / 2;
    // The arrow stands after the label in the reading direction and points along it.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double textLeft = rtl ? left + icon + gap : left;
    const double iconLeft = rtl ? left : left + textW + gap;
    TextBlock::paint(p, QRectF(textLeft, 0, textW, box.height()), m_label, s, Qt::AlignLeft | Qt::AlignVCenter,
                     TextBlock::Mode::Elide);
    kitpaint::paintTintedIcon(p, kiticons::arrowForward(), QRectF(iconLeft, box.center().y() - icon / 2, icon, icon),
                              Qt::white, rtl);
}

SecondaryActionButton::SecondaryActionButton(const QIcon &icon, std::function<void()> onTap, QWidget *parent,
                                             std::optional<QColor> color)
    : TapArea(parent, std::move(onTap)), m_icon(icon), m_color(color)
{
    setCursor(Qt::PointingHandCursor);
    // Fixed both ways, so the button stays square while an expanding neighbour takes the spare
    // width.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The ink fallback is looked up on each call and not stored at construction.
QColor SecondaryActionButton::color() const { return m_color.value_or(palette::color(palette::kInk)); }

QSize SecondaryActionButton::sizeHint() const
{
    const int side = px(AppScale::of(this, 52));
    return {side, side};
}

void SecondaryActionButton::paintEvent(QPaintEvent *)
{
    const ScaleContext ctx = ScaleContext::from(this);
    QPainter p(this);
    // The background is the icon's own colour at low opacity, 20 of 255, doubled to 40 while
    // pressed.
    kitpaint::fillRoundedRect(p, QRectF(rect()), AppScale::of(ctx, 12), palette::withAlpha(color(), isPressed() ? 40 : 20));
    const double s = AppScale::of(ctx, 22);
    kitpaint::paintTintedIcon(p, m_icon, QRectF(QPointF(width() / 2.0 - s / 2, height() / 2.0 - s / 2), QSizeF(s, s)),
                              color());
}

DetailRowWidget::DetailRowWidget(const DetailRow &row, QWidget *parent) : QWidget(parent), m_row(row)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Rounds down, so a width of 62 gives 10 dots and one of 5 gives none. Zero and negative widths,
// which occur when the texts fill the row, also give none.
int DetailRowWidget::leaderDotCount(double width) { return width > 0 ? int(std::floor(width / 6)) : 0; }

QSize DetailRowWidget::sizeHint() const
{
    const ScaleContext ctx = ScaleContext::from(this);
    const QSizeF l = TextBlock::measure(m_row.label, labelStyle(ctx), 1e6, TextBlock::Mode::Elide);
    const QSizeF v = TextBlock::measure(m_row.value, valueStyle(ctx), 1e6, TextBlock::Mode::Elide);
    // The extra 24 covers the two gaps and a short leader. At scale 1, a label of 80 and a value
    // of 60 ask for 164, which leaves 12 for two dots.
    return QSizeF(l.width() + v.width() + AppScale::of(ctx, 24), std::max(l.height(), v.height()) + AppScale::of(ctx, 6))
        .toSize();
}

// A minimum width of zero lets a narrow sheet squeeze the row and cut its texts, while the height
// still holds a full line.
QSize DetailRowWidget::minimumSizeHint() const { return {0, sizeHint().height()}; }

void DetailRowWidget::paintEvent(QPaintEvent *)
{
    const ScaleContext ctx = ScaleContext::from(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    const TextStyle ls = labelStyle(ctx);
    const TextStyle vs = valueStyle(ctx);
    const double gap = AppScale::of(ctx, 6);
    // The value is served first but gets at most half the row; the label takes what is left after
    // both gaps. In a row of 300, a value of 200 is cut to 150 and the label may use 138, leaving
    // no room for dots.
    const double valueW = std::min(TextBlock::measure(m_row.value, vs, 1e6, TextBlock::Mode::Elide).width(), r.width() / 2);
    const double labelW = std::min(TextBlock::measure(m_row.label, ls, 1e6, TextBlock::Mode::Elide).width(),
                                   r.width() - valueW - 2 * gap);
    // Laid out from the reading start: label first, value at the far end.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Takes a distance from the reading start and mirrors it when needed: in a row of 300, start 0
    // and width 100 give x = 0, or x = 200 right to left.
    const auto span = [&](double start, double w) {
        return QRectF(rtl ? r.width() - start - w : start, 0, w, r.height());
    };
    const Qt::Alignment startAlign = rtl ? Qt::AlignRight : Qt::AlignLeft;
    const Qt::Alignment endAlign = rtl ? Qt::AlignLeft : Qt::AlignRight;
    TextBlock::paint(p, span(0, labelW), m_row.label, ls, startAlign | Qt::AlignVCenter, TextBlock::Mode::Elide);
    TextBlock::paint(p, span(r.width() - valueW, valueW), m_row.value, vs, endAlign | Qt::AlignVCenter,
                     TextBlock::Mode::Elide);
    const double leaderLeft = labelW + gap;
    const double leaderW = r.width() - valueW - gap - leaderLeft;
    const int n = leaderDotCount(leaderW);
    const double dotW = AppScale::of(ctx, 2);
    const double dotH = AppScale::of(ctx, 1);
    const double space = AppScale::of(ctx, 2);
    // Spreads the remainder evenly: a leader of 100 holds 16 dots at a step of 6.25. The lower
    // bound of 1 avoids dividing by zero when there are no dots.
    const double step = leaderW / std::max(1, n);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 40));
    // Slightly below the middle, so the dots run near the foot of the vertically centred text.
    const double y = r.height() * 0.62;
    for (int i = 0; i < n; ++i) {
        const QRectF dot = span(leaderLeft + i * step + space, dotW);
        p.drawRect(QRectF(dot.left(), y, dotW, dotH));
    }
}

DetailRowGroup::DetailRowGroup(const QString &title, const QList<DetailRow> &rows, QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Without rows there is no layout and no child, so the title is left out too.
    if (rows.isEmpty()) {
        setFixedSize(0, 0);
        return;
    }
    const ScaleContext ctx = ScaleContext::from(parent);
    auto *column = new QVBoxLayout(this);
    const int side = px(AppScale::of(ctx, 16));
    column->setContentsMargins(side, px(AppScale::of(ctx, 12)), side, 0);
    column->setSpacing(px(AppScale::of(ctx, 4)));
    auto *head = new QHBoxLayout;
    head->setSpacing(px(AppScale::of(ctx, 8)));
    head->addWidget(makeKitLine(this, palette::color(palette::kBrand), px(AppScale::of(ctx, 14)), px(AppScale::of(ctx, 4))),
                    0, Qt::AlignVCenter);
    TextStyle ts;
    ts.fontSize = AppScale::of(ctx, 12);
    ts.weight = 900;
    ts.letterSpacing = 1.1;
    ts.color = palette::color(palette::kGrey);
    // The stretch gives the title all the width beside the accent bar, and a longer one is cut
    // rather than widening the sheet.
    head->addWidget(new KitText(title.toUpper(), ts, this, TextBlock::Mode::Elide), 1);
    column->addLayout(head);
    for (const DetailRow &r : rows)
        column->addWidget(new DetailRowWidget(r, this));
    column->addSpacing(px(AppScale::of(ctx, 8)));
    column->addWidget(makeKitLine(this, palette::color(palette::kDivider), 1));
}

}  // namespace qf
