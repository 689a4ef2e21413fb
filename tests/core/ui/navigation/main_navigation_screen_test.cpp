// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/navigation/main_navigation_screen.h"

#include "core/data/services/app/telemetry_service.h"
#include "core/l10n/localization_scope.h"
#include "core/ui/info/fish_guide_screen.h"
#include "core/ui/map/view_models/annotation_view_model.h"
#include "core/ui/map/map_screen.h"
#include "core/ui/map/view_models/ais_view_model.h"
#include "core/ui/map/controls/vessel_details_sheet.h"
#include "core/ui/widgets/dismissible_bottom_sheet.h"
#include "core/data/services/instruments/ais_service.h"
#include "core/data/services/instruments/instruments_view_model.h"
#include "core/ui/navigation/navigation_drawer.h"
#include "core/ui/widgets/app_scale.h"
#include "core/ui/widgets/kit_text.h"
#include "core/ui/widgets/menu_button.h"
#include "core/ui/widgets/sidebar_nav_item.h"
#include "core/utils/build_settings.h"
#include "tests/core/ui/navigation/main_navigation_fixture.h"
#include "tests/support/test_util.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace qf::test {
namespace {

// Shows the main navigation screen in a window and operates it with mouse clicks, drops and
// instrument input. The inherited parts supply its dependencies, build() creates the window and
// screen, and tests then alternate openDrawerFromPage() and tapEntry() and read the outcome from
// the screen and its state. Two kinds of time are involved: the fake clock, advanced by settle(),
// and real time for animations, which the helpers wait out. build() must come first, as the
// helpers use the screen it creates.
class MainNavigationScreenTest : public ::testing::Test, protected MainNavigationParts {
protected:
    void build(const QString &locale = QStringLiteral("en"), double scale = 1.0)
    {
        window = std::make_unique<QWidget>();
        // A scale of 0.85 gives the base size of 14, and 1.21 gives about 19.9.
        window->setProperty(ScaleContext::kBodyFontSizeProperty, 14 * scale / 0.85);
        // Set up before the screen, so that the screen is created under the requested locale.
        new LocalizationScope(window.get(), {locale});
        MainNavigationScreenParams params{deps()};
        // Keeps the callback that the screen registers, so a test can play the part of a file
        // opened from outside.
        params.listenToGpx = [this](std::function<void(const QString &)> onOpen) { intake = std::move(onOpen); };
        screen = new MainNavigationScreen(std::move(params), window.get());
        window->resize(1000, 700);
        screen->resize(1000, 700);
        window->show();
        settle();
    }
    ~MainNavigationScreenTest() override
    {
        settle();
        // Position requests wait on the clock for their limit.
        clock.advance(10'000);
        QCoreApplication::processEvents();
        // The screen refers to the parts in the base class. They are destroyed after this body, so
        // the window has to go here. The clock then runs once more, while the parts still exist,
        // for anything that waits on it.
        window.reset();
        clock.advance(10'000);
        QCoreApplication::processEvents();
    }
    // Runs queued work, which may queue more, hence several turns. Then it waits ms of real time
    // if asked and moves the fake clock by a second to release what waits on it.
    void settle(int ms = 0)
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        if (ms > 0)
            QTest::qWait(ms);
        clock.advance(1000);
        QCoreApplication::processEvents();
    }
    // The drawer slide and the tab fades run on Qt's animation timer: wait for their end only.
    void tapEntry(int index)
    {
        SidebarNavItem *item = screen->drawer()->items().at(index);
        QTest::mouseClick(item, Qt::LeftButton, {}, item->rect().center());
        // The drawer is hidden once its slide has ended, so visibility marks the end of the
        // animation.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !screen->drawer()->isVisible(); }, 2000));
        // A little longer than the fade, so that the new page is fully shown.
        QTest::qWait(MainNavigationScreen::kTabFadeMs + 20);
        settle();
    }
    void openDrawerFromPage()
    {
        // The chart tab has no page of its own, so the menu button is then looked up on the chart.
        QWidget *page = screen->tabPage() ? screen->tabPage() : screen->chartScreen();
        auto *menu = page->findChild<MenuButton *>();
        // In a helper this leaves only the helper. The calling test goes on.
        ASSERT_TRUE(menu);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->rect().center());
        EXPECT_TRUE(QTest::qWaitFor([&] { return screen->drawer()->panel()->x() == 0; }, 2000));
        settle();
    }
    // Writes a picture of the window into the build directory. Nothing compares the pictures: the
    // check is only that they can be written.
    void save(const QString &name)
    {
        const QString dir = QStringLiteral(QF_BINARY_DIR "/navigation-gallery");
        QDir().mkpath(dir);
        ASSERT_TRUE(window->grab().save(dir + QLatin1Char('/') + name));
    }

    std::unique_ptr<QWidget> window;
    // A child of the window, deleted with it, so it must not be used after window.reset().
    MainNavigationScreen *screen = nullptr;
    std::function<void(const QString &)> intake;
};

TEST_F(MainNavigationScreenTest, MenuOpensTheDrawerAndEveryTabOpensWhileTheChartStays)
{
    build();
    MapScreen *chart = screen->chartScreen();
    ASSERT_TRUE(chart);
    EXPECT_FALSE(screen->drawer()->isVisible());
    openDrawerFromPage();
    EXPECT_TRUE(screen->drawer()->isOpen());
    EXPECT_EQ(screen->drawer()->panel()->x(), 0);
    EXPECT_TRUE(screen->drawer()->items().at(0)->isSelected());

    tapEntry(1);
    EXPECT_FALSE(screen->drawer()->isOpen());
    EXPECT_EQ(screen->state().selectedIndex(), 1);
    EXPECT_TRUE(qobject_cast<FishGuideScreen *>(screen->tabPage()));
    // The same object as before, hidden and not rebuilt, so the chart keeps what it holds while
    // another tab is open.
    EXPECT_EQ(screen->chartScreen(), chart);
    EXPECT_FALSE(chart->isVisible());
    // A guarded pointer, which turns null when the page is deleted.
    QPointer<QWidget> firstGuide = screen->tabPage();

    for (int tab : {2, 3}) {
        openDrawerFromPage();
        tapEntry(tab);
        const QString expected = tab == 2 ? QStringLiteral("App Info") : QStringLiteral("Settings");
        auto *title = screen->tabPage()->findChild<KitText *>(QStringLiteral("tabTitle"));
        ASSERT_TRUE(title) << tab;
        EXPECT_EQ(title->text(), expected);
    }
    EXPECT_FALSE(firstGuide);  // a page lives only while its tab is shown

    openDrawerFromPage();
    tapEntry(1);
    EXPECT_NE(screen->tabPage(), nullptr);
    openDrawerFromPage();
    tapEntry(0);
    EXPECT_EQ(screen->tabPage(), nullptr);
    EXPECT_EQ(screen->chartScreen(), chart);
    EXPECT_TRUE(chart->isVisible());
}

TEST_F(MainNavigationScreenTest, TappingTheShownTabOnlyClosesTheDrawer)
{
    build();
    openDrawerFromPage();
    // Entry 0 is the tab already shown, so the index stays and only the drawer closes.
    tapEntry(0);
    EXPECT_FALSE(screen->drawer()->isOpen());
    EXPECT_EQ(screen->state().selectedIndex(), 0);
}

TEST_F(MainNavigationScreenTest, DroppedGpxFilesImportInOrderAndOthersAreIgnored)
{
    build();
    QTemporaryDir dir;
    // The file is closed when f goes out of scope, so its content is on disk before the URL is
    // used.
    auto write = [&](const QString &name, const QByteArray &content) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return QUrl::fromLocalFile(f.fileName());
    };
    // The upper-case extension shows that the match ignores case. The second file also holds a
    // waypoint, but its name ends in .txt, so importing it would raise the count to 2.
    const QUrl trip = write(QStringLiteral("Trip.GPX"),
                            R"(<gpx version="1.1" xmlns="http://www.topografix.com/GPX/1/1"><wpt lat="10.5" lon="20.5"><name>Reef</name></wpt></gpx>)");
    const QUrl notes = write(QStringLiteral("notes.txt"),
                             R"(<gpx version="1.1" xmlns="http://www.topografix.com/GPX/1/1"><wpt lat="1" lon="1"/></gpx>)");
    openDrawerFromPage();
    // Leaves the chart for the settings tab, so that the return to index 0 below can be put down
    // to the import.
    tapEntry(3);

    QMimeData mime;
    mime.setUrls({trip, notes});
    // Dropped over a page: the screen takes it before the page.
    QDragEnterEvent enter(QPoint(500, 350), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(screen->tabPage(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(500, 350), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(screen->tabPage(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    // The file is read off the main thread.
    EXPECT_TRUE(waitUntil([&] { return screen->state().annotationViewModel().annotations().size() == 1; }));
    // Gives a second import time to appear before the count is checked again.
    settle();
    EXPECT_EQ(screen->state().annotationViewModel().annotations().size(), 1);
    EXPECT_EQ(screen->state().selectedIndex(), 0);

    // The open-file intake reaches the same import.
    ASSERT_TRUE(intake);
    // A file that does not exist adds no point, and the count stays at 1.
    intake(dir.filePath(QStringLiteral("missing.gpx")));
    settle();
    EXPECT_EQ(screen->state().annotationViewModel().annotations().size(), 1);
}

TEST_F(MainNavigationScreenTest, PreReleaseBannerFollowsExperimentalFeatures)
{
    build();
    EXPECT_EQ(screen->preReleaseBanner(), nullptr);
    AnnotationViewModel &points = screen->state().annotationViewModel();
    AnnotationViewModel::PointRequest request;
    request.title = QStringLiteral("Plain");
    const MapAnnotation p = points.getOrCreateAnnotationAtPoint({20, 10}, request).value();
    points.selectAndShowSheet(p);
    // A point title with this phrase switches the experimental features on. Renaming the point
    // below switches them off again.
    points.updateSelectedTitle(QString::fromUtf8(build::kExperimentalPhrase));
    settle();
    EXPECT_NE(screen->preReleaseBanner(), nullptr);
    points.updateSelectedTitle(QStringLiteral("Plain again"));
    settle();
    EXPECT_EQ(screen->preReleaseBanner(), nullptr);
}

TEST_F(MainNavigationScreenTest, VeilRisesForTheSpeciesHandOffAndFades)
{
    build();
    openDrawerFromPage();
    tapEntry(1);
    // Started without waiting, because the hand-off pauses on the fake clock and goes on only when
    // the test advances it.
    startDetached(screen->state().handleSpeciesShowOnMap({FishId::mahi, std::nullopt, std::nullopt}));
    // The tab has not changed yet: the chart appears after the clock has moved.
    EXPECT_EQ(screen->chartScreen()->isVisible(), false);
    clock.advance(170);
    settle();
    EXPECT_EQ(screen->state().selectedIndex(), 0);
    EXPECT_TRUE(screen->chartScreen()->isVisible());
    // At most 200 steps of 50 ms, or 10 s of fake time, so a hand-off that never ends fails the
    // check below instead of hanging the test.
    for (int i = 0; i < 200 && screen->state().speciesTransitionActive(); ++i) {
        clock.advance(50);
        QCoreApplication::processEvents();
    }
    // The fade of the veil takes real time, so it is waited out with a margin.
    settle(MainNavigationScreen::kVeilOutMs + 60);
    EXPECT_FALSE(screen->state().speciesTransitionActive());
    EXPECT_DOUBLE_EQ(screen->veilOpacity(), 0.0);
}

TEST_F(MainNavigationScreenTest, DrawerAtBothScalesAndRightToLeft)
{
    const struct {
        QString locale;
        double scale;
    } cases[] = {{QStringLiteral("en"), 0.85}, {QStringLiteral("en"), 1.21}, {QStringLiteral("ar"), 1.0},
                 {QStringLiteral("he"), 1.21}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.locale.toStdString() + " " + std::to_string(c.scale));
        build(c.locale, c.scale);
        const bool rtl = c.locale != QLatin1String("en");
        EXPECT_EQ(screen->layoutDirection(), rtl ? Qt::RightToLeft : Qt::LeftToRight);
        openDrawerFromPage();
        QWidget *panel = screen->drawer()->panel();
        EXPECT_EQ(panel->x(), 0);  // from the left edge in both directions
        // One pixel of tolerance, because widget widths are whole numbers and the scaled width
        // need not be.
        EXPECT_NEAR(panel->width(), AppScale::navDrawerWidth(ScaleContext::from(panel)), 1);
        const auto items = screen->drawer()->items();
        for (SidebarNavItem *item : items) {
            EXPECT_GE(item->geometry().left(), 0);
            EXPECT_LE(item->geometry().right(), panel->width());
        }
        save(QStringLiteral("drawer-%1-%2.png").arg(c.locale).arg(c.scale));
        tapEntry(1);
        save(QStringLiteral("fish-guide-%1-%2.png").arg(c.locale).arg(c.scale));
        openDrawerFromPage();
        tapEntry(2);
        save(QStringLiteral("app-info-%1-%2.png").arg(c.locale).arg(c.scale));
        openDrawerFromPage();
        tapEntry(3);
        save(QStringLiteral("settings-%1-%2.png").arg(c.locale).arg(c.scale));
        // Lets pending waits run out before the window goes, so that the next case starts from a
        // fresh one.
        clock.advance(10'000);
        QCoreApplication::processEvents();
        window.reset();
    }
}

}  // namespace
}  // namespace qf::test

namespace qf::test {
namespace {

TEST_F(MainNavigationScreenTest, SelectingAVesselOpensItsSheet)
{
    build();
    AisService &ais = screen->state().instrumentsViewModel().aisService();
    // The sentence goes directly into the service, with no connection involved.
    ais.handleLine(QStringLiteral("!AIVDM,1,1,,A,18u:8@@P1kQCo<1dWAh382Lt0000,0*39"));
    settle();
    settle();
    // Confirms that the vessel was taken in, so that a missing sheet below points to the selection
    // and not to the input.
    ASSERT_FALSE(screen->state().aisViewModel().vesselList().isEmpty());
    screen->state().aisViewModel().selectVessel(601000001);
    // Leaves real time for the sheet to appear.
    settle(300);
    auto *sheet = qobject_cast<VesselDetailsSheet *>(screen->chartScreen()->element(MapScreen::Element::vesselDetailsSheet));
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->shownMmsi(), std::optional<qint64>(601000001));
}

}  // namespace
}  // namespace qf::test
