// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/account/account_view_model.h"

#include "tests/core/data/services/sharing/team_profile.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using qf::AccountError;
using qf::AccountStage;
using qf::AccountViewModel;
using qf::test::Profile;
using qf::test::ProfileData;
using qf::test::runVoidTask;
using qf::test::waitUntil;

// QCoro tasks start eagerly, so the counter goes up at the call itself and is right even if the
// caller has not awaited the task yet.
QCoro::Task<void> count(int *n)
{
    ++*n;
    co_return;
}

// The data member holds what outlives a restart, while the profile and the view model are rebuilt
// over it. The view model is declared last so that it is destroyed before the profile whose parts
// it was given.
struct AccountTest : qf::test::TeamFixture {
    ProfileData data;
    std::unique_ptr<Profile> profile;
    std::unique_ptr<AccountViewModel> account;
    int accountChanges = 0;

    void SetUp() override
    {
        TeamFixture::SetUp();
        start();
    }
    // Plays an app restart: new objects over the same stored data, fakes and clock. The change
    // counter is not reset, so it adds up across restarts.
    void start()
    {
        // The old view model was built on the old profile's backend, auth and memberships, so it
        // has to go before the next line replaces that profile.
        account.reset();
        profile = std::make_unique<Profile>(fakes, data, clock);
        account = std::make_unique<AccountViewModel>(profile->backend, profile->auth, profile->memberships,
                                                     [this] { return count(&accountChanges); });
    }
    void signIn(const QString &typed)
    {
        ASSERT_TRUE(runVoidTask(account->startSignIn(typed)));
        ASSERT_EQ(account->stage(), AccountStage::codeSent);
        ASSERT_TRUE(runVoidTask(account->submitCode(fakes.lastCode(typed.trimmed().toLower()))));
        ASSERT_EQ(account->stage(), AccountStage::signedIn);
    }
};

TEST_F(AccountTest, AnAddressTypedLooselySignsInNormalisedAndStaysSignedInAfterARestart)
{
    fakes.addTeam(QStringLiteral("foo@example.com"), QStringLiteral("crew"));
    ASSERT_TRUE(runVoidTask(account->startSignIn(QStringLiteral("  Foo@Example.COM "))));
    // While the code is pending the address is trimmed but keeps its capitals; the lower-case form
    // shows once signed in.
    EXPECT_EQ(account->pendingEmail(), QStringLiteral("Foo@Example.COM"));
    const QString code = fakes.lastCode(QStringLiteral("foo@example.com"));
    ASSERT_FALSE(code.isEmpty());
    ASSERT_TRUE(runVoidTask(account->submitCode(QStringLiteral(" ") + code + QStringLiteral(" "))));
    EXPECT_EQ(account->stage(), AccountStage::signedIn);
    EXPECT_EQ(account->email(), QStringLiteral("foo@example.com"));
    EXPECT_EQ(account->memberships().size(), 1);
    EXPECT_TRUE(account->isOwner());
    EXPECT_EQ(accountChanges, 1);

    // The stage is read before anything is awaited, so it must come from stored state alone. The
    // refresh that follows is the second account change, counted on top of the one from signing
    // in.
    start();
    EXPECT_EQ(account->stage(), AccountStage::signedIn);
    ASSERT_TRUE(runVoidTask(account->refresh()));
    EXPECT_EQ(account->email(), QStringLiteral("foo@example.com"));
    EXPECT_EQ(account->teamOwnerEmail(), QStringLiteral("foo@example.com"));
    EXPECT_EQ(accountChanges, 2);
}

TEST_F(AccountTest, FailuresBecomeTheErrorOfTheirOperation)
{
    // A failed operation still ends its task normally; the failure shows in error(), not in the
    // task's result.
    ASSERT_TRUE(runVoidTask(account->startSignIn(QStringLiteral("no-at-sign"))));
    EXPECT_EQ(account->error(), AccountError::invalidEmail);
    EXPECT_EQ(account->stage(), AccountStage::signedOut);

    ASSERT_TRUE(runVoidTask(account->startSignIn(QStringLiteral("ann@example.com"))));
    EXPECT_EQ(account->error(), std::nullopt);
    ASSERT_TRUE(runVoidTask(account->submitCode(QStringLiteral("000000x"))));
    EXPECT_EQ(account->error(), AccountError::verifyCode);
    // A wrong code leaves the stage at codeSent, so the right code can be submitted below without
    // asking for a new one.
    EXPECT_EQ(account->stage(), AccountStage::codeSent);
    // The next attempt clears the error as it starts.
    QList<std::optional<AccountError>> seen;
    // Records the error at each change signal, because looking only after the task could not tell
    // when it was cleared.
    QObject::connect(account.get(), &AccountViewModel::changed, account.get(), [&] { seen << account->error(); });
    ASSERT_TRUE(runVoidTask(account->submitCode(fakes.lastCode(QStringLiteral("ann@example.com")))));
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.first(), std::nullopt);
    EXPECT_EQ(account->stage(), AccountStage::signedIn);

    // No team: no invite, nothing runs.
    QSignalSpy changed(account.get(), &AccountViewModel::changed);
    // Two optionals are nested here: the outer one says that the task delivered a result, the
    // inner one is the invite itself.
    const auto invite = qf::test::runTask(account->generateInvite());
    ASSERT_TRUE(invite);
    EXPECT_EQ(*invite, std::nullopt);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(account->isBusy());
}

TEST_F(AccountTest, InvitesAreCreatedByTheOwnerAndRedeemedTrimmedAndUpperCased)
{
    const QString team = fakes.addTeam(QStringLiteral("ann@example.com"), QStringLiteral("crew"));
    signIn(QStringLiteral("ann@example.com"));
    const auto code = qf::test::runTask(account->generateInvite());
    ASSERT_TRUE(code && *code);

    // A second installation redeems it.
    ProfileData bobData;
    // Bob has his own stored data but shares the fakes, so he reaches the same team without
    // sharing Ann's session.
    Profile bob(fakes, bobData, clock);
    int bobChanges = 0;
    AccountViewModel bobAccount(bob.backend, bob.auth, bob.memberships, [&] { return count(&bobChanges); });
    ASSERT_TRUE(runVoidTask(bobAccount.startSignIn(QStringLiteral("bob@example.com"))));
    ASSERT_TRUE(runVoidTask(bobAccount.submitCode(fakes.lastCode(QStringLiteral("bob@example.com")))));
    ASSERT_TRUE(runVoidTask(bobAccount.redeemInvite(QStringLiteral("  ") + (*code)->toLower() + QStringLiteral(" "))));
    EXPECT_EQ(bobAccount.error(), std::nullopt);
    EXPECT_EQ(bobAccount.orgId(), team);
    EXPECT_FALSE(bobAccount.isOwner());
    EXPECT_EQ(bobAccount.teamOwnerEmail(), QStringLiteral("ann@example.com"));
    // One change for signing in and one for joining the team.
    EXPECT_EQ(bobChanges, 2);

    // A code that looks like a path stays one segment.
    fakes.clearRequests();
    // The code becomes "../X" and its slash is sent as %2F. Sent raw, the two dots would climb out
    // of /invites and address another path.
    ASSERT_TRUE(runVoidTask(bobAccount.redeemInvite(QStringLiteral("../x"))));
    EXPECT_EQ(bobAccount.error(), AccountError::joinTeam);
    EXPECT_EQ(fakes.backendRequests().last().target, QByteArray("/invites/..%2FX/redeem"));
}

TEST_F(AccountTest, ParallelStartUpCallsStaySignedInWithRotatingRefreshTokens)
{
    fakes.setRotateRefresh(true);
    fakes.addTeam(QStringLiteral("ann@example.com"), QStringLiteral("crew"));
    signIn(QStringLiteral("ann@example.com"));
    start();  // a restart: no id token yet
    fakes.clearRequests();
    // Declared before the tasks that write into them, so they are destroyed after those tasks.
    qf::test::Settled<void> a, b, c;
    auto wa = qf::test::settleInto(account->refresh(), &a);
    auto wb = qf::test::settleInto(profile->share.sync(), &b);
    auto wc = qf::test::settleInto(account->applyRemoteMembershipChange(), &c);
    ASSERT_TRUE(waitUntil([&] { return a.done && b.done && c.done; }));
    // Three callers need an id token at the same time, yet one exchange must serve them all: with
    // rotation a used refresh token is replaced, and a second exchange could present the old one.
    EXPECT_EQ(fakes.identityCount(QStringLiteral("GetTokensFromRefreshToken")), 1);
    EXPECT_TRUE(profile->auth.isSignedIn());
    start();
    EXPECT_EQ(account->stage(), AccountStage::signedIn);
}

TEST_F(AccountTest, SignOutEmptiesTheTeamsAndTheAddress)
{
    fakes.addTeam(QStringLiteral("ann@example.com"), QStringLiteral("crew"));
    signIn(QStringLiteral("ann@example.com"));
    // A membership event that changes nothing notifies without an account change.
    const int before = accountChanges;
    QSignalSpy changed(account.get(), &AccountViewModel::changed);
    ASSERT_TRUE(runVoidTask(account->applyRemoteMembershipChange()));
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(accountChanges, before);

    ASSERT_TRUE(runVoidTask(account->signOut()));
    EXPECT_EQ(account->stage(), AccountStage::signedOut);
    EXPECT_TRUE(account->pendingEmail().isEmpty());
    EXPECT_TRUE(account->memberships().isEmpty());
    EXPECT_EQ(accountChanges, before + 1);
    // The view model still exists, but once signed out it no longer counts as a team account.
    EXPECT_EQ(qf::sharedTeamAccount(account.get()), nullptr);
}

}  // namespace
