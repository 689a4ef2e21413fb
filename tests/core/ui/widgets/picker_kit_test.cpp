// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/widgets/picker_kit.h"

#include "core/ui/widgets/app_scale.h"
#include "tests/support/test_util.h"

#include <QPainter>
#include <QPixmap>
#include <QTest>

#include <gtest/gtest.h>

namespace qf::test {
namespace {

// Exercises the picker widgets on a shown 400 by 300 host that each fixture test shares with the
// widgets it builds. Trigger and option buttons are checked through what they report (label, icon,
// fill, box size), through simulated clicks that bump a counter, and through a few sampled pixels.
// Rail geometry is first computed from plain parameters without a widget, and a real rail then
// shows how a badge raises its tooltip. Fades and tooltip timeouts need a running event loop, so
// those checks poll with a time limit instead of reading the state once.
QIcon solidIcon(Qt::GlobalColor c)
{
    QPixmap pm(8, 8);
    pm.fill(c);
    return QIcon(pm);
}

// A stack at a scale factor of exactly 1, so design values read as logical pixels.
class PickerKitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Sizes follow the body font size, with a factor of 0.85 at 14, so 14 / 0.85 (about 16.47)
        // brings the factor to 1. It is set on the parent before a test builds a child there.
        stack.setProperty(ScaleContext::kBodyFontSizeProperty, 14 / 0.85);
        stack.resize(400, 300);
        stack.show();
    }
    QWidget stack;
};

TEST_F(PickerKitTest, TheTriggerShowsItsLabelOnlyWhileActiveAndFadesItsFill)
{
    const QIcon icon = solidIcon(Qt::red);
    const QIcon active = solidIcon(Qt::green);
    const struct {
        const char *name;
        bool isActive;
        std::optional<QString> label;
        std::optional<QIcon> activeIcon;
        std::optional<QString> shownLabel;
        // Null stands for "no icon at all", which is expected when the label takes the icon's
        // place.
        const QIcon *shownIcon;
    } rows[] = {
        {"active with a label", true, QStringLiteral("3/14"), active, QStringLiteral("3/14"), nullptr},
        {"active, empty label", true, QString(), active, std::nullopt, &active},
        {"active, no active icon", true, QString(), std::nullopt, std::nullopt, &icon},
        {"inactive with a label", false, QStringLiteral("3/14"), active, std::nullopt, &icon},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        PickerTriggerButton b({r.label, icon, r.activeIcon, r.isActive, {}}, &stack);
        EXPECT_EQ(b.shownLabel(), r.shownLabel);
        // QIcon has no equality operator. Copies of one icon share its cache key, so the keys tell
        // which icon was picked, and a default QIcon gives the key for none.
        EXPECT_EQ(b.shownIcon().cacheKey(), r.shownIcon ? r.shownIcon->cacheKey() : QIcon().cacheKey());
        // A newly built button has the fill of its state at once; the fade belongs to later
        // changes.
        EXPECT_EQ(b.shownFill(), r.isActive ? pickerkit::brandFill() : pickerkit::darkFill());
        EXPECT_EQ(b.boxSize(), QSize(50, 40));
    }

    int taps = 0;
    PickerTriggerButton b({QStringLiteral("3/14"), icon, std::nullopt, false, [&] { ++taps; }}, &stack);
    // The box ends at x = 400, the stack's right edge, so the halo runs on to 402. A child's
    // geometry may reach past its parent.
    b.setBoxGeometry(QRect(350, 100, 50, 40));
    EXPECT_EQ(b.geometry(), QRect(348, 98, 54, 44)) << "a 2-pixel halo on every side";
    // The point (0, 0) lies in the halo, since the box starts at (2, 2) inside the button.
    QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(0, 0));
    EXPECT_EQ(taps, 1);

    // setParams takes a whole parameter set, so the current one is copied and one field changed;
    // the label, icon and tap handler stay as they were.
    auto p = b.params();
    p.isActive = true;
    b.setParams(p);
    EXPECT_EQ(b.shownFill(), pickerkit::darkFill()) << "the fill moves, it does not jump";
    ASSERT_TRUE(waitUntil([&] { return b.shownFill() == pickerkit::brandFill(); }, 2000));
    // Rounded on the left only: the top-left corner pixel is clear, the top-right one filled.
    const QImage shot = b.child()->grab().toImage();
    // Compares channels instead of an exact colour, so blending and rounding do not matter. A
    // clear pixel has equal channels and counts as not brand.
    const auto isBrand = [](QColor c) { return c.blue() - c.red() > 80; };
    EXPECT_FALSE(isBrand(shot.pixelColor(0, 0)));
    EXPECT_TRUE(isBrand(shot.pixelColor(shot.width() - 1, 0)));
    EXPECT_TRUE(isBrand(shot.pixelColor(0, shot.height() / 2)));
}

TEST_F(PickerKitTest, OptionButtonsFillBySelectionAndHighlight)
{
    const ScaleContext ctx = ScaleContext::from(&stack);
    // A highlight outranks a selection: with both set the fill stays dark and the brand colour
    // moves to the border.
    const struct {
        bool selected, highlighted;
        QColor fill;
        bool border;
    } rows[] = {
        {false, false, pickerkit::darkFill(), false},
        {true, false, pickerkit::brandFill(), false},
        {false, true, pickerkit::darkFill(), true},
        {true, true, pickerkit::darkFill(), true},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(testing::Message() << r.selected << r.highlighted);
        const auto look = PickerOptionButton::lookFor(ctx, r.selected, r.highlighted);
        EXPECT_EQ(look.fill, r.fill);
        EXPECT_EQ(look.border.has_value(), r.border);
        if (r.border) {
            EXPECT_EQ(*look.border, pickerkit::brandFill());
            EXPECT_EQ(look.borderWidth, 2);
        }
    }
    // Painted as looked up: a brand ring around a dark middle.
    QImage img(60, 40, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        // The text is empty so that no glyph covers the centre pixel sampled below.
        PickerOptionButton::paint(p, ctx, QRectF(0, 0, 60, 40), QString(), true, true);
    }
    // Row 1 lies within the 2-pixel border at the top edge, while (30, 20) is the middle of the 60
    // by 40 box.
    EXPECT_GT(img.pixelColor(30, 1).blue(), 100);
    EXPECT_LT(img.pixelColor(30, 20).blue(), 40);

    int taps = 0;
    PickerOptionButton option({QStringLiteral("SST"), true, false, [&] { ++taps; }, 120, std::nullopt}, &stack);
    EXPECT_EQ(option.boxSize(), QSize(120, 40));
    // The click goes to the inner box in its own coordinates, where (60, 20) is the centre of 120
    // by 40.
    QTest::mouseClick(option.child(), Qt::LeftButton, {}, QPoint(60, 20));
    EXPECT_EQ(taps, 1);
    PickerSubOptionButton sub(QStringLiteral("MODIS"), true, {}, 100, &stack);
    EXPECT_EQ(sub.boxSize(), QSize(100, 30));
    EXPECT_FALSE(sub.params().isHighlighted);

    // Shares the counter with the option button above, so its click takes the count from 1 to 2.
    PickerCloseButton close([&] { ++taps; }, &stack);
    EXPECT_EQ(close.boxSize(), QSize(40, 40));
    EXPECT_EQ(close.params().text, QStringLiteral("✕"));
    EXPECT_FALSE(close.params().icon);
    QTest::mouseClick(close.child(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(taps, 2);
}

TEST_F(PickerKitTest, RailSegmentsLineUpWithTheirRows)
{
    PickerRail::Params p;
    p.rowHeight = 30;
    p.rowGap = 2;
    p.width = 20;
    p.badgeSize = 20;
    p.lineWidth = 3;
    p.badgeInset = 20;

    EXPECT_EQ(PickerRail::layoutFor(p).size, QSizeF(20, 0)) << "no segments: an empty box as wide as the rail";

    // The first field is the number of rows a segment spans, here 3 and then 1.
    p.segments = {RailSegment{3, {}, {}, QStringLiteral("28°C"), QStringLiteral("12°C")},
                  RailSegment{1, {}, {}, QString(), QString()}};
    const auto layout = PickerRail::layoutFor(p);
    ASSERT_EQ(layout.segments.size(), 2);
    const auto &three = layout.segments[0];
    // Three rows of 30 and two gaps of 2 make 94; the width is the rail's 20 plus the badge inset
    // of 20.
    EXPECT_EQ(three.box, QRectF(0, 0, 40, 94));
    // A badge is centred in its row: (30 - 20) / 2 = 5. The last row starts at 2 * (30 + 2) = 64,
    // so the bottom badge sits at 69.
    EXPECT_EQ(three.topBadge, QRectF(20, 5, 20, 20));
    EXPECT_EQ(three.bottomBadge, QRectF(20, 69, 20, 20));
    ASSERT_TRUE(three.line);
    // The line joins the badges: it starts where the top one ends, 5 + 20 = 25, and stops where
    // the bottom one starts, 69.
    EXPECT_EQ(three.line->top(), 25);
    EXPECT_EQ(three.line->bottom(), 94 - 25);
    EXPECT_EQ(three.line->width(), 3);
    EXPECT_EQ(three.line->center().x(), three.topBadge.center().x());

    const auto &one = layout.segments[1];
    // The next segment starts one row gap below the first: 94 + 2 = 96. With its 30 pixels the
    // whole layout ends at 126.
    EXPECT_EQ(one.box, QRectF(0, 96, 40, 30));
    EXPECT_EQ(one.topBadge, one.bottomBadge) << "both badges on the one row";
    EXPECT_FALSE(one.line);
    EXPECT_EQ(layout.size, QSizeF(40, 126));
}

TEST_F(PickerKitTest, ALabelledBadgeShowsItsTooltipAboveOnATap)
{
    PickerRail::Params p{{RailSegment{2, {}, {}, QStringLiteral("28°C"), QString()}}, 30, 2, 20, 20, 3, 20};
    PickerRail rail(p, &stack);
    rail.move(100, 150);
    rail.show();
    MapButtonHalo *top = rail.badge(0, true);
    MapButtonHalo *bottom = rail.badge(0, false);
    ASSERT_TRUE(top && bottom);
    // The inset of 20 becomes left padding, so the strip beside the badge takes taps as well.
    EXPECT_EQ(top->padding(), QMargins(20, 2, 0, 2));

    QTest::mouseClick(bottom, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_FALSE(rail.visibleTooltip()) << "a badge without a label does nothing";

    QTest::mouseClick(top, Qt::LeftButton, {}, QPoint(1, 1));
    QWidget *tip = rail.visibleTooltip();
    ASSERT_TRUE(tip);
    EXPECT_EQ(tip->parentWidget(), &stack);
    // The badge's position is relative to its halo, and the tooltip's to the stack. Mapping the
    // badge into the stack makes the two comparable.
    const QRect badge(top->mapTo(&stack, top->child()->pos()), top->child()->size());
    EXPECT_LE(tip->geometry().bottom(), badge.top()) << "above the badge, never below";
    EXPECT_TRUE(tip->testAttribute(Qt::WA_TransparentForMouseEvents));
    // The tooltip goes away by itself; the extra 2 seconds allow for a slow machine.
    EXPECT_TRUE(waitUntil([&] { return !rail.visibleTooltip(); }, PickerRail::kTooltipMs + 2000));
}

}  // namespace
}  // namespace qf::test
