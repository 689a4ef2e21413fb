// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/info/app_info_screen.h"

#include "core/data/content/faq_data.h"
#include "core/l10n/app_localizations.h"
#include "core/l10n/localization_scope.h"
#include "core/ui/widgets/expandable_info_card.h"
#include "core/ui/widgets/faq_card.h"
#include "core/ui/widgets/kit_text.h"
#include "core/ui/widgets/menu_button.h"
#include "core/ui/widgets/sidebar_nav_item.h"
#include "core/ui/widgets/support_card.h"
#include "core/ui/widgets/wide_split_view.h"

#include "tests/support/test_util.h"

#include <QCoro/QCoroFuture>
#include <QPromise>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using namespace qf;

// Collects the texts of all KitText descendants at any depth. findChildren ignores visibility, so
// hidden labels are included and showing has to be checked separately.
QStringList textsUnder(const QWidget *root)
{
    QStringList texts;
    for (const KitText *t : root->findChildren<KitText *>())
        texts << t->text();
    return texts;
}

// Taking the future by value keeps it in the coroutine frame, so it stays valid while the task
// waits, even if the lambda that made the call is gone.
QCoro::Task<std::optional<AppVersionInfo>> awaitVersion(QFuture<std::optional<AppVersionInfo>> future)
{
    co_return co_await future;
}

QCoro::Task<std::optional<AppVersionInfo>> failingVersion()
{
    // The co_return after the throw is never reached, but it makes this function a coroutine.
    // Without it the exception would leave the call itself instead of being kept in the task until
    // someone awaits it.
    throw std::runtime_error("no bundle");
    co_return std::nullopt;
}

QCoro::Task<std::optional<AppVersionInfo>> fixedVersion()
{
    co_return AppVersionInfo{QStringLiteral("Quillfin Helmdeck"), QStringLiteral("1.4.2"), QStringLiteral("57")};
}

// A page inside a window of the given width with a catalogue scope on the window.
// Screen parameters whose version lookup waits until the test answers.
struct PendingVersion {
    // Starts the promise before a future is handed out. The object has to live until the answer is
    // given, since a QPromise destroyed unfinished cancels its future.
    PendingVersion() { promise.start(); }

    AppInfoScreen::Params params() const
    {
        AppInfoScreen::Params p;
        // The lambda holds a future that shares its state with the promise, so an answer given
        // later reaches a lookup that is already waiting.
        p.loadVersion = [future = promise.future()] { return awaitVersion(future); };
        return p;
    }
    void answer(AppVersionInfo info)
    {
        // The result has to be added before finish(), because a finished promise takes no more.
        // One object can therefore answer once.
        promise.addResult(std::optional<AppVersionInfo>(std::move(info)));
        promise.finish();
    }

    QPromise<std::optional<AppVersionInfo>> promise;
};

// Hosts the screen in a real window and records what its callbacks report. The scope and the
// screen are children of the window and are deleted with it, so the raw pointers are valid as long
// as the page. The callbacks capture this, so a page has to stay where it was made.
struct Page {
    QWidget window;
    LocalizationScope *scope;
    AppInfoScreen *screen;
    QList<QUrl> opened;
    int emails = 0;
    QStringList reported;

    Page(int width, QStringList locales, AppInfoScreen::Params params = {})
    {
        window.resize(width, 700);
        scope = new LocalizationScope(&window, locales);
        // A test may bring its own question builder and version lookup; the email, link and report
        // callbacks are always replaced by the recorders. All this has to happen before the
        // parameters are moved into the screen.
        if (!params.faqBuilder)
            params.faqBuilder = [](const AppLocalizations &l) { return getFaqData(l); };
        params.onEmailTeam = [this] { ++emails; };
        params.openUrl = [this](const QUrl &u) {
            opened.append(u);
            return true;
        };
        params.onFaqOpened = [this](const QString &id) { reported.append(id); };
        if (!params.loadVersion)
            params.loadVersion = [] { return fixedVersion(); };
        screen = new AppInfoScreen(std::move(params), &window);
        // The window has no layout, so the screen gets its size by hand, and its width picks the
        // layout: 500 and 600 give the stacked one, 800 and more the wide one in these tests.
        screen->setGeometry(window.rect());
        window.show();
    }

    template <typename T>
    T *find(const QString &name) const
    {
        return screen->findChild<T *>(name);
    }
    // Null when the screen has no footer at the moment, as can happen in the wide layout while a
    // question is shown.
    QWidget *footer() const { return find<QWidget>(QStringLiteral("versionFooter")); }
};

TEST(AppInfoScreenStacked, ShowsEveryQuestionAndAnswerOfTheCatalogueInOrder)
{
    for (const char *locale : {"en", "ja"}) {
        SCOPED_TRACE(locale);
        Page page(500, {QString::fromLatin1(locale)});
        // The checks below depend on the stacked layout; the wide one has no FaqCard at all.
        ASSERT_FALSE(page.screen->isWide());
        const auto l = createAppLocalizations(QString::fromLatin1(locale));
        const std::vector<FaqItem> faq = getFaqData(*l);
        ASSERT_EQ(faq.size(), 14u);
        const QList<FaqCard *> cards = page.screen->findChildren<FaqCard *>();
        ASSERT_EQ(cards.size(), 14);
        for (int i = 0; i < 14; ++i) {
            const QStringList shown = textsUnder(cards[i]);
            EXPECT_TRUE(shown.contains(faq[std::size_t(i)].question)) << i;
            EXPECT_TRUE(shown.contains(faq[std::size_t(i)].answer)) << i;
        }
        QStringList labels;
        for (const KitText *t : page.screen->findChildren<KitText *>(QStringLiteral("sectionLabel")))
            labels << t->text();
        EXPECT_EQ(labels, (QStringList{l->faqTitle().toUpper(), l->supportLegalTitle().toUpper()}));
        // The comparison above takes both sides from the catalogue, so the English wording is also
        // pinned as plain text.
        if (QLatin1String(locale) == QLatin1String("en")) {
            EXPECT_EQ(labels, (QStringList{QStringLiteral("FREQUENTLY ASKED QUESTIONS"), QStringLiteral("SUPPORT & LEGAL")}));
        }
        // Opening reports the question's key each time; closing reports nothing.
        cards[2]->toggle();
        cards[2]->toggle();
        cards[2]->toggle();
        cards[13]->toggle();
        EXPECT_EQ(page.reported, (QStringList{QStringLiteral("faqSstQuestion"), QStringLiteral("faqSstQuestion"),
                                              QStringLiteral("faqWeatherQuestion")}));
    }
}

TEST(AppInfoScreenStacked, ANewLanguageShowsAtOnce)
{
    Page page(500, {QStringLiteral("en")});
    page.scope->setPreferredLocales({QStringLiteral("fr")});
    const auto fr = createAppLocalizations(u"fr");
    // Read straight after the change, with no events processed in between. The count of 14 also
    // shows that the old cards are already gone; left beside the new ones they would make 28.
    const QList<FaqCard *> cards = page.screen->findChildren<FaqCard *>();
    ASSERT_EQ(cards.size(), 14);
    EXPECT_TRUE(textsUnder(cards[0]).contains(getFaqData(*fr)[0].question));
    // Makes sure that the two languages differ in this question, as otherwise the check above
    // would also pass on the old text.
    EXPECT_NE(getFaqData(*fr)[0].question, getFaqData(*createAppLocalizations(u"en"))[0].question);
    // Showing, hiding or moving the page does not build it again.
    FaqCard *before = cards[0];
    page.window.hide();
    page.window.show();
    page.window.move(40, 40);
    EXPECT_EQ(page.screen->findChildren<FaqCard *>()[0], before);
}

TEST(AppInfoScreenStacked, TheListScrollsToTheEndOfWhatIsOpenAndTheMenuStaysOnTop)
{
    Page page(420, {QStringLiteral("en")});
    // Sizes are only worth measuring once the window is really on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page.window));
    auto *area = qobject_cast<QScrollArea *>(page.screen->content());
    ASSERT_TRUE(area);
    const QList<FaqCard *> cards = page.screen->findChildren<FaqCard *>();
    for (FaqCard *card : {cards[0], cards[13]})
        card->toggle();
    // The column must be exactly as tall as its wrapped content at the viewport's width, and the
    // scroll range must cover the rest: a column of 2000 in a viewport of 700 gives a maximum of
    // 1300. It is polled because the layout catches up with the opened cards through the event
    // loop.
    const auto settled = [&] {
        const QWidget *column = area->widget();
        const int wrapped = column->heightForWidth(area->viewport()->width());
        return column->height() == wrapped
            && area->verticalScrollBar()->maximum() == wrapped - area->viewport()->height();
    };
    EXPECT_TRUE(test::waitUntil(settled, 3000));
    // Every wrapped text of the support card has the room it needs.
    const auto *support = page.screen->findChild<SupportCard *>();
    ASSERT_TRUE(support);
    EXPECT_GE(support->height(), support->heightForWidth(support->width()));

    // The menu button is the topmost child, above the glass and the content.
    const QObjectList &children = page.screen->children();
    QWidget *top = nullptr;
    for (QObject *o : children)
        if (auto *w = qobject_cast<QWidget *>(o))
            top = w;
    EXPECT_TRUE(qobject_cast<MenuButton *>(top));
}

TEST(AppInfoScreen, LinksGoThroughTheOpenerAndTheEmailAction)
{
    for (int width : {500, 900}) {
        SCOPED_TRACE(width);
        Page page(width, {QStringLiteral("en")});
        // The wide layout shows one entry at a time, and the support card with its links comes
        // after questions 0 to 13, at index 14.
        if (page.screen->isWide())
            page.screen->select(14);
        for (const char *name : {"privacyPolicy", "termsOfUse", "emailTeam"}) {
            QWidget *link = page.find<QWidget>(QString::fromLatin1(name));
            ASSERT_TRUE(link) << name;
            QTest::mouseClick(link, Qt::LeftButton, {}, link->rect().center());
        }
        // Exactly two links, in click order: the email action must reach its own callback and not
        // the opener.
        EXPECT_EQ(page.opened, (QList<QUrl>{SupportCard::privacyPolicyUrl(), SupportCard::termsOfUseUrl()}));
        EXPECT_EQ(page.emails, 1);
        EXPECT_TRUE(SupportCard::privacyPolicyUrl().toString().endsWith(QLatin1String("/privacy-policy")));
        EXPECT_TRUE(SupportCard::termsOfUseUrl().toString().endsWith(QLatin1String("/terms-of-use")));
    }
}

TEST(AppInfoScreen, TheVersionFooterTakesNoSpaceUntilTheAnswerComes)
{
    PendingVersion version;
    Page page(500, {QStringLiteral("en")}, version.params());
    QWidget *footer = page.footer();
    ASSERT_TRUE(footer);
    // Gives a footer that wrongly shows itself early the chance to do so before the check.
    QCoreApplication::processEvents();
    EXPECT_FALSE(footer->isVisible());
    // value(0) gives an empty string if there is no text at all, so both a blank label and a
    // missing one pass.
    EXPECT_TRUE(textsUnder(footer).value(0).isEmpty());
    version.answer(AppVersionInfo{QStringLiteral("Quillfin Helmdeck"), QStringLiteral("1.4.2"), QStringLiteral("57")});
    // The answer reaches the screen through the event loop, so the footer is awaited and not read
    // at once.
    ASSERT_TRUE(test::waitUntil([&] { return footer->isVisible(); }));
    EXPECT_EQ(textsUnder(footer), QStringList{QStringLiteral("1.4.2 (57)")});
    EXPECT_GT(footer->height(), 0);
}

TEST(AppInfoScreen, AFailedOrMissingVersionLeavesTheFooterEmpty)
{
    // One lookup fails inside its task, the other finishes normally but without a version. Both
    // must end in the same hidden footer.
    const std::pair<const char *, AppVersionLookup> cases[] = {
        {"throws", [] { return failingVersion(); }},
        {"none", [] { return awaitVersion(QtFuture::makeReadyFuture(std::optional<AppVersionInfo>())); }},
    };
    for (const auto &[name, lookup] : cases) {
        SCOPED_TRACE(name);
        AppInfoScreen::Params params;
        params.loadVersion = lookup;
        Page page(500, {QStringLiteral("en")}, std::move(params));
        // Nothing is expected to happen, so there is no condition to wait for; a few rounds of
        // events let a late result arrive.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        EXPECT_FALSE(page.footer()->isVisible());
    }
}

TEST(AppInfoScreen, AScreenGoneBeforeTheVersionArrivesIsLeftAlone)
{
    PendingVersion version;
    {
        // The page lives only in this block and dies with its lookup still waiting, while the
        // promise outside stays alive to answer afterwards.
        Page page(500, {QStringLiteral("en")}, version.params());
    }
    version.answer(AppVersionInfo{{}, QStringLiteral("1"), QStringLiteral("2")});
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();  // nothing touches the deleted footer (ASan would tell)
}

TEST(AppInfoScreenWide, ListsTheQuestionsThenSupportAndShowsTheChosenOne)
{
    Page page(800, {QStringLiteral("en")});
    ASSERT_TRUE(page.screen->isWide());
    WideSplitView *view = page.screen->splitView();
    ASSERT_TRUE(view);
    const std::vector<FaqItem> faq = getFaqData(*createAppLocalizations(u"en"));
    // The 14 questions plus the support entry, which is last at index 14.
    ASSERT_EQ(view->navItems().size(), 15);
    EXPECT_EQ(view->navItems().back()->params().title, QStringLiteral("Support & Legal"));
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(view->navItems()[i]->params().title, faq[std::size_t(i)].question);
    EXPECT_TRUE(view->navItems()[0]->isSelected());
    EXPECT_TRUE(textsUnder(view->detail()).contains(faq[0].question));
    EXPECT_TRUE(textsUnder(view->detail()).contains(faq[0].answer));
    EXPECT_EQ(page.screen->findChildren<FaqCard *>().size(), 0);

    // The click lands near the corner, so the whole entry has to react and not just its text.
    QTest::mouseClick(view->navItems()[4], Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(page.screen->selectedIndex(), 4);
    EXPECT_TRUE(view->navItems()[4]->isSelected());
    EXPECT_TRUE(textsUnder(view->detail()).contains(faq[4].answer));

    // Selecting from code has to show the same detail as a click on the entry would.
    page.screen->select(14);
    EXPECT_TRUE(view->detail()->findChild<SupportCard *>());
    // The footer belongs to the support detail and may not exist yet, so the condition checks the
    // pointer before it asks for visibility.
    ASSERT_TRUE(test::waitUntil([&] { return page.footer() && page.footer()->isVisible(); }));
    EXPECT_EQ(textsUnder(page.footer()), QStringList{QStringLiteral("1.4.2 (57)")});
    EXPECT_TRUE(page.reported.isEmpty());  // the wide layout reports nothing

    // Narrow and back keeps the choice; the footer asks again.
    page.window.resize(600, 700);
    page.screen->setGeometry(page.window.rect());
    EXPECT_FALSE(page.screen->isWide());
    page.window.resize(1000, 700);
    page.screen->setGeometry(page.window.rect());
    ASSERT_TRUE(page.screen->splitView());
    // The stacked layout in between has no selection to show, so the screen itself must remember
    // index 14 until a new split view is built.
    EXPECT_TRUE(page.screen->splitView()->navItems()[14]->isSelected());
}

TEST(AppInfoScreenWide, AChoiceBeyondAShorterListFallsBackToSupport)
{
    int count = 14;
    AppInfoScreen::Params params;
    // The builder holds the count by reference and runs again on each rebuild, so a test changes
    // the list by setting the count and then switching the language.
    params.faqBuilder = [&count](const AppLocalizations &l) {
        std::vector<FaqItem> faq = getFaqData(l);
        faq.resize(std::size_t(count));
        return faq;
    };
    Page page(900, {QStringLiteral("en")}, std::move(params));
    page.screen->select(9);
    count = 3;
    // The title checked at the end is the Spanish one although German comes first in the list, so
    // the scope moved on to the second choice.
    page.scope->setPreferredLocales({QStringLiteral("de"), QStringLiteral("es")});  // builds again
    WideSplitView *view = page.screen->splitView();
    ASSERT_TRUE(view);
    // Three questions and the support entry. Index 9 no longer exists, and the choice goes to
    // support at index 3 and not to the last question.
    ASSERT_EQ(view->navItems().size(), 4);
    EXPECT_TRUE(view->navItems()[3]->isSelected());
    EXPECT_TRUE(view->detail()->findChild<SupportCard *>());
    EXPECT_EQ(view->navItems()[3]->params().title, createAppLocalizations(u"es")->supportLegalTitle());

    // With no questions at all the support entry is all there is.
    count = 0;
    // The language change is only there to make the screen build again with the new count of 0.
    page.scope->setPreferredLocales({QStringLiteral("en")});
    ASSERT_EQ(page.screen->splitView()->navItems().size(), 1);
    EXPECT_TRUE(page.screen->splitView()->detail()->findChild<SupportCard *>());
}

}  // namespace
