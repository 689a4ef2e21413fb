// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/map_screen.h"

#include "core/l10n/localization_scope.h"
#include "core/ui/map/controls/attribution_overlay.h"
#include "core/ui/map/controls/disclaimer_overlay.h"
#include "core/ui/map/view_models/disclaimer_view_model.h"
#include "core/ui/map/controls/layer_loading_indicator.h"
#include "core/ui/map/map_container.h"
#include "core/ui/widgets/kit_text.h"
#include "core/ui/widgets/kit_texts.h"
#include "core/ui/widgets/menu_button.h"
#include "core/ui/widgets/primary_button.h"
#include "tests/core/ui/map/map_view_model_fixture.h"
#include "tests/support/test_util.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace qf::test {
namespace {

// Shows a MapScreen of 800 by 600 over the fixture's view models and checks its stacking, pointer
// routing, loading bar and credit links. SetUp makes the map view model and binds the recording
// surface; a test then sets the map hook if it needs one and calls build(), which makes the
// disclaimer view model before the screen that uses it. Chart calls land in the surface's log and
// link addresses in a list, so tests can compare exact sequences. The language test hosts the
// credits alone.
class MapScreenTest : public MapViewModelFixture {
protected:
    void SetUp() override
    {
        create();
        vm->setSurface(&surface);
    }
    // The disclaimer was acknowledged on an earlier launch unless a test wants it showing.
    void makeDisclaimer(bool acknowledged)
    {
        // The key has to be in the store before the view model is made. With false nothing is
        // written at all, which leaves the store as on a first launch.
        if (acknowledged)
            store.setBool(DisclaimerViewModel::kAlreadyLaunchedKey, true);
        disclaimer = std::make_unique<DisclaimerViewModel>(
            [this]() -> QCoro::Task<KeyValueStore *> { co_return &store; });
    }
    void TearDown() override
    {
        // The screen was built over *disclaimer, so it is destroyed first. The map view model
        // lives on until the fixture's destructor.
        screen.reset();
        disclaimer.reset();
        // The hook is static and would carry over into the next test;
        // WithoutTheHookTheNativeMapViewIsBuilt relies on finding it empty.
        MapContainer::desktopMapBuilder = {};
    }

    MapScreen &build(bool disclaimerAcknowledged = true)
    {
        makeDisclaimer(disclaimerAcknowledged);
        screen = std::make_unique<MapScreen>(
            MapScreenContext{*vm, settings, inFlight, *disclaimer, [this](const QUrl &url) {
                                 // The address is noted before the answer is given, so a refused
                                 // link is recorded as well. openerWorks is read at the time of
                                 // the call, which lets a test change it after the screen is
                                 // built.
                                 opened << url.toString();
                                 return openerWorks;
                             }});
        screen->resize(800, 600);
        screen->show();
        return *screen;
    }

    QStringList opened;
    bool openerWorks = true;
    std::unique_ptr<DisclaimerViewModel> disclaimer;
    std::unique_ptr<MapScreen> screen;
};

TEST_F(MapScreenTest, StacksEighteenElementsWithTheChartAtTheBottom)
{
    MapContainer::desktopMapBuilder = [](const MapContainerContext &, QWidget *parent) {
        auto *chart = new QLabel(parent);
        chart->setObjectName(QStringLiteral("hookChart"));
        return chart;
    };
    build();
    const QStringList expected = {
        QStringLiteral("mapContainer"),          QStringLiteral("ReticleOverlay"),
        QStringLiteral("HeadsUpDisplay"),        QStringLiteral("menuButton"),
        QStringLiteral("LayerPicker"),           QStringLiteral("layerLoadingIndicator"),
        QStringLiteral("ToggleHeadsUpDisplayButton"), QStringLiteral("ZoomToUserButton"),
        QStringLiteral("ToggleReticleButton"),   QStringLiteral("Toggle3DButton"),
        QStringLiteral("RangeMaskPicker"),       QStringLiteral("attributionOverlay"),
        QStringLiteral("DatePicker"),            QStringLiteral("PointDetailsSheet"),
        QStringLiteral("VesselDetailsSheet"),    QStringLiteral("RouteBuilderBar"),
        QStringLiteral("RouteDetailsSheet"),     QStringLiteral("DisclaimerOverlay"),
    };
    QStringList stacked;  // children() is bottom to top
    for (QObject *child : screen->children()) {
        // children() can also hold objects that are no widgets, and these have no place in the
        // stack. The menu button is recognised by its class, whatever its object name.
        if (child->isWidgetType())
            stacked << (qobject_cast<MenuButton *>(child) ? QStringLiteral("menuButton") : child->objectName());
    }
    EXPECT_EQ(stacked, expected);
    EXPECT_EQ(static_cast<MapContainer *>(screen->element(MapScreen::Element::mapContainer))->chartView()->objectName(),
              QStringLiteral("hookChart"));

    // Empty slots let the pointer through to the chart; a filled element is hit first.
    const QPoint middle(400, 300);
    // childAt() gives the innermost visible widget at a point and passes over those transparent to
    // the mouse, so reaching the chart means that nothing stacked above it claims the middle.
    EXPECT_EQ(screen->childAt(middle)->objectName(), QStringLiteral("hookChart"));
    // Made without a parent: setElement() puts it among the screen's children, in the slot's old
    // place, as the index check below confirms.
    auto *sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("sheet"));
    screen->setElement(MapScreen::Element::pointDetailsSheet, sheet);
    sheet->setGeometry(0, 200, 800, 400);
    EXPECT_EQ(screen->childAt(middle), sheet);
    // This index counts children of all kinds, so getting 13 also requires that no object other
    // than the elements comes earlier in the list.
    EXPECT_EQ(screen->children().indexOf(sheet), expected.indexOf(QStringLiteral("PointDetailsSheet")));
    const QRect menu = screen->element(MapScreen::Element::menuButton)->geometry();
    EXPECT_TRUE(screen->element(MapScreen::Element::menuButton)->isAncestorOf(screen->childAt(menu.center())));

    // The real controls in their places; the reticle toggle is an empty box.
    for (auto e : {MapScreen::Element::toggleReticleButton, MapScreen::Element::toggle3DButton,
                   MapScreen::Element::disclaimerOverlay})
        EXPECT_FALSE(screen->isSlot(e));
    EXPECT_EQ(screen->element(MapScreen::Element::toggleReticleButton)->size(), QSize(0, 0));
    EXPECT_FALSE(screen->element(MapScreen::Element::disclaimerOverlay)->isVisible());
    const QRect threeD = screen->element(MapScreen::Element::toggle3DButton)->geometry();
    // QRect::right() is the last column inside the rectangle, 792 here, which leaves 7 of the 800
    // columns free.
    EXPECT_EQ(threeD.right(), 800 - 1 - 7) << "10 scaled from the right, less the halo band";
    EXPECT_EQ(screen->childAt(threeD.center())->parentWidget(), screen->element(MapScreen::Element::toggle3DButton));
}

TEST_F(MapScreenTest, OnAFreshStoreTheDisclaimerCoversEveryElementUntilAccepted)
{
    build(false);
    QWidget *overlay = screen->element(MapScreen::Element::disclaimerOverlay);
    ASSERT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->geometry(), screen->rect());
    const QRect menu = screen->element(MapScreen::Element::menuButton)->geometry();
    EXPECT_EQ(screen->childAt(menu.center()), overlay);

    QTest::mouseClick(static_cast<DisclaimerOverlay *>(overlay)->acceptButton(), Qt::LeftButton);
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_TRUE(screen->element(MapScreen::Element::menuButton)->isAncestorOf(screen->childAt(menu.center())));
    EXPECT_EQ(store.getBool(DisclaimerViewModel::kAlreadyLaunchedKey), std::optional(true));
}

TEST_F(MapScreenTest, WithoutTheHookTheNativeMapViewIsBuilt)
{
    build();
    EXPECT_TRUE(qobject_cast<NativeMapView *>(
        static_cast<MapContainer *>(screen->element(MapScreen::Element::mapContainer))->chartView()));
}

TEST_F(MapScreenTest, ThePointerIsReportedOverEveryElementOnce)
{
    build();
    surface.take();
    QWidget *link = screen->element(MapScreen::Element::attributionOverlay)->findChild<QWidget *>(QStringLiteral("©Mapbox"));
    ASSERT_TRUE(link);
    // The points are in screen coordinates. Wherever the link lies, its local point is worked out
    // to match, so the report has to be mapped back to come out as 30, 40.
    const struct {
        QWidget *target;
        QPoint onScreen;
    } moves[] = {{link, {30, 40}}, {screen.get(), {50, 60}}};
    for (const auto &m : moves) {
        const QPoint at = m.target->mapFromGlobal(screen->mapToGlobal(m.onScreen));
        QMouseEvent move(QEvent::MouseMove, at, m.target->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        // Sent straight to the target without hit testing. A move that the link leaves unaccepted
        // goes on to its parents, where a second report could arise; the exact list below would
        // show it.
        QApplication::sendEvent(m.target, &move);
    }
    EXPECT_EQ(surface.take(), QStringList({QStringLiteral("hoverAtScreen(30.0, 40.0)"),
                                           QStringLiteral("hoverAtScreen(50.0, 60.0)")}));
    EXPECT_EQ(reticle.cursorPosition.value(), QPointF(50, 60));
}

TEST_F(MapScreenTest, TheLoadingBarFollowsABurstAndFades)
{
    build();
    auto *bar = static_cast<LayerLoadingIndicator *>(screen->element(MapScreen::Element::layerLoadingIndicator));
    EXPECT_EQ(bar->geometry(), QRect(0, 0, 800, LayerLoadingIndicator::kBarHeight));
    EXPECT_TRUE(bar->testAttribute(Qt::WA_TransparentForMouseEvents));

    // The targets fit 0.15 + 0.85 x the finished share of the burst's peak: 2 left of 4 gives 0.15
    // + 0.425 = 0.575, and none left gives 1. Going from 0 to 3 opens cycle 2 with a new peak, so
    // 3 left of 3 is back at 0.15.
    const struct {
        int count;
        double progress;
        int cycle;
        double opacity;
    } steps[] = {{4, 0.15, 1, 1.0}, {2, 0.575, 1, 1.0}, {0, 1.0, 1, 0.0}, {3, 0.15, 2, 1.0}};
    for (const auto &s : steps) {
        SCOPED_TRACE(s.count);
        inFlight.setValue(s.count);
        EXPECT_NEAR(bar->targetProgress(), s.progress, 1e-12);
        EXPECT_EQ(bar->loadCycle(), s.cycle);
        if (s.count == 3) {
            EXPECT_EQ(bar->shownProgress(), 0) << "a new burst starts from nothing";
        }
        // The target follows the count at once, but the shown values are animated. Equality is
        // exact, so the animation has to end on the very value.
        ASSERT_TRUE(waitUntil([&] { return bar->shownOpacity() == s.opacity && bar->shownProgress() == s.progress; }, 2000))
            << bar->shownOpacity() << " " << bar->shownProgress();
        if (s.count == 2) {
            // The bar ends at x 460, so column 200 lies in it and column 700 beyond; row 1 is
            // inside the strip and row 10 below it. Image and widget coordinates agree at a device
            // pixel ratio of 1.
            const QImage shot = screen->grab().toImage();
            QDir().mkpath(QStringLiteral(QF_BINARY_DIR "/screenshots"));
            shot.save(QStringLiteral(QF_BINARY_DIR "/screenshots/map_screen_loading.png"));
            // The bar brightens the navy sea over 57.5 % of the width, the track beyond it.
            EXPECT_GT(shot.pixelColor(200, 1).lightness(), shot.pixelColor(700, 1).lightness());
            EXPECT_GT(shot.pixelColor(700, 1).lightness(), shot.pixelColor(700, 10).lightness());
        }
    }
}

TEST_F(MapScreenTest, CreditLinksOpenOnlyWhatCanBeOpened)
{
    build();
    QWidget *credits = screen->element(MapScreen::Element::attributionOverlay);
    EXPECT_EQ(credits->geometry().right(), 800 - 8 - 1);
    EXPECT_EQ(credits->geometry().bottom(), 600 - 1);
    QStringList labels;
    // The labels double as object names of the click areas. Links are clicked in list order, so
    // opened fills in the same order as labels.
    for (const auto &link : AttributionOverlay::links(kitTexts(credits))) {
        labels << link.label;
        QWidget *area = credits->findChild<QWidget *>(link.label);
        ASSERT_TRUE(area) << link.label.toStdString();
        QTest::mouseClick(area, Qt::LeftButton);
    }
    EXPECT_EQ(labels.mid(1), QStringList({QStringLiteral("©Mapbox"), QStringLiteral("©OpenStreetMap"),
                                          QStringLiteral("Improve this map")}));
    EXPECT_EQ(opened.mid(1), QStringList({QStringLiteral("https://www.mapbox.com/about/maps/"),
                                          QStringLiteral("http://www.openstreetmap.org/about/"),
                                          QStringLiteral("https://www.mapbox.com/map-feedback/#/-74.5/40/10")}));

    // Nothing can open it: nothing else happens.
    openerWorks = false;
    // Emptied so that the count covers the next click alone. The opener notes the address and then
    // refuses, so one entry means there was no second attempt.
    opened.clear();
    QTest::mouseClick(credits->findChild<QWidget *>(QStringLiteral("©OpenStreetMap")), Qt::LeftButton);
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(MapScreenTest, TheFeedbackLinkIsInTheReadersLanguage)
{
    // Declared before credits, its child on the stack, so that credits is destroyed first and root
    // does not try to delete it. The scope is on the heap and is left to root.
    QWidget root;
    new LocalizationScope(&root, {QStringLiteral("ja-JP")});
    AttributionOverlay credits(&root);
    root.show();
    QStringList texts;
    for (const KitText *text : credits.findChildren<KitText *>())
        texts << text->text();
    EXPECT_EQ(texts.last(), QString::fromUtf8("この地図を改善する"));
    EXPECT_EQ(texts.mid(1, 2), QStringList({QStringLiteral("©Mapbox"), QStringLiteral("©OpenStreetMap")}));
}

}  // namespace
}  // namespace qf::test
