// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/controls/toggle_3d_button.h"
#include "core/ui/map/controls/toggle_reticle_button.h"

#include "core/ui/widgets/app_scale.h"
#include "core/utils/number_text.h"
#include "tests/core/ui/map/map_view_model_fixture.h"
#include "tests/support/test_util.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace qf::test {
namespace {

// The tests hang a button on one bare 800 by 600 widget and drive it through real clicks, the view
// model or camera reports. The widget is the button's Qt parent, so it deletes the button.
class MapButtonsTest : public MapViewModelFixture {
protected:
    void SetUp() override
    {
        create();
        stack.resize(800, 600);
        // The 20 px safe area is set before a button is built and returns as the "+ 20" in the
        // expected top edge.
        stack.setProperty(ScaleContext::kSafeAreaProperty, QVariant::fromValue(QMarginsF(0, 20, 0, 0)));
    }

    QWidget stack;
};

TEST_F(MapButtonsTest, TheThreeDButtonTiltsTheChartAndShowsWhilePitched)
{
    auto *button = new Toggle3DButton(*vm, &stack);
    stack.show();
    const ScaleContext ctx = ScaleContext::from(&stack);
    const int side = int(std::lround(AppScale::of(ctx, 40)));
    // Anchored to the top right corner: were the scale 1, side would be 40 and the box would start
    // at x = 800 - 10 - 40 = 750, y = 30.
    const QRect box(800 - int(std::lround(AppScale::of(ctx, 10))) - side,
                    int(std::lround(AppScale::of(ctx, 10) + 20)), side, side);
    // The widget reaches 2 px beyond the visible box on each side.
    EXPECT_EQ(button->geometry(), box.marginsAdded(QMargins(2, 2, 2, 2)));
    EXPECT_FALSE(button->isActive());

    // Without a chart the tap has nothing to tilt.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(side / 2, side / 2));
    EXPECT_EQ(vm->pitch(), 0);

    vm->setSurface(&surface);
    // Emptying the record before and after a tap keeps the count at one; pitch 75 comes twice in
    // the table and would otherwise count two on the third row.
    surface.take();
    const struct {
        double pitch;
        bool active;
    } taps[] = {{75, true}, {0, false}, {75, true}};
    for (const auto &t : taps) {
        SCOPED_TRACE(t.pitch);
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(side / 2, side / 2));
        EXPECT_EQ(vm->pitch(), t.pitch);
        EXPECT_EQ(button->isActive(), t.active);
        EXPECT_EQ(surface.count(QStringLiteral("setPitch(400, %1)").arg(formatNumber(t.pitch))), 1);
        surface.take();
        settle();
    }
    // Brand blue at 90 % over whatever lies below.
    const QColor fill = stack.grab().toImage().pixelColor(box.left() + 3, box.top() + 3);
    EXPECT_GT(fill.blue(), fill.red() + 80) << fill.name().toStdString();

    // A camera report settles the state as well: flat is black again.
    camera(-70, 40, 6, 0.5);
    EXPECT_FALSE(button->isActive());
    camera(-70, 40, 6, 30);
    EXPECT_TRUE(button->isActive());
}

TEST_F(MapButtonsTest, TheThreeDButtonIsAbsentWhileCurrentsShow)
{
    auto *button = new Toggle3DButton(*vm, &stack);
    stack.show();
    vm->setSurface(&surface);
    vm->toggle3DMode();
    ASSERT_TRUE(button->isActive());

    vm->setLayer(QStringLiteral("Currents"), QStringLiteral("NEMO"));
    settle();
    EXPECT_TRUE(button->isHidden());
    // childAt skips hidden widgets, so the old place of the button must yield something else.
    EXPECT_NE(stack.childAt(button->geometry().center()), button);

    vm->setLayer(QStringLiteral("SST"), QStringLiteral("NASA/JPL Composite"));
    settle();
    EXPECT_FALSE(button->isHidden());
    // Whatever pitch the layer change leaves behind, the button has to agree with it.
    EXPECT_EQ(button->isActive(), vm->pitch() > 1);
}

TEST_F(MapButtonsTest, TheReticleToggleIsAnEmptyBoxWithoutAction)
{
    auto *toggle = new ToggleReticleButton(&stack);
    stack.show();
    EXPECT_EQ(toggle->size(), QSize(0, 0));
    EXPECT_TRUE(toggle->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(stack.childAt(0, 0), nullptr);
    EXPECT_TRUE(toggle->children().isEmpty());
}

}  // namespace
}  // namespace qf::test
