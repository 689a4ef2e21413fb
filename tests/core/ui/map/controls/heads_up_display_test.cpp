// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/controls/heads_up_display.h"
#include "core/ui/map/view_models/disclaimer_view_model.h"
#include "core/ui/map/map_container.h"
#include "core/ui/map/map_screen.h"
#include "core/ui/map/controls/toggle_heads_up_display_button.h"

#include "core/ui/widgets/app_scale.h"
#include "core/utils/geo.h"
#include "tests/core/ui/map/own_position_fixture.h"
#include "tests/support/test_util.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace qf {
// Checks the panel that shows the user's speed and the distance to the selected point, from its
// view model and row texts to the widget, its switch button and their place on the chart screen.
// Fixes come from the fake platform, either as a stream or as one delayed answer, and end up as a
// speed and an optional distance that the rows turn into text. View model delays run on the fake
// clock, while the slide is waited for in real time. This printer is in namespace qf because
// GoogleTest finds it through the namespace of HudRow; failed comparisons then show number and
// unit.
void PrintTo(const HudRow &row, std::ostream *os) { *os << '"' << row.number.toStdString() << ' ' << row.unit.toStdString() << '"'; }
}  // namespace qf

namespace qf::test {
namespace {

class HeadsUpDisplayTest : public OwnPositionFixture {
protected:
    void SetUp() override { create(); }

    // A vertical drag from y0 to y1 (the widget's coordinates) over the given milliseconds.
    static void drag(QWidget *w, int x, int y0, int y1, int ms)
    {
        // Sends one event at height y, with a time stamp t milliseconds after the start of the
        // drag.
        auto send = [&](QEvent::Type type, int y, qint64 t, Qt::MouseButtons buttons) {
            const QPointF at(x, y);
            QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
            // Explicit time stamps make the speed of a drag depend on the requested duration and
            // not on how fast the test runs. Only their differences matter.
            e.setTimestamp(quint64(1'000'000 + t));
            QApplication::sendEvent(w, &e);
        };
        send(QEvent::MouseButtonPress, y0, 0, Qt::LeftButton);
        // Four equal steps in whole pixels. From 10 to 25 in 100 ms the moves land on 13, 17, 21
        // and 25, at 25, 50, 75 and 100 ms.
        for (int step = 1; step <= 4; ++step)
            send(QEvent::MouseMove, y0 + (y1 - y0) * step / 4, ms * step / 4, Qt::LeftButton);
        // Repeats the position and time of the last move, so the release adds no movement of its
        // own.
        send(QEvent::MouseButtonRelease, y1, ms, Qt::NoButton);
    }
};

TEST_F(HeadsUpDisplayTest, FollowsFixesOnlyWhileOnAndResetsAfterTheSlide)
{
    const MapAnnotation target = point(25.0, -80.0);
    EXPECT_FALSE(hud.isEnabled());
    // Sent while the display is off, so its speed of 9 must leave no trace.
    emitFix(fix(25.0, -80.1, 9));
    EXPECT_EQ(hud.speed(), 0);
    EXPECT_EQ(platform.started.size(), 0) << "the stream starts only once the display is on";

    platform.currentFix = fix(25.0, -80.1, 10);
    hud.toggleEnabled();
    deliver();
    EXPECT_TRUE(hud.isEnabled());
    EXPECT_EQ(platform.activeStreams(), 1);
    EXPECT_DOUBLE_EQ(hud.speed(), 10) << "the one-off answer fills the panel before the first stream fix";
    EXPECT_FALSE(hud.distance()) << "no point selected";

    // Selecting and clearing change the distance at once, without a new fix.
    points.selectAndShowSheet(target);
    // Asserted and not just expected, because the next line dereferences the optional.
    ASSERT_TRUE(hud.distance());
    // The last known fix is reused: 0.1 degrees of longitude at 25 north, about 10 km.
    EXPECT_NEAR(*hud.distance(), haversineDistance(25.0, -80.1, 25.0, -80.0), 1e-6);
    points.clearSelection();
    EXPECT_FALSE(hud.distance());
    points.selectAndShowSheet(target);

    // Speeds below 0.1, negative ones and NaN are stored as 0, while 0.1 itself is kept.
    const struct {
        double speed;
        double stored;
    } speeds[] = {{0.05, 0}, {-1, 0}, {std::nan(""), 0}, {0.1, 0.1}, {3.5, 3.5}};
    for (const auto &s : speeds) {
        SCOPED_TRACE(s.speed);
        emitFix(fix(25.0, -80.05, s.speed));
        EXPECT_DOUBLE_EQ(hud.speed(), s.stored);
    }
    EXPECT_NEAR(*hud.distance(), haversineDistance(25.0, -80.05, 25.0, -80.0), 1e-6);
    emitFix(fix(std::nan(""), -80.05, 1));
    EXPECT_FALSE(hud.distance()) << "a fix without a position has no distance";
    // Restores a valid speed and distance, so that the checks after switching off have something
    // to lose.
    emitFix(fix(25.0, -80.05, 3.5));

    // Off: fixes in the stop delay are ignored; the numbers reset once it has passed.
    int notified = 0;
    // Connected only now, so the count starts with the switch to off.
    QObject::connect(&hud, &HeadsUpDisplayViewModel::changed, [&] { ++notified; });
    hud.toggleEnabled();
    EXPECT_EQ(notified, 1);
    emitFix(fix(25.0, -80.05, 7));
    // The fix of 7 came within the stop delay, so the earlier 3.5 stays while the panel slides
    // away.
    EXPECT_DOUBLE_EQ(hud.speed(), 3.5);
    clock.advance(HeadsUpDisplayViewModel::kStopDelayMs);
    EXPECT_EQ(hud.speed(), 0);
    EXPECT_FALSE(hud.distance());
    EXPECT_EQ(notified, 1) << "the reset does not notify";
    // After the delay, too, a fix no longer reaches the view model.
    emitFix(fix(25.0, -80.05, 7));
    EXPECT_EQ(hud.speed(), 0);
}

TEST_F(HeadsUpDisplayTest, SwitchingBackOnDuringTheStopDelayKeepsTheNewTracking)
{
    points.selectAndShowSheet(point(10, 10));
    hud.toggleEnabled();
    deliver();
    emitFix(fix(10, 10.01, 4));
    ASSERT_DOUBLE_EQ(hud.speed(), 4);

    hud.toggleEnabled();
    // Switching on again 20 ms later is meant to fall within the stop delay, while the first stop
    // is still pending.
    clock.advance(20);
    hud.toggleEnabled();
    deliver();
    EXPECT_EQ(hud.speed(), 0) << "the old numbers do not come back";
    // Long enough for the pending stop to run out. If it still took effect, it would end the new
    // tracking and the fix of 6 would be lost.
    clock.advance(1000);
    emitFix(fix(10, 10.02, 6));
    EXPECT_TRUE(hud.isEnabled());
    EXPECT_DOUBLE_EQ(hud.speed(), 6);
    ASSERT_TRUE(hud.distance());
    clock.advance(1000);
    // A second fix shows that the stream goes on and that the one before was not just a last
    // delivery.
    emitFix(fix(10, 10.03, 8));
    EXPECT_DOUBLE_EQ(hud.speed(), 8) << "the subscription survived the earlier stop";
}

TEST_F(HeadsUpDisplayTest, AStreamFixThatCameFirstBeatsTheSlowOneOffAnswer)
{
    platform.currentFix = fix(1, 1, 9);
    // The one-off answer, with speed 9, takes three seconds, which lets the stream fix of 2
    // overtake it.
    platform.currentDelayMs = 3000;
    hud.toggleEnabled();
    deliver();
    emitFix(fix(1, 1, 2));
    clock.advance(3000);
    deliver();
    // The late answer is dropped and does not overwrite the newer stream value.
    EXPECT_DOUBLE_EQ(hud.speed(), 2);
}

TEST(HudRowTest, WritesSpeedAndDistanceInTheChosenUnits)
{
    const struct {
        double mps;
        SpeedUnit unit;
        HudRow row;
    } speeds[] = {
        {10, SpeedUnit::kmh, {"36.0", "km/h"}}, {10, SpeedUnit::knots, {"19.4", "kn"}},
        {10, SpeedUnit::mph, {"22.4", "mph"}},  {0, SpeedUnit::knots, {"0.0", "kn"}},
    };
    for (const auto &s : speeds) {
        SCOPED_TRACE(s.row.unit.toStdString());
        EXPECT_EQ(hudSpeedRow(s.mps, s.unit), s.row);
    }
    const struct {
        double metres;
        DistanceUnit unit;
        HudRow row;
    } distances[] = {
        {1852, DistanceUnit::kilometers, {"1.9", "km"}},
        {1852, DistanceUnit::nauticalMiles, {"1.0", "nm"}},
        {1852, DistanceUnit::miles, {"1.2", "mi"}},
        {250, DistanceUnit::kilometers, {"0.3", "km"}},  // half away from zero
    };
    for (const auto &d : distances) {
        SCOPED_TRACE(d.row.unit.toStdString());
        EXPECT_EQ(hudDistanceRow(d.metres, d.unit), d.row);
    }
}

TEST_F(HeadsUpDisplayTest, PanelSlidesInAtTheTopCentreAndFollowsTheSettings)
{
    QWidget stack;
    stack.resize(800, 600);
    // The top 20 pixels are reserved, so the vertical positions below all count from 20.
    stack.setProperty(ScaleContext::kSafeAreaProperty, QVariant::fromValue(QMarginsF(0, 20, 0, 0)));
    stack.setStyleSheet(QStringLiteral("background: #1d4f73"));
    auto *panel = new HeadsUpDisplay(hud, settings, &stack);
    auto *button = new ToggleHeadsUpDisplayButton(hud, &stack);
    stack.show();
    const ScaleContext ctx = ScaleContext::from(&stack);
    // Turns a design size into whole pixels the way the expected rectangles need it.
    auto of = [&](double v) { return int(std::lround(AppScale::of(ctx, v))); };

    // Off: nothing drawn; only the strip where the panel hides takes presses.
    EXPECT_TRUE(panel->panelRect().isEmpty());
    // The panel is 180 wide and centred; at scale 1 its left edge is at 310.
    const int left = (800 - of(180)) / 2;
    // The strip is 160 wide and so begins 10 further in than the panel, at 320 for scale 1. It
    // reaches from the safe area down over the gap of 10 and the panel's height of 82.
    EXPECT_EQ(panel->touchRect(), QRect(left + (of(180) - of(160)) / 2, 20, of(160), of(10) + of(82)));
    EXPECT_EQ(stack.childAt(400 - of(160) / 2 - 2, 30), nullptr) << "the chart beside the strip stays reachable";

    // The button sits under the 3D button, at the right edge.
    const int side = of(40);
    // At scale 1 the button's square is 40 wide at 750, 72. The widget is 2 pixels larger on each
    // side, which gives 748, 70 and a size of 44.
    EXPECT_EQ(button->geometry(), QRect(800 - of(10) - side, 20 + of(52), side, side).marginsAdded(QMargins(2, 2, 2, 2)));
    EXPECT_FALSE(button->isActive());
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    EXPECT_TRUE(hud.isEnabled());
    EXPECT_TRUE(button->isActive());
    EXPECT_TRUE(panel->isSliding());
    // The slide runs in real time, so the final rectangle can be checked only once it has ended.
    ASSERT_TRUE(waitUntil([&] { return !panel->isSliding(); }, 2000));
    const QRect place(left, 20 + of(10), of(180), of(82));
    EXPECT_EQ(panel->panelRect(), place);
    // The panel itself is hit, with no child widget on top of it.
    EXPECT_EQ(stack.childAt(place.center()), panel);

    settings.setSpeedUnit(SpeedUnit::kmh);
    settings.setDistanceUnit(DistanceUnit::kilometers);
    // No fix yet: the speed row alone, 0.0 in the chosen unit; a fix and a point add the second row.
    EXPECT_EQ(panel->rows(), QList<HudRow>({{"0.0", "km/h"}}));
    const QImage empty = stack.grab(place).toImage();
    emitFix(fix(0, 0, 10));
    // Puts the point 1852 m east of the fix on the equator: distance over earth radius gives
    // radians, and 180 / pi turns them into about 0.0166 degrees.
    points.selectAndShowSheet(point(0, 1852.0 / 6378137.0 * 180 / M_PI));
    EXPECT_EQ(panel->rows(), QList<HudRow>({{"36.0", "km/h"}, {"1.9", "km"}}));
    const QImage metric = stack.grab(place).toImage();
    // Comparing images shows that the panel was really painted anew, which rows() alone would not
    // prove.
    EXPECT_NE(metric, empty);
    settings.setSpeedUnit(SpeedUnit::knots);
    settings.setDistanceUnit(DistanceUnit::nauticalMiles);
    EXPECT_EQ(panel->rows(), QList<HudRow>({{"19.4", "kn"}, {"1.0", "nm"}}));
    QCoreApplication::processEvents();
    const QImage nautical = stack.grab(place).toImage();
    EXPECT_NE(nautical, metric) << "the texts follow the settings at once";
    stack.grab().save(QStringLiteral(QF_BINARY_DIR "/heads_up_display.png"));

    // The button switches it off again and the panel slides out of sight.
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    EXPECT_FALSE(button->isActive());
    ASSERT_TRUE(waitUntil([&] { return !panel->isSliding(); }, 2000));
    EXPECT_TRUE(panel->panelRect().isEmpty());
}

TEST_F(HeadsUpDisplayTest, FlingsAbove200PixelsPerSecondSwitchTheDisplay)
{
    QWidget stack;
    stack.resize(800, 600);
    auto *panel = new HeadsUpDisplay(hud, settings, &stack);
    stack.show();
    // The middle column lies inside the strip that takes presses while the panel is hidden.
    const int x = panel->width() / 2;

    drag(panel, x, 10, 25, 100);  // 150 px/s down
    EXPECT_FALSE(hud.isEnabled());
    drag(panel, x, 10, 10, 100);  // a press without movement
    EXPECT_FALSE(hud.isEnabled());
    drag(panel, x, 40, 10, 100);  // up while off
    EXPECT_FALSE(hud.isEnabled());
    drag(panel, x, 10, 40, 100);  // 300 px/s down
    EXPECT_TRUE(hud.isEnabled());

    ASSERT_TRUE(waitUntil([&] { return !panel->isSliding(); }, 2000));
    drag(panel, x, 60, 30, 100);  // 300 px/s up, on the panel
    EXPECT_FALSE(hud.isEnabled());
    // Switched on through the view model, so the slow drag that follows starts from the on state.
    hud.toggleEnabled();
    drag(panel, x, 60, 45, 100);  // 150 px/s up
    EXPECT_TRUE(hud.isEnabled());
    // A long slow drag up is no fling.
    drag(panel, x, 80, 20, 2000);
    EXPECT_TRUE(hud.isEnabled());
}

TEST_F(HeadsUpDisplayTest, TheChartScreenStacksThemWhenGivenTheirSources)
{
    // The builder is static and shared by every chart screen in the process, so it is cleared
    // again at the end of the test.
    MapContainer::desktopMapBuilder = [](const MapContainerContext &, QWidget *parent) { return new QLabel(parent); };
    // Set before the disclaimer reads the store, so that its card does not cover the controls
    // clicked below.
    store.setBool(DisclaimerViewModel::kAlreadyLaunchedKey, true);
    DisclaimerViewModel disclaimer([this]() -> QCoro::Task<KeyValueStore *> { co_return &store; });
    const MapScreen::Element mine[] = {MapScreen::Element::headsUpDisplay, MapScreen::Element::toggleHeadsUpDisplayButton,
                                       MapScreen::Element::zoomToUserButton};
    {
        // Lives in its own block, so this screen is gone before the second one is built over the
        // same view models.
        MapScreen bare(MapScreenContext{*vm, settings, inFlight, disclaimer});
        for (auto e : mine)
            EXPECT_TRUE(bare.isSlot(e)) << "nothing to show without the view model and the location service";
    }
    MapScreenContext context{*vm, settings, inFlight, disclaimer};
    // The display and its button need the view model, the zoom button needs the location service;
    // with both set, no element in the list stays an empty slot.
    context.headsUpDisplayViewModel = &hud;
    context.ownLocationService = &location;
    MapScreen screen(context);
    screen.resize(800, 600);
    screen.show();
    for (auto e : mine)
        EXPECT_FALSE(screen.isSlot(e));
    EXPECT_TRUE(qobject_cast<HeadsUpDisplay *>(screen.element(MapScreen::Element::headsUpDisplay)));
    auto *button = qobject_cast<ToggleHeadsUpDisplayButton *>(screen.element(MapScreen::Element::toggleHeadsUpDisplayButton));
    ASSERT_TRUE(button);
    // childAt() returns the innermost widget, a child of the button, so its parent is compared.
    EXPECT_EQ(screen.childAt(button->geometry().center())->parentWidget(), button);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    EXPECT_TRUE(hud.isEnabled());
    // The chart's middle stays the chart's.
    EXPECT_TRUE(qobject_cast<QLabel *>(screen.childAt(400, 300)));
    MapContainer::desktopMapBuilder = {};
}

}  // namespace
}  // namespace qf::test
