// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/sharing/team_events_service.h"

#include "tests/core/data/services/sharing/team_profile.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

namespace {

using qf::OrderedJson;
using qf::TeamEventsService;
using qf::test::waitUntil;

// Checks the service that listens on a realtime socket for changes made by a team's other devices
// and turns them into sync calls. The fakes publish events over loopback in real time, while
// bursts, reconnect waits and silence run on a fake clock. A test therefore waits for the network
// first and then advances the clock to the exact millisecond it wants to check. The two hooks only
// count their calls, so the number of syncs is the visible result. The last test needs no
// connection and checks which addresses are accepted.
const QString kAnn = QStringLiteral("ann@example.com");

QCoro::Task<void> count(int *n)
{
    ++*n;
    co_return;
}

struct TeamEventsTest : qf::test::TeamFixture {
    QString team;
    qf::test::ProfileData data;
    // The events service is built on parts of this profile, so it is declared after it and
    // destroyed before it.
    std::unique_ptr<qf::test::Profile> ann;
    std::unique_ptr<TeamEventsService> events;
    int shareSyncs = 0;
    int membershipSyncs = 0;

    // The order matters: the fakes must listen before their addresses are used, and the team must
    // exist before signIn, which fetches the list of teams.
    void SetUp() override
    {
        TeamFixture::SetUp();
        team = fakes.addTeam(kAnn, QStringLiteral("crew"));
        ann = std::make_unique<qf::test::Profile>(fakes, data, clock);
        ann->signIn(kAnn);
        events = make();
    }
    std::unique_ptr<TeamEventsService> make()
    {
        TeamEventsService::Settings s{fakes.realtimeHost(),
                                      QUrl(QStringLiteral("ws://%1/event/realtime").arg(fakes.realtimeHost()))};
        auto e = std::make_unique<TeamEventsService>(s, ann->auth, ann->deviceIds, ann->memberships, clock);
        e->onShareSync = [this] { return count(&shareSyncs); };
        e->onMembershipChange = [this] { return count(&membershipSyncs); };
        return e;
    }
    void refresh() { ASSERT_TRUE(qf::test::runVoidTask(events->refresh())); }
    bool subscribed() { return waitUntil([&] { return fakes.realtimeSubscriptions() == 1; }); }
    QString channel() const { return QStringLiteral("/teams/") + team; }
    // The condition is never true, so the wait is a plain pause of 60 ms in which the socket can
    // deliver. The fake clock stands still meanwhile, so no burst can end during it.
    void send(const QStringList &elements)
    {
        fakes.publishTexts(channel(), elements);
        waitUntil([] { return false; }, 60);
    }
    static QString event(const QString &device, const char *type)
    {
        return OrderedJson::object({{"deviceId", device}, {"type", type}}).toJsonString();
    }
};

TEST_F(TeamEventsTest, OneSyncPerBurstFromOtherDevicesAndNoneForOwnEvents)
{
    qf::test::LogCapture log;
    refresh();
    ASSERT_TRUE(subscribed());
    send({event(QStringLiteral("other"), "annotation")});
    // Together with the message before, three events in two messages, which must lead to a single
    // sync.
    send({event(QStringLiteral("other"), "route"), event(QStringLiteral("other"), "annotation")});
    // One millisecond short of the burst time nothing may have run; the next one completes it.
    clock.advance(TeamEventsService::kBurstMs - 1);
    EXPECT_EQ(shareSyncs, 0);
    clock.advance(1);
    EXPECT_EQ(shareSyncs, 1);

    // Carries this installation's own device id, so even the license event must be ignored.
    send({event(ann->deviceIds.getOrCreate(), "annotation"), event(ann->deviceIds.getOrCreate(), "license")});
    clock.advance(TeamEventsService::kBurstMs);
    EXPECT_EQ(shareSyncs, 1);
    EXPECT_EQ(membershipSyncs, 0);

    // A license event calls the membership hook in addition, and the share sync still runs once.
    send({event(QStringLiteral("other"), "license"), event(QStringLiteral("other"), "annotation")});
    clock.advance(TeamEventsService::kBurstMs);
    EXPECT_EQ(shareSyncs, 2);
    EXPECT_EQ(membershipSyncs, 1);

    // Unreadable elements start a sync, so that no change is missed; other values are skipped.
    send({QStringLiteral("{not json"), QStringLiteral("[1]")});
    clock.advance(TeamEventsService::kBurstMs);
    EXPECT_EQ(shareSyncs, 3);
    send({QStringLiteral("[1]"), QStringLiteral("7")});
    clock.advance(TeamEventsService::kBurstMs);
    EXPECT_EQ(shareSyncs, 3);

    // The handshake carries the id token; nothing of it reaches the log.
    const QString token = qf::test::runTask(ann->auth.validIdToken()).value_or(std::nullopt).value_or(QString());
    ASSERT_FALSE(token.isEmpty());
    for (const QString &line : qf::test::LogCapture::lines()) {
        // Looks for the token's middle part, which would give it away even if the log had cut or
        // wrapped the whole.
        EXPECT_FALSE(line.contains(token.section(QLatin1Char('.'), 1, 1))) << line.toStdString();
        EXPECT_FALSE(line.contains(QLatin1String("header-"))) << line.toStdString();
    }
}

TEST_F(TeamEventsTest, ReconnectsWaitFiveSecondsDoublingToTwoMinutes)
{
    refresh();
    ASSERT_TRUE(subscribed());
    // Goes down before the drop, so that the attempts made in the loop fail and the wait keeps
    // growing.
    fakes.setDown(true);
    fakes.dropRealtime();
    // Doubling runs 5, 10, 20, 40, 80; the next step would be 160 and is held at 120, where it
    // stays.
    for (qint64 wait : {5, 10, 20, 40, 80, 120, 120}) {
        SCOPED_TRACE(wait);
        // A failed attempt ends in real time, so the next wait has to be seen before the clock
        // moves; advancing earlier would miss its timer.
        ASSERT_TRUE(waitUntil([&] { return events->isReconnectPending(); }));
        clock.advance(wait * 1000 - 1);
        EXPECT_TRUE(events->isReconnectPending());
        clock.advance(1);
        EXPECT_FALSE(events->isReconnectPending());
    }
    ASSERT_TRUE(waitUntil([&] { return events->isReconnectPending(); }));
    fakes.setDown(false);
    clock.advance(120000);
    ASSERT_TRUE(subscribed());
    // A successful connection sets the wait back to the first step, so the next drop is answered
    // after five seconds, not two minutes.
    ASSERT_TRUE(waitUntil([&] { return events->reconnectDelayMs() == TeamEventsService::kFirstReconnectMs; }));
    fakes.dropRealtime();
    ASSERT_TRUE(waitUntil([&] { return events->isReconnectPending(); }));
    const int before = fakes.realtimeConnections();
    clock.advance(TeamEventsService::kFirstReconnectMs);
    ASSERT_TRUE(waitUntil([&] { return fakes.realtimeConnections() == before + 1; }));
}

TEST_F(TeamEventsTest, SilenceDropsTheConnectionAndRefreshRenewsAStaleOne)
{
    refresh();
    ASSERT_TRUE(subscribed());
    const int first = fakes.realtimeConnections();
    // A recent connection to the same team is left alone.
    refresh();
    EXPECT_EQ(fakes.realtimeConnections(), first);
    // More than 90 s without a message: a foreground refresh renews it.
    clock.advance(TeamEventsService::kSilenceMs + 1000);
    refresh();
    ASSERT_TRUE(waitUntil([&] { return fakes.realtimeConnections() == first + 1; }));
    ASSERT_TRUE(subscribed());

    // A server that falls silent is dropped by the watchdog.
    fakes.setRealtimeSilent(true);
    // Reaching the silence limit does not yet drop the connection; that takes a further watchdog
    // interval, after which the socket is gone and a reconnect is planned.
    clock.advance(TeamEventsService::kSilenceMs);
    EXPECT_FALSE(events->isReconnectPending());
    clock.advance(TeamEventsService::kWatchdogMs);
    EXPECT_TRUE(events->isReconnectPending());
    EXPECT_FALSE(events->hasSocket());
}

TEST_F(TeamEventsTest, SigningOutClosesTheConnection)
{
    refresh();
    ASSERT_TRUE(subscribed());
    ASSERT_TRUE(qf::test::runVoidTask(ann->auth.signOut()));
    // The refresh finds no user and closes the socket. No reconnect may be pending, or the
    // connection would come back after the sign-out.
    refresh();
    EXPECT_FALSE(events->hasSocket());
    EXPECT_TRUE(waitUntil([&] { return fakes.realtimeClients() == 0; }));
    EXPECT_FALSE(events->isReconnectPending());
}

TEST(TeamEventsUrl, WssAlwaysPlainOnlyOnLoopback)
{
    const struct {
        const char *host;
        const char *url;
        const char *expected;  // empty: not usable
    } cases[] = {
        {"abc.appsync-api.eu-west-1.amazonaws.com", "", "wss://abc.appsync-realtime-api.eu-west-1.amazonaws.com/event/realtime"},
        {"127.0.0.1:47112", "ws://127.0.0.1:47112/event/realtime", "ws://127.0.0.1:47112/event/realtime"},
        {"localhost:1", "ws://localhost:1/event/realtime", "ws://localhost:1/event/realtime"},
        {"events.example.com", "ws://events.example.com/event/realtime", ""},
        {"events.example.com", "wss://events.example.com/event/realtime", "wss://events.example.com/event/realtime"},
        {"events.example.com", "http://events.example.com/", ""},
        {"", "wss://events.example.com/event/realtime", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        const auto url = TeamEventsService::realtimeUrlFor({QString::fromLatin1(c.host), QUrl(QString::fromLatin1(c.url))});
        // An absent address is turned into an empty string, so one comparison serves both kinds of
        // row.
        EXPECT_EQ(url ? url->toString() : QString(), QString::fromLatin1(c.expected));
    }
}

}  // namespace
