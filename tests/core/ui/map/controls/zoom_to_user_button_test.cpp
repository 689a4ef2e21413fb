// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/controls/zoom_to_user_button.h"
#include "core/ui/map/controls/location_settings_link.h"

#include "core/ui/widgets/app_dialogs.h"
#include "core/ui/widgets/app_scale.h"
#include "core/ui/widgets/settings_button.h"
#include "tests/core/ui/map/own_position_fixture.h"
#include "tests/support/test_util.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace qf::test {
namespace {

// Checks the button that flies the chart to the user's own position, and the choice of a desktop
// location settings page. The fixture puts the button on a plain widget, with a recording surface
// and a fake platform behind it. A test sets the platform's access and fix, or attaches an
// instrument source, then calls tap() and compares the logged moves and the platform's call
// counts. The surface is bound by each test that needs one, since having none is a case of its
// own.
class ZoomToUserButtonTest : public OwnPositionFixture {
protected:
    void SetUp() override
    {
        create();
        stack.resize(800, 600);
        // Only the top has an inset, 20, which reappears in the y position that the placement test
        // expects.
        stack.setProperty(ScaleContext::kSafeAreaProperty, QVariant::fromValue(QMarginsF(0, 20, 0, 0)));
        // The callback just counts, so a test can tell that the settings were asked for without
        // opening them.
        button = new ZoomToUserButton(*vm, location, [this] { ++settingsOpened; }, &stack);
        stack.show();
    }

    void tap()
    {
        // Emptying the log first makes moves() report this tap alone.
        surface.take();
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        // The click only starts the work. Pumping it here lets callers check the results as soon
        // as tap() returns.
        deliver();
        settle();
        deliver();
    }
    // Other surface calls are left out, and the order of the remaining ones is kept.
    QStringList moves() const { return surface.log.filter(QRegularExpression(QStringLiteral("^(setUserLocation|flyTo)"))); }

    // Places a fix in the service as the instruments would: attached, then delivered.
    void attachFix(const PositionFix &f)
    {
        location.attachExternalSource(instruments.stream());
        instruments.add(f);
        deliver();
    }

    // Members go before the base fixture, so the widgets here are destroyed while the view model
    // and the location service still exist.
    QWidget stack;
    ZoomToUserButton *button = nullptr;
    int settingsOpened = 0;
    PositionBroadcast instruments;
};

TEST_F(ZoomToUserButtonTest, SitsOnTheRightAndNeverLightsUp)
{
    const ScaleContext ctx = ScaleContext::from(&stack);
    // Each length is rounded by itself before being added up. With unscaled lengths the box would
    // be at x 800 - 10 - 40 = 750 and y 20 + 178 = 198, 40 on each side.
    const int side = int(std::lround(AppScale::of(ctx, 40)));
    const QRect box(800 - int(std::lround(AppScale::of(ctx, 10))) - side, 20 + int(std::lround(AppScale::of(ctx, 178))),
                    side, side);
    // The widget reaches 2 pixels beyond the box on every side, so the unscaled example becomes
    // 748, 196 and 44 by 44.
    EXPECT_EQ(button->geometry(), box.marginsAdded(QMargins(2, 2, 2, 2)));
    EXPECT_FALSE(button->isActive());

    // No chart bound: a tap asks nothing of anyone.
    tap();
    EXPECT_EQ(platform.calls(), 0);
    EXPECT_FALSE(button->isActive());
}

TEST_F(ZoomToUserButtonTest, FliesToTheOwnPositionNeverZoomingOut)
{
    vm->setSurface(&surface);
    // fix() takes latitude before longitude and the heading last; the log line has heading,
    // longitude, latitude.
    attachFix(fix(25.5, -80.25, 3, 90));
    // The flight keeps the present zoom but goes to at least 11: 14 stays 14, 5 becomes 11. When
    // the surface gives no zoom the camera's counts, so 12.5 stays and 2 becomes 11. A NaN answer
    // must not reach flyTo.
    const struct {
        std::optional<double> surfaceZoom;
        double cameraZoom;
        const char *flight;
    } rows[] = {
        {14, 3, "flyTo(-80.25, 25.5, 14.0, 2500)"},
        {5, 3, "flyTo(-80.25, 25.5, 11.0, 2500)"},
        {std::nullopt, 12.5, "flyTo(-80.25, 25.5, 12.5, 2500)"},  // the page gave no zoom
        {std::nullopt, 2, "flyTo(-80.25, 25.5, 11.0, 2500)"},
        {std::nan(""), 2, "flyTo(-80.25, 25.5, 11.0, 2500)"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.flight);
        surface.zoomAnswer = r.surfaceZoom;
        camera(0, 0, r.cameraZoom);
        tap();
        // The position marker is set before the flight, and nothing else moves the chart.
        EXPECT_EQ(moves(), QStringList({QStringLiteral("setUserLocation(90.0, -80.25, 25.5)"), QLatin1String(r.flight)}));
    }
    EXPECT_EQ(platform.requestCalls, 0);
}

TEST_F(ZoomToUserButtonTest, WithoutAFixItAsksThePlatformAndDropsAMissingHeading)
{
    vm->setSurface(&surface);
    surface.zoomAnswer = 8;
    // A heading of -1 stands for no heading and has to arrive as "none", not as a direction.
    platform.currentFix = fix(-33.5, 151.25, 0, -1);
    tap();
    EXPECT_EQ(platform.currentCalls, 1);
    EXPECT_EQ(moves(), QStringList({QStringLiteral("setUserLocation(none, 151.25, -33.5)"),
                                    QStringLiteral("flyTo(151.25, -33.5, 11.0, 2500)")}));

}

TEST_F(ZoomToUserButtonTest, NoFixAnywhereLeavesTheChartAlone)
{
    vm->setSurface(&surface);
    platform.currentFix.reset();
    tap();
    // The request can stay open until the service's time limit, so the clock is moved there to see
    // what happens once it gives up.
    clock.advance(OwnLocationService::kCurrentFixTimeLimitMs);
    deliver();
    EXPECT_EQ(platform.currentCalls, 1);
    EXPECT_TRUE(moves().isEmpty());
    // The dialog is for refused access, not for a position that could not be found.
    EXPECT_FALSE(stack.findChild<AppConfirmDialog *>());
}

TEST_F(ZoomToUserButtonTest, AnInstrumentPositionWithoutAFixYetDoesNothing)
{
    vm->setSurface(&surface);
    location.setSuppressDeviceLocation(true);
    tap();
    EXPECT_EQ(platform.calls(), 0) << "no permission asked, no fix requested";
    EXPECT_TRUE(moves().isEmpty());
}

TEST_F(ZoomToUserButtonTest, DeniedAccessOffersTheSettingsAndNeverMoves)
{
    vm->setSurface(&surface);
    platform.access = LocationAccess::deniedForever;
    // A fix is ready on purpose: a button that ignored the refusal would fetch it and move.
    platform.currentFix = fix(1, 2);
    const struct {
        const char *name;
        bool confirm;
        int opened;
    } rows[] = {{"cancel", false, 0}, {"open settings", true, 1}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        settingsOpened = 0;
        tap();
        // Deletes a dialog left over from the row before, so that findChild returns the new one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        auto *dialog = stack.findChild<AppConfirmDialog *>();
        ASSERT_TRUE(dialog);
        // Until it is laid out the button has no area, and the click at (4, 4) would fall outside
        // it.
        ASSERT_TRUE(waitUntil([&] { return !dialog->confirmButton()->size().isEmpty(); }));
        QTest::mouseClick(r.confirm ? dialog->confirmButton() : dialog->cancelButton(), Qt::LeftButton, {}, QPoint(4, 4));
        deliver();
        EXPECT_EQ(settingsOpened, r.opened);
        EXPECT_TRUE(moves().isEmpty());
        EXPECT_EQ(platform.currentCalls, 0);
    }
}

TEST_F(ZoomToUserButtonTest, AHiddenButtonAsksNothingWhenAccessIsDenied)
{
    vm->setSurface(&surface);
    platform.access = LocationAccess::deniedForever;
    button->hide();
    // Called directly, as a hidden button is not there to be clicked.
    runVoidTask(button->zoomToUser());
    EXPECT_FALSE(stack.findChild<AppConfirmDialog *>());
    EXPECT_EQ(settingsOpened, 0);
}

TEST_F(ZoomToUserButtonTest, WithoutADesktopSettingsPageItSaysLocationIsOff)
{
    vm->setSurface(&surface);
    platform.access = LocationAccess::deniedForever;
    const QByteArray desktop = qgetenv("XDG_CURRENT_DESKTOP");
    // The variable is changed only around the constructor, so the button has to choose its
    // settings link there, not at the click.
    qputenv("XDG_CURRENT_DESKTOP", "KDE");
    auto *own = new ZoomToUserButton(*vm, location, {}, &stack);
    qputenv("XDG_CURRENT_DESKTOP", desktop);
    // A child created after its parent was shown stays hidden until shown itself.
    own->show();
    button->hide();
    QTest::mouseClick(own, Qt::LeftButton, {}, own->rect().center());
    deliver();
    auto *dialog = stack.findChild<AppConfirmDialog *>();
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(dialog->cancelButton()) << "nothing to open, so nothing to choose";
    ASSERT_TRUE(waitUntil([&] { return !dialog->confirmButton()->size().isEmpty(); }));
    EXPECT_EQ(dialog->confirmButton()->params().label, QStringLiteral("OK"));
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton, {}, QPoint(4, 4));
    deliver();
    EXPECT_TRUE(moves().isEmpty());
    EXPECT_EQ(settingsOpened, 0);
}

TEST(LocationSettingsLink, TheDesktopsOwnPageWhereItHasOne)
{
    // These replace the search for an installed program, so the result does not depend on the
    // machine.
    const auto installed = [](const QString &) { return true; };
    const auto missing = [](const QString &) { return false; };
    const LocationSettingsLink gnome{QStringLiteral("gnome-control-center"), {QStringLiteral("privacy")}};
    // One matching entry in the desktop list is enough, and case does not count. Plasma and Xfce
    // get no link even though every program is reported as installed.
    const struct {
        const char *name;
        QStringList desktops;
        bool programThere;
        std::optional<LocationSettingsLink> link;
    } rows[] = {
        {"GNOME", {QStringLiteral("GNOME")}, true, gnome},
        {"Ubuntu's session", {QStringLiteral("ubuntu"), QStringLiteral("GNOME")}, true, gnome},
        {"Unity, any case", {QStringLiteral("unity")}, true, gnome},
        {"GNOME without its settings", {QStringLiteral("GNOME")}, false, std::nullopt},
        {"Plasma", {QStringLiteral("KDE")}, true, std::nullopt},
        {"Xfce", {QStringLiteral("XFCE")}, true, std::nullopt},
        {"no desktop", {}, true, std::nullopt},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        // Each lambda has its own type, so both arms are converted to the same std::function.
        EXPECT_EQ(locationSettingsLinkFor(r.desktops, r.programThere ? std::function<bool(const QString &)>(installed)
                                                                        : std::function<bool(const QString &)>(missing)),
                  r.link);
    }
}

}  // namespace
}  // namespace qf::test
