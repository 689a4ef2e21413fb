// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/l10n/app_localizations.h"
#include "core/l10n/localization_scope.h"
#include "core/ui/widgets/app_card.h"
#include "core/ui/widgets/expand_chevron.h"
#include "core/ui/widgets/expandable_info_card.h"
#include "core/ui/widgets/expandable_surface.h"
#include "core/ui/widgets/faq_card.h"
#include "core/ui/widgets/follow_resizes.h"
#include "core/ui/widgets/kit_text.h"
#include "core/ui/widgets/menu_button.h"
#include "core/ui/widgets/pre_release_banner.h"
#include "core/ui/widgets/primary_button.h"
#include "core/ui/widgets/settings_button.h"
#include "core/ui/widgets/settings_switch.h"
#include "core/ui/widgets/sidebar_nav_item.h"
#include "core/ui/widgets/support_card.h"
#include "core/ui/widgets/tap_area.h"
#include "core/ui/widgets/wide_split_view.h"

#include "tests/support/test_util.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using namespace qf;

// Checks the behaviour of the kit's layout pieces: where children are placed, how bodies open and
// close, which presses count as taps, who receives a click that a widget leaves alone, and how
// words and alignment follow language and direction. The usual pattern is a plain host, one widget
// in it, and a counter or list filled by callbacks. The TapArea tests feed in single events
// through gesture() instead of whole clicks. A widget created on the stack is declared after its
// host, so that it is destroyed first. In the other order the host would try to delete an object
// it did not allocate.
TEST(AppCard, WithoutPaddingOrMarginTheChildSitsOnTheSurface)
{
    QWidget host;
    auto *child = new QWidget;
    AppCard card(child, &host);
    card.resize(200, 100);
    card.show();
    EXPECT_EQ(child->geometry(), QRect(0, 0, 200, 100));
    // The margin of 13.6 shortens the surface to 200 by 86.4. The padding of 10 on each side then
    // leaves 180 by 66.4 for the child, whose height is cut to 66.
    AppCard spaced(new QWidget, &host, QMarginsF(0, 0, 0, 13.6), QMarginsF(10, 10, 10, 10));
    spaced.resize(200, 100);
    spaced.show();
    EXPECT_EQ(spaced.child()->geometry(), QRect(10, 10, 180, 66));
    EXPECT_EQ(spaced.cardRect(), QRectF(0, 0, 200, 100 - 13.6));
}

TEST(ExpandableInfoCard, RunsOnExpandedEachTimeItOpens)
{
    QWidget host;
    int opened = 0;
    ExpandableInfoCard card(new QWidget, nullptr, {new QWidget}, [&] { ++opened; }, &host);
    EXPECT_FALSE(card.isExpanded());
    // Three toggles open, close and open the card again, so the callback runs twice and the card
    // ends up open.
    card.toggle();
    card.toggle();
    card.toggle();
    EXPECT_EQ(opened, 2);
    EXPECT_TRUE(card.isExpanded());

    ExpandableInfoCard quiet(new QWidget, nullptr, {}, nullptr, &host);
    quiet.toggle();  // nothing to run, nothing breaks
    EXPECT_TRUE(quiet.isExpanded());
}

TEST(FaqCard, ReportsItsIdWhenOpened)
{
    QWidget host;
    QStringList reported;
    FaqCard card({QStringLiteral("offline"), QStringLiteral("Does it work offline?"), QStringLiteral("Mostly.")},
                 [&](const QString &id) { reported.append(id); }, &host);
    // The first toggle opens the card and the second closes it. Only the opening reports, so the
    // id appears once.
    card.toggle();
    card.toggle();
    EXPECT_EQ(reported, QStringList{QStringLiteral("offline")});
}

TEST(ExpandableSurface, BodyGrowsFromNothingAndTheChevronTurns)
{
    QWidget window;
    auto *l = new QVBoxLayout(&window);
    bool expanded = false;
    ExpandChevron *chevron = nullptr;
    // The lambdas capture these variables by reference because they are set later: the header
    // builder supplies the chevron, and surface is assigned only when the constructor has
    // returned. They must outlive every use of the callbacks.
    ExpandableSurface *surface = nullptr;
    ExpandableSurface::Params p;
    // The caller keeps the state. A tap on the header arrives here, and the new state goes back to
    // the surface through setExpanded().
    p.onToggle = [&] {
        expanded = !expanded;
        surface->setExpanded(expanded);
    };
    p.headerBuilder = [&](QWidget *parent, ExpandChevron *c) {
        chevron = c;
        auto *h = new QWidget(parent);
        h->setMinimumHeight(30);
        // The builder receives the chevron ready made and has to give it a place, here inside the
        // header.
        c->setParent(h);
        return h;
    };
    p.bodyBuilder = [](QWidget *parent) {
        auto *b = new QWidget(parent);
        b->setMinimumHeight(80);
        return b;
    };
    surface = new ExpandableSurface(std::move(p), &window);
    l->addWidget(surface);
    window.resize(300, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(surface->bodyAreaHeight(), 0);
    // A quarter turn is the closed position and zero the open one.
    EXPECT_DOUBLE_EQ(chevron->turns(), 0.25);
    QTest::mouseClick(surface->header(), Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_TRUE(expanded);
    // Height and turn change over time, so the wait ends only when both have arrived. The 80 is
    // the minimum height given to the body above.
    EXPECT_TRUE(qf::test::waitUntil([&] { return surface->bodyAreaHeight() == 80 && chevron->turns() == 0; }));
    surface->setExpanded(false);
    EXPECT_TRUE(qf::test::waitUntil([&] { return surface->bodyAreaHeight() == 0 && chevron->turns() == 0.25; }));
}

TEST(PrimaryButton, DraggedAwayReturnsToFullSizeWithoutPressing)
{
    QWidget host;
    int pressed = 0;
    PrimaryButton b({.onPressed = [&] { ++pressed; }, .title = QStringLiteral("I understand")}, &host);
    b.resize(200, 60);
    host.show();
    EXPECT_EQ(b.accessibleName(), QStringLiteral("I understand"));
    QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(qf::test::waitUntil([&] { return b.pressProgress() == 1.0; }));
    EXPECT_NEAR(b.currentScale(), 0.97, 1e-9);
    QTest::mouseMove(&b, QPoint(400, 400));
    // Built by hand so that the move is sure to carry the left button as held. In a move event
    // button() is NoButton and the held buttons are listed separately.
    QMouseEvent move(QEvent::MouseMove, QPointF(400, 400), b.mapToGlobal(QPointF(400, 400)), Qt::NoButton,
                     Qt::LeftButton, {});
    QCoreApplication::sendEvent(&b, &move);
    // The release is far outside the 200 by 60 button, so the press is given up and the action
    // does not run.
    QTest::mouseRelease(&b, Qt::LeftButton, {}, QPoint(400, 400));
    EXPECT_TRUE(qf::test::waitUntil([&] { return b.pressProgress() == 0.0; }));
    EXPECT_EQ(pressed, 0);
    // An ordinary click still works afterwards, so the abandoned press has left nothing behind.
    QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(pressed, 1);
}

// One mouse event at a point of the widget: 'p' left press, 'r' left release, 'o'/'i' a move
// with the left button held to outside/inside, 'R' a left release outside, 'x'/'y' a right
// press/release inside.
void gesture(QWidget &w, char step)
{
    // Callers size the widget to 100 by 40, which puts the first point on it and the second well
    // outside.
    const QPoint inside(10, 10), outside(300, 300);
    const bool out = step == 'o' || step == 'R';
    const QPoint at = out ? outside : inside;
    const Qt::MouseButton button = step == 'x' || step == 'y' ? Qt::RightButton : Qt::LeftButton;
    const QEvent::Type type = step == 'p' || step == 'x'   ? QEvent::MouseButtonPress
                              : step == 'o' || step == 'i' ? QEvent::MouseMove
                                                           : QEvent::MouseButtonRelease;
    // A button that has just been released no longer counts as held, so a release carries NoButton
    // here. Presses and moves carry the button itself.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, QPointF(at), w.mapToGlobal(QPointF(at)), type == QEvent::MouseMove ? Qt::NoButton : button,
                  held, {});
    // Delivers the event straight to the widget without looking at what lies under the point, so
    // it works with hosts that are not shown and with points outside. Whatever the widget ignores
    // is still passed up to its parent by Qt.
    QCoreApplication::sendEvent(&w, &e);
}

// Every tappable piece of the kit taps as a push button does: on a left release over it after a
// left press on it, shown pressed while the pointer that pressed it is over it.
TEST(TapArea, TapsOnAReleaseOverItAfterAPressOnIt)
{
    const struct {
        // One letter for each call of gesture(). For "poir" the widget is pressed, then not while
        // outside, pressed again on return, and released with one tap: "1010". The "ir" case
        // releases without a press and must not tap.
        const char *steps;
        const char *pressed;  // after each step
        int taps;
    } cases[] = {
        {"pr", "10", 1},
        {"poR", "100", 0},
        {"poir", "1010", 1},  // dragged away and back
        {"xy", "00", 0},
        {"ir", "00", 0},
    };
    int taps = 0;
    QWidget host;
    TapArea area(&host, [&] { ++taps; });
    SettingsButton button({.label = QStringLiteral("Go"), .onPressed = [&] { ++taps; }}, &host);
    SettingsSwitch toggle(false, [&](bool) { ++taps; }, &host);
    SidebarNavItem item({.title = QStringLiteral("Guide"), .onTap = [&] { ++taps; }}, &host);
    // The list type is spelled out because the four pointers have different types, which a bare
    // braced list could not reconcile.
    for (TapArea *w : std::initializer_list<TapArea *>{&area, &button, &toggle, &item}) {
        w->resize(100, 40);
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << w->metaObject()->className() << " " << c.steps);
            // All four widgets add to the same counter, so it starts afresh for each case.
            taps = 0;
            QString pressed;
            for (const char *step = c.steps; *step; ++step) {
                gesture(*w, *step);
                pressed += w->isPressed() ? QLatin1Char('1') : QLatin1Char('0');
            }
            EXPECT_EQ(pressed, QLatin1String(c.pressed));
            EXPECT_EQ(taps, c.taps);
        }
    }
}

// Takes the presses its children leave and counts the releases that reach it, as the settings
// menu button does around its inert face.
class PressTaker : public QWidget {
public:
    int releases = 0;

protected:
    // Accepting the press ends its way up the parents here.
    void mousePressEvent(QMouseEvent *e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent *) override { ++releases; }
};

// Without an action the widget ignores its mouse events, and Qt offers an ignored mouse event to
// the parent. This is how the release reaches the host, while the widget never shows itself as
// pressed.
TEST(TapArea, WithoutAnActionTheWholeClickGoesToTheParent)
{
    PressTaker host;
    TapArea area(&host);
    SettingsButton button({.label = QStringLiteral("nm"), .showChevron = true}, &host);
    for (TapArea *w : std::initializer_list<TapArea *>{&area, &button}) {
        SCOPED_TRACE(w->metaObject()->className());
        w->resize(100, 40);
        host.releases = 0;
        for (char step : {'p', 'o', 'i', 'r'}) {
            gesture(*w, step);
            EXPECT_FALSE(w->isPressed());
        }
        // Only the last of the four steps is a release, so a count of one means that it was
        // neither swallowed nor passed on twice.
        EXPECT_EQ(host.releases, 1);
    }
}

// Plays the page frame: the button looks for a DrawerHost above it, and the list records which
// drawer was asked for and in what order.
class FakeFrame : public QWidget, public DrawerHost {
public:
    QStringList opened;
    void openStartDrawer() override { opened.append(QStringLiteral("start")); }
    void openEndDrawer() override { opened.append(QStringLiteral("end")); }
};

TEST(MenuButton, OpensTheDrawerOnTheLeftForEitherDirection)
{
    FakeFrame frame;
    frame.resize(400, 300);
    // The page lies between button and frame, so the search for a drawer host has to climb further
    // than the direct parent.
    auto *page = new QWidget(&frame);
    page->resize(400, 300);
    auto *field = new QLineEdit(page);
    MenuButton button(page);
    frame.show();
    QApplication::setActiveWindow(&frame);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    // The field holds the focus first, so that the check after the click can show that opening the
    // drawer takes it away.
    field->setFocus();
    EXPECT_EQ(button.boxGeometry().topLeft(), QPoint(9, 9));  // of(10)
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_FALSE(field->hasFocus());
    // Start and end change sides in a right-to-left layout, so the drawer on the left is now the
    // end one.
    button.setLayoutDirection(Qt::RightToLeft);
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(frame.opened, (QStringList{QStringLiteral("start"), QStringLiteral("end")}));

    QWidget orphan;
    MenuButton alone(&orphan);
    QTest::mouseClick(&alone, Qt::LeftButton, {}, QPoint(3, 3));  // no page frame: nothing opens
    EXPECT_EQ(MenuButton::nearestDrawerHost(&alone), nullptr);
}

TEST(WideSplitView, SelectionFollowsTheIndexAndTheDetailMayStandAlone)
{
    QWidget host;
    QList<int> selected;
    const QList<WideSplitItem> items = {{QStringLiteral("Units"), std::nullopt, {}},
                                        {QStringLiteral("Instruments"), QStringLiteral("2 sources"), {}}};
    auto *child = new QWidget;
    // Index 5 is beyond the two items. That is accepted, and no item is then marked as selected.
    WideSplitView view({.headerHeight = 79, .items = items, .selectedIndex = 5,
                        .onSelect = [&](int i) { selected.append(i); }},
                       new WideSplitDetail(std::nullopt, std::nullopt, child, nullptr), &host);
    view.resize(1000, 600);
    host.show();
    for (SidebarNavItem *item : view.navItems())
        EXPECT_FALSE(item->isSelected());
    view.setSelectedIndex(1);
    EXPECT_TRUE(view.navItems()[1]->isSelected());
    QTest::mouseClick(view.navItems()[0], Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(selected, QList<int>{0});
    EXPECT_TRUE(view.navItems()[1]->isSelected());  // the page decides
    // Without title and subtitle the child is the first thing in the detail pane.
    EXPECT_LE(child->geometry().top(), 20);
}

TEST(FollowResizes, EachResizeOfTheStackCallsBackUntilTheOwnerGoes)
{
    QWidget stack;
    stack.resize(200, 100);
    stack.show();  // a hidden widget gets its resize only when shown
    auto *overlay = new QWidget(&stack);
    QList<QSize> seen;
    // The overlay is passed as the owner, and its deletion ends the callbacks although the stack
    // lives on.
    followResizes(&stack, overlay, [&] { seen << stack.size(); });
    stack.resize(300, 120);
    // Comparing the whole list also shows that registering made no call of its own for the
    // starting size of 200 by 100.
    EXPECT_EQ(seen, QList<QSize>{QSize(300, 120)});
    delete overlay;
    stack.resize(400, 160);  // no call into the overlay gone (ASan would tell)
    EXPECT_EQ(seen, QList<QSize>{QSize(300, 120)});
}

TEST(ExperimentalPreReleaseBanner, NeverTakesAClick)
{
    QWidget stack;
    stack.resize(600, 400);
    int presses = 0;
    // Stands under the banner and counts the presses that get through to it.
    class Counter : public QWidget {
    public:
        using QWidget::QWidget;
        int *count = nullptr;
        void mousePressEvent(QMouseEvent *) override { ++*count; }
    } *chart = new Counter(&stack);
    chart->count = &presses;
    chart->setGeometry(stack.rect());
    ExperimentalPreReleaseBanner banner(&stack);
    stack.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&stack));
    // The middle of 600 pixels is (0 + 599) / 2, which integer division cuts to 299.
    EXPECT_EQ(banner.geometry().center().x(), 299);
    EXPECT_LT(banner.geometry().bottom(), 400 - 8);
    // The click goes to the native window, so Qt itself decides which widget lies under the point.
    // Sent directly to the banner, it would skip the very choice being tested.
    QTest::mouseClick(stack.windowHandle(), Qt::LeftButton, {}, banner.geometry().center());
    EXPECT_EQ(presses, 1);
}

TEST(SupportCard, WordsFollowTheCatalogueAroundIt)
{
    QWidget root;
    root.resize(500, 400);
    // The card is placed one level down, in a plain widget, so the scope set up later on the root
    // is not attached to its direct parent.
    auto *card = new SupportCard([] {}, new QWidget(&root));
    card->resize(500, 300);
    // Collects the texts in the order in which the card's children are found, and wordsOf() must
    // list the catalogue entries in that same order for the lists to match.
    const auto shown = [&] {
        QStringList texts;
        for (const KitText *t : card->findChildren<KitText *>())
            texts << t->text();
        return texts;
    };
    const auto wordsOf = [](QStringView locale) {
        const auto l = createAppLocalizations(locale);
        return QStringList{l->privacyPolicy(), l->termsOfUse(), l->supportMessage(), l->emailTeam()};
    };
    // Outside any scope the card speaks English.
    EXPECT_EQ(shown(), wordsOf(u"en"));
    // A literal text, so that the test does not rest only on comparing the catalogue with itself.
    EXPECT_EQ(shown().front(), QStringLiteral("Privacy Policy"));

    // A scope set up above the card after it was built reaches it when it is shown.
    auto *scope = new LocalizationScope(&root, {QStringLiteral("ja-JP")});
    root.show();
    EXPECT_EQ(shown(), wordsOf(u"ja"));
    // If the Japanese words were the same as the English ones, the check above would prove
    // nothing.
    EXPECT_NE(shown(), wordsOf(u"en"));
    // Same direction, so only the scope's own signal tells the card.
    scope->setPreferredLocales({QStringLiteral("es")});
    EXPECT_EQ(shown(), wordsOf(u"es"));

    // Hebrew changes the direction as well as the words, which the positions below depend on.
    scope->setPreferredLocales({QStringLiteral("he")});
    EXPECT_EQ(shown(), wordsOf(u"he"));
    // Layout changes normally wait for a later event. Activating the layout applies them now,
    // before the positions are read.
    card->layout()->activate();
    const QWidget *privacy = card->findChild<QWidget *>(QStringLiteral("privacyPolicy"));
    const QWidget *terms = card->findChild<QWidget *>(QStringLiteral("termsOfUse"));
    ASSERT_TRUE(privacy && terms);
    EXPECT_GT(privacy->x(), terms->x());  // the row reads from the right
}

// The first column of the image that holds any ink, or -1.
int firstInkColumn(const QImage &image)
{
    // Searches whole columns from the left, so the first hit is the leftmost one. Any alpha above
    // zero counts, including the faint edges of smoothed letters, so the image must start out
    // fully transparent.
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (qAlpha(image.pixel(x, y)) > 0)
                return x;
    return -1;
}

TEST(KitText, StartAndEndAlignmentMirrorUnderRightToLeft)
{
    struct Case {
        const char *name;
        Qt::Alignment align;
        Qt::LayoutDirection direction;
        bool inkOnTheRight;
    };
    // Qt reads AlignLeft as the leading side, which becomes the right under right-to-left. Adding
    // AlignAbsolute pins it to the true left, as the last case shows.
    const Case cases[] = {
        {"start, left to right", Qt::AlignLeft, Qt::LeftToRight, false},
        {"start, right to left", Qt::AlignLeft, Qt::RightToLeft, true},
        {"end, right to left", Qt::AlignRight, Qt::RightToLeft, false},
        {"absolute left, right to left", Qt::AlignLeft | Qt::AlignAbsolute, Qt::RightToLeft, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KitText text(QStringLiteral("Wahoo"), TextStyle{}, nullptr, TextBlock::Mode::Wrap, c.align | Qt::AlignVCenter);
        text.setLayoutDirection(c.direction);
        text.resize(300, 30);
        QImage image(text.size(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so it has to be cleared before alpha can mean ink.
        image.fill(Qt::transparent);
        // DrawChildren alone leaves out the window background, which would otherwise fill the
        // image and count as ink in column 0.
        text.render(&image, {}, {}, QWidget::DrawChildren);
        const int ink = firstInkColumn(image);
        // An empty image gives -1, which would pass the comparison below as text on the left, so
        // it is ruled out first.
        ASSERT_GE(ink, 0);
        // The word is much narrower than the 300 pixel widget, so the middle at 150 separates text
        // starting at the left edge from text pushed to the right.
        EXPECT_EQ(ink > 150, c.inkOnTheRight) << ink;
    }
}

}  // namespace
