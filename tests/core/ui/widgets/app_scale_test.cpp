// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/widgets/app_scale.h"
#include "core/ui/widgets/info_text_style.h"
#include "core/ui/widgets/kit_fonts.h"

#include <QFontInfo>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using qf::AppScale;
using qf::ScaleContext;

// Checks the scaling rules for text and layout, then the bundled monospace font. Most tests build
// a context by hand with this helper, so the arithmetic is tried without widgets; one reads the
// context from a real widget tree instead. Sizes grow by body / 14 * 0.85, and a missing body size
// counts as 14.
ScaleContext ctx(std::optional<double> body, double width = 1000, double topInset = 0)
{
    ScaleContext c;
    c.bodyFontSize = body;
    c.windowWidth = width;
    c.safeArea.setTop(topInset);
    return c;
}

TEST(AppScale, FactorFollowsTheBodySize)
{
    // With no body size the factor is 0.85, so 16 becomes 13.6, the same as for a body size of 14.
    EXPECT_DOUBLE_EQ(AppScale::of(ctx(std::nullopt), 16), 13.6);
    EXPECT_DOUBLE_EQ(AppScale::of(ctx(14), 16), 13.6);
    EXPECT_DOUBLE_EQ(AppScale::scale(ctx(std::nullopt)), 0.85);
    EXPECT_NEAR(AppScale::scale(ctx(16)), 16.0 / 14 * 0.85, 1e-12);
    EXPECT_NEAR(AppScale::scale(ctx(16)), 0.9714, 1e-4);
}

TEST(AppScale, WideSplitStartsAt800)
{
    struct Row {
        double width;
        bool wide;
        double drawer;
    };
    // The drawer's base width changes with the split, from 304 to 400, and is then scaled to 258.4
    // or 340. NaN compares false with everything, so an unknown width must end up narrow.
    const Row rows[] = {{799.9, false, 304 * 0.85},
                        {800, true, 400 * 0.85},
                        {std::numeric_limits<double>::quiet_NaN(), false, 304 * 0.85}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.width);
        EXPECT_EQ(AppScale::useWideSplit(ctx(std::nullopt, r.width)), r.wide);
        EXPECT_DOUBLE_EQ(AppScale::navDrawerWidth(ctx(std::nullopt, r.width)), r.drawer);
    }
}

TEST(AppScale, PageHeaderIncludesTheTopInset)
{
    const auto c = ctx(std::nullopt, 1000, 28);
    // The inset is added unscaled: 87.5 less 28 is 59.5, or 70 * 0.85, and 79 less 28 is 51, or 60
    // * 0.85.
    EXPECT_DOUBLE_EQ(AppScale::pageHeaderHeight(c), 87.5);
    EXPECT_DOUBLE_EQ(AppScale::pageHeaderGlassHeight(c), 79);
}

TEST(AppScale, StylesScaleSizesButNotSpacingOrLineHeight)
{
    // A body size of 28 doubles the factor to 1.7, so the label's font goes from 10.2 to 20.4
    // while its letter spacing stays at 1.5.
    for (double body : {14.0, 28.0}) {
        SCOPED_TRACE(body);
        const auto c = ctx(body);
        const double f = AppScale::scale(c);
        EXPECT_DOUBLE_EQ(*AppScale::sectionLabel(c).letterSpacing, 1.5);
        EXPECT_DOUBLE_EQ(*AppScale::sectionLabel(c).fontSize, 12 * f);
        EXPECT_EQ(*AppScale::sectionLabel(c).weight, 900);
        EXPECT_DOUBLE_EQ(*AppScale::body(c).height, 1.5);
        // Alpha runs from 0 to 255, so 204 is 80 percent.
        EXPECT_EQ(AppScale::metaLabel(c).color->alpha(), 204);
        EXPECT_EQ(AppScale::settingsGroupLabel(c).color->alpha(), 200);
        EXPECT_FALSE(AppScale::settingsButtonLabel(c).color.has_value());
        EXPECT_FALSE(AppScale::body(c).weight.has_value());
        EXPECT_TRUE(*AppScale::cardSubtitle(c).italic);
    }
    const auto c = ctx(std::nullopt);
    // The monospace variants are the value style with some fields replaced.
    const auto badge = AppScale::settingsBadgeLabel(c);
    EXPECT_EQ(badge.family, AppScale::metaValue(c).family);
    EXPECT_EQ(*badge.weight, 500);
    EXPECT_DOUBLE_EQ(*badge.fontSize, 11 * 0.85);
    EXPECT_EQ(AppScale::navSubtitle(c, true).color->alpha(), 217);
    EXPECT_EQ(*AppScale::navTitle(c, true).color, QColor(Qt::white));
    EXPECT_EQ(*AppScale::settingsIdentity(c, true).weight, 500);
    EXPECT_EQ(*AppScale::settingsIdentity(c, false).weight, 400);
}

TEST(AppScale, ContextComesFromTheNearestAncestor)
{
    // Declared first so that it is destroyed last. The child widgets are on the stack too, and
    // must detach before their parent would try to delete them.
    QWidget window;
    window.resize(820, 600);
    window.setProperty(ScaleContext::kBodyFontSizeProperty, 16.0);
    window.setProperty(ScaleContext::kSafeAreaProperty, QVariant::fromValue(QMarginsF(0, 28, 0, 0)));
    QWidget page(&window);
    QWidget inner(&page);
    const auto c = ScaleContext::from(&inner);
    EXPECT_EQ(c.bodyFontSize, 16.0);
    EXPECT_DOUBLE_EQ(c.windowWidth, 820);
    EXPECT_DOUBLE_EQ(c.safeArea.top(), 28);
    // The nearer ancestor now wins over the window's 16.
    page.setProperty(ScaleContext::kBodyFontSizeProperty, 14.0);
    EXPECT_EQ(ScaleContext::from(&inner).bodyFontSize, 14.0);
    // A null widget gives no body size, which the scale treats as 14.
    EXPECT_FALSE(ScaleContext::from(nullptr).bodyFontSize.has_value());
}

TEST(KitFonts, BundledMonospaceFaceResolvesInEveryWeight)
{
    const QString family = qf::monoFontFamily();
    EXPECT_EQ(family, QStringLiteral("Roboto Mono"));
    for (int weight : {400, 500, 600, 700}) {
        SCOPED_TRACE(weight);
        const QFont f = qf::InfoTextStyle::mono(Qt::black, 13, weight).font();
        // QFontInfo reports the font actually matched, not the one requested, so a silent fallback
        // to another family or weight would show here.
        const QFontInfo info(f);
        EXPECT_EQ(info.family(), family);
        EXPECT_TRUE(info.fixedPitch());
        EXPECT_EQ(info.weight(), weight);
    }
}

}  // namespace
