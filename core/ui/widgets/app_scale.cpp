// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/widgets/app_scale.h"

#include "core/ui/widgets/kit_fonts.h"
#include "core/ui/widgets/kit_palette.h"

#include <QVariant>
#include <QWidget>

#include <cmath>

namespace qf {

namespace {

// Turns design lengths into logical pixels and text styles for the surroundings a widget sits in.
// ScaleContext::from searches the parent chain for a body font size and safe-area insets and adds
// the window's size; AppScale::of then multiplies a design value by the one factor that follows
// from the body size, and the metrics and text styles take their lengths from it. Nothing is
// cached here, so a caller that keeps a context also keeps its old sizes until it takes a new one.
QVariant inherited(const QWidget *w, const char *name)
{
    for (; w; w = w->parentWidget()) {
        // A property that was never set comes back invalid, which sends the search on to the
        // parent. The first valid value ends it, even one of the wrong type: the caller then falls
        // back to its default and does not try a farther ancestor.
        const QVariant v = w->property(name);
        if (v.isValid())
            return v;
    }
    return {};
}

TextStyle style(double size, std::optional<int> weight, QColor color)
{
    TextStyle s;
    s.fontSize = size;
    s.weight = weight;
    s.color = color;
    return s;
}

}  // namespace

ScaleContext ScaleContext::from(const QWidget *widget)
{
    // With no widget the context keeps its defaults: body size unset (so 14), zero window width
    // (so the single-pane layout) and no insets.
    ScaleContext c;
    if (!widget)
        return c;
    const QVariant body = inherited(widget, kBodyFontSizeProperty);
    bool ok = false;
    const double size = body.toDouble(&ok);
    // Text that is not a number, zero, negative, infinite and NaN sizes are ignored here, because
    // this value multiplies every design length and would collapse or blow up the whole layout.
    if (ok && size > 0 && std::isfinite(size))
        c.bodyFontSize = size;
    const QVariant insets = inherited(widget, kSafeAreaProperty);
    if (insets.canConvert<QMarginsF>())
        c.safeArea = insets.value<QMarginsF>();
    const QWidget *window = widget->window();
    // For a widget without a parent, window() is the widget itself, so its own size is used.
    c.windowWidth = window->width();
    c.windowHeight = window->height();
    return c;
}

double AppScale::unit(const ScaleContext &c) { return c.bodyFontSize.value_or(14.0); }

double AppScale::of(const ScaleContext &c, double designValue)
{
    // At body size 14 a design value of 40 gives 40 * 1 * 0.85 = 34; at body size 21 it gives 40 *
    // 1.5 * 0.85 = 51.
    return designValue * (unit(c) / 14.0) * 0.85;
}

double AppScale::of(const QWidget *w, double designValue)
{
    return of(ScaleContext::from(w), designValue);
}

double AppScale::scale(const ScaleContext &c) { return of(c, 1); }

bool AppScale::useWideSplit(const ScaleContext &c)
{
    // A NaN width compares false, so it takes the single-pane layout.
    return c.windowWidth >= kWideSplitMinWidth;
}

// The split is chosen from the unscaled window width, and only the result is scaled: at body size
// 14 the drawer is 340 from a width of 800 up and 258.4 below it.
double AppScale::navDrawerWidth(const ScaleContext &c) { return of(c, useWideSplit(c) ? 400 : 304); }
double AppScale::navItemGap(const ScaleContext &c) { return of(c, 8); }
double AppScale::navIconGap(const ScaleContext &c) { return of(c, 16); }
double AppScale::navIconSize(const ScaleContext &c) { return of(c, 22); }
double AppScale::navRadius(const ScaleContext &c) { return of(c, 12); }

QMarginsF AppScale::navItemPadding(const ScaleContext &c)
{
    return {of(c, 20), of(c, 16), of(c, 20), of(c, 16)};
}

double AppScale::pageHeaderHeight(const ScaleContext &c)
{
    // The top inset is already in logical pixels, so it is added unscaled. At body size 14 with an
    // inset of 24 this is 8.5 + 34 + 24 + 17 = 83.5.
    return of(c, 10) + of(c, 40) + c.safeArea.top() + of(c, 20);
}

// Derived from the full height, so the two stay 10 design units apart when either the inset or the
// body size changes: 83.5 becomes 75 in the example above.
double AppScale::pageHeaderGlassHeight(const ScaleContext &c) { return pageHeaderHeight(c) - of(c, 10); }

QMarginsF AppScale::settingsCardPadding(const ScaleContext &c)
{
    return {of(c, 16), of(c, 12), of(c, 16), of(c, 12)};
}

QMarginsF AppScale::settingsHeaderPadding(const ScaleContext &c) { return {of(c, 4), 0, of(c, 4), of(c, 12)}; }
double AppScale::settingsChevronSize(const ScaleContext &c) { return of(c, 24); }
double AppScale::settingsMenuButtonMinWidth(const ScaleContext &c) { return of(c, 80); }

TextStyle AppScale::pageTitle(const ScaleContext &c) { return style(of(c, 22), 700, palette::color(palette::kInk)); }
TextStyle AppScale::cardTitle(const ScaleContext &c) { return style(of(c, 16), 700, palette::color(palette::kInk)); }

TextStyle AppScale::cardSubtitle(const ScaleContext &c)
{
    TextStyle s = style(of(c, 14), std::nullopt, palette::color(palette::kGrey));
    s.italic = true;
    s.height = 1.4;
    return s;
}

TextStyle AppScale::body(const ScaleContext &c)
{
    return style(of(c, 15), std::nullopt, palette::color(palette::kInk)).withHeight(1.5);
}

TextStyle AppScale::bodySecondary(const ScaleContext &c)
{
    return style(of(c, 15), std::nullopt, palette::color(palette::kGrey)).withHeight(1.5);
}

TextStyle AppScale::caption(const ScaleContext &c)
{
    return style(of(c, 14), std::nullopt, palette::color(palette::kGrey)).withHeight(1.4);
}

TextStyle AppScale::captionStrong(const ScaleContext &c) { return style(of(c, 14), 600, palette::color(palette::kGrey)); }

TextStyle AppScale::tip(const ScaleContext &c)
{
    return style(of(c, 14), 500, palette::color(palette::kBrand)).withHeight(1.4);
}

TextStyle AppScale::link(const ScaleContext &c)
{
    TextStyle s = style(of(c, 14), 600, palette::color(palette::kBrand));
    s.underline = true;
    s.underlineColor = palette::color(palette::kBrand);
    return s;
}

TextStyle AppScale::sectionLabel(const ScaleContext &c)
{
    return style(of(c, 12), 900, palette::color(palette::kGrey)).withLetterSpacing(1.5);
}

TextStyle AppScale::metaLabel(const ScaleContext &c)
{
    return style(of(c, 11), 700, palette::withAlpha(palette::kGrey, 204)).withLetterSpacing(0.5);
}

TextStyle AppScale::metaValue(const ScaleContext &c)
{
    TextStyle s = style(of(c, 13), 400, palette::color(palette::kInk));
    s.family = monoFontFamily();
    return s;
}

TextStyle AppScale::settingsLabel(const ScaleContext &c) { return style(of(c, 16), 600, palette::color(palette::kInk)); }

TextStyle AppScale::settingsMetaSecondary(const ScaleContext &c)
{
    // Starting from metaValue keeps its monospaced family and weight; only size and colour are
    // replaced, so a change to metaValue shows here too.
    return metaValue(c).withSize(of(c, 12)).withColor(palette::color(palette::kGrey));
}

TextStyle AppScale::settingsBadgeLabel(const ScaleContext &c)
{
    return metaValue(c).withSize(of(c, 11)).withWeight(500).withColor(palette::color(palette::kGrey));
}

TextStyle AppScale::settingsGroupLabel(const ScaleContext &c)
{
    return style(of(c, 12), 600, palette::withAlpha(palette::kGrey, 200)).withLetterSpacing(0.2);
}

TextStyle AppScale::settingsFieldValue(const ScaleContext &c)
{
    TextStyle s = style(of(c, 13), 500, palette::color(palette::kInk));
    s.family = monoFontFamily();
    s.letterSpacing = 0.2;
    return s;
}

TextStyle AppScale::settingsButtonLabel(const ScaleContext &c)
{
    // No colour is set, unlike in the other styles, so the default of TextStyle stands until a
    // caller picks one.
    TextStyle s;
    s.fontSize = of(c, 13);
    s.weight = 700;
    s.letterSpacing = 0.3;
    return s;
}

TextStyle AppScale::settingsIdentity(const ScaleContext &c, bool emphasised)
{
    return style(of(c, 14), emphasised ? 500 : 400, palette::color(palette::kInk));
}

TextStyle AppScale::navTitle(const ScaleContext &c, bool selected)
{
    return style(of(c, 16), 600, selected ? QColor(Qt::white) : palette::color(palette::kInk)).withLetterSpacing(0.3);
}

TextStyle AppScale::navSubtitle(const ScaleContext &c, bool selected)
{
    // 0.85 * 255 is 216.75, which rounds to an alpha of 217; a plain cast would cut it to 216.
    const QColor colour = selected ? QColor(255, 255, 255, int(std::lround(0.85 * 255)))
                                   : palette::color(palette::kGrey);
    return metaValue(c).withSize(of(c, 12)).withColor(colour);
}

}  // namespace qf
