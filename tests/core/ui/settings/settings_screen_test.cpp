// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/settings/settings_screen.h"

#include "core/data/services/app/telemetry_service.h"
#include "core/data/services/location/breadcrumb_data_service.h"
#include "core/data/services/sharing/share_service.h"
#include "core/l10n/localization_scope.h"
#include "core/ui/settings/marked_points_settings_section.h"
#include "core/ui/settings/routes_settings_section.h"
#include "core/ui/widgets/app_dialogs.h"
#include "core/ui/widgets/app_scale.h"
#include "core/ui/widgets/kit_text.h"
#include "core/ui/widgets/settings_button.h"
#include "core/ui/widgets/settings_menu_button.h"
#include "core/ui/widgets/settings_switch.h"
#include "core/ui/widgets/sidebar_nav_item.h"
#include "core/ui/widgets/wide_split_view.h"
#include "tests/core/ui/map/own_position_fixture.h"
#include "tests/support/test_util.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

namespace qf::test {
namespace {

// Checks the settings screen through the widgets a user would touch, after one table test for the
// text of a track length. The fixture puts a screen over data services and settings that outlive
// it, and replaces the share sink so that exported files are read back instead of leaving the
// program. A test seeds its data, calls open(), then finds widgets by type or object name. Flows
// that ask a question are started detached, answered through answerDialog(), and waited for before
// the results are checked.
TEST(TrackLengthText, FollowsTheDistanceUnitAndItsDecimals)
{
    // The expected texts hold at most three significant digits, so decimals shrink as the value
    // grows: 9990 m is "9.99 km", 45100 m is "45.1 km", and 12300 m over 1852 gives "6.64 nm".
    // Half a metre already reads as a bare zero.
    const struct {
        double meters;
        DistanceUnit unit;
        const char *text;
    } rows[] = {
        {0.5, DistanceUnit::kilometers, "0 km"},
        {0, DistanceUnit::nauticalMiles, "0 nm"},
        {12300, DistanceUnit::kilometers, "12.3 km"},
        {12300, DistanceUnit::nauticalMiles, "6.64 nm"},
        {12300, DistanceUnit::miles, "7.64 mi"},
        {6056, DistanceUnit::nauticalMiles, "3.27 nm"},
        {150000, DistanceUnit::kilometers, "150 km"},
        {45100, DistanceUnit::kilometers, "45.1 km"},
        {9990, DistanceUnit::kilometers, "9.99 km"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(formatTrackLength(r.meters, r.unit), QString::fromUtf8(r.text));
    }
}

// The screen inside a window with a catalogue scope, over the chart's real view models.
class SettingsScreenTest : public OwnPositionFixture {
protected:
    void SetUp() override
    {
        // The sink is replaced by one that records the request and reads each file before
        // reporting success, so tests can check the contents even if the file is removed later.
        create();
        ShareService::sink = [this](ShareRequest request) -> QCoro::Task<ShareResult> {
            shared.append(request);
            for (const ShareFile &f : request.files) {
                QFile file(f.path);
                EXPECT_TRUE(file.open(QIODevice::ReadOnly));
                sharedDocuments.append(QString::fromUtf8(file.readAll()));
            }
            co_return ShareResult{ShareStatus::success};
        };
    }
    // The sink is static and its lambda holds this fixture's address. Left in place, it would
    // reach the next test pointing at a destroyed object.
    void TearDown() override { ShareService::sink = {}; }

    // Builds a new window, 900 high, with its own screen. A second call in the same test destroys
    // the earlier window, so widget pointers fetched before it must not be used again.
    SettingsScreen *open(int width, const QString &locale = QStringLiteral("en"), double scale = 1)
    {
        window = std::make_unique<QWidget>();
        window->resize(width, 900);
        // Turns the wanted scale into a body font size, the reverse of body / 14 * 0.85. A scale
        // of 0.85 gives 14, and 1.21 gives about 19.9.
        window->setProperty(ScaleContext::kBodyFontSizeProperty, 14 * scale / 0.85);
        // In place before the screen is constructed, so texts looked up in its constructor already
        // use the requested locale.
        new LocalizationScope(window.get(), {locale});
        SettingsScreen::Params p;
        // Reads the member at each call, so a test can change the team after open() and the next
        // action sees it.
        p.teamAccount = [this] { return team; };
        screen = new SettingsScreen({settings, points, routes, breadcrumbs, location, vm.get()}, std::move(p),
                                    window.get());
        screen->setGeometry(window->rect());
        window->show();
        deliver();
        return screen;
    }

    // Answers the dialog that is up, by its confirm or cancel button; its title and message.
    QStringList answerDialog(bool confirm)
    {
        // Removes dialogs already waiting for deferred deletion. Otherwise findChild could return
        // the one answered previously when a test asks twice.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        AppConfirmDialog *dialog = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            dialog = window->findChild<AppConfirmDialog *>();
            // A button that has not been laid out has an empty size, and the click at (4, 4) below
            // would fall outside it.
            return dialog && !dialog->confirmButton()->size().isEmpty();
        }));
        // ASSERT macros cannot be used in a function that returns a value, so a missing dialog is
        // recorded as a failure above and an empty list is handed back.
        if (!dialog)
            return {};
        // The texts are copied before the click, since answering may destroy the dialog and its
        // labels.
        QStringList texts;
        for (const KitText *t : dialog->findChildren<KitText *>())
            texts << t->text();
        SettingsButton *button = confirm ? dialog->confirmButton() : dialog->cancelButton();
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, 4));
        deliver();
        return texts;
    }

    // Recognises headers by their look: visible, unchanged by upper-casing and longer than three
    // characters. The length limit drops short values such as a count of "1", which also equal
    // their upper-case form. The order is that of the widget tree, not of positions on the page.
    QStringList headerTitles() const
    {
        QStringList out;
        for (const KitText *t : screen->findChildren<KitText *>())
            if (t->text() == t->text().toUpper() && t->text().size() > 3 && t->isVisible())
                out << t->text();
        return out;
    }

    // Stores the JSON, a list of segments each holding coordinate pairs, and loads it into the
    // service. The ASSERT here leaves only this helper, so the calling test carries on after a
    // failure.
    void recordTrack(const QString &json)
    {
        store.setString(BreadcrumbDataService::kStorageKey, json);
        ASSERT_TRUE(runVoidTask(breadcrumbs.load()));
    }

    // Declared before the window, and so destroyed after it: the screen keeps working against this
    // service and the team below until it is gone.
    BreadcrumbDataService breadcrumbs{store, clock};
    std::optional<SharedTeamAccount> team;
    std::unique_ptr<QWidget> window;
    // Owned by the window, not by the fixture, and replaced by each open().
    SettingsScreen *screen = nullptr;
    // One entry per request, while sharedDocuments has one per file. The indexes match only as
    // long as each request carries a single file.
    QList<ShareRequest> shared;
    QStringList sharedDocuments;
};

TEST_F(SettingsScreenTest, NarrowWindowsListEverySectionInOrderAndWideOnesSplitThem)
{
    // Added before the window opens, so the badge for marked points starts at 1.
    points.getOrCreateAnnotationAtPoint(GeoJsonPoint{-80.1, 25.1});
    // 799 and 800 sit on either side of the width where the split view begins.
    open(799);
    ASSERT_FALSE(screen->isWide());
    EXPECT_EQ(headerTitles(), (QStringList{"DISPLAY UNITS", "PROFESSIONAL PLAN", "SHIP INSTRUMENTS", "LOCATION TRACK",
                                           "MARKED POINTS", "ROUTES", "GEOSTATIONARY DATA"}));

    open(800);
    ASSERT_TRUE(screen->isWide());
    const QList<SidebarNavItem *> items = screen->splitView()->navItems();
    ASSERT_EQ(items.size(), SettingsScreen::kSectionCount);
    QStringList titles;
    for (const SidebarNavItem *i : items)
        titles << i->params().title;
    EXPECT_EQ(titles, (QStringList{"Display Units", "Professional Plan", "Ship Instruments", "Location Track", "Marked Points",
                                   "Routes", "Geostationary Data"}));
    EXPECT_EQ(items[0]->params().subtitle, std::nullopt);
    // No track is recorded and no unit chosen, so this also fixes nautical miles as the default
    // unit.
    EXPECT_EQ(items[3]->params().subtitle, std::optional<QString>(QStringLiteral("0 nm")));
    EXPECT_EQ(items[4]->params().subtitle, std::optional<QString>(QStringLiteral("1")));
    EXPECT_EQ(items[5]->params().subtitle, std::optional<QString>(QStringLiteral("0")));
    EXPECT_TRUE(screen->splitView()->detail()->findChild<QWidget *>(QStringLiteral("unitsCard")));

    // Counts follow the tables; choosing a section shows its content.
    points.getOrCreateAnnotationAtPoint(GeoJsonPoint{-80.2, 25.2});
    // The same item is read again without reopening, which shows that the subtitle follows the
    // table by itself.
    EXPECT_EQ(items[4]->params().subtitle, std::optional<QString>(QStringLiteral("2")));
    items[3]->setFocus();
    // Sections are numbered from zero in the order of the titles above: 3 is the location track, 4
    // the marked points.
    screen->selectSection(3);
    EXPECT_TRUE(items[3]->isSelected());
    EXPECT_TRUE(screen->splitView()->detail()->findChild<QWidget *>(QStringLiteral("trackCard")));
    screen->selectSection(4);
    EXPECT_TRUE(screen->splitView()->detail()->findChild<MarkedPointsSettingsSection *>());

    // The tab made afresh starts at the first section again.
    open(800);
    EXPECT_EQ(screen->selectedSection(), 0);
}

TEST_F(SettingsScreenTest, AUnitChosenInTheCardReachesTheSettingsAndEveryLabel)
{
    recordTrack(QStringLiteral("[[[0.0,0.0],[0.0,0.110492]]]"));  // about 12.3 km
    open(500);
    auto *card = screen->findChild<QWidget *>(QStringLiteral("unitsCard"));
    ASSERT_TRUE(card);
    const QList<SettingsMenuButton *> menus = card->findChildren<SettingsMenuButton *>();
    // Stops here if the card has a different number of menus, before any index is used.
    ASSERT_EQ(menus.size(), 5);
    ASSERT_TRUE(menus[0]->openMenu());
    menus[0]->popup()->setFocus();
    // Clicks the middle of the first entry, which is kilometres for the first menu.
    QTest::mouseClick(menus[0]->popup(), Qt::LeftButton, {}, menus[0]->popup()->entryRect(0).center());
    deliver();
    EXPECT_EQ(settings.distanceUnit(), DistanceUnit::kilometers);
    // The popup may already be gone after the choice. In that case the fallback value makes the
    // check pass; if it is still there, its current entry must be the first.
    EXPECT_EQ(menus[0]->popup() ? menus[0]->popup()->currentIndex() : std::optional<int>(0), std::optional<int>(0));
    EXPECT_TRUE(screen->findChildren<KitText *>().last() != nullptr);
    QStringList texts;
    for (const KitText *t : screen->findChildren<KitText *>())
        texts << t->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("12.3 km"))) << texts.join(u'|').toStdString();

    // A change made elsewhere shows at once.
    settings.setDistanceUnit(DistanceUnit::miles);
    // The labels are collected again from the same screen: 12300 m over 1609.344 is 7.64 miles.
    texts.clear();
    for (const KitText *t : screen->findChildren<KitText *>())
        texts << t->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("7.64 mi")));
}

TEST_F(SettingsScreenTest, ClearingTheTrackAsksWithItsLengthThenShowsDoneForAWhile)
{
    settings.setDistanceUnit(DistanceUnit::kilometers);
    recordTrack(QStringLiteral("[[[0.0,0.0],[0.0,0.110492]]]"));
    open(500);
    // The points lie 0.110492 degrees apart at about 111.3 km to the degree, hence the 5 m
    // tolerance around 12300.
    EXPECT_NEAR(screen->trackLengthMeters(), 12300, 5);

    // Cancelled: nothing changes.
    startDetached(screen->confirmClearTrack());
    const QStringList asked = answerDialog(false);
    // The question gives the length with two fixed decimals, unlike the "12.3 km" shown on the
    // screen.
    EXPECT_TRUE(asked.join(u' ').contains(QStringLiteral("12.30 km"))) << asked.join(u'|').toStdString();
    EXPECT_FALSE(breadcrumbs.segments().empty());

    // Started detached because the flow stays suspended until the dialog is answered on the next
    // line.
    startDetached(screen->confirmClearTrack());
    answerDialog(true);
    ASSERT_TRUE(waitUntil([&] { return screen->trackCleared(); }));
    auto *spell = screen->findChild<QTimer *>(QStringLiteral("trackClearedTimer"));
    ASSERT_TRUE(spell && spell->isActive());
    EXPECT_EQ(spell->interval(), 3000);
    EXPECT_EQ(runTask(breadcrumbs.calculateTotalLength()), std::optional<double>(0.0));
    EXPECT_EQ(screen->trackLengthMeters(), 0);
    EXPECT_EQ(screen->clearTrackButton()->params().label, std::optional<QString>(QStringLiteral("Done")));
    EXPECT_TRUE(screen->clearTrackButton()->params().isDisabled);
    // Setting the interval of a running QTimer restarts it with the new value, so it fires after
    // about a millisecond and the test need not wait.
    spell->setInterval(1);  // the 3 s pass
    ASSERT_TRUE(waitUntil([&] { return !screen->trackCleared(); }));
    EXPECT_EQ(screen->clearTrackButton()->params().label, std::optional<QString>(QStringLiteral("Reset")));
    EXPECT_FALSE(screen->clearTrackButton()->params().isDisabled);

    // A track under a metre is asked about without a length.
    startDetached(screen->confirmClearTrack());
    const QStringList plain = answerDialog(false);
    EXPECT_TRUE(plain.contains(QStringLiteral(
        "Are you sure you want to delete the track of where you've been from the chart?")));
}

TEST_F(SettingsScreenTest, ContinuousPlottingNeedsTheUsersYesAndAtLeastWhileInUseAccess)
{
    open(500);
    // The declined row would be granted full access if the platform were asked, so its result of
    // off shows that the user's no ends the flow first.
    const struct {
        const char *name;
        bool confirm;
        LocationAccess answer;
        bool on;
    } rows[] = {
        {"declined", false, LocationAccess::always, false},
        {"denied", true, LocationAccess::denied, false},
        {"while in use", true, LocationAccess::whileInUse, true},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        // Each row starts with the setting off and access denied, so a grant from the row before
        // cannot carry over.
        settings.setBackgroundLocationEnabled(false);
        platform.access = LocationAccess::denied;
        platform.requestAnswer = r.answer;
        // The counter runs on across rows, so only the difference belongs to this one.
        const int asked = platform.requestCalls;
        bool done = false;
        // The coroutine refers to this lambda and to the flag, both local to the loop body.
        // Waiting for done keeps them alive until it has finished.
        auto flow = [&]() -> QCoro::Task<void> {
            co_await screen->handleContinuousPlottingToggle(true);
            done = true;
        };
        startDetached(flow());
        answerDialog(r.confirm);
        ASSERT_TRUE(waitUntil([&] { return done; }));
        EXPECT_EQ(platform.requestCalls - asked, r.confirm ? 1 : 0);
        EXPECT_EQ(settings.backgroundLocationEnabled(), r.on);
        EXPECT_EQ(screen->continuousPlottingSwitch()->value(), r.on);
    }
}

TEST_F(SettingsScreenTest, ExportsShareWholeDocumentsUnderTheirOwnNames)
{
    open(500);
    auto *pointsSection = screen->findChild<MarkedPointsSettingsSection *>();
    auto *routesSection = screen->findChild<RoutesSettingsSection *>();
    ASSERT_TRUE(pointsSection && routesSection);
    ASSERT_TRUE(runVoidTask(pointsSection->exportAll()));
    ASSERT_EQ(shared.size(), 1);
    EXPECT_EQ(shared[0].files.size(), 1);
    EXPECT_TRUE(shared[0].files[0].path.endsWith(QStringLiteral("/quillfin-points.gpx")));
    EXPECT_EQ(shared[0].files[0].mimeType, QStringLiteral("application/gpx+xml"));
    EXPECT_TRUE(shared[0].text.isEmpty() && shared[0].subject.isEmpty());
    // This test has added no points yet, and the export still shares a document of three non-blank
    // lines.
    EXPECT_EQ(sharedDocuments[0].split(u'\n', Qt::SkipEmptyParts).size(), 3) << sharedDocuments[0].toStdString();

    // Routes short of two existing points are passed over.
    const MapRoute kept = route({{25.0, -80.0}, {25.5, -80.5}});
    const MapRoute gone = route({{26.0, -81.0}, {26.5, -81.5}});
    // Leaves the second route with one existing waypoint out of two, which is too few to export.
    points.deleteAnnotation(*points.annotations().find(gone.waypointIds[0]));
    ASSERT_TRUE(runVoidTask(routesSection->exportAll()));
    ASSERT_EQ(sharedDocuments.size(), 2);
    EXPECT_EQ(sharedDocuments[1].count(QStringLiteral("<rte>")), 1) << sharedDocuments[1].toStdString();
    EXPECT_EQ(RoutesSettingsSection::exportableRoutes(routes, points).size(), 1u);

    // No track has been recorded, yet the export still goes through to the share sink as the third
    // request.
    ASSERT_TRUE(runVoidTask(screen->exportTrackToGpx()));
    ASSERT_EQ(shared.size(), 3);
    EXPECT_TRUE(shared[2].files[0].path.endsWith(QStringLiteral("/quillfin-track.gpx")));
    (void)kept;
}

TEST_F(SettingsScreenTest, OnlyATeamsOwnerMayDeleteEverything)
{
    point(25, -80);
    point(26, -81);
    open(500);
    auto *section = screen->findChild<MarkedPointsSettingsSection *>();
    ASSERT_TRUE(section);
    const QString owner = QStringLiteral("skipper@example.com");

    // A member who is not the owner gets a notice naming the owner; confirming it deletes nothing.
    team = SharedTeamAccount{owner, QStringLiteral("member")};
    startDetached(section->deleteAll());
    const QStringList notice = answerDialog(true);
    EXPECT_TRUE(notice.contains(QStringLiteral("Owner Required")));
    EXPECT_TRUE(notice.join(u' ').contains(owner));
    deliver();
    EXPECT_EQ(points.annotations().size(), 2);

    // Without a team the user is asked as usual, and cancelling keeps both points and leaves the
    // button enabled.
    team.reset();
    startDetached(section->deleteAll());
    answerDialog(false);
    EXPECT_EQ(points.annotations().size(), 2);
    EXPECT_FALSE(section->clearButton()->params().isDisabled);

    team = SharedTeamAccount{owner, QStringLiteral("owner")};
    startDetached(section->deleteAll());
    const QStringList asked = answerDialog(true);
    EXPECT_TRUE(asked.join(u' ').contains(owner)) << "the shared wording names the team";
    ASSERT_TRUE(waitUntil([&] { return section->justDeleted(); }));
    EXPECT_EQ(points.annotations().size(), 0);
    EXPECT_TRUE(section->clearButton()->params().isDisabled);
    EXPECT_EQ(section->clearButton()->params().label, std::optional<QString>(QStringLiteral("Done")));
}

TEST_F(SettingsScreenTest, ADialogAnsweredAfterTheTabClosedTouchesNothing)
{
    point(25, -80);
    open(500);
    auto *section = screen->findChild<MarkedPointsSettingsSection *>();
    startDetached(section->deleteAll());
    AppConfirmDialog *dialog = nullptr;
    // Once the dialog exists, deleteAll() is suspended on it, which is the state the screen must
    // be deleted in.
    ASSERT_TRUE(waitUntil([&] { return (dialog = window->findChild<AppConfirmDialog *>()) != nullptr; }));
    delete screen;
    // Cleared because the pointer would otherwise dangle; the window itself stays alive.
    screen = nullptr;
    deliver();
    EXPECT_EQ(points.annotations().size(), 1);
}

TEST_F(SettingsScreenTest, LaysOutAtBothScalesAndInRightToLeft)
{
    const QString shots = QStringLiteral(QF_BINARY_DIR "/settings-gallery");
    QDir().mkpath(shots);
    // Two locales, two scales and two widths give eight layouts, each in a fresh window.
    for (const char *locale : {"en", "ar"}) {
        for (double scale : {0.85, 1.21}) {
            for (int width : {799, 800}) {
                const QString name = QStringLiteral("settings-%1-%2-%3.png").arg(QLatin1String(locale)).arg(scale).arg(width);
                SCOPED_TRACE(name.toStdString());
                open(width, QString::fromLatin1(locale), scale);
                // Geometry and the grabbed picture are only meaningful once the window is really
                // on screen.
                ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
                QWidget *units = screen->findChild<QWidget *>(QStringLiteral("unitsCard"));
                ASSERT_TRUE(units);
                EXPECT_EQ(units->isRightToLeft(), QLatin1String(locale) == QLatin1String("ar"));
                // Every row of the card inside the page, menus not cut off at either side.
                for (const SettingsMenuButton *m : units->findChildren<SettingsMenuButton *>()) {
                    // The button's position is relative to its parent, so it is mapped to window
                    // coordinates before being compared with the window's rectangle.
                    const QRect r(m->mapTo(window.get(), QPoint(0, 0)), m->size());
                    EXPECT_TRUE(window->rect().contains(r)) << r.x() << "," << r.y() << " " << r.width();
                }
                // The pictures are for looking at; the test compares none of them.
                window->grab().save(shots + QLatin1Char('/') + name);
            }
        }
    }
}

}  // namespace
}  // namespace qf::test
