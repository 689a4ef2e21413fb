// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/widgets/info_text_style.h"

#include "core/ui/widgets/kit_fonts.h"

#include <QPainter>

namespace qf {

// Builds the styles for text laid over the chart and the pill that goes behind it. of() gets its
// base from mono() and then sets the glow.
TextStyle InfoTextStyle::of(const ScaleContext &c, const Options &options)
{
    // A font size given in the options is used as it stands; only the default of 15 goes through
    // the scale.
    TextStyle s = mono(Qt::black, options.fontSize.value_or(AppScale::of(c, 15)), options.fontWeight);
    // Only unset shadows get the glow: a list that is set but empty draws none.
    s.shadows = options.shadows.value_or(QList<TextShadow>{TextShadow{Qt::white, QPointF(0, 0), 10}});
    return s;
}

TextStyle InfoTextStyle::mono(const QColor &color, double fontSize, std::optional<int> fontWeight,
                              std::optional<double> height)
{
    TextStyle s;
    s.family = monoFontFamily();
    s.color = color;
    s.fontSize = fontSize;
    s.weight = fontWeight;
    s.height = height;
    return s;
}

void InfoTextStyle::paintPill(QPainter &p, const QRectF &rect)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(pillColor());
    p.drawRoundedRect(rect, kPillRadius, kPillRadius);
    p.restore();
}

QMarginsF InfoTextStyle::pillPadding(const ScaleContext &c)
{
    return {AppScale::of(c, 8), AppScale::of(c, 4), AppScale::of(c, 8), AppScale::of(c, 4)};
}

}  // namespace qf
