// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/pickers/habitat_range_mask_picker.h"

#include "core/l10n/localization_scope.h"
#include "core/ui/map/view_models/disclaimer_view_model.h"
#include "core/ui/map/map_container.h"
#include "core/ui/map/map_screen.h"
#include "core/ui/map/pickers/range_mask_picker.h"
#include "core/ui/map/pickers/range_sliders.h"
#include "core/ui/widgets/app_scale.h"
#include "core/ui/widgets/picker_kit.h"
#include "core/utils/rounding.h"
#include "tests/core/ui/map/map_view_model_fixture.h"
#include "tests/support/test_util.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace qf::test {
namespace {

// Drives the habitat form through a real chart screen with synthetic mouse events and checks what
// each release leaves in the store, the view model and the surface log. start() builds the view
// model and screen on a store that the test may have filled beforehand, which is how a restart is
// imitated. drag() then sends press, moves and release to a slider and settles, after which the
// tests read labels, thumb positions and stored text. The thumbs of the two floor rows stand at
// one minus the stored floor, so expectations convert between the two. The picker pointer belongs
// to the current screen and changes with each start().
const QString kMahiKey = QStringLiteral("productivity_habitat_mahi");

// The habitat form in the real chart screen's range-mask picker, at a scale factor of 1.
class HabitatPickerTest : public MapViewModelFixture {
protected:
    // Prepares just what has to exist before a screen does. The view model and screen are left to
    // start(), so a test can write stored windows first and have them read as on a real launch.
    void SetUp() override
    {
        // The builder is a static hook, so it outlives the fixture. A plain label stands in for
        // the map, and TearDown() has to clear the hook again or the next test would inherit it.
        MapContainer::desktopMapBuilder = [](const MapContainerContext &, QWidget *parent) { return new QLabel(parent); };
        store.setBool(DisclaimerViewModel::kAlreadyLaunchedKey, true);
        // Stamped from the fixture's clock rather than the system clock, like the other times in
        // these tests.
        store.setInt(QStringLiteral("range_mask_last_save"), clock.nowEpochMs());
        disclaimer =
            std::make_unique<DisclaimerViewModel>([this]() -> QCoro::Task<KeyValueStore *> { co_return &store; });
    }
    void TearDown() override
    {
        // The screen's context was built from *vm and *disclaimer, so the screen has to go before
        // either of them. The picker pointer dangles from here on.
        screen.reset();
        disclaimer.reset();
        vm.reset();
        MapContainer::desktopMapBuilder = {};
    }
    // A chart screen as at start: a fresh map view model, then the species' layer.
    void start(const QString &species = QStringLiteral("mahi"), const QString &locale = QStringLiteral("en-US"),
               double scale = 1.0)
    {
        // The old screen must be gone before create() replaces the view model it was built on. On
        // the first call this is a no-op; in a loop over scales it matters.
        screen.reset();
        create();
        port.setValue(41000);
        ready();
        screen = std::make_unique<MapScreen>(MapScreenContext{*vm, settings, inFlight, *disclaimer, {}});
        // The scale is derived from the body font size, with 14 / 0.85 meaning a scale of 1. A
        // scale of 0.85 therefore sets 14, and 1.21 sets about 19.93.
        screen->setProperty(ScaleContext::kBodyFontSizeProperty, 14 * scale / 0.85);
        new LocalizationScope(screen.get(), {locale});
        screen->resize(800, 700);
        screen->show();
        vm->setLayer(QStringLiteral("Productivity"), species);
        settle();
        // The form depends on the selected layer, so it is looked up after the layer has settled.
        // The ASSERT leaves start() alone, not the calling test, because it sits in a helper.
        picker = habitat();
        ASSERT_TRUE(picker);
        vm->toggleRangeMaskPicker();
        QCoreApplication::processEvents();
    }
    // Gives null when the element is missing or the form on show is of another kind. Call it again
    // after a layer change instead of relying on the cached pointer.
    HabitatRangeMaskPicker *habitat() const
    {
        auto *rm = qobject_cast<RangeMaskPicker *>(screen->element(MapScreen::Element::rangeMaskPicker));
        return rm ? qobject_cast<HabitatRangeMaskPicker *>(rm->formWidget()) : nullptr;
    }
    // Sends one event straight to the slider, where t is a share of its width: on a slider 300
    // wide, t = 0.5 lands at x = 150. The height is fixed at 8 above the bottom edge. sendEvent()
    // is synchronous, so the handler has run when this returns.
    static void mouse(QWidget *s, QEvent::Type type, double t)
    {
        // Qt reports the button that caused an event apart from the buttons held during it. A move
        // has no cause but the left button held; a release has the left button as its cause and
        // none held.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        const QPointF at(t * s->width(), s->height() - 8);
        QMouseEvent e(type, at, s->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(s, &e);
    }
    // Drags from one track position to another; nothing may reach the chart before the release.
    void drag(QWidget *s, double from, double to)
    {
        // Both the change signal and the raster count are sampled before the press. The log
        // already holds the calls made while the screen started, so a count has to be compared
        // with this snapshot and not with zero.
        QSignalSpy changes(&vm->rangeMaskViewModel(), &RangeMaskViewModel::changed);
        const qsizetype rasters = rasterCalls();
        mouse(s, QEvent::MouseButtonPress, from);
        // The halfway stop gives the slider two moves, so an edit sent on from any of them would
        // show up in the checks below.
        mouse(s, QEvent::MouseMove, (from + to) / 2);
        mouse(s, QEvent::MouseMove, to);
        EXPECT_EQ(changes.count(), 0) << "nothing reaches the chart during a drag";
        EXPECT_EQ(rasterCalls(), rasters);
        mouse(s, QEvent::MouseButtonRelease, to);
        // The release may start work that finishes later, so the store and log are read by callers
        // after this.
        settle();
    }
    qsizetype rasterCalls() const
    {
        return std::count_if(surface.log.begin(), surface.log.end(),
                             [](const QString &l) { return l.startsWith(QLatin1String("setDataRaster")); });
    }
    // An absent key and an empty value look the same here. Tests that expect the override to be
    // gone ask store.contains() instead.
    QString stored() const { return store.getString(kMahiKey).value_or(QString()); }
    bool tilesCarry(const QString &pair) const
    {
        // Both texts must occur in the same log line. The whole log is searched, so a hit means
        // that the value reached the surface at some time, not that it is the latest one.
        for (const QString &line : surface.log)
            if (line.contains(QLatin1String("productivity")) && line.contains(pair))
                return true;
        return false;
    }

    std::unique_ptr<DisclaimerViewModel> disclaimer;
    std::unique_ptr<MapScreen> screen;
    HabitatRangeMaskPicker *picker = nullptr;
};

// Walks the override through its whole life: absent, created by one row, extended by a second, and
// removed when both rows are back on the preset.
TEST_F(HabitatPickerTest, ThePresetShowsUnhighlightedAndAReleaseAtThePresetRemovesTheOverride)
{
    start();
    // Copied by value, so the later edits cannot shift the reference. The optional is filled
    // because start() has selected a habitat layer.
    const HabitatEnvelope preset = *vm->rangeMaskViewModel().defaultHabitat();
    EXPECT_FALSE(picker->isModified());
    EXPECT_FALSE(picker->shell()->params().isActive);
    EXPECT_FALSE(picker->resetButton()->isVisible());
    // Row 0 is a band with two nested ranges, hence four labels; the floor rows have one. The
    // first label is the outer minimum, rounded to whole degrees.
    const auto labels = picker->rowLabels(0);
    ASSERT_EQ(labels.size(), 4);
    EXPECT_EQ(labels[0], formatFixed(preset.sstTypicalMinC, 0) + QStringLiteral("°C"));
    // Floor rows show the complement of the floor as a percentage: a floor of 0.2 would read 80%.
    EXPECT_EQ(picker->rowLabels(3), QStringList{formatFixed((1 - preset.aggregationFloor) * 100, 0) + QStringLiteral("%")});
    // Panel: 5 rows of 56 and 20, next to the close column.
    EXPECT_NEAR(picker->shell()->params().height, 5 * 56 + 20, 1e-9);
    EXPECT_NEAR(picker->shell()->params().width, 360 + 2 + 40 + 10, 1e-9);

    // Fronts at 100 %: the floor 0 is stored and reaches the tiles.
    drag(picker->frontsSlider(), 1 - preset.aggregationFloor, 1.0);
    EXPECT_TRUE(stored().contains(QLatin1String("aggFloor=0.0"))) << stored().toStdString();
    EXPECT_TRUE(tilesCarry(QStringLiteral("aggFloor=0.0"))) << surface.log.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(picker->isModified());
    EXPECT_TRUE(picker->shell()->params().isActive);
    EXPECT_TRUE(picker->resetButton()->isVisible());
    // Struct at 0 %: the floor 1, and the fronts edit is kept.
    drag(picker->structSlider(), 1 - preset.structureFloor, 0.0);
    // The stored text holds all edits together, so a drag that wrote its own row alone would lose
    // aggFloor here.
    EXPECT_TRUE(stored().contains(QLatin1String("structFloor=1.0"))) << stored().toStdString();
    EXPECT_TRUE(stored().contains(QLatin1String("aggFloor=0.0"))) << "each drag keeps the other rows' edits";

    // Back to the preset's own values: the override and the highlight go.
    drag(picker->frontsSlider(), 1.0, 1 - preset.aggregationFloor);
    drag(picker->structSlider(), 0.0, 1 - preset.structureFloor);
    // The key itself must be gone. Storing the preset's numbers would keep the form highlighted as
    // modified.
    EXPECT_FALSE(store.contains(kMahiKey));
    EXPECT_FALSE(vm->rangeMaskViewModel().habitat());
    EXPECT_FALSE(picker->shell()->params().isActive);
}

TEST_F(HabitatPickerTest, AfterARestartTheSlidersShowTheStoredWindowAndTheNextDragKeepsIt)
{
    // Has to be written before start(), since that is where the view model is made. The text names
    // two of the fields and leaves the others out.
    store.setString(kMahiKey, QStringLiteral("aggFloor=0.2&structFloor=0.4"));
    start();
    EXPECT_EQ(picker->rowLabels(3), QStringList{QStringLiteral("80%")}) << "the stored window, not the preset";
    EXPECT_EQ(picker->rowLabels(4), QStringList{QStringLiteral("60%")});
    // The same floor seen from the slider's side: 1 - 0.2 puts the thumb at 0.8.
    EXPECT_NEAR(picker->frontsSlider()->values().start, 0.8, 1e-9);
    EXPECT_TRUE(picker->shell()->params().isActive);

    // A copy, because shownHabitat() is read again after the drag and the two are compared.
    const HabitatEnvelope before = *picker->shownHabitat();
    drag(picker->depthSlider(), 0.2, 0.5);
    // Dragging an unrelated row must write the restored floors back. A form that still held the
    // preset internally would overwrite them with preset values.
    EXPECT_TRUE(stored().contains(QLatin1String("aggFloor=0.2"))) << stored().toStdString();
    EXPECT_TRUE(stored().contains(QLatin1String("structFloor=0.4"))) << stored().toStdString();
    EXPECT_NE(picker->shownHabitat()->bottomDepthMinM, before.bottomDepthMinM);

    // Reset: the override goes and the sliders stand on the ticks.
    picker->reset();
    settle();
    EXPECT_FALSE(store.contains(kMahiKey));
    const HabitatEnvelope preset = *vm->rangeMaskViewModel().defaultHabitat();
    // Compared with a tolerance, as the shown values may have passed through track positions and
    // back.
    EXPECT_TRUE(picker->shownHabitat()->nearlyEquals(preset));
    EXPECT_NEAR(picker->frontsSlider()->values().start, 1 - preset.aggregationFloor, 1e-9);
    EXPECT_FALSE(picker->resetButton()->isVisible());
}

TEST_F(HabitatPickerTest, EachSpeciesShowsItsOwnStoredWindow)
{
    // The key ends in the species name, so each species has a separate entry. Floors of 0.1 and
    // 0.3 give 90% and 70%, which cannot be confused.
    store.setString(kMahiKey, QStringLiteral("aggFloor=0.1"));
    store.setString(QStringLiteral("productivity_habitat_wahoo"), QStringLiteral("aggFloor=0.3"));
    start();
    EXPECT_EQ(picker->rowLabels(3), QStringList{QStringLiteral("90%")});
    vm->setLayer(QStringLiteral("Productivity"), QStringLiteral("wahoo"));
    settle();
    // Looked up afresh, because the layer change may have put another form widget in place.
    ASSERT_TRUE(habitat());
    EXPECT_EQ(habitat()->rowLabels(3), QStringList{QStringLiteral("70%")});
    vm->setLayer(QStringLiteral("Productivity"), QStringLiteral("mahi"));
    settle();
    EXPECT_EQ(habitat()->rowLabels(3), QStringList{QStringLiteral("90%")});
}

TEST_F(HabitatPickerTest, LabelsFollowTheUnitsAndTheBandKeepsItsGap)
{
    start();
    HabitatEnvelope h = *vm->rangeMaskViewModel().defaultHabitat();
    // Set through the view model, not by dragging, to get a round depth whose conversions are
    // known: 200 m is 656.2 ft or 109.4 fathoms, shown as 656 and 109.
    h.bottomDepthMinM = 200;
    vm->setProductivityHabitat(h);
    settle();
    const struct {
        DepthUnit unit;
        const char *label;
    } depths[] = {{DepthUnit::meters, ">200 m"}, {DepthUnit::feet, ">656 ft"}, {DepthUnit::fathoms, ">109 ftm"}};
    for (const auto &d : depths) {
        // No settle() follows, so the labels have to change within the setter's own notification.
        settings.setDepthUnit(d.unit);
        EXPECT_EQ(picker->rowLabels(2), QStringList{QLatin1String(d.label)});
    }
    settings.setTempUnit(TempUnit::fahrenheit);
    // Converted first and rounded afterwards. Rounding Celsius first could be a degree off: 20.4
    // °C is 68.7 and reads 69, whereas 20 °C would give 68.
    EXPECT_EQ(picker->rowLabels(0)[0], formatFixed(h.sstTypicalMinC * 9 / 5 + 32, 0) + QStringLiteral("°F"));

    // The inner upper thumb dragged past the outer upper one stops 0.02 of the track below it.
    QuadBandSlider *sst = picker->sstSlider();
    const double innerMax = sst->inner().end;
    const double outerMax = sst->outer().end;
    // Aims a tenth of the track beyond the outer thumb, capped at the track's end, so the slider
    // has to hold the inner thumb back.
    drag(sst, innerMax, std::min(1.0, outerMax + 0.1));
    // The temperature track spans 35 degrees, so the gap of 0.02 is 0.7 °C. With an outer maximum
    // of 30 the inner one would stop at 29.3.
    EXPECT_NEAR(picker->shownHabitat()->sstIdealMaxC, h.sstTypicalMaxC - 0.02 * 35, 1e-9);

    // The chlorophyll band runs on a logarithmic track and edits its own fields only.
    QuadBandSlider *chl = picker->chlSlider();
    // Taken after the temperature drag, so it already contains that edit and can show whether the
    // next drag keeps it.
    const HabitatEnvelope before = *picker->shownHabitat();
    const double outerMin = chl->outer().start;
    drag(chl, outerMin, outerMin / 2);
    const HabitatEnvelope after = *picker->shownHabitat();
    // Halving a position on a logarithmic track does not halve the value. With bounds of 0.1 and
    // 10, position 0.5 means 1 but 0.25 means about 0.32.
    EXPECT_NEAR(after.chlTypicalMinMgPerM3,
                normalizedToLinear(true, outerMin / 2, HabitatRangeMaskPicker::kChlMin, HabitatRangeMaskPicker::kChlMax),
                1e-9);
    EXPECT_NEAR(after.chlIdealMinMgPerM3, before.chlIdealMinMgPerM3, 1e-9);
    EXPECT_NEAR(after.chlTypicalMaxMgPerM3, before.chlTypicalMaxMgPerM3, 1e-9);
    EXPECT_DOUBLE_EQ(after.sstIdealMaxC, before.sstIdealMaxC) << "the other band keeps its edit";
}

TEST_F(HabitatPickerTest, FollowsTheReadersDirectionAndTheInterfaceScale)
{
    // Saving an image does not create missing directories, so the folder is made first.
    QDir().mkpath(QStringLiteral(QF_BINARY_DIR "/screenshots"));
    const struct {
        const char *locale;
        double scale;
    } rows[] = {{"en-US", 0.85}, {"en-US", 1.21}, {"ar", 0.85}, {"ar", 1.21}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.locale);
        // Each pass rebuilds the view model and the screen, so the picker starts closed and the
        // toggle inside start() opens it every time.
        start(QStringLiteral("mahi"), QLatin1String(r.locale), r.scale);
        // The panel slides in; its size is read once the animation has ended.
        ASSERT_TRUE(waitUntil([&] { return !picker->shell()->isAnimating(); }, 3000));
        // The design height of 300 becomes 255 at 0.85 and 363 at 1.21. Half a pixel is allowed
        // because the scale is worked out from the font size.
        EXPECT_NEAR(picker->shell()->params().height, (5 * 56 + 20) * r.scale, 0.5);
        const bool rtl = QLatin1String(r.locale) == QLatin1String("ar");
        EXPECT_EQ(picker->layoutDirection(), rtl ? Qt::RightToLeft : Qt::LeftToRight);
        EXPECT_EQ(picker->rowLabels(2).size(), 1);
        // The result of save() is ignored: the pictures are for looking at and cannot fail the
        // test.
        screen->grab().save(QStringLiteral(QF_BINARY_DIR "/screenshots/habitat_picker_%1_%2.png")
                                .arg(QLatin1String(r.locale))
                                .arg(r.scale));
    }
}

TEST_F(HabitatPickerTest, SuitabilityUnderAggregationReadsWithTwoDecimals)
{
    start();
    vm->setLayer(QStringLiteral("Productivity"), QStringLiteral("Aggregation"));
    settle();
    // Fetched as the general picker, since this layer uses the standard form and habitat() looks
    // for the other kind.
    auto *rm = qobject_cast<RangeMaskPicker *>(screen->element(MapScreen::Element::rangeMaskPicker));
    // Checked with ASSERT because the two labels below belong to the standard form.
    ASSERT_EQ(rm->form(), RangeMaskPicker::Form::standard);
    EXPECT_EQ(rm->lowerLabel(), QStringLiteral("0.00"));
    EXPECT_EQ(rm->upperLabel(), QStringLiteral("1.00"));
}

}  // namespace
}  // namespace qf::test
