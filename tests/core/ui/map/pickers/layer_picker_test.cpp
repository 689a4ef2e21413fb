// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/pickers/layer_picker.h"

#include "core/data/services/location/own_location_service.h"
#include "core/l10n/app_localizations_lookup.h"
#include "core/l10n/localization_scope.h"
#include "core/ui/map/pickers/date_picker.h"
#include "core/ui/map/view_models/disclaimer_view_model.h"
#include "core/ui/map/map_container.h"
#include "core/ui/map/map_screen.h"
#include "core/ui/widgets/app_scale.h"
#include "core/ui/widgets/kit_texts.h"
#include "core/ui/widgets/picker_kit.h"
#include "core/utils/build_settings.h"
#include "tests/core/data/services/location/fake_location_platform.h"
#include "tests/core/ui/map/chart_screen_fixture.h"
#include "tests/core/ui/map/map_view_model_fixture.h"
#include "tests/support/test_util.h"

#include <QDir>
#include <QFontMetricsF>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace qf::test {
namespace {

using Reported = QPair<QString, QString>;
// Clearing the layer is reported with the same text for data type and source, so that tests can
// compare one pair.
const Reported kBathymetry{QStringLiteral("Bathymetry Only"), QStringLiteral("Bathymetry Only")};

// The picker inside the real chart screen, 800 by 600 at a scale factor of exactly 1, so the
// design sizes read as logical pixels.
class LayerPickerTest : public ChartScreenFixture {
protected:
    // Order matters: the reporter is hooked up first, then the location service is built, because
    // the screen's context takes a raw pointer to it. The picker can be looked up once the screen
    // exists. If the ASSERT fails here, the test body is skipped but TearDown() still runs.
    void SetUp() override
    {
        // The hook is static and captures this fixture, so it must be cleared in TearDown() before
        // the fixture dies.
        LayerPicker::selectionReporter = [this](const QString &d, const QString &s) { reported << Reported{d, s}; };
        location = std::make_unique<OwnLocationService>(platform, clock);
        location->attachExternalSource(fixes.stream());
        // bodySize and locale are members and not constants so that a derived fixture can change
        // them before calling this SetUp().
        showScreen(bodySize, locale, [this](MapScreenContext &context) { context.ownLocationService = location.get(); });
        picker = qobject_cast<LayerPicker *>(screen->element(MapScreen::Element::layerPicker));
        ASSERT_TRUE(picker);
    }
    void TearDown() override
    {
        // The base goes first, because the screen's context holds a bare pointer to the location
        // service that the next line destroys.
        ChartScreenFixture::TearDown();
        location.reset();
        LayerPicker::selectionReporter = {};
    }

    // Waits up to three seconds for the tab and the panel to stand still. It returns a bool
    // instead of asserting, so that the caller's ASSERT ends the test itself. Use it before
    // reading any geometry and between taps that slide something.
    bool atRest()
    {
        return waitUntil(
            [&] {
                // A finished animation is not proof enough: one that has not begun yet looks the
                // same. Both boxes must also be at the places they are meant to rest.
                return !picker->isAnimating() && picker->trigger()->boxGeometry() == picker->triggerRestingBox()
                    && picker->panel()->geometry() == picker->panelRestingGeometry();
            },
            3000);
    }
    // The click is sent to the halo's child directly, so it arrives even if something covers the
    // button. Whether a button can really be reached is tested with childAt() instead.
    static void tap(MapButtonHalo *halo)
    {
        ASSERT_TRUE(halo);
        QTest::mouseClick(halo->child(), Qt::LeftButton, {}, halo->child()->rect().center());
    }
    // Labels in the order of rows(), which runs from top to bottom, so the last one is nearest the
    // tab.
    QStringList rowLabels() const
    {
        QStringList out;
        for (PickerOptionButton *row : picker->rows())
            out << row->params().label;
        return out;
    }
    // Searches by the text shown, which can differ from the key the view model uses: "Salinity" is
    // the row for "SSS". With no match it records a failure and returns null, which tap() reports
    // instead of clicking.
    PickerOptionButton *row(const QString &label) const
    {
        for (PickerOptionButton *r : picker->rows()) {
            if (r->params().label == label)
                return r;
        }
        ADD_FAILURE() << "no row " << label.toStdString();
        return nullptr;
    }
    // Turned on by passing the phrase from the build settings to the fixture's point(), not by
    // writing a setting directly.
    void enableExperimentalFeatures() { point(10, 10, QString::fromLatin1(build::kExperimentalPhrase)); }
    // Feeds a fix into the external stream and waits until the service has taken it over. Without
    // the wait, a source list opened right away could still be based on the previous position.
    void setOwnPosition(double lat, double lng)
    {
        PositionFix fix;
        fix.latitude = lat;
        fix.longitude = lng;
        // The fix is compared as a whole below. Its time comes from the same clock that the
        // service was given.
        fix.timestamp = clock.now();
        fixes.add(fix);
        ASSERT_TRUE(waitUntil([&] { return location->lastPosition() == fix; }, 2000));
    }
    // The tab is tapped just when the panel is closed, so the call can be repeated freely. It does
    // not wait for the slide; follow it with atRest() before measuring.
    void open()
    {
        if (!vm->isLayerPickerOpen())
            tap(picker->trigger());
        ASSERT_TRUE(vm->isLayerPickerOpen());
    }

    double bodySize = 14 / 0.85;
    QString locale = QStringLiteral("en-US");
    // The platform and the stream are declared before the service that uses them, so they are
    // destroyed after it.
    FakeLocationPlatform platform{clock};
    PositionBroadcast fixes;
    std::unique_ptr<OwnLocationService> location;
    LayerPicker *picker = nullptr;
    QList<Reported> reported;
};

// Checks the tab's and panel's places in numbers, then that the chart still gets the pointer
// around them, and last that the date picker and this panel close each other.
TEST_F(LayerPickerTest, TheTabStandsAboveTheDatePickersAndOnePanelIsOpenAtATime)
{
    ASSERT_TRUE(atRest());
    // Bottom offset 72 + 2 x (40 + 2): the tab's bottom is 156 above the chart's.
    const QRect tab = picker->trigger()->boxGeometry();
    // The chart is 800 by 600: the tab's left is 800 - 50 = 750, its bottom 600 - 156 = 444, and
    // so its top 404.
    EXPECT_EQ(tab, QRect(750, 404, 50, 40));
    EXPECT_FALSE(picker->trigger()->params().isActive) << "no layer: dark, with the layers icon";
    EXPECT_EQ(picker->trigger()->shownLabel(), std::nullopt);
    EXPECT_GE(picker->panel()->geometry().left(), 800) << "closed: out of sight";
    // childAt() returns the deepest widget at a point, here some part inside the tab, so the test
    // asks for ancestry and not for equality.
    EXPECT_TRUE(picker->trigger()->isAncestorOf(screen->childAt(tab.center())));
    EXPECT_EQ(screen->childAt(400, 300)->objectName(), QStringLiteral("hookChart"));

    open();
    ASSERT_TRUE(atRest());
    const QRect panel = picker->panel()->geometry();
    // QRect::right() and bottom() give the last pixel inside, one less than the edge, hence the +
    // 1.
    EXPECT_EQ(panel.right() + 1, 790) << "10 from the right edge";
    EXPECT_EQ(panel.bottom() + 1, 444) << "its bottom where the tab's is";
    // The content is 336 wide, then a gap of 2 and the close column of 40: 378 in all. With its
    // right edge at 790, the panel starts at 412.
    EXPECT_EQ(panel.width(), 336 + 2 + 40);
    EXPECT_GE(picker->trigger()->boxGeometry().left(), 800) << "the tab steps aside while the panel is open";
    // The button's box is relative to the panel and is moved into screen coordinates: 412 + 336 +
    // 2 = 750, exactly where the tab was.
    const QRect close = picker->closeButton()->boxGeometry().translated(panel.topLeft());
    EXPECT_EQ(close, QRect(750, 404, 40, 40));
    // Beside the rows and above the close button the chart still takes the pointer.
    EXPECT_EQ(screen->childAt(panel.left() + 20, 300)->objectName(), QStringLiteral("hookChart"));
    EXPECT_EQ(screen->childAt(770, 300)->objectName(), QStringLiteral("hookChart"));
    // The widget hit is the face inside the row, so its parent is the row. The class name is
    // compared as a QByteArray, which compares text and not pointers.
    EXPECT_EQ(screen->childAt(600, 300)->parentWidget()->metaObject()->className(), QByteArray("qf::PickerOptionButton"));

    // Opening the date picker closes this panel; the view model keeps one open.
    vm->toggleDatePickerDrawer();
    EXPECT_FALSE(vm->isLayerPickerOpen());
    ASSERT_TRUE(atRest());
    EXPECT_GE(picker->panel()->geometry().left(), 800);
    EXPECT_EQ(picker->trigger()->boxGeometry(), tab);

    open();
    EXPECT_FALSE(vm->isDatePickerOpen());
    ASSERT_TRUE(atRest());
    tap(picker->closeButton());
    EXPECT_FALSE(vm->isLayerPickerOpen());
}

// Compares the list with its exact order, measures it against the footer, and then shrinks the
// screen to see the list begin to scroll.
TEST_F(LayerPickerTest, OffersTheVisibleDataTypesInOrderNearestTheTabLast)
{
    open();
    ASSERT_TRUE(atRest());
    const QStringList eight = {QStringLiteral("Dissolved Oxygen"),   QStringLiteral("Mixed Layer Depth"),
                               QStringLiteral("Salinity"),           QStringLiteral("Sea Level Anomaly"),
                               QStringLiteral("True Color Imagery"), QStringLiteral("Currents"),
                               QStringLiteral("Chlorophyll Concentration"), QStringLiteral("Surface Temperature")};
    EXPECT_EQ(rowLabels(), eight);
    for (PickerOptionButton *r : picker->rows())
        EXPECT_FALSE(r->params().isSelected || r->params().isHighlighted);
    // The list fits, so "Surface Temperature" stands right over the clear button.
    const QRect sst = row(QStringLiteral("Surface Temperature"))->boxGeometry();
    EXPECT_EQ(sst.size(), QSize(290, 40));
    EXPECT_EQ(picker->footer()->objectName(), QStringLiteral("layerPickerClear"));
    const QRect clear = picker->footer()->boxGeometry();
    // The widget is 2 larger than its box on each side to leave room for the halo, so (2, 2) is
    // the corner of the visible box.
    const QPoint clearInPanel = picker->footer()->mapTo(picker->panel(), QPoint(2, 2));
    // The content is 336 wide and the button 290, which leaves 46 at the left.
    EXPECT_EQ(clearInPanel, QPoint(336 - 290, picker->panel()->height() - 40)) << "at the content's bottom right";
    // A hit test 10 inside that corner shows that the button is uncovered there, which its
    // geometry alone would not tell.
    EXPECT_EQ(screen->childAt(picker->panel()->geometry().topLeft() + clearInPanel + QPoint(10, 10))->parentWidget(),
              picker->footer());
    EXPECT_EQ(clear.size(), QSize(290, 40));
    // Eight rows of 40 and seven gaps of 2 make 334, plus 2 for the halo above and below: 338.
    EXPECT_EQ(picker->scrollArea()->height(), 8 * 40 + 7 * 2 + 2 * 2) << "with room for the halos";
    QDir().mkpath(QStringLiteral(QF_BINARY_DIR "/screenshots"));
    screen->grab().save(QStringLiteral(QF_BINARY_DIR "/screenshots/layer_picker_types.png"));

    // With experimental features "Habitat Suitability" leads; "Dive Visibility" never shows.
    enableExperimentalFeatures();
    // Picking a layer while the panel is open must leave a list that includes the extra type, in
    // front of the same eight.
    vm->setLayer(QStringLiteral("SST"), QStringLiteral("MODIS-A Day"));
    EXPECT_EQ(rowLabels(), QStringList{QStringLiteral("Habitat Suitability")} + eight);
    // Asked with experimental features on, the widest case, so its absence does not depend on the
    // switch.
    EXPECT_FALSE(LayerPicker::offeredDataTypes(true).contains(QStringLiteral("Dive Visibility")));

    // A short screen: the column is at most max(120, height - 220) high and starts at its end.
    screen->resize(800, 400);
    ASSERT_TRUE(atRest());
    QScrollArea *scroll = picker->scrollArea();
    EXPECT_EQ(scroll->height(), 180 + 4);
    EXPECT_EQ(scroll->verticalScrollBar()->value(), scroll->verticalScrollBar()->maximum());
    // Keeps the check above from passing emptily: with nothing to scroll, value and maximum would
    // both be 0.
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
    // 200 - 220 is negative, so the lower limit of 120 decides.
    screen->resize(800, 200);
    ASSERT_TRUE(atRest());
    EXPECT_EQ(picker->scrollArea()->height(), 120 + 4);
}

// One type is the base layer and another an overlay, so the two kinds of marking can be told
// apart. Then it enters a source list and leaves it both ways, by the back button and by closing.
TEST_F(LayerPickerTest, SelectedAndOverlaidTypesAreMarkedAndATapOnlyDrillsIn)
{
    vm->setLayer(QStringLiteral("SST"), QStringLiteral("NASA/JPL Composite"));
    vm->toggleOverlayInstrument(QStringLiteral("Currents"), QStringLiteral("NEMO"));
    open();
    EXPECT_TRUE(row(QStringLiteral("Surface Temperature"))->params().isSelected);
    EXPECT_FALSE(row(QStringLiteral("Surface Temperature"))->params().isHighlighted);
    EXPECT_TRUE(row(QStringLiteral("Currents"))->params().isHighlighted);
    EXPECT_FALSE(row(QStringLiteral("Salinity"))->params().isSelected);
    EXPECT_EQ(picker->trigger()->params().label, QStringLiteral("SST"));
    EXPECT_TRUE(picker->trigger()->params().isActive);

    tap(row(QStringLiteral("Salinity")));
    // The drilled type is kept as its key, not as the label on the row that was tapped.
    EXPECT_EQ(picker->drilledDataType(), QStringLiteral("SSS"));
    EXPECT_TRUE(picker->drillingIn());
    EXPECT_EQ(vm->selectedDataType(), QStringLiteral("SST")) << "a data type is never chosen on the first level";
    // Entering a list is not a choice, so nothing may be reported yet.
    EXPECT_TRUE(reported.isEmpty());
    EXPECT_EQ(rowLabels(), (QStringList{QStringLiteral("NEMO"), QStringLiteral("RTOFS")}));
    EXPECT_EQ(picker->footer()->objectName(), QStringLiteral("layerPickerBack"));
    ASSERT_TRUE(atRest());

    // Back, then closing from the source list and opening again: the data-type list.
    tap(picker->footer());
    EXPECT_TRUE(picker->drilledDataType().isEmpty());
    EXPECT_FALSE(picker->drillingIn());
    ASSERT_TRUE(atRest());
    tap(row(QStringLiteral("Currents")));
    ASSERT_TRUE(atRest());
    tap(picker->closeButton());
    // Checked before the panel has slid away: closing forgets the drilled type at once, not at the
    // end of the animation.
    EXPECT_TRUE(picker->drilledDataType().isEmpty());
    open();
    EXPECT_EQ(rowLabels().size(), 8);
}

// Goes through choosing, unchoosing, overlaying and clearing in one sitting. The reports pile up
// in a single list, so their order and number are tested together with the view model's state.
TEST_F(LayerPickerTest, ChoosingASourceOrAnOverlayGoesThroughTheViewModelAndIsReported)
{
    open();
    tap(row(QStringLiteral("Currents")));
    ASSERT_TRUE(atRest());
    // Currents has two sources, and each gets a toggle at the same index as its row.
    ASSERT_EQ(picker->overlayToggles().size(), 2);
    EXPECT_EQ(picker->rows()[0]->boxGeometry().size(), QSize(256, 30));
    // Measured from the row's own corner: 256 plus a gap of 2 puts the toggle at 258, and its 32
    // completes the width of 290 that the data-type rows have.
    EXPECT_EQ(picker->overlayToggles()[0]->boxGeometry().translated(-picker->rows()[0]->boxGeometry().topLeft()),
              QRect(258, 0, 32, 30));

    tap(row(QStringLiteral("RTOFS")));
    EXPECT_EQ(vm->selectedDataType(), QStringLiteral("Currents"));
    EXPECT_EQ(vm->selectedInstrument(), QStringLiteral("RTOFS"));
    EXPECT_TRUE(vm->isLayerPickerOpen()) << "the panel stays open";
    EXPECT_TRUE(row(QStringLiteral("RTOFS"))->params().isSelected);
    // Currents is the case in which the tab shows an icon and the label is absent.
    EXPECT_EQ(picker->trigger()->params().activeIcon.has_value(), true) << "currents: the arrow, no label";
    EXPECT_EQ(picker->trigger()->params().label, std::nullopt);

    // The selected source again: bathymetry only, reported as such for both attributes.
    tap(row(QStringLiteral("RTOFS")));
    EXPECT_EQ(vm->selectedDataType(), std::nullopt);
    EXPECT_EQ(vm->selectedInstrument(), std::nullopt);

    // An overlay switched on is reported; switched off it is not.
    tap(picker->overlayToggles()[0]);
    EXPECT_TRUE(vm->activeLayers().contains(qMakePair(QStringLiteral("Currents"), QStringLiteral("NEMO"))));
    tap(picker->overlayToggles()[0]);
    EXPECT_FALSE(vm->activeLayers().contains(qMakePair(QStringLiteral("Currents"), QStringLiteral("NEMO"))));
    // Four actions that change the layers and three reports: comparing the whole list also proves
    // that switching the overlay off added none.
    EXPECT_EQ(reported, (QList<Reported>{{QStringLiteral("Currents"), QStringLiteral("RTOFS")},
                                         kBathymetry,
                                         {QStringLiteral("Currents"), QStringLiteral("NEMO")}}));

    // The clear button with no layer only closes; with one it clears and reports.
    tap(picker->footer());
    ASSERT_TRUE(atRest());
    tap(picker->footer());
    EXPECT_FALSE(vm->isLayerPickerOpen());
    // With nothing to clear, the panel closes without adding a fourth report.
    EXPECT_EQ(reported.size(), 3);
    vm->setLayer(QStringLiteral("SST"), QStringLiteral("MODIS-A Day"));
    open();
    ASSERT_TRUE(atRest());
    tap(picker->footer());
    EXPECT_EQ(vm->selectedDataType(), std::nullopt);
    EXPECT_FALSE(vm->isLayerPickerOpen());
    EXPECT_EQ(reported.last(), kBathymetry);
}

// Uses one position outside the range and one inside it, with the setting switched on and off
// between them, so each cause is seen by itself.
TEST_F(LayerPickerTest, SourcesFollowTheOwnPositionAndTheSettings)
{
    // Far from both geostationary satellites: their sources are left out.
    setOwnPosition(35.0, 139.0);
    open();
    tap(row(QStringLiteral("Surface Temperature")));
    ASSERT_TRUE(atRest());
    QStringList labels = rowLabels();
    EXPECT_FALSE(labels.contains(QStringLiteral("GOES-EAST")));
    EXPECT_FALSE(labels.contains(QStringLiteral("GOES-WEST")));
    EXPECT_FALSE(labels.contains(QStringLiteral("Smoothed"))) << "experimental features are off";
    EXPECT_EQ(labels.last(), QStringLiteral("NASA/JPL Composite"));
    EXPECT_EQ(labels.first(), QStringLiteral("AVHRR-B"));
    // Three or more sources: the spectrum rail spans every row, with both tooltips.
    PickerRail *rail = picker->rail();
    ASSERT_TRUE(rail);
    ASSERT_EQ(rail->params().segments.size(), 1);
    // A single segment with as many places as there are rows, so that the badges mark the first
    // and last source.
    EXPECT_EQ(rail->params().segments[0].count, labels.size());
    EXPECT_EQ(rail->params().segments[0].topLabel, QStringLiteral("Quicker to arrive, partial coverage"));
    EXPECT_EQ(rail->params().segments[0].bottomLabel, QStringLiteral("Slower to arrive, complete coverage"));
    EXPECT_EQ(rail->params().rowHeight, 30);
    EXPECT_EQ(rail->params().badgeInset, 20);
    // The arguments are the segment and which end of it; true is the top badge.
    tap(rail->badge(0, true));
    ASSERT_TRUE(rail->visibleTooltip());
    // The badge's top is mapped into the window to compare it with the tooltip, which has to end
    // above it. Four pixels of overlap are allowed.
    EXPECT_LT(rail->visibleTooltip()->geometry().bottom(),
              rail->badge(0, true)->mapTo(rail->window(), QPoint(0, 0)).y() + 4);
    QDir().mkpath(QStringLiteral(QF_BINARY_DIR "/screenshots"));
    screen->grab().save(QStringLiteral(QF_BINARY_DIR "/screenshots/layer_picker_sources.png"));

    // The setting brings them back wherever the user is.
    settings.setDisplayGeoOutsideRange(true);
    tap(picker->footer());
    tap(row(QStringLiteral("Surface Temperature")));
    labels = rowLabels();
    EXPECT_EQ(labels.mid(0, 2), (QStringList{QStringLiteral("GOES-EAST"), QStringLiteral("GOES-WEST")}));
    ASSERT_TRUE(atRest());

    // Off the coast of Florida GOES-EAST is in range.
    settings.setDisplayGeoOutsideRange(false);
    setOwnPosition(27.0, -79.0);
    tap(picker->footer());
    tap(row(QStringLiteral("Surface Temperature")));
    EXPECT_EQ(rowLabels().first(), QStringLiteral("GOES-EAST"));
}

// Covers the two types whose sources can be neither overlaid nor put on a rail, and checks how the
// freed room is used.
TEST_F(LayerPickerTest, SourceListsWithoutOverlaysOrRail)
{
    enableExperimentalFeatures();
    // Habitat Suitability is listed because the experimental features were enabled above. The key
    // just labels the failure trace; the row is found by its shown text.
    for (const auto &[type, label] : {std::pair{"True", "True Color Imagery"}, std::pair{"Productivity", "Habitat Suitability"}}) {
        SCOPED_TRACE(type);
        open();
        tap(row(QString::fromLatin1(label)));
        ASSERT_TRUE(atRest());
        EXPECT_TRUE(picker->overlayToggles().isEmpty());
        // With no toggles the row takes over their space: 256 + 2 + 32 = 290.
        EXPECT_EQ(picker->rows()[0]->boxGeometry().width(), 290);
        EXPECT_TRUE(picker->rail()->params().segments.isEmpty());
        // Keeping the 20 free means that the rows stand in the same column with or without a rail.
        EXPECT_EQ(picker->rail()->width(), 20) << "an empty rail keeps its width";
        // Closing also leaves the source list, so the next pass starts again from the data types.
        tap(picker->closeButton());
        ASSERT_TRUE(atRest());
    }
    open();
    tap(row(QStringLiteral("Habitat Suitability")));
    const QStringList labels = rowLabels();
    EXPECT_EQ(labels.first(), QStringLiteral("Aggregation"));
    EXPECT_TRUE(labels.contains(QStringLiteral("Mahi Mahi"))) << labels.join(u',').toStdString();
}

// The same picker at the interface's small and large scales, in English and Arabic.
class LayerPickerScaleTest : public LayerPickerTest, public testing::WithParamInterface<std::tuple<double, std::string>> {
protected:
    // The parameters are stored first, because the base SetUp() reads both members when it builds
    // the screen.
    void SetUp() override
    {
        bodySize = std::get<0>(GetParam());
        locale = QString::fromStdString(std::get<1>(GetParam()));
        LayerPickerTest::SetUp();
    }
    // Turns a design size into whole pixels the way the test expects them: at a body size of 20
    // the scale is about 1.21, so 30 becomes 36.
    int scaled(double v) const { return int(std::lround(AppScale::of(ScaleContext::from(picker), v))); }
    // A halo's box is relative to its parent, and rows, toggles and footer need not share one.
    // Moving them all into the panel's coordinates makes them comparable.
    QRect inPanel(const MapButtonHalo *halo) const
    {
        return QRect(halo->parentWidget()->mapTo(picker->panel(), halo->boxGeometry().topLeft()), halo->boxGeometry().size());
    }
    // Makes the screenshot names unique for each parameter pair, for example en-US-0.85.
    QString name() const
    {
        return QStringLiteral("%1-%2").arg(locale, QString::number(AppScale::of(ScaleContext::from(picker), 1), 'f', 2));
    }
};

// At fractional scales rounding could let rows, toggles and rail drift apart, so the test measures
// every row against its neighbour and its toggle, and the badges against the end rows.
TEST_P(LayerPickerScaleTest, RowsTogglesAndRailKeepOnePitch)
{
    setOwnPosition(35.0, 139.0);
    // Tall enough for a column of up to 900 - 220 = 680, to give the longer source list room.
    screen->resize(800, 900);
    open();
    tap(picker->rows().last());  // the data type nearest the tab: surface temperature
    ASSERT_TRUE(atRest());
    const QList<PickerOptionButton *> rows = picker->rows();
    const QList<MapButtonHalo *> toggles = picker->overlayToggles();
    ASSERT_GE(rows.size(), 3);
    ASSERT_EQ(toggles.size(), rows.size());
    const int rowHeight = scaled(30);
    const int pitch = rows[1]->boxGeometry().top() - rows[0]->boxGeometry().top();
    // A row of 30 and a gap of 2 make 32 before scaling. At about 1.21 that is 38.9, and one pixel
    // is allowed because positions are whole numbers.
    EXPECT_NEAR(pitch, AppScale::of(ScaleContext::from(picker), 32), 1);
    for (int i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        const QRect row = inPanel(rows[i]);
        const QRect toggle = inPanel(toggles[i]);
        EXPECT_EQ(row.height(), rowHeight);
        EXPECT_EQ(toggle.top(), row.top()) << "a toggle stands level with its row";
        EXPECT_EQ(toggle.height(), row.height());
        EXPECT_GT(toggle.left(), row.right()) << "beside it, not over it";
        if (i > 0) {
            // Every step is compared with the first one, so rounding may vary a step by a pixel
            // but may not grow down the list.
            EXPECT_NEAR(row.top() - inPanel(rows[i - 1]).top(), pitch, 1);
            EXPECT_GT(row.top(), inPanel(rows[i - 1]).bottom()) << "rows never overlap";
        }
    }
    // The rail's end badges stand level with the first and last rows.
    PickerRail *rail = picker->rail();
    ASSERT_TRUE(rail && rail->badge(0, true));
    // Takes the parent and the box separately, because the box's centre is given in the parent's
    // coordinates.
    const auto centreY = [&](QWidget *w, QRect box) { return w->mapTo(picker->panel(), box.center()).y(); };
    // Badges and rows have different heights, so their centres are compared and not their tops.
    EXPECT_NEAR(centreY(rail->badge(0, true)->parentWidget(), rail->badge(0, true)->boxGeometry()),
                centreY(rows.first()->parentWidget(), rows.first()->boxGeometry()), 2);
    EXPECT_NEAR(centreY(rail->badge(0, false)->parentWidget(), rail->badge(0, false)->boxGeometry()),
                centreY(rows.last()->parentWidget(), rows.last()->boxGeometry()), 2);
    QDir().mkpath(QStringLiteral(QF_BINARY_DIR "/screenshots"));
    screen->grab().save(QStringLiteral(QF_BINARY_DIR "/screenshots/layer_picker_sources-%1.png").arg(name()));
}

// Where the footer's icon is drawn: the columns of its brightest pixels, as a share of its width.
std::pair<double, double> iconSpan(MapButtonHalo *footer)
{
    QWidget *face = footer->child();
    const QImage img = face->grab().toImage();
    // Start values that any bright pixel replaces. If none is found, the result is 1 and a
    // negative number, which fails the position checks in either direction.
    int first = img.width();
    int last = -1;
    const int y = img.height() / 2;
    for (int x = 0; x < img.width(); ++x)
        if (qGray(img.pixel(x, y)) > 140) {
            first = std::min(first, x);
            last = std::max(last, x);
        }
    // Shares do not depend on the scale or on the screen's pixel ratio, since both numbers come
    // from the same image.
    return {double(first) / img.width(), double(last) / img.width()};
}

// Looks at the drawn pixels, because the boxes are placed alike in both directions and would not
// show a mirrored icon. It checks the clear button first and then the back button of the last
// type's list.
TEST_P(LayerPickerScaleTest, FooterBoxesStartAtTheReadingStart)
{
    const bool rtl = locale == QLatin1String("ar");
    open();
    ASSERT_TRUE(atRest());
    EXPECT_EQ(picker->footer()->objectName(), QStringLiteral("layerPickerClear"));
    const auto [clearFirst, clearLast] = iconSpan(picker->footer());
    QDir().mkpath(QStringLiteral(QF_BINARY_DIR "/screenshots"));
    screen->grab().save(QStringLiteral(QF_BINARY_DIR "/screenshots/layer_picker_types-%1.png").arg(name()));
    tap(picker->rows().last());
    ASSERT_TRUE(atRest());
    EXPECT_EQ(picker->footer()->objectName(), QStringLiteral("layerPickerBack"));
    const auto [backFirst, backLast] = iconSpan(picker->footer());
    // The reading start is at the right in Arabic, so there the last bright column belongs to the
    // icon; in English it is the first.
    if (rtl) {
        EXPECT_GT(clearLast, 0.85) << "the icon at the right";
        EXPECT_GT(backLast, 0.85);
    } else {
        EXPECT_LT(clearFirst, 0.15) << "the icon at the left";
        EXPECT_LT(backFirst, 0.15);
    }
    // The text starts beside the icon: nothing bright at the far end's edge.
    EXPECT_TRUE(rtl ? clearFirst > 0.02 : clearLast < 0.98);
}

// Three body sizes, for scales of 0.85, 1 and about 1.21, times two locales: each test above runs
// six times. The tests of the base fixture are not repeated.
INSTANTIATE_TEST_SUITE_P(ScalesAndDirections, LayerPickerScaleTest,
                         testing::Combine(testing::Values(14.0, 14 / 0.85, 20.0), testing::Values(std::string("en-US"), std::string("ar"))));

// Every label the layer tab can show, in every catalogue, fits the tab at both scales.
TEST(LayerPickerAppearance, EveryShortLabelFitsItsTab)
{
    const QStringList sources = {QStringLiteral("Aggregation"), QStringLiteral("bluefinAtlantic"), QStringLiteral("NEMO")};
    const QStringList types = {QStringLiteral("True"), QStringLiteral("Chl"), QStringLiteral("SST"),
                               QStringLiteral("Sea Surface Height"), QStringLiteral("Mixed Layer Depth"),
                               QStringLiteral("SSS"), QStringLiteral("Dissolved Oxygen"), QStringLiteral("Productivity")};
    QStringList tooWide;
    for (double body : {14.0, 20.0}) {
        // A new host for each size, since the tab takes its scale from the host's property. The
        // tab is declared after its parent and so destroyed first, which lets both live on the
        // stack.
        QWidget host;
        host.setProperty(ScaleContext::kBodyFontSizeProperty, body);
        PickerTriggerButton tab({}, &host);
        const ScaleContext ctx = ScaleContext::from(&tab);
        // A little room at each side, so that no letter touches the tab's edges.
        const double room = tab.boxSize().width() - 2 * AppScale::of(ctx, 3);
        // Measured with the style the tab itself uses, so a change to that style is covered here
        // without an edit.
        const QFontMetricsF metrics(PickerTriggerButton::labelStyle(ctx).font(tab.font()));
        for (const LocaleTag &locale : supportedLocales()) {
            const auto texts = lookupAppLocalizations(locale).catalogue;
            ASSERT_TRUE(texts) << locale.name().toStdString();
            const QStringList catalogueLabels = {texts->layerChlorophyllShort(),      texts->layerDissolvedOxygenShort(),
                                                 texts->layerMixedLayerDepthShort(),  texts->layerProductivityShort(),
                                                 texts->layerSSTShort(),              texts->layerSeaSurfaceHeightShort(),
                                                 texts->layerSeaSurfaceSalinityShort(), texts->layerTrueColorShort()};
            // The catalogue's own short texts come first; the loops add what the tab makes of each
            // type and source. Combinations shown as an icon have no label and are skipped.
            QStringList shown = catalogueLabels;
            for (const QString &type : types)
                for (const QString &source : sources)
                    if (const auto label = LayerPicker::triggerAppearance(*texts, type, source).label)
                        shown << *label;
            for (const QString &label : shown) {
                const double w = metrics.horizontalAdvance(label);
                // Misfits are collected instead of failing at once, so a single run lists every
                // label that is too wide, with its width and the room.
                if (w > room)
                    tooWide << QStringLiteral("%1 %2 \"%3\" %4 > %5")
                                   .arg(locale.name())
                                   .arg(AppScale::of(ctx, 1), 0, 'f', 2)
                                   .arg(label)
                                   .arg(w, 0, 'f', 1)
                                   .arg(room, 0, 'f', 1);
            }
        }
    }
    // Several type and source pairs give the same label, so the same line can turn up more than
    // once.
    tooWide.removeDuplicates();
    EXPECT_TRUE(tooWide.isEmpty()) << tooWide.join(u'\n').toStdString();
}

// A table test of the static functions alone, without a screen. It covers the fixed abbreviations,
// the texts from the catalogue, the icon cases and what happens with unknown names.
TEST(LayerPickerAppearance, TriggerLabelsAndIcons)
{
    const AppLocalizations &l = kitTexts(nullptr);
    // A label of nullopt means that there is none, as with an icon. QString() is a label that is
    // present but empty, and the comparison below tells the two apart.
    struct Row {
        std::optional<QString> type, source;
        std::optional<QString> label;
        bool icon;
    };
    // Unknown input has two outcomes: an unknown source under the habitat type falls back to HAB,
    // whereas an unknown type gives an empty label without an icon.
    const Row rows[] = {
        {std::nullopt, std::nullopt, QString(), false},
        {QStringLiteral("Productivity"), QStringLiteral("Aggregation"), QStringLiteral("AGG"), false},
        {QStringLiteral("Productivity"), QStringLiteral("bluefinAtlantic"), QStringLiteral("ABFT"), false},
        {QStringLiteral("Productivity"), QStringLiteral("unknown"), QStringLiteral("HAB"), false},
        {QStringLiteral("Currents"), QStringLiteral("NEMO"), std::nullopt, true},
        {QStringLiteral("Dive Visibility"), QStringLiteral("x"), std::nullopt, true},
        {QStringLiteral("Mixed Layer Depth"), QStringLiteral("NEMO"), QStringLiteral("MLD"), false},
        {QStringLiteral("SSS"), QStringLiteral("NEMO"), QStringLiteral("SSS"), false},
        {QStringLiteral("SST"), QStringLiteral("NEMO"), l.layerSSTShort(), false},
        {QStringLiteral("Dissolved Oxygen"), QStringLiteral("NEMO"), l.layerDissolvedOxygenShort(), false},
        {QStringLiteral("Nonsense"), QStringLiteral("x"), QString(), false},
    };
    for (const Row &r : rows) {
        // Names the type in a failure message; the row without one is traced as "none".
        SCOPED_TRACE(r.type.value_or(QStringLiteral("none")).toStdString());
        const LayerPicker::TriggerAppearance a = LayerPicker::triggerAppearance(l, r.type, r.source);
        EXPECT_EQ(a.label, r.label);
        EXPECT_EQ(a.icon.has_value(), r.icon);
    }
    // A source with no special wording passes through unchanged, while the next one is replaced by
    // another text. The type is needed as well, because the same key can be worded differently
    // under another type.
    EXPECT_EQ(LayerPicker::sourceLabel(l, QStringLiteral("SST"), QStringLiteral("GOES-EAST")), QStringLiteral("GOES-EAST"));
    EXPECT_EQ(LayerPicker::sourceLabel(l, QStringLiteral("Currents"), QStringLiteral("Vertical Upwelling")),
              QStringLiteral("Near-Surface Upwelling"));
    EXPECT_EQ(LayerPicker::sourceLabel(l, QStringLiteral("SST"), QStringLiteral("mahi")), QStringLiteral("mahi"))
        << "species names only under the habitat type";
}

}  // namespace
}  // namespace qf::test
