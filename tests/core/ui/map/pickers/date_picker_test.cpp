// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/pickers/date_picker.h"

#include "core/l10n/localization_scope.h"
#include "core/ui/map/view_models/disclaimer_view_model.h"
#include "core/ui/map/map_container.h"
#include "core/ui/map/map_screen.h"
#include "core/ui/widgets/app_scale.h"
#include "core/ui/widgets/picker_kit.h"
#include "tests/core/ui/map/chart_screen_fixture.h"
#include "tests/core/ui/map/map_view_model_fixture.h"
#include "tests/support/test_util.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace qf::test {
namespace {

// Drives the date picker inside the full chart screen and compares the dates it passes to the view
// model with the expected sequence. SetUp finds the picker and listens to the view model;
// showDaily() then picks a layer whose newest data is day(15) and starts a clean recording. Tests
// send wheel, mouse and tap input to the overlay and call atRest() before reading positions, since
// slides and scrolls are animated. Dates are midnights of one month, so in a daily window starting
// at day(1), slot n is day(n + 1).
QDateTime day(int d) { return QDateTime(QDate(2026, 6, d), QTime(0, 0)); }

// The picker inside the real chart screen, 800 by 600 at a scale factor of exactly 1, so the
// design sizes read as logical pixels: slots 50 wide every 52, a drawer 560 by 104.
class DatePickerTest : public ChartScreenFixture {
protected:
    void SetUp() override
    {
        showScreen();
        picker = qobject_cast<DatePicker *>(screen->element(MapScreen::Element::datePicker));
        ASSERT_TRUE(picker);
        // changed also fires for things other than the date, so a date is noted when it differs
        // from the last one seen. With picker as the context object the connection ends when the
        // picker is destroyed.
        QObject::connect(vm.get(), &MapViewModel::changed, picker, [this] {
            if (vm->selectedDate() != lastDate)
                dates << (lastDate = vm->selectedDate());
        });
    }

    void showDaily()
    {
        // Set before setLayer(), whose probe takes the answer as it stands. Recording starts
        // afterwards, so the date the layer itself brings is left out.
        probeAnswer = day(15);
        vm->setLayer(QStringLiteral("SST"), QStringLiteral("NASA/JPL Composite"));
        startRecording();
    }
    void startRecording()
    {
        lastDate = vm->selectedDate();
        dates.clear();
    }
    // Waits until every slide and scroll has come to rest.
    bool atRest()
    {
        return waitUntil(
            [&] {
                // Compares the present place with the one the picker is heading for, so the same
                // test serves an open and a closed drawer. After three seconds without rest the
                // result is false.
                return !picker->isScrollAnimating() && picker->trigger()->boxGeometry() == picker->triggerRestingBox()
                    && picker->drawer()->geometry() == picker->drawerRestingGeometry();
            },
            3000);
    }
    QPoint slotOnOverlay(int position) const
    {
        // Slots are laid out from the selection point. With that point at 483 and the scroll
        // resting on slot 14, slot 11 is at 483 - 3 x 52 = 327.
        const double x = picker->selectionPointX() + (position - picker->scrollPosition()) * 52;
        return QPoint(int(std::lround(x)), picker->tapOverlay()->height() / 2);
    }
    void wheel(QPoint pixelDelta)
    {
        QWidget *o = picker->tapOverlay();
        const QPointF at(100, 50);
        // Pixels are given and the angle is zero, as from a trackpad. The event is delivered
        // before sendEvent() returns, so tests can check dates right away.
        QWheelEvent e(at, o->mapToGlobal(at), pixelDelta, QPoint(0, 0), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(o, &e);
    }
    // Notches of a mouse wheel, which report no pixels; positive towards older slots.
    void notches(int count)
    {
        QWidget *o = picker->tapOverlay();
        const QPointF at(100, 50);
        // Qt counts wheel angles in eighths of a degree, and a usual notch of 15 degrees makes
        // 120.
        QWheelEvent e(at, o->mapToGlobal(at), QPoint(0, 0), QPoint(0, 120 * count), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(o, &e);
    }
    void mouse(QEvent::Type type, QPointF at, quint64 time)
    {
        QWidget *o = picker->tapOverlay();
        // Qt's conventions: a move names no button as its cause but lists the one held down, and a
        // release names the button but no longer lists it as held.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, at, o->mapToGlobal(at), button, buttons, Qt::NoModifier);
        // The test sets the time itself, so the speed of a drag does not depend on how fast the
        // test runs.
        e.setTimestamp(time);
        QApplication::sendEvent(o, &e);
    }

    DatePicker *picker = nullptr;
    QList<QDateTime> dates;  // every date the view model was given, in order
    QDateTime lastDate;
};

TEST_F(DatePickerTest, TheTabStandsLowestInTheTriggerColumnAndTheDrawerOpensThroughTheViewModel)
{
    // No data layer: the tab waits out of view and the chart beneath takes the pointer.
    ASSERT_TRUE(atRest());
    EXPECT_GE(picker->trigger()->boxGeometry().left(), 800);
    // The point is the middle of the tab's resting box, 750 + 25 and 446 + 20, so a tab left in
    // place would be hit.
    EXPECT_EQ(screen->childAt(775, 466)->objectName(), QStringLiteral("hookChart"));

    showDaily();
    ASSERT_TRUE(atRest());
    // Bottom offset 72 + 1 x (40 + 2): the tab's bottom is 114 above the chart's.
    const QRect tab = picker->trigger()->boxGeometry();
    // The bottom edge is at 600 - 114 = 486, hence the top at 446; the left edge is 800 - 50.
    EXPECT_EQ(tab, QRect(750, 446, 50, 40));
    EXPECT_EQ(picker->trigger()->shownLabel(), QStringLiteral("6/15"));
    // The fill is animated apart from the slide, so atRest() does not cover it.
    EXPECT_TRUE(waitUntil([&] { return picker->trigger()->shownFill() == pickerkit::brandFill(); }, 2000));
    QDir().mkpath(QStringLiteral(QF_BINARY_DIR "/screenshots"));
    screen->grab().save(QStringLiteral(QF_BINARY_DIR "/screenshots/date_picker_tab.png"));
    EXPECT_TRUE(picker->trigger()->isAncestorOf(screen->childAt(tab.center())));
    EXPECT_EQ(screen->childAt(400, 300)->objectName(), QStringLiteral("hookChart"));

    QTest::mouseClick(picker->trigger()->child(), Qt::LeftButton, {}, QPoint(25, 20));
    EXPECT_TRUE(vm->isDatePickerOpen());
    ASSERT_TRUE(atRest());
    // The left edge is 800 - 560. The bottom edge is at 486 + 32 = 518, hence the top at 518 - 104
    // = 414.
    EXPECT_EQ(picker->drawer()->geometry(), QRect(240, 414, 560, 104)) << "its bottom 32 below the tab's";
    EXPECT_GE(picker->trigger()->boxGeometry().left(), 800) << "the tab steps aside while the drawer is open";
    EXPECT_EQ(screen->childAt(300, 466), picker->tapOverlay());

    // Another panel takes the place: one side panel at a time.
    vm->toggleLayerPickerDrawer();
    EXPECT_FALSE(vm->isDatePickerOpen());
    ASSERT_TRUE(atRest());
    EXPECT_GE(picker->drawer()->geometry().left(), 820);
    EXPECT_EQ(picker->trigger()->boxGeometry(), tab);

    vm->toggleDatePickerDrawer();
    ASSERT_TRUE(atRest());
    const QRect close = picker->closeButton()->boxGeometry();
    // In the drawer's coordinates: 560 - 10 - 40 = 510 across and (104 - 40) / 2 = 32 down.
    EXPECT_EQ(close, QRect(510, 32, 40, 40)) << "10 from the right edge, centred in height";
    QTest::mouseClick(picker->closeButton()->child(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_FALSE(vm->isDatePickerOpen());
    EXPECT_FALSE(vm->isLayerPickerOpen());

    // The layer cleared: the tab leaves again.
    vm->setLayer(std::nullopt, std::nullopt);
    ASSERT_TRUE(atRest());
    EXPECT_GE(picker->trigger()->boxGeometry().left(), 800);
}

TEST(DatePickerMetrics, SizesFollowTheScaleAndTheChartWidth)
{
    ScaleContext scaled;  // the default body size: a factor of 0.85
    ScaleContext unit;
    unit.bodyFontSize = 14 / 0.85;
    // The narrow chart limits the drawer to its own 400 and changes nothing else. At 0.85 the slot
    // figures shrink as a whole, 50 to 42.5 and 52 to 44.2, but the tab keeps its fixed 72: 72 +
    // 34 + 1.7 = 107.7. The drawer's bottom stays 32 lower, at 75.7.
    const struct {
        const char *name;
        ScaleContext ctx;
        double width;
        DatePicker::Metrics expected;
    } rows[] = {
        {"factor 1, wide", unit, 800, {560, 104, 50, 52, 52, 114, 82}},
        {"factor 1, narrow", unit, 400, {400, 104, 50, 52, 52, 114, 82}},
        {"factor 0.85", scaled, 800, {560, 98, 42.5, 44.2, 45.7, 107.7, 75.7}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        const auto m = DatePicker::metricsFor(r.ctx, r.width);
        EXPECT_NEAR(m.drawerWidth, r.expected.drawerWidth, 1e-9);
        EXPECT_NEAR(m.drawerHeight, r.expected.drawerHeight, 1e-9);
        EXPECT_NEAR(m.slotWidth, r.expected.slotWidth, 1e-9);
        EXPECT_NEAR(m.slotSpacing, r.expected.slotSpacing, 1e-9);
        EXPECT_NEAR(m.rightReserve, r.expected.rightReserve, 1e-9);
        EXPECT_NEAR(m.triggerBottom, r.expected.triggerBottom, 1e-9) << "72 + 1 x (scaled 40 + scaled 2)";
        EXPECT_NEAR(m.drawerBottom, r.expected.drawerBottom, 1e-9);
    }
}

TEST_F(DatePickerTest, ADailyWindowShowsFifteenDaysWithTheSelectedTodayAtTheRightEnd)
{
    showDaily();
    vm->toggleDatePickerDrawer();
    ASSERT_TRUE(atRest());
    ASSERT_EQ(picker->slotCount(), 15);
    EXPECT_EQ(picker->slotDate(0), day(1));
    EXPECT_EQ(picker->slotDate(14), day(15));
    EXPECT_EQ(picker->slotLabel(0), QStringLiteral("6/1"));
    EXPECT_EQ(picker->slotLabel(14), QStringLiteral("6/15"));
    EXPECT_EQ(picker->selectedIndex(), 14);
    EXPECT_EQ(picker->scrollPosition(), 14);
    EXPECT_EQ(picker->headerText(), QStringLiteral("Mon, Jun 15"));
    // The newest slot's right edge meets the close button's reserve (560 - 52).
    EXPECT_DOUBLE_EQ(picker->selectionPointX() + 25, 508);

    // Only the selected slot is drawn in the brand colour.
    QDir().mkpath(QStringLiteral(QF_BINARY_DIR "/screenshots"));
    screen->grab().save(QStringLiteral(QF_BINARY_DIR "/screenshots/date_picker_daily.png"));
    // The drawer alone is grabbed, so points worked out for the overlay fit the picture as long as
    // both share an origin.
    const QImage shot = picker->drawer()->grab().toImage();
    const auto isBrand = [](QColor c) { return c.blue() - c.red() > 80; };
    const QPoint selected = slotOnOverlay(14);
    const QPoint older = slotOnOverlay(13);
    EXPECT_TRUE(isBrand(shot.pixelColor(selected.x(), selected.y() - 15)));
    EXPECT_FALSE(isBrand(shot.pixelColor(older.x(), older.y() - 15)));
    // Opening the drawer and settling on the selected slot must not count as choosing a date.
    EXPECT_TRUE(dates.isEmpty());

    // The reader's locale orders the dates.
    scope->setPreferredLocales({QStringLiteral("fr-FR")});
    EXPECT_EQ(picker->slotLabel(14), QStringLiteral("15/06"));
    EXPECT_EQ(picker->trigger()->params().label, QStringLiteral("15/06"));
    EXPECT_EQ(picker->headerText(), QStringLiteral("lun. 15 juin"));
}

TEST_F(DatePickerTest, AGeostationarySourceShowsHourlySlotsUpToItsNewestHour)
{
    clock.setNow(QDateTime(QDate(2026, 6, 15), QTime(10, 40)));
    probeAnswer = QDateTime(QDate(2026, 6, 15), QTime(9, 0));
    vm->setLayer(QStringLiteral("SST"), QStringLiteral("GOES-EAST"));
    vm->toggleDatePickerDrawer();
    ASSERT_TRUE(atRest());
    // From midnight two days back to 9am: 2 x 24 + 10 slots.
    ASSERT_EQ(picker->slotCount(), 58);
    EXPECT_EQ(picker->slotDate(0), day(13));
    // Slot n is n hours after the first midnight: slot 15 is 3pm on the first day, and slot 57 is
    // 48 + 9, so 9am on the third.
    EXPECT_EQ(picker->slotLabel(0), QStringLiteral("12am"));
    EXPECT_EQ(picker->slotLabel(15), QStringLiteral("3pm"));
    EXPECT_EQ(picker->slotLabel(57), QStringLiteral("9am"));
    EXPECT_EQ(picker->slotDate(picker->selectedIndex()), vm->selectedDate());
    EXPECT_EQ(picker->scrollPosition(), picker->selectedIndex()) << "a new window starts at the selected slot";
    EXPECT_EQ(picker->headerText(), QStringLiteral("Mon, Jun 15"));

    // The header follows the slot under the selection point across midnight.
    startRecording();
    const int from = picker->selectedIndex();
    // A negative distance scrolls towards older slots; starting from slot 57 it would be -520.
    // Slot 47 is 24 + 23, the last hour before the newest day begins.
    picker->scrollBy(-(from - 47) * 52.0);
    ASSERT_TRUE(atRest());
    EXPECT_EQ(picker->centreItem(), 47);
    EXPECT_EQ(picker->slotLabel(47), QStringLiteral("11pm"));
    EXPECT_EQ(picker->headerText(), QStringLiteral("Sun, Jun 14"));
    ASSERT_FALSE(dates.isEmpty());
    EXPECT_EQ(dates.last(), QDateTime(QDate(2026, 6, 14), QTime(23, 0)));
}

TEST_F(DatePickerTest, TapsCloseOnTheSelectedSlotAndChooseAnyOtherAtOnce)
{
    showDaily();
    vm->toggleDatePickerDrawer();
    ASSERT_TRUE(atRest());
    QTest::mouseClick(picker->tapOverlay(), Qt::LeftButton, {}, slotOnOverlay(14));
    EXPECT_FALSE(vm->isDatePickerOpen()) << "the selected slot closes the drawer";
    EXPECT_TRUE(dates.isEmpty());

    vm->toggleDatePickerDrawer();
    ASSERT_TRUE(atRest());
    QTest::mouseClick(picker->tapOverlay(), Qt::LeftButton, {}, slotOnOverlay(11));
    EXPECT_EQ(dates, QList<QDateTime>({day(12)})) << "chosen at once";
    EXPECT_EQ(picker->selectedIndex(), 11);
    // The date is given first and the scroll follows. It passes slots 13 and 12 on the way, which
    // a scroll by hand would have chosen.
    EXPECT_TRUE(picker->isScrollAnimating());
    ASSERT_TRUE(atRest());
    EXPECT_EQ(picker->scrollPosition(), 11);
    EXPECT_EQ(dates, QList<QDateTime>({day(12)})) << "the slots passed on the way are not chosen";
    EXPECT_TRUE(vm->isDatePickerOpen());

    // A tap beyond the newest slot takes the newest.
    picker->tapAt(picker->drawer()->width() * 3.0);
    // The tap is at x 1680. From slot 11 that is (1680 - 483) / 52, about 23 slots further on, so
    // the result is held to the last index, 14.
    EXPECT_EQ(dates.last(), day(15));
    EXPECT_EQ(picker->selectedIndex(), 14);
}

TEST_F(DatePickerTest, ScrollingChoosesEverySlotThatReachesTheSelectionPoint)
{
    showDaily();
    vm->toggleDatePickerDrawer();
    ASSERT_TRUE(atRest());
    for (int i = 0; i < 4; ++i)
        wheel(QPoint(0, 52));  // a scroll up: towards older slots
    // Each event moves exactly one slot of 52 pixels, and the dates are in the list before the
    // event loop runs again.
    EXPECT_EQ(dates, QList<QDateTime>({day(14), day(13), day(12), day(11)}));
    ASSERT_TRUE(atRest());
    EXPECT_EQ(picker->selectedIndex(), 10);

    // A slow drag to the right over four slots, released without a fling.
    startRecording();
    QPointF at(200, 50);
    quint64 t = 1000;
    mouse(QEvent::MouseButtonPress, at, t);
    // 52 moves of 4 pixels make 208, which is four slots, from index 10 to 6. At 4 pixels in 100
    // ms the drag is too slow to carry on after the release.
    for (int step = 0; step < 4 * 52 / 4; ++step) {
        at.rx() += 4;
        mouse(QEvent::MouseMove, at, t += 100);
    }
    mouse(QEvent::MouseButtonRelease, at, t += 100);
    ASSERT_TRUE(atRest());
    EXPECT_EQ(dates, QList<QDateTime>({day(10), day(9), day(8), day(7)}));
    EXPECT_EQ(picker->scrollPosition(), 6);
    EXPECT_TRUE(vm->isDatePickerOpen()) << "a drag is no tap";

    // A slow trackpad scroll in small steps still reaches the next slot.
    startRecording();
    // 26 steps of 2 pixels add up to one slot of 52. The pauses let timers run in between, so
    // settling must not pull the scroll back before the sum is reached.
    for (int i = 0; i < 26; ++i) {
        wheel(QPoint(0, -2));  // towards newer slots
        QTest::qWait(10);
    }
    ASSERT_TRUE(atRest());
    EXPECT_EQ(picker->scrollPosition(), 7);
    EXPECT_EQ(dates, QList<QDateTime>({day(8)}));

    // The wheel stops at the window's ends.
    picker->scrollBy(-100 * 52.0);
    ASSERT_TRUE(atRest());
    // 100 slots is far more than the 7 that remain, so the scroll stops at index 0.
    EXPECT_EQ(picker->scrollPosition(), 0);
    EXPECT_EQ(dates.last(), day(1));
}

TEST_F(DatePickerTest, AWheelNotchReportsEverySlotItPasses)
{
    showDaily();
    vm->toggleDatePickerDrawer();
    ASSERT_TRUE(atRest());
    // One notch is a little more than a slot: the fourth passes two of them.
    for (int i = 0; i < 4; ++i)
        notches(1);
    // There is no wait for rest between notches, so the part beyond a whole slot adds up: four
    // notches give five dates.
    EXPECT_EQ(dates, QList<QDateTime>({day(14), day(13), day(12), day(11), day(10)}));
    // A fast wheel sends several notches at once; each slot on the way is reported, in order.
    startRecording();
    notches(-3);
    // The newer direction is negative. Three notches in a single event cover four slots, and the
    // slot it starts from, day(10), is not reported again.
    EXPECT_EQ(dates, QList<QDateTime>({day(11), day(12), day(13), day(14)}));
}

TEST_F(DatePickerTest, ANewDateVersionSlidesInANewTabWhileAChosenDateRelabelsInPlace)
{
    showDaily();
    ASSERT_TRUE(atRest());
    // A QPointer turns null when its object is deleted, which is how the end of the old tab is
    // noticed further down.
    QPointer<PickerTriggerButton> first = picker->trigger();
    const int version = picker->displayVersion();

    vm->toggleDatePickerDrawer();
    ASSERT_TRUE(atRest());
    QTest::mouseClick(picker->tapOverlay(), Qt::LeftButton, {}, slotOnOverlay(11));
    vm->toggleDatePickerDrawer();
    ASSERT_TRUE(atRest());
    EXPECT_EQ(picker->trigger(), first.data());
    EXPECT_EQ(picker->displayVersion(), version);
    EXPECT_EQ(first->shownLabel(), QStringLiteral("6/12"));

    // A layer whose newest date lies before the chosen one moves it and counts a version.
    probeAnswer = day(10);
    vm->setLayer(QStringLiteral("Chl"), QStringLiteral("PACE"));
    ASSERT_NE(vm->dateVersion(), version);
    EXPECT_EQ(picker->displayVersion(), vm->dateVersion());
    EXPECT_NE(picker->trigger(), first.data());
    EXPECT_EQ(picker->trigger()->shownLabel(), QStringLiteral("6/10"));
    // Checked before the event loop has run, while the new tab is still on its way. The old one is
    // alive too and slides out on its own.
    EXPECT_GT(picker->trigger()->boxGeometry().left(), 750) << "the new tab comes in from the right";
    ASSERT_TRUE(atRest());
    EXPECT_EQ(picker->trigger()->boxGeometry(), QRect(750, 446, 50, 40));
    EXPECT_TRUE(waitUntil([&] { return first.isNull(); }, 2000)) << "the old tab is gone once it slid out";
    // The window still begins at day(1), so ending at day(10) leaves 10 slots, and the selected
    // date, moved back from day(12), is the last of them at index 9.
    EXPECT_EQ(picker->slotCount(), 10) << "the window now ends at the newest date with data";
    EXPECT_EQ(picker->selectedIndex(), 9);
}

}  // namespace
}  // namespace qf::test
