// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/widgets/expandable_surface.h"
#include "core/ui/widgets/kit_icons.h"
#include "core/ui/widgets/settings_button.h"
#include "core/ui/widgets/settings_expandable.h"
#include "core/ui/widgets/settings_menu_button.h"
#include "core/ui/widgets/settings_rows.h"
#include "core/ui/widgets/settings_switch.h"
#include "core/ui/widgets/settings_text_field.h"

#include "tests/support/test_util.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using namespace qf;

// Checks the settings widgets and the row builders that assemble them, mostly at the default scale
// factor of 0.85, which explains the rounded sizes in the expectations. The widgets report user
// input through callbacks, so the tests click or type and then look at what the callbacks
// recorded. The menu tests share a fixture whose callback also notes the menu's own state at the
// moment of the choice. Tests that depend on focus or a popup's position first wait until their
// window is active or exposed.
TEST(SettingsButton, ColoursFollowRoleAndState)
{
    QWidget host;
    struct Row {
        const char *name;
        SettingsButton::Params params;
        QRgb base;
        int fgAlpha;
        int bgAlpha;
    };
    // Being disabled lowers both alphas and keeps the base colour. An explicit colour replaces the
    // one the destructive role would give.
    const Row rows[] = {
        {"ink", {.label = QStringLiteral("Go")}, 0x1A1A1A, 255, 20},
        {"destructive", {.label = QStringLiteral("Delete"), .isDestructive = true}, 0xD32F2F, 255, 20},
        {"disabled", {.label = QStringLiteral("Go"), .isDisabled = true}, 0x1A1A1A, 100, 10},
        {"colour wins", {.label = QStringLiteral("Go"), .isDestructive = true, .color = QColor(0x043484)},
         0x043484, 255, 20},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        SettingsButton b(r.params, &host);
        // QColor::rgb() fills the alpha byte with 0xFF, so it is masked off here and alpha is
        // compared on its own.
        EXPECT_EQ(b.foregroundColor().rgb() & 0xFFFFFF, r.base);
        EXPECT_EQ(b.foregroundColor().alpha(), r.fgAlpha);
        EXPECT_EQ(b.backgroundColor().alpha(), r.bgAlpha);
        // A button without a fixed height may still report 0 before layout, in which case its size
        // hint counts. 36 * 0.85 = 30.6, rounded up to 31.
        EXPECT_EQ(b.height() == 0 ? b.sizeHint().height() : b.height(), 31);  // of(36)
    }
}

TEST(SettingsButton, IconHidesLabelAsTooltipAndDisabledIgnoresTaps)
{
    QWidget host;
    int presses = 0;
    SettingsButton iconButton({.label = QStringLiteral("Share"), .icon = kiticons::menu(), .onPressed = [&] { ++presses; }},
                              &host);
    EXPECT_EQ(iconButton.toolTip(), QStringLiteral("Share"));
    EXPECT_EQ(iconButton.sizeHint().width(), 38);  // of(20) icon inside of(12) padding, 37.4 rounded up
    QTest::mouseClick(&iconButton, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(presses, 1);

    // Two ways to ignore a click: this button has a handler but is disabled, the next is enabled
    // but has no handler. Both leave the count at 1.
    SettingsButton disabled({.label = QStringLiteral("Go"), .onPressed = [&] { ++presses; }, .isDisabled = true}, &host);
    QTest::mouseClick(&disabled, Qt::LeftButton, {}, QPoint(5, 5));
    SettingsButton inert({.label = QStringLiteral("Go")}, &host);
    QTest::mouseClick(&inert, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(presses, 1);
    // The tooltip stands in for a label hidden by an icon, so a button that shows its label has
    // none.
    EXPECT_TRUE(disabled.toolTip().isEmpty());
}

class MenuFixture : public testing::Test {
protected:
    void SetUp() override
    {
        window.resize(400, 300);
        auto *l = new QVBoxLayout(&window);
        const QList<SettingsMenuOption<int>> options = {
            {1, QStringLiteral("Celsius")}, {2, QStringLiteral("Fahrenheit (a long label)")}, {3, QStringLiteral("K")}};
        // The current value is 2, the second option, so the popup should mark index 1.
        menu = makeSettingsMenuButton<int>(
            QStringLiteral("Celsius"), options,
            [this](const int &v) {
                chosen.append(v);
                // The callback runs on a choice, long after the assignment to menu, so the member
                // is set by then. Both flags are read inside the callback because afterwards they
                // could not show the order of closing and choosing.
                openWhenChosen = menu->isMenuOpen();
                chevronWhenChosen = menu->button()->params().chevronExpanded;
            },
            2, true, false, &window);
        // The alignment keeps the layout from stretching the menu across the window, so the width
        // checks see its natural size.
        l->addWidget(menu, 0, Qt::AlignLeft | Qt::AlignTop);
        window.show();
        // A fatal failure in SetUp makes the test framework skip the test body.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    QWidget window;
    SettingsMenuButton *menu = nullptr;
    QList<int> chosen;
    // Both flags start as true, so finding them false proves that the callback ran and saw a
    // closed menu.
    bool openWhenChosen = true;
    bool chevronWhenChosen = true;
};

TEST_F(MenuFixture, OpensUnderItsButtonAtLeastAsWideWithTheCurrentEntryMarked)
{
    QTest::mouseClick(menu, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(menu->isMenuOpen());
    SettingsMenuPopup *popup = menu->popup();
    ASSERT_TRUE(popup);
    ASSERT_TRUE(qf::test::waitUntil([&] { return popup->isVisible(); }));
    // The popup is a window of its own with geometry in screen coordinates, so the button's
    // bottom-left corner is mapped to the screen too.
    const QPoint under = menu->button()->mapToGlobal(QPoint(0, menu->button()->height()));
    EXPECT_EQ(popup->geometry().topLeft(), under);
    EXPECT_GE(popup->width(), menu->button()->width());
    EXPECT_GE(menu->button()->width(), 68);  // of(80)
    // An index into the options, not a value: value 2 stands at index 1.
    EXPECT_EQ(popup->currentIndex(), 1);
    EXPECT_EQ(popup->entryHeight(), 31);  // of(36)
    EXPECT_TRUE(menu->button()->params().chevronExpanded);

    // Index 2 is the third entry, whose value is 3.
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->entryRect(2).center());
    EXPECT_EQ(chosen, QList<int>{3});
    // The menu was marked closed before the choice was handed on.
    EXPECT_FALSE(openWhenChosen);
    EXPECT_FALSE(chevronWhenChosen);
}

TEST_F(MenuFixture, ClosingWithoutAChoiceChoosesNothingAndBusyNeverOpens)
{
    ASSERT_TRUE(menu->openMenu());
    // A QPointer turns null if closing deletes the popup, where a plain pointer would dangle.
    QPointer<SettingsMenuPopup> popup = menu->popup();
    popup->close();
    EXPECT_FALSE(menu->isMenuOpen());
    // Closing resets the open state but does not run the callback.
    EXPECT_TRUE(chosen.isEmpty());

    menu->setBusy(true);
    EXPECT_TRUE(menu->button()->params().isDisabled);
    // A busy menu has to refuse both routes, a click and a direct openMenu() call.
    QTest::mouseClick(menu, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(menu->isMenuOpen());
    EXPECT_FALSE(menu->openMenu());
    menu->setBusy(false);
    // Busy is cleared first, so the refusal below comes from the enabled state alone.
    menu->setEnabledState(false);
    EXPECT_FALSE(menu->openMenu());
}

TEST(SettingsRows, TextFieldTakesSixtyPercentUpToItsCap)
{
    // A default context has the factor 0.85.
    const ScaleContext ctx;
    // 60 % of 1000 is 600, over the cap of 380 * 0.85 = 323, so the cap wins. At 400 the share of
    // 240 is under it, and a negative width gives 0.
    EXPECT_DOUBLE_EQ(settingsTextFieldWidth(ctx, 1000), 380 * 0.85);
    EXPECT_DOUBLE_EQ(settingsTextFieldWidth(ctx, 400), 240);
    EXPECT_DOUBLE_EQ(settingsTextFieldWidth(ctx, -5), 0);

    QWidget host;
    int saves = 0;
    auto row = buildSettingsTextFieldRow(&host, QStringLiteral("4001"), QStringLiteral("Port"), [&] { ++saves; });
    row.row->resize(400, 40);
    // Showing the host lets the row's layout run; before that the field has no settled width. 60 %
    // of 400 is 240.
    host.show();
    EXPECT_EQ(row.control->width(), 240);
    EXPECT_EQ(saves, 0);  // the initial text is not an edit
    // A change made by code counts as an edit too, so setText saves just as typing would.
    row.control->setText(QStringLiteral("4002"));
    EXPECT_EQ(saves, 1);
    // The final false turns off saving on each change. The new text leaves the count at 1, and
    // Return then commits it.
    auto quiet = buildSettingsTextFieldRow(&host, {}, QStringLiteral("Host"), [&] { ++saves; }, std::nullopt, false);
    quiet.control->setText(QStringLiteral("x"));
    EXPECT_EQ(saves, 1);
    QTest::keyClick(quiet.control, Qt::Key_Return);
    EXPECT_EQ(saves, 2);
}

TEST(SettingsRows, GroupsGetDividersBetweenThemOnly)
{
    QWidget host;
    // Builds n plain rows owned by the host, which deletes them at the end of the test.
    auto rows = [&](int n) {
        QList<QWidget *> r;
        for (int i = 0; i < n; ++i)
            r.append(new QWidget(&host));
        return r;
    };
    // Dividers are recognised by object name, since they come back in the same list as the rows.
    auto count = [](const QList<QWidget *> &list) {
        return std::count_if(list.begin(), list.end(), [](QWidget *w) {
            return w->objectName() == QLatin1String("settingsDivider");
        });
    };
    const auto three = buildSettingsGroupedRows(&host, {rows(2), rows(1), rows(3)});
    // 2 + 1 + 3 rows and a divider in each of the two gaps make 8. A single group has no gap and
    // so no divider.
    EXPECT_EQ(three.size(), 8);
    EXPECT_EQ(count(three), 2);
    EXPECT_NE(three.first()->objectName(), QLatin1String("settingsDivider"));
    EXPECT_NE(three.last()->objectName(), QLatin1String("settingsDivider"));
    EXPECT_EQ(count(buildSettingsGroupedRows(&host, {rows(2)})), 0);
}

TEST(SettingsRows, ActionRowIsDestructiveUnlessTold)
{
    QWidget host;
    // Leaves isDestructive out to show its default; the second row turns it off explicitly.
    auto red = buildSettingsActionRow(&host, QStringLiteral("Delete all"), [] {}, {.buttonLabel = QStringLiteral("Delete")});
    auto plain = buildSettingsActionRow(&host, QStringLiteral("Export"), [] {},
                                        {.buttonLabel = QStringLiteral("Export"), .isDestructive = false});
    EXPECT_TRUE(red.control->params().isDestructive);
    EXPECT_FALSE(plain.control->params().isDestructive);
    EXPECT_FALSE(red.control->params().showChevron);
    // 48 * 0.85 = 40.8, rounded up.
    EXPECT_EQ(red.row->height(), 41);  // of(48)
}

TEST(SettingsRows, DropdownMarksTheCurrentValue)
{
    QWidget host;
    enum class Unit { metres, feet, fathoms };
    // Starts at a value that is neither the current one nor the one clicked, so the final check
    // proves that the callback assigned it.
    Unit picked = Unit::metres;
    auto row = buildSettingsDropdownRow<Unit>(
        &host, QStringLiteral("Depth"), Unit::feet, {Unit::metres, Unit::feet, Unit::fathoms},
        [](const Unit &u) { return u == Unit::metres ? QStringLiteral("m") : u == Unit::feet ? QStringLiteral("ft") : QStringLiteral("fm"); },
        [&](const Unit &u) { picked = u; });
    host.show();
    ASSERT_TRUE(row.control->openMenu());
    // Units are matched by value: feet is the second in the list, hence index 1. The button's
    // label comes from the same naming function as the entries.
    EXPECT_EQ(row.control->popup()->currentIndex(), 1);
    EXPECT_EQ(row.control->button()->params().label, QStringLiteral("ft"));
    QTest::mouseClick(row.control->popup(), Qt::LeftButton, {}, row.control->popup()->entryRect(2).center());
    EXPECT_EQ(picked, Unit::fathoms);
}

TEST(SettingsSwitch, AsksForTheOtherValueAndShowsWhatItIsGiven)
{
    QWidget host;
    QList<bool> asked;
    // The switch does not flip itself. It passes the opposite of its value to the callback and
    // keeps showing the old one until setValue is called.
    SettingsSwitch sw(false, [&](bool v) { asked.append(v); }, &host);
    // 51 * 0.85 = 43.35 and 31 * 0.85 = 26.35, both rounded up so that the drawing is not cut off.
    EXPECT_EQ(sw.sizeHint(), QSize(44, 27));  // 51 by 31 at the 0.85 factor
    sw.resize(sw.sizeHint());
    QTest::mouseClick(&sw, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(asked, QList<bool>{true});
    EXPECT_FALSE(sw.value());  // until the owner answers
    sw.setValue(true);
    // The value is now true, so the same click asks for false.
    QTest::mouseClick(&sw, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(asked, (QList<bool>{true, false}));
    // With no callback a click has nobody to ask and must do nothing.
    sw.setOnChanged(nullptr);
    QTest::mouseClick(&sw, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(asked.size(), 2);
}

TEST(SettingsTextField, PressOutsideTakesTheFocusAndBorderFollowsState)
{
    QWidget window;
    auto *l = new QVBoxLayout(&window);
    auto *field = new SettingsTextField({.hintText = QStringLiteral("Host")}, &window);
    auto *other = new QWidget(&window);
    other->setMinimumHeight(40);
    // Lets the plain widget take focus by click as well as by setFocus; a QWidget accepts neither
    // kind of click focus by default.
    other->setFocusPolicy(Qt::StrongFocus);
    l->addWidget(field);
    l->addWidget(other);
    window.show();
    // Keyboard focus takes effect in the active window, so activation is requested and awaited
    // before the focus checks.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Moves the focus off the field first, since activation may have given it to the first widget
    // that accepts it.
    other->setFocus();
    EXPECT_EQ(field->borderColor().rgba(), 0xFFEEEAE0u);
    field->setFocus();
    ASSERT_TRUE(qf::test::waitUntil([&] { return field->hasFocus(); }));
    EXPECT_EQ(field->borderColor().rgba(), 0xFF043484u);
    // A press inside the field must not be taken for one outside it.
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(field->hasFocus());
    QTest::mouseClick(other, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(field->hasFocus());
    field->setEnabled(false);
    // The disabled look shows in the border's alpha, while the hint text stays.
    EXPECT_EQ(field->borderColor().alpha(), 120);
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Host"));
}

TEST(SettingsTextField, CharacterCapitalisationUpperCasesTypedText)
{
    QWidget host;
    SettingsTextField field({.textCapitalization = TextCapitalization::characters}, &host);
    // The keys arrive one by one, as in real typing. Letters are raised as they come in and the
    // digit passes unchanged.
    QTest::keyClicks(&field, QStringLiteral("ab1c"));
    EXPECT_EQ(field.text(), QStringLiteral("AB1C"));
}

TEST(SettingsExpandable, StartsCollapsedAndTogglesFromItsHeader)
{
    QWidget window;
    auto *l = new QVBoxLayout(&window);
    // Created without a parent because the section is what takes it in.
    auto *body = new QWidget;
    body->setMinimumHeight(50);
    auto *section = new SettingsExpandable(QStringLiteral("Failover"), body, &window);
    l->addWidget(section);
    window.show();
    EXPECT_FALSE(section->isExpanded());
    EXPECT_FALSE(body->isVisible());
    // The click goes to the widget around the header, not to the header's own content.
    QTest::mouseClick(section->surface()->header()->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(section->isExpanded());
    // The body area grows over time, so its height is polled rather than read right after the
    // click.
    EXPECT_TRUE(qf::test::waitUntil([&] { return section->surface()->bodyAreaHeight() >= 51; }));
    EXPECT_TRUE(body->isVisible());
}

TEST(SettingsIdentityRow, DotIsGreenOnlyWhileActive)
{
    QWidget host;
    SettingsIdentityRow row({.active = true, .text = QStringLiteral("me@example.invalid"), .emphasised = true}, &host);
    EXPECT_EQ(row.dotColor().rgba(), 0xFF34C759u);
    row.setActive(false);
    // The inactive dot is painted fully transparent instead of being removed.
    EXPECT_EQ(row.dotColor().alpha(), 0);
    EXPECT_EQ(row.height(), 41);
}

}  // namespace
