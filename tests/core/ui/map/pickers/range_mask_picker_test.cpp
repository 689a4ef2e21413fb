// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/pickers/range_mask_picker.h"

#include "core/l10n/localization_scope.h"
#include "core/ui/map/view_models/disclaimer_view_model.h"
#include "core/ui/map/map_container.h"
#include "core/ui/map/map_screen.h"
#include "core/ui/map/pickers/range_sliders.h"
#include "core/ui/widgets/app_scale.h"
#include "core/ui/widgets/picker_kit.h"
#include "tests/core/ui/map/chart_screen_fixture.h"
#include "tests/core/ui/map/map_view_model_fixture.h"
#include "tests/support/test_util.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace qf::test {
namespace {

// The picker in the real chart screen, 800 by 600 at a scale factor of exactly 1: the trigger
// 50 by 40, the panel 344 wide and 40 high.
class RangeMaskPickerTest : public ChartScreenFixture {
protected:
    // A failed ASSERT here makes GoogleTest skip the test body, so the tests use picker without
    // checking it for null. The screen must be shown before its element can be fetched.
    void SetUp() override
    {
        showScreen();
        picker = qobject_cast<RangeMaskPicker *>(screen->element(MapScreen::Element::rangeMaskPicker));
        ASSERT_TRUE(picker);
    }

    // Picks the layer and waits until its stored window has been looked up.
    void layer(const QString &type, const QString &source)
    {
        vm->setLayer(type, source);
        settle();
        // The wait looks at the data type alone, not at the source. It is asserted, so on a
        // timeout this helper returns at once, though the calling test goes on.
        ASSERT_TRUE(waitUntil([&] { return vm->rangeMaskViewModel().dataType() == type; }));
        // Delivers events still queued after the lookup, so that the caller sees the picker as it
        // stands for the new layer.
        QCoreApplication::processEvents();
    }
    // Also true when there is no shell at all, as with a layer that takes no mask. Geometry checks
    // come after this wait, because the row and the tab move while the shell animates. The result
    // has to be asserted by the caller, as a timeout merely returns false.
    bool atRest()
    {
        return waitUntil([&] { return !picker->shell() || !picker->shell()->isAnimating(); }, 3000);
    }
    void mouse(QEvent::Type type, double position)
    {
        // The slider is asked for anew on each call, so an event goes to the one the picker holds
        // now, even after a rebuild in mid-drag.
        RangeSlider *s = picker->slider();
        // Qt's own convention for mouse events: a move names no button but lists the left one as
        // held, and a release names the left button but no longer lists it as held.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        const QPointF at(s->xFor(position), s->height() / 2.0);
        QMouseEvent e(type, at, s->mapToGlobal(at), button, buttons, Qt::NoModifier);
        // sendEvent delivers synchronously and takes no ownership, so the event can live on the
        // stack and its effects can be checked as soon as this returns.
        QApplication::sendEvent(s, &e);
    }
    // Drags a thumb from one track position to another; the chart must not change meanwhile.
    void drag(double from, double to)
    {
        // This spy sees the changes of this one drag. It is read before the release, so the commit
        // that the release causes does not count here; callers who want to count that need a spy
        // of their own.
        QSignalSpy masks(&vm->rangeMaskViewModel(), &RangeMaskViewModel::changed);
        mouse(QEvent::MouseButtonPress, from);
        mouse(QEvent::MouseMove, (from + to) / 2);
        mouse(QEvent::MouseMove, to);
        EXPECT_EQ(masks.count(), 0) << "nothing reaches the chart during a drag";
        mouse(QEvent::MouseButtonRelease, to);
    }
    // Positions on the track from 0 to 1, not layer values: 2 m/s on a 0 ... 3 track reads as 2/3.
    RangeValues thumbs() const { return picker->slider()->values(); }
    std::pair<double, double> mask() const
    {
        // A missing bound becomes NAN, which is near no number, so EXPECT_NEAR fails on a mask
        // that is off instead of the test reading an empty optional.
        return {vm->rangeMaskMin().value_or(NAN), vm->rangeMaskMax().value_or(NAN)};
    }

    RangeMaskPicker *picker = nullptr;
};

TEST(RangeMaskPickerMetrics, ThePanelStaysWithinItsBoundsAndTheTriggerTakesTheThirdPlace)
{
    ScaleContext unit;
    // The default context gives a factor of 0.85; dividing 14 by it cancels that, so this context
    // gives exactly 1 and the expected sizes can be read as plain pixels.
    unit.bodyFontSize = 14 / 0.85;
    ScaleContext scaled;  // a factor of 0.85
    // The shell is the panel plus a gap of 2, a close button of 40 and 10 at the edge, so 344
    // gives 396. When scaled, the gap and button shrink to 1.7 and 34, while the panel's maximum,
    // the 10 and the base offset of 72 stay as they are. The step of 42 between triggers becomes
    // 35.7.
    const struct {
        const char *name;
        ScaleContext ctx;
        double window;
        double maxPanel;
        double panel, shell, triggerBottom;
    } rows[] = {
        {"wide window: the maximum", unit, 800, 344, 344, 396, 72 + 3 * 42},
        {"the habitat picker's maximum", unit, 800, 360, 360, 412, 198},
        {"narrow window: the minimum", unit, 300, 344, 280, 332, 198},
        {"in between", unit, 380, 344, 318, 370, 198},
        {"scaled", scaled, 1000, 344, 344, 344 + 1.7 + 34 + 10, 72 + 3 * 35.7},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        // A copy, because several rows share the same context and differ in the window width
        // alone.
        ScaleContext c = r.ctx;
        c.windowWidth = r.window;
        const auto m = RangeMaskPickerMetrics::of(c, r.maxPanel);
        EXPECT_NEAR(m.panelWidth, r.panel, 1e-9);
        EXPECT_NEAR(m.shellWidth, r.shell, 1e-9);
        EXPECT_NEAR(m.triggerBottom, r.triggerBottom, 1e-9);
    }
}

TEST_F(RangeMaskPickerTest, TheTriggerStandsThirdInTheColumnAndOpensOnePanelAtATime)
{
    // No layer that takes a mask: nothing at all, and the chart beneath takes the pointer.
    EXPECT_EQ(picker->form(), RangeMaskPicker::Form::none);
    // The point (775, 382) is the middle of the place where the tab will stand once a layer takes
    // a mask, so this check and the one after the loop show that no invisible widget is left
    // there.
    EXPECT_EQ(screen->childAt(775, 382)->objectName(), QStringLiteral("hookChart"));

    layer(QStringLiteral("SST"), QStringLiteral("NASA/JPL Composite"));
    ASSERT_EQ(picker->form(), RangeMaskPicker::Form::standard);
    ASSERT_TRUE(atRest());
    // Bottom offset 72 + 3 x (40 + 2) = 198.
    const QRect tab = picker->shell()->trigger()->boxGeometry();
    // With the window 600 high, an offset of 198 puts the bottom edge at 402 and the top at 362;
    // the tab's width of 50 puts its left edge at 750.
    EXPECT_EQ(tab, QRect(750, 362, 50, 40));
    EXPECT_FALSE(picker->shell()->trigger()->params().isActive) << "the mask is off";
    EXPECT_TRUE(picker->shell()->trigger()->isAncestorOf(screen->childAt(tab.center())));
    // A point well away from the tab: the picker must not cover the rest of the chart while it is
    // closed.
    EXPECT_EQ(screen->childAt(400, 300)->objectName(), QStringLiteral("hookChart"));

    QTest::mouseClick(picker->shell()->trigger()->child(), Qt::LeftButton, {}, QPoint(25, 20));
    EXPECT_TRUE(vm->isRangeMaskPickerOpen());
    ASSERT_TRUE(atRest());
    // The row is 2 taller than the panel at the top and at the bottom, so the adjustment trims it
    // to the visible 40. Its left edge is 800 - 396 = 404.
    EXPECT_EQ(picker->shell()->row()->geometry().adjusted(0, 2, 0, -2), QRect(404, 362, 396, 40));
    // Relative to the row the panel starts 2 down, which the adjustment takes back without
    // changing its size.
    EXPECT_EQ(picker->shell()->panel()->geometry().adjusted(0, -2, 0, -2), QRect(0, 0, 344, 40));
    EXPECT_GE(picker->shell()->trigger()->boxGeometry().left(), 800) << "the tab steps aside";
    EXPECT_TRUE(picker->shell()->panel()->isAncestorOf(screen->childAt(500, 382)));
    const QRect close = picker->closeButton()->boxGeometry();
    EXPECT_EQ(close, QRect(2, 0, 40, 40)) << "after the gap, 10 before the right edge";
    // QPixmap::save does not create missing directories.
    QDir().mkpath(QStringLiteral(QF_BINARY_DIR "/screenshots"));
    screen->grab().save(QStringLiteral(QF_BINARY_DIR "/screenshots/range_mask_picker_open.png"));

    // Another panel takes the place.
    vm->toggleDatePickerDrawer();
    // The open flag changes within the call itself; the wait afterwards is for the slide alone.
    EXPECT_FALSE(vm->isRangeMaskPickerOpen());
    ASSERT_TRUE(atRest());
    // The closed row rests at least 20 beyond the right edge of the 800 wide window, so no part of
    // it stays in view.
    EXPECT_GE(picker->shell()->row()->geometry().left(), 820);
    EXPECT_EQ(picker->shell()->trigger()->boxGeometry(), tab);
    // Now the other way round: opening this picker must close the date picker.
    vm->toggleRangeMaskPicker();
    EXPECT_FALSE(vm->isDatePickerOpen());
    ASSERT_TRUE(atRest());
    QTest::mouseClick(picker->closeButton()->child(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_FALSE(vm->isRangeMaskPickerOpen());

    // Layers without bounds show nothing.
    for (const auto &[type, source] : {std::pair{QStringLiteral("Dive Visibility"), QStringLiteral("Kelvane Analysis")},
                                       std::pair{QStringLiteral("True"), QStringLiteral("MODIS-A")}}) {
        SCOPED_TRACE(type.toStdString());
        // Calls setLayer directly, because layer() waits for the mask's view model to report the
        // type, and these layers are here to show the case without a mask.
        vm->setLayer(type, source);
        settle();
        EXPECT_EQ(picker->form(), RangeMaskPicker::Form::none);
        EXPECT_FALSE(picker->shell());
        EXPECT_EQ(screen->childAt(775, 382)->objectName(), QStringLiteral("hookChart"));
    }
}

TEST_F(RangeMaskPickerTest, ADragSetsTheWindowOnceWhenItEndsOnStepsAndWithAMinimumWidth)
{
    layer(QStringLiteral("Currents"), QStringLiteral("NEMO"));
    vm->toggleRangeMaskPicker();
    ASSERT_TRUE(atRest());
    // The mask off: the default window 0 ... 2 m/s on a 0 ... 3 track.
    EXPECT_NEAR(thumbs().start, 0, 1e-12);
    // The thumbs stand at the default window although no mask is set, so a thumb position alone
    // does not tell whether the mask is on.
    EXPECT_NEAR(thumbs().end, 2.0 / 3, 1e-12);
    EXPECT_EQ(picker->lowerLabel(), QStringLiteral("0.0 kn"));
    EXPECT_EQ(picker->upperLabel(), QStringLiteral("3.9 kn"));
    // A change of unit redoes the labels at once and leaves the window in m/s: 2 m/s is 3.9 kn or
    // 7.2 km/h. The km/h labels carry no unit text.
    settings.setSpeedUnit(SpeedUnit::kmh);
    EXPECT_EQ(picker->lowerLabel(), QStringLiteral("0.0"));
    EXPECT_EQ(picker->upperLabel(), QStringLiteral("7.2"));

    QSignalSpy masks(&vm->rangeMaskViewModel(), &RangeMaskViewModel::changed);
    // 0.52 x 3 = 1.56 m/s, and the nearest tenth is 1.6.
    drag(2.0 / 3, 0.52);  // snaps to 1.6 m/s on the 0.1 steps
    EXPECT_EQ(masks.count(), 1);
    EXPECT_TRUE(vm->rangeMaskEnabled());
    EXPECT_NEAR(mask().first, 0, 1e-9);
    EXPECT_NEAR(mask().second, 1.6, 1e-9);
    // 1.6 m/s x 3.6 = 5.76, shown with one decimal.
    EXPECT_EQ(picker->upperLabel(), QStringLiteral("5.8"));
    EXPECT_TRUE(picker->shell()->trigger()->params().isActive);
    QDir().mkpath(QStringLiteral(QF_BINARY_DIR "/screenshots"));
    screen->grab().save(QStringLiteral(QF_BINARY_DIR "/screenshots/range_mask_picker_currents.png"));

    // The lower thumb pushed onto the upper one stops the minimum width below it.
    drag(0, 0.9);
    // The pointer asks for 0.9 x 3 = 2.7 m/s, but the lower thumb may come no closer than 0.3 to
    // the upper one: 1.6 - 0.3 = 1.3. The upper thumb is not pushed along.
    EXPECT_NEAR(mask().first, 1.3, 1e-9);
    EXPECT_NEAR(mask().second, 1.6, 1e-9);

    // Back to the default window: the mask goes off and the trigger loses its highlight.
    drag(1.3 / 3, 0);
    // After the first drag the window is 0 ... 1.6, which still differs from the default. This
    // second drag brings the upper end back to 2, and with both ends at their defaults the mask is
    // cleared rather than stored as 0 ... 2.
    drag(1.6 / 3, 2.0 / 3);
    EXPECT_FALSE(vm->rangeMaskEnabled());
    EXPECT_FALSE(vm->rangeMaskMin());
    EXPECT_FALSE(picker->shell()->trigger()->params().isActive);
    EXPECT_NEAR(thumbs().end, 2.0 / 3, 1e-12);
}

TEST_F(RangeMaskPickerTest, DissolvedOxygenKeepsTwentyBetweenTheEnds)
{
    layer(QStringLiteral("Dissolved Oxygen"), QStringLiteral("NEMO-PISCES"));
    vm->toggleRangeMaskPicker();
    ASSERT_TRUE(atRest());
    EXPECT_EQ(picker->lowerLabel(), QStringLiteral("150"));
    EXPECT_EQ(picker->upperLabel(), QStringLiteral("400"));
    // The upper thumb dragged down onto the lower one's value stays 20 above it.
    drag(1, 0);
    EXPECT_NEAR(mask().first, 150, 1e-9);
    // The track runs from 150 to 400, so position 0 asks for 150 and the minimum width lifts the
    // upper end to 170.
    EXPECT_NEAR(mask().second, 170, 1e-9);

    vm->setRangeMask(200, 300);
    // (200 - 150) / 250 = 0.2, and in the same way 300 stands at 0.6, which is where the next drag
    // lets go.
    EXPECT_NEAR(thumbs().start, 0.2, 1e-12) << "a new stored window moves the thumbs";
    // The lower thumb dragged up onto the upper one's value stays 20 below it.
    drag(0.2, 0.6);
    EXPECT_NEAR(mask().first, 280, 1e-9);
    EXPECT_NEAR(mask().second, 300, 1e-9);
}

TEST_F(RangeMaskPickerTest, SeaSurfaceHeightStaysSymmetricAboutZero)
{
    layer(QStringLiteral("Sea Surface Height"), QStringLiteral("DUACS"));
    vm->toggleRangeMaskPicker();
    ASSERT_TRUE(atRest());
    // -2 ... 2 m: position = (v + 2) / 4.
    auto at = [](double v) { return (v + 2) / 4; };
    // The lower label begins with the true minus sign U+2212, not a hyphen, and the upper one has
    // an explicit plus.
    EXPECT_EQ(picker->lowerLabel(), QStringLiteral("\u22120.3 m"));
    EXPECT_EQ(picker->upperLabel(), QStringLiteral("+0.3 m"));

    // The steps build on each other: each one grabs a thumb where the step before left it, so
    // reordering them would break the start positions. Moving one thumb mirrors the other, and the
    // half-width is held between 0.1 and 1.5. The upper thumb at +0.5, for example, stands at
    // 0.625 and sends the lower one to 0.375.
    const struct {
        const char *name;
        double from, to;
        double window;  // the half-width afterwards; 0 for the mask off
    } steps[] = {
        {"the upper thumb to +0.5", at(0.3), at(0.5), 0.5},
        {"the lower thumb to -1.8 stops at -1.5", at(-0.5), at(-1.8), 1.5},
        {"the upper thumb to 0 stops at +0.1", at(1.5), at(0), 0.1},
        {"the lower thumb towards 0 stays at -0.1", at(-0.1), at(0), 0.1},
        {"released at +0.3: the mask goes off", at(0.1), at(0.3), 0},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.name);
        drag(s.from, s.to);
        if (s.window == 0) {
            EXPECT_FALSE(vm->rangeMaskEnabled());
        } else {
            EXPECT_NEAR(mask().first, -s.window, 1e-9);
            EXPECT_NEAR(mask().second, s.window, 1e-9);
        }
        // With the mask off the thumbs go back to the default half-width of 0.3, so the 0 in the
        // table cannot be used as a position.
        const double h = s.window == 0 ? 0.3 : s.window;
        EXPECT_NEAR(thumbs().start, at(-h), 1e-9);
        EXPECT_NEAR(thumbs().end, at(h), 1e-9);
    }
    EXPECT_EQ(picker->upperLabel(), QStringLiteral("+0.3 m"));
}

TEST_F(RangeMaskPickerTest, LabelsFollowTheLayerAndTheUnits)
{
    // An empty window leaves the mask as the layer brings it, and an empty temp leaves the unit of
    // the row before. Fahrenheit rounds to whole degrees: 32°C is 89.6°F, shown as 90. Chl shows
    // fewer decimals for the larger value.
    const struct {
        const char *name;
        QString type, source;
        std::optional<std::pair<double, double>> window;
        std::optional<TempUnit> temp;
        QString lower, upper;
    } rows[] = {
        {"SST in Celsius", QStringLiteral("SST"), QStringLiteral("NASA/JPL Composite"), {}, TempUnit::celsius,
         QStringLiteral("0°C"), QStringLiteral("32°C")},
        {"SST in Fahrenheit", QStringLiteral("SST"), QStringLiteral("NASA/JPL Composite"), {}, TempUnit::fahrenheit,
         QStringLiteral("32°F"), QStringLiteral("90°F")},
        {"Chl, logarithmic", QStringLiteral("Chl"), QStringLiteral("PACE"), std::pair{0.5, 2.0}, {},
         QStringLiteral("0.50"), QStringLiteral("2.0")},
        {"Mixed Layer Depth off", QStringLiteral("Mixed Layer Depth"), QStringLiteral("NEMO"), {}, {},
         QStringLiteral("5 m"), QStringLiteral("500 m")},
        {"SSS", QStringLiteral("SSS"), QStringLiteral("NEMO"), std::pair{30.26, 35.0}, {}, QStringLiteral("30.3"),
         QStringLiteral("35.0")},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        layer(r.type, r.source);
        if (r.temp)
            settings.setTempUnit(*r.temp);
        // The window is set after the layer has been picked, since picking one looks up that
        // layer's own stored window.
        if (r.window)
            vm->setRangeMask(r.window->first, r.window->second);
        EXPECT_EQ(picker->lowerLabel(), r.lower);
        EXPECT_EQ(picker->upperLabel(), r.upper);
    }
}

}  // namespace
}  // namespace qf::test

namespace qf::test {
namespace {

TEST_F(RangeMaskPickerTest, ARebuildDuringADragLeavesTheThumbsWhereTheyAre)
{
    layer(QStringLiteral("SSS"), QStringLiteral("NEMO"));
    vm->toggleRangeMaskPicker();
    ASSERT_TRUE(atRest());
    // Position 1 is the upper end, so the press takes hold of the upper thumb.
    mouse(QEvent::MouseButtonPress, 1);
    mouse(QEvent::MouseMove, 0.5);
    settings.setTempUnit(TempUnit::fahrenheit);  // the picker rebuilds
    // Closes the picker by opening another panel and then opens it again, all with the mouse
    // button still down.
    vm->toggleDatePickerDrawer();
    vm->toggleRangeMaskPicker();
    EXPECT_NEAR(thumbs().end, 0.5, 1e-12);
    EXPECT_EQ(picker->upperLabel(), QStringLiteral("35.0"));
    // Neither the rebuild nor the closing may commit the unfinished drag; that is left to the
    // release below.
    EXPECT_FALSE(vm->rangeMaskEnabled());
    mouse(QEvent::MouseButtonRelease, 0.5);
    EXPECT_NEAR(mask().second, 35, 1e-9);
}

TEST_F(RangeMaskPickerTest, ASpeciesHabitatLayerShowsTheHabitatFormInItsPlace)
{
    int built = 0;
    // The builder is a static member, shared by all pickers, and this one holds a reference to the
    // local counter.
    RangeMaskPicker::habitatFormBuilder = [&](MapViewModel &, SettingsViewModel &, QWidget *stack) -> QWidget * {
        ++built;
        // The stack becomes the label's parent and so deletes it, which is why the test keeps no
        // pointer to it.
        auto *form = new QLabel(stack);
        form->setObjectName(QStringLiteral("habitatForm"));
        return form;
    };
    layer(QStringLiteral("SST"), QStringLiteral("NASA/JPL Composite"));
    ASSERT_EQ(picker->form(), RangeMaskPicker::Form::standard);
    layer(QStringLiteral("Productivity"), QStringLiteral("sailfish"));
    EXPECT_EQ(picker->form(), RangeMaskPicker::Form::habitat);
    ASSERT_TRUE(picker->formWidget());
    EXPECT_EQ(picker->formWidget()->objectName(), QStringLiteral("habitatForm"));
    // In the habitat form slider() is null, so the fixture's mouse() and thumbs() cannot be used
    // here.
    EXPECT_FALSE(picker->slider());
    vm->toggleRangeMaskPicker();
    EXPECT_EQ(built, 1) << "the form keeps its state across rebuilds";
    layer(QStringLiteral("SST"), QStringLiteral("NASA/JPL Composite"));
    EXPECT_EQ(picker->form(), RangeMaskPicker::Form::standard);
    // Emptied while the counter is still in scope, so no later picker can call a lambda whose
    // reference has gone stale.
    RangeMaskPicker::habitatFormBuilder = {};
}

}  // namespace
}  // namespace qf::test
