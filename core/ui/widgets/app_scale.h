// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/ui/widgets/text_style.h"

#include <QMarginsF>

#include <cmath>
#include <optional>

class QWidget;

namespace qf {

// A scaled length in whole logical pixels, for widget geometry.
inline int px(double scaled) { return int(std::lround(scaled)); }

// What the interface's sizes depend on, read afresh from a widget's surroundings each time:
// the theme's body text size, the window's size and its safe-area insets.
struct ScaleContext {
    // Dynamic properties looked up on the widget and then its ancestors (the nearest wins), so a
    // window or a page can set its own theme.
    static constexpr const char *kBodyFontSizeProperty = "qfBodyFontSize";  // double, logical px
    static constexpr const char *kSafeAreaProperty = "qfSafeAreaInsets";    // QMarginsF

    std::optional<double> bodyFontSize;  // the theme's medium body text size; unset means 14
    double windowWidth = 0;              // logical pixels; may be NaN
    double windowHeight = 0;
    QMarginsF safeArea;

    static ScaleContext from(const QWidget *widget);
};

// Every size in the interface is a design value times one factor, 0.85 * body size / 14.
class AppScale {
public:
    static constexpr double kWideSplitMinWidth = 800;

    static double unit(const ScaleContext &c);
    static double of(const ScaleContext &c, double designValue);
    static double of(const QWidget *w, double designValue);
    static double scale(const ScaleContext &c);
    static bool useWideSplit(const ScaleContext &c);

    // Layout metrics.
    static double navDrawerWidth(const ScaleContext &c);
    static double navItemGap(const ScaleContext &c);
    static double navIconGap(const ScaleContext &c);
    static double navIconSize(const ScaleContext &c);
    static double navRadius(const ScaleContext &c);
    static QMarginsF navItemPadding(const ScaleContext &c);
    static double pageHeaderHeight(const ScaleContext &c);
    static double pageHeaderGlassHeight(const ScaleContext &c);
    static QMarginsF settingsCardPadding(const ScaleContext &c);
    static QMarginsF settingsHeaderPadding(const ScaleContext &c);
    static double settingsChevronSize(const ScaleContext &c);
    static double settingsMenuButtonMinWidth(const ScaleContext &c);

    // Text styles; letter spacing and line height are never scaled.
    static TextStyle pageTitle(const ScaleContext &c);
    static TextStyle cardTitle(const ScaleContext &c);
    static TextStyle cardSubtitle(const ScaleContext &c);
    static TextStyle body(const ScaleContext &c);
    static TextStyle bodySecondary(const ScaleContext &c);
    static TextStyle caption(const ScaleContext &c);
    static TextStyle captionStrong(const ScaleContext &c);
    static TextStyle tip(const ScaleContext &c);
    static TextStyle link(const ScaleContext &c);
    static TextStyle sectionLabel(const ScaleContext &c);
    static TextStyle metaLabel(const ScaleContext &c);
    static TextStyle metaValue(const ScaleContext &c);
    static TextStyle settingsLabel(const ScaleContext &c);
    static TextStyle settingsMetaSecondary(const ScaleContext &c);
    static TextStyle settingsBadgeLabel(const ScaleContext &c);
    static TextStyle settingsGroupLabel(const ScaleContext &c);
    static TextStyle settingsFieldValue(const ScaleContext &c);
    static TextStyle settingsButtonLabel(const ScaleContext &c);
    static TextStyle settingsIdentity(const ScaleContext &c, bool emphasised);
    static TextStyle navTitle(const ScaleContext &c, bool selected);
    static TextStyle navSubtitle(const ScaleContext &c, bool selected);
};

// A design length scaled for a widget's surroundings, in whole logical pixels.
inline int px(const QWidget *w, double design) { return px(AppScale::of(w, design)); }

}  // namespace qf
