// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/account/account_settings_section.h"

#include "core/l10n/app_localizations.h"
#include "core/l10n/app_localizations_lookup.h"
#include "core/l10n/locale_tag.h"
#include "core/ui/account/account_view_model.h"
#include "core/ui/account/team_settings_section.h"
#include "core/ui/widgets/app_dialogs.h"
#include "core/ui/widgets/app_scale.h"
#include "core/ui/widgets/kit_text.h"
#include "core/ui/widgets/settings_button.h"
#include "core/ui/widgets/settings_text_field.h"
#include "tests/core/data/services/sharing/team_profile.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using namespace qf;
using qf::test::Profile;
using qf::test::ProfileData;
using qf::test::waitUntil;

// Drives the account settings section the way a user does, by finding visible widgets by object
// name, clicking them and waiting for the outcome, with fake services behind it. open() builds the
// view model, the texts and a window around a profile, and close() takes the window down before
// the objects that its widgets were built on are replaced. Most steps finish asynchronously, so
// tests wait for a condition before they look at the result. Tests that are not about signing in
// skip the dialog with signInDirectly().
const QString kAnn = QStringLiteral("ann@example.com");

// Fills the callback that AccountViewModel asks for with a task that completes at once.
QCoro::Task<void> nothing() { co_return; }

// One set of display conditions. The name labels test traces and also goes into screenshot file
// names.
struct Look {
    const char *name;
    double scale;
    const char *locale;
};
// The first entry is the default of open(). The second enlarges the text to find overflow, and the
// third turns the layout right to left.
const Look kLooks[] = {{"0.85", 0.85, "en"}, {"1.21", 1.21, "en"}, {"he", 1.0, "he"}};

// Members are destroyed in reverse order, so the window goes first, then the texts, the account
// and the profile. Keep each object declared after those it is built on.
struct SectionsTest : qf::test::TeamFixture {
    ProfileData data;
    std::unique_ptr<Profile> profile;
    std::unique_ptr<AccountViewModel> account;
    std::unique_ptr<const AppLocalizations> l10n;
    std::unique_ptr<QWidget> window;
    // Owned by the window through its Qt parent, so it is valid only between open() and close().
    AccountSettingsSection *section = nullptr;

    void open(const Look &look = kLooks[0], bool showHeader = true)
    {
        close();
        // An existing profile is kept, so reopening the section preserves the stored sign-in. A
        // test that needs a fresh start must reset the profile first.
        if (!profile)
            profile = std::make_unique<Profile>(fakes, data, clock);
        account = std::make_unique<AccountViewModel>(profile->backend, profile->auth, profile->memberships, [] { return nothing(); });
        l10n = lookupAppLocalizations(LocaleTag::fromName(QString::fromLatin1(look.locale))).catalogue;
        ASSERT_TRUE(l10n);
        window = std::make_unique<QWidget>();
        // The body font size is scaled from 14 at a factor of 0.85, so 1.21 gives about 19.9 and
        // 1.0 about 16.5.
        window->setProperty(ScaleContext::kBodyFontSizeProperty, 14 * look.scale / 0.85);
        // There is no localization scope in this window, so the direction has to be set by hand to
        // match the texts.
        window->setLayoutDirection(QString::fromLatin1(look.locale) == QLatin1String("he") ? Qt::RightToLeft : Qt::LeftToRight);
        window->resize(700, 700);
        auto *layout = new QVBoxLayout(window.get());
        section = new AccountSettingsSection(*account, *l10n, showHeader, window.get());
        layout->addWidget(section);
        layout->addStretch(1);
        window->show();
        // Until the window is exposed the layout may not have given the widgets their final sizes,
        // which the clicks and the bounds check rely on.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // May be called with no window open, as open() does on its first use. The window is destroyed
    // before the waiting starts, so that the waiters see it gone.
    void close()
    {
        window.reset();
        section = nullptr;
        // Lets waiters of dialogs closed with the window resume.
        waitUntil([] { return false; }, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void TearDown() override
    {
        close();
        // The view model was built on parts of the profile, so it goes first. The base class is
        // torn down last because the profile was built on its fakes.
        account.reset();
        profile.reset();
        TeamFixture::TearDown();
    }

    // Returns the first visible match, or null. Null can mean that the widget is missing or merely
    // hidden, so a negative check covers both. The window must be open.
    template <typename T = QWidget>
    T *find(const char *name)
    {
        // Widgets handed to deleteLater() are deleted here first, so that a dialog which has
        // already closed is not found again.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (T *w : window->findChildren<T *>(QString::fromLatin1(name))) {
            if (w->isVisible())
                return w;
        }
        return nullptr;
    }
    bool press(const char *name)
    {
        // A button that has just been added can still have an empty size until the layout runs,
        // and a click on it would miss. The wait lasts up to 2000 ms, and false is returned if the
        // button never appears.
        if (!find<SettingsButton>(name) || find<SettingsButton>(name)->size().isEmpty())
            waitUntil([&] { return find<SettingsButton>(name) && !find<SettingsButton>(name)->size().isEmpty(); }, 2000);
        SettingsButton *b = find<SettingsButton>(name);
        if (!b)
            return false;
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(b->width() / 2, b->height() / 2));
        return true;
    }
    // Signs in through the view model without the dialog. The code exists only once startSignIn()
    // has finished, so the second line cannot be moved ahead of the first.
    void signInDirectly(const QString &email)
    {
        ASSERT_TRUE(qf::test::runVoidTask(account->startSignIn(email)));
        ASSERT_TRUE(qf::test::runVoidTask(account->submitCode(fakes.lastCode(email))));
    }
    // Every visible child stays inside the section.
    void expectFits()
    {
        const QRect bounds = section->rect();
        for (QWidget *w : section->findChildren<QWidget *>()) {
            if (!w->isVisible() || w->size().isEmpty())
                continue;
            // Children can be nested, so the position is mapped into the section's coordinates
            // before the comparison. Hidden and empty widgets are skipped, as they take up no
            // visible space.
            const QRect r(w->mapTo(section, QPoint(0, 0)), w->size());
            EXPECT_TRUE(bounds.contains(r)) << w->metaObject()->className() << " " << w->objectName().toStdString();
        }
    }
    // Saves a picture only when QF_SCREENSHOT_DIR is set. The folder has to exist already, since
    // save() creates none, and a failed save does not fail the test.
    void grab(const QString &name)
    {
        const QString dir = qEnvironmentVariable("QF_SCREENSHOT_DIR");
        if (!dir.isEmpty())
            window->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
};

TEST_F(SectionsTest, WithoutABackendTheSectionShowsNothing)
{
    profile = std::make_unique<Profile>(fakes, data, clock);
    BackendApiClient none(profile->auth, clock, QString());
    AccountViewModel unconfigured(none, profile->auth, profile->memberships, [] { return nothing(); });
    l10n = lookupAppLocalizations(LocaleTag::fromName(QStringLiteral("en"))).catalogue;
    // Declared after the view model and therefore destroyed before it, together with the section
    // it owns.
    QWidget host;
    auto *s = new AccountSettingsSection(unconfigured, *l10n, true, &host);
    host.show();
    // The section is free to create no buttons at all or to keep them hidden. In the second case
    // only the first button found is examined.
    EXPECT_TRUE(s->findChildren<SettingsButton *>().isEmpty() || !s->findChild<SettingsButton *>()->isVisible());
    EXPECT_FALSE(s->teamSection()->isVisible());
}

TEST_F(SectionsTest, SignInWithACodeInPlaceAtEveryScaleAndRightToLeft)
{
    fakes.addTeam(kAnn, QStringLiteral("crew"));
    for (const Look &look : kLooks) {
        SCOPED_TRACE(look.name);
        close();
        account.reset();
        profile.reset();
        // Clears the stored data so that each look starts signed out. The account and profile are
        // reset beforehand because they were working on this data.
        data.store = {};
        data.secure = {};
        open(look);
        expectFits();
        grab(QStringLiteral("account-signed-out-%1").arg(QLatin1String(look.name)));
        ASSERT_TRUE(press("accountSignInButton"));
        auto *email = find<SettingsTextField>("signInEmail");
        ASSERT_TRUE(email);
        EXPECT_EQ(find<KitText>("signInPrompt")->text(), l10n->accountSignInPrompt());
        // The spaces and capitals are deliberate. The prompt must show the address trimmed but
        // with the typed capitals, while the fakes file the code under the lower-case form, which
        // is the one used further down.
        email->setText(QStringLiteral("  Ann@Example.com "));
        ASSERT_TRUE(press("signInPrimary"));
        ASSERT_TRUE(waitUntil([&] { return find<SettingsTextField>("signInCode") != nullptr; }));
        EXPECT_EQ(find<KitText>("signInPrompt")->text(), l10n->accountCodeSentTo(QStringLiteral("Ann@Example.com")));
        grab(QStringLiteral("account-code-%1").arg(QLatin1String(look.name)));

        find<SettingsTextField>("signInCode")->setText(QStringLiteral("nope"));
        ASSERT_TRUE(press("signInPrimary"));
        // A wrong code is not the end of the attempt: the error appears, the dialog stays open,
        // and the right code is then accepted in the same field.
        ASSERT_TRUE(waitUntil([&] { return find<KitText>("signInError") != nullptr; }));
        EXPECT_EQ(find<KitText>("signInError")->text(), l10n->accountUnableToVerifyCode());
        EXPECT_TRUE(find("signInDialog"));
        grab(QStringLiteral("account-wrong-code-%1").arg(QLatin1String(look.name)));

        find<SettingsTextField>("signInCode")->setText(fakes.lastCode(kAnn));
        ASSERT_TRUE(press("signInPrimary"));
        // The stage and the dialog are awaited together, because the checks that follow need the
        // sign-in complete and the card out of the way.
        ASSERT_TRUE(waitUntil([&] { return account->stage() == AccountStage::signedIn && !find("signInDialog"); }));
        ASSERT_TRUE(waitUntil([&] { return find("accountSignOutRow") != nullptr; }));
        EXPECT_FALSE(find("accountRedeemRow"));  // already in a team
        // An owner of one team sees the invite row.
        ASSERT_TRUE(waitUntil([&] { return find("teamInviteRow") != nullptr; }));
        EXPECT_FALSE(find("teamSwitcherRow"));
        expectFits();
        grab(QStringLiteral("account-signed-in-%1").arg(QLatin1String(look.name)));
    }
}

TEST_F(SectionsTest, CancellingTheCodeReturnsToSignedOutAndOffersTheAddressAgain)
{
    open();
    ASSERT_TRUE(press("accountSignInButton"));
    find<SettingsTextField>("signInEmail")->setText(kAnn);
    ASSERT_TRUE(press("signInPrimary"));
    ASSERT_TRUE(waitUntil([&] { return find<SettingsTextField>("signInCode") != nullptr; }));
    ASSERT_TRUE(press("signInCancel"));
    EXPECT_TRUE(waitUntil([&] { return !find("signInDialog"); }));
    // Cancelling at the code step must leave no half-finished sign-in behind in the view model.
    EXPECT_EQ(account->stage(), AccountStage::signedOut);
    ASSERT_TRUE(press("accountSignInButton"));
    ASSERT_TRUE(find<SettingsTextField>("signInEmail"));
    // The address survives the cancelled dialog, so the user need not type it again.
    EXPECT_EQ(find<SettingsTextField>("signInEmail")->text(), kAnn);
}

TEST_F(SectionsTest, TheTeamBlockFollowsRolesAndTeams)
{
    const QString bob = QStringLiteral("bob@example.com");
    const QString first = fakes.addTeam(kAnn, QStringLiteral("crew"));
    // The account that signs in belongs to this team without owning it, and that is why the invite
    // row must stay away throughout the test.
    fakes.addMember(first, bob);
    open();
    signInDirectly(bob);
    // A member of one team: no team block at all.
    ASSERT_TRUE(waitUntil([&] { return find("accountSignOutRow") != nullptr; }));
    EXPECT_FALSE(section->teamSection()->isVisible());
    // A member of two teams: the switcher only, labelled by plan with a capital.
    const QString second = fakes.addTeam(QStringLiteral("cy@example.com"), QStringLiteral("pro"));
    fakes.addMember(second, bob);
    // The second team was added on the fake side only, so the view model has to be told to take up
    // the change before the switcher can appear.
    ASSERT_TRUE(qf::test::runVoidTask(account->applyRemoteMembershipChange()));
    ASSERT_TRUE(waitUntil([&] { return find("teamSwitcherRow") != nullptr; }));
    EXPECT_FALSE(find("teamInviteRow"));
    // The label comes from the plan name with its first letter raised, and an empty plan gives an
    // empty label.
    EXPECT_EQ(teamLabel(QStringLiteral("pro")), QStringLiteral("Pro"));
    EXPECT_EQ(teamLabel(QString()), QString());
    grab(QStringLiteral("team-switcher"));
}

TEST_F(SectionsTest, AnOwnersInviteShowsTheCodeAndSharesItThroughTheClipboard)
{
    fakes.addTeam(kAnn, QStringLiteral("crew"));
    open(kLooks[1]);
    signInDirectly(kAnn);
    ASSERT_TRUE(press("teamInviteButton"));
    ASSERT_TRUE(waitUntil([&] { return find<QLabel>("inviteCode") != nullptr; }));
    const QString code = find<QLabel>("inviteCode")->text();
    EXPECT_EQ(code.size(), 8);
    ASSERT_TRUE(press("inviteShare"));
    grab(QStringLiteral("invite-code"));
    // The clipboard receives the whole invitation text, not just the code. The expected text is
    // built from the code on screen, so both must agree.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), l10n->accountInviteCreated(code));
    EXPECT_TRUE(find("inviteCodeDialog"));  // sharing keeps it open
}

// Escape and a press beside the card close either account dialog, as their own buttons do.
TEST_F(SectionsTest, EscapeOrAPressBesideTheCardClosesTheAccountDialogs)
{
    fakes.addTeam(kAnn, QStringLiteral("crew"));
    open();
    ASSERT_TRUE(press("accountSignInButton"));
    QWidget *signIn = find("signInDialog");
    ASSERT_TRUE(signIn);
    QTest::keyClick(signIn, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !find("signInDialog"); }));
    EXPECT_EQ(account->stage(), AccountStage::signedOut);

    // Signing in right after the dismissed dialog also shows that the view model was left ready
    // for a new attempt.
    signInDirectly(kAnn);
    ASSERT_TRUE(press("teamInviteButton"));
    ASSERT_TRUE(waitUntil([&] { return find("inviteCodeDialog") != nullptr; }));
    // The point (2, 2) is in the corner of the dialog widget, which extends beyond the card, so
    // the press lands on the dialog but beside the card.
    QTest::mouseClick(find("inviteCodeDialog"), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_TRUE(waitUntil([&] { return !find("inviteCodeDialog"); }));
}

TEST_F(SectionsTest, RedeemingWhileSignedOutAsksForASignInAndStopsWhenItIsClosed)
{
    open();
    ASSERT_TRUE(press("accountRedeemButton"));
    // The input dialog is looked up by its type instead of an object name, and it is submitted
    // directly rather than through a button.
    ASSERT_TRUE(waitUntil([&] { return window->findChild<AppInputDialog *>() != nullptr; }));
    auto *input = window->findChild<AppInputDialog *>();
    input->field()->setText(QStringLiteral("abcd2345"));
    input->submit();
    ASSERT_TRUE(waitUntil([&] { return find("signInDialog") != nullptr; }));
    EXPECT_EQ(find<KitText>("signInPrompt")->text(), l10n->accountRedeemInvitePrompt());
    // Drops what has been recorded so far, so that the final check sees only requests made after
    // the sign-in dialog opened.
    fakes.clearRequests();
    ASSERT_TRUE(press("signInCancel"));
    ASSERT_TRUE(waitUntil([&] { return !find("signInDialog"); }));
    // The condition is never true, so this simply keeps events running for 50 ms. A redeem request
    // sent by mistake gets time to arrive, without which the check for none would prove little.
    waitUntil([] { return false; }, 50);
    EXPECT_TRUE(fakes.backendRequests().isEmpty());
}

}  // namespace
