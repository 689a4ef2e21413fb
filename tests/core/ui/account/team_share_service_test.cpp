// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/account/team_share_service.h"

#include "tests/core/data/services/sharing/team_profile.h"

#include <gtest/gtest.h>

namespace {

using qf::MapAnnotation;
using qf::MapRoute;
using qf::OrderedJson;
using qf::OutboxKind;
using qf::TeamShareService;
using qf::fakes::TeamFakes;
using qf::test::Profile;
using qf::test::ProfileData;
using qf::test::waitUntil;

const QString kAnn = QStringLiteral("ann@example.com");
const QString kBob = QStringLiteral("bob@example.com");

// Ann owns the team and Bob is a member, each with separate stored data, so one profile learns of
// the other's items only through the fake backend. The data is declared before the profiles so
// that it outlives them.
struct TeamShareTest : qf::test::TeamFixture {
    QString team;
    ProfileData annData, bobData;
    std::unique_ptr<Profile> ann, bob;

    void SetUp() override
    {
        TeamFixture::SetUp();
        // The team and Bob's membership are set up before anyone signs in, so that both sign-ins
        // find a team to share with.
        team = fakes.addTeam(kAnn, QStringLiteral("crew"));
        fakes.addMember(team, kBob);
        ann = std::make_unique<Profile>(fakes, annData, clock);
        bob = std::make_unique<Profile>(fakes, bobData, clock);
        ann->signIn(kAnn);
        bob->signIn(kBob);
        ASSERT_TRUE(ann->share.canShare());
        ann->sync();
        bob->sync();
        // Drops the traffic of signing in and of the first syncs, so request counts and indexes in
        // a test start with its own actions.
        fakes.clearRequests();
    }

    // Reads what the backend holds, not what a profile believes it has sent.
    OrderedJson remotePoints() const { return fakes.shared(team)[u"annotations"]; }
    OrderedJson remoteRoutes() const { return fakes.shared(team)[u"routes"]; }
    // Counts the requests since the last clearRequests, adding 1 for each match. It does not tell
    // the profiles apart, so Ann's and Bob's requests fall into the same number.
    int requests(const QByteArray &method) const
    {
        int n = 0;
        for (const auto &r : fakes.backendRequests())
            n += r.method == method;
        return n;
    }
};

TEST_F(TeamShareTest, OwnChangesAreSentAtOnceAndTeammatesPullThem)
{
    const MapAnnotation reef = ann->mark(12.5, -70.25, QStringLiteral("Reef"));
    ASSERT_TRUE(backendHolds(team, 1));
    const QString cloudId = ann->meta(reef.id)->cloudId;
    EXPECT_EQ(remotePoints().toArray()[0][u"title"].toString(), QStringLiteral("Reef"));

    // A rename and a move keep the cloud id.
    ann->points.selectAndShowSheet(reef);
    ann->points.updateSelectedTitle(QStringLiteral("North reef"));
    ASSERT_TRUE(waitUntil([&] { return remotePoints().toArray()[0][u"title"].toString() == QLatin1String("North reef"); }));
    const auto moved = qf::test::runTask(ann->points.updateSelectedLocation(13.0, -70.0));
    ASSERT_TRUE(moved && *moved);
    ASSERT_TRUE(waitUntil([&] { return remotePoints().toArray()[0][u"lat"].toDouble() == 13.0; }));
    // The local id is made of the coordinates, so the move gave the point a new one, "13.000,
    // -70.000". The link to the cloud item must move along; otherwise the backend would end up
    // with a second point.
    EXPECT_EQ(ann->meta(QStringLiteral("13.000, -70.000"))->cloudId, cloudId);
    EXPECT_EQ(remotePoints().size(), 1);

    // A route sends its new point first, then itself with both cloud ids and the end titles.
    const MapAnnotation wreck = ann->mark(13.5, -70.5, QStringLiteral("Wreck"));
    // The moved point is fetched again because the local copy named reef still has the old id and
    // position.
    const auto route = ann->routes.importRoute({*ann->point(QStringLiteral("13.000, -70.000")), wreck});
    ASSERT_TRUE(route);
    ASSERT_TRUE(waitUntil([&] { return remoteRoutes().size() == 1; }));
    const OrderedJson sent = remoteRoutes().toArray()[0];
    EXPECT_EQ(sent[u"title"].toString(), QStringLiteral("North reef \u2192 Wreck"));
    EXPECT_EQ(sent[u"waypoint_ids"].toArray()[0].toString(), cloudId);

    bob->sync();
    // A teammate's items get local ids built from their cloud ids, "team:" for points and
    // "teamroute:" for routes. The waypoints of a pulled route must be rewritten to the same form,
    // or they would name points that Bob does not have.
    const QString pointId = QStringLiteral("team:") + cloudId;
    ASSERT_TRUE(bob->point(pointId));
    EXPECT_EQ(bob->point(pointId)->title, QStringLiteral("North reef"));
    EXPECT_EQ(bob->point(pointId)->lat(), 13.0);
    const QString routeId = QStringLiteral("teamroute:") + sent[u"id"].toString();
    ASSERT_TRUE(bob->routes.routes().find(routeId));
    EXPECT_EQ(bob->routes.routes().find(routeId)->waypointIds,
              (QStringList{pointId, QStringLiteral("team:") + ann->meta(wreck.id)->cloudId}));
    // Three saves, then the route with both its points first; nothing comes from Bob.
    EXPECT_EQ(requests("PUT"), 7);
}

TEST_F(TeamShareTest, RouteTitles)
{
    const MapAnnotation a = ann->mark(1, 1, QStringLiteral("Start"));
    const MapAnnotation b = ann->mark(2, 2, QStringLiteral("  "));
    const MapAnnotation c = ann->mark(3, 3, QStringLiteral("End"));
    // Only the first and last waypoints count, and a blank title is left out. With a, b and c
    // titled "Start", blank and "End", {b, c} gives just "End" and {b, b} falls back to "Route".
    // The unknown id in the last case does no harm because it stands in the middle.
    const struct {
        QStringList ids;
        QString title;
    } cases[] = {
        {{a.id, b.id, c.id}, QStringLiteral("Start \u2192 End")},
        {{b.id, b.id}, QStringLiteral("Route")},
        {{b.id, c.id}, QStringLiteral("End")},
        {{a.id, QStringLiteral("9.000, 9.000"), c.id}, QStringLiteral("Start \u2192 End")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TeamShareService::routeTitle(MapRoute{QStringLiteral("route-1"), c.ids}, ann->points), c.title);
}

TEST_F(TeamShareTest, FailedSendsWaitInTheOutboxAndReplayInOrder)
{
    fakes.setDown(true);
    const MapAnnotation a = ann->mark(1, 1, QStringLiteral("A"));
    const MapAnnotation b = ann->mark(2, 2, QStringLiteral("B"));
    ASSERT_TRUE(waitUntil([&] { return ann->share.outbox().size() == 2; }));
    // Two failures of the same point queue one operation, the newer.
    ann->points.selectAndShowSheet(a);
    ann->points.updateSelectedTitle(QStringLiteral("A2"));
    // The queue already holds two operations, so waiting for its size would succeed at once,
    // before the send of the rename has failed.
    settleSends();
    ASSERT_EQ(ann->share.outbox().size(), 2);
    // A was marked first, yet its operation now stands at index 1 behind B's, which sets the order
    // of the replay below.
    EXPECT_EQ(ann->share.outbox()[1].localId, a.id);
    EXPECT_TRUE(annData.store.getString(QString::fromLatin1(TeamShareService::kOutboxKey))->contains(a.id));

    fakes.setDown(false);
    fakes.clearRequests();
    ann->sync();
    // The requests at index 0 and 1 below are the two sends, so a pass flushes the outbox before
    // it pulls.
    EXPECT_TRUE(ann->share.outbox().isEmpty());
    ASSERT_EQ(remotePoints().size(), 2);
    // In queue order: B first, then the renamed A.
    EXPECT_TRUE(fakes.backendRequests()[0].target.endsWith(ann->meta(b.id)->cloudId.toUtf8()));
    EXPECT_TRUE(fakes.backendRequests()[1].target.endsWith(ann->meta(a.id)->cloudId.toUtf8()));
    // An emptied outbox is stored as an empty list; its key is not removed.
    EXPECT_EQ(annData.store.getString(QString::fromLatin1(TeamShareService::kOutboxKey)), QStringLiteral("[]"));
}

TEST_F(TeamShareTest, ConflictsAndVanishedItemsDropTheirOperations)
{
    const MapAnnotation a = ann->mark(1, 1, QStringLiteral("A"));
    ASSERT_TRUE(backendHolds(team, 1));
    fakes.setDown(true);
    ann->points.selectAndShowSheet(a);
    ann->points.updateSelectedTitle(QStringLiteral("A2"));
    const MapAnnotation gone = ann->mark(2, 2, QStringLiteral("Gone"));
    // Lets the failed saves reach the outbox before the deletion, so that the upsert of the point
    // is already queued when its delete comes.
    settleSends();
    ann->points.deleteAnnotation(gone);
    // The three are the upsert of A2, the upsert of the second point and its delete. An upsert and
    // a delete of one point are thus kept as separate operations.
    ASSERT_TRUE(waitUntil([&] { return ann->share.outbox().size() == 3; }));
    fakes.setDown(false);
    // Answers 409 to each save and 404 to each delete; returning nullopt leaves other requests,
    // such as the pull, to the fake itself. Both answers are final, since sending again could not
    // change them, so the operations must leave the queue and not be retried forever.
    fakes.setInterceptor([](const TeamFakes::Http &r) -> std::optional<TeamFakes::Answer> {
        if (r.method == "PUT")
            return TeamFakes::Answer{409, R"({"message":"newer"})"};
        if (r.method == "DELETE")
            return TeamFakes::Answer{404, {}};
        return std::nullopt;
    });
    fakes.clearRequests();
    ann->sync();
    EXPECT_TRUE(ann->share.outbox().isEmpty());
    // The queued upsert of the deleted point went without a request; its delete was sent.
    EXPECT_EQ(requests("DELETE"), 1);
}

TEST_F(TeamShareTest, AnOperationQueuedDuringAFlushIsStillStoredAfterIt)
{
    fakes.setDown(true);
    const MapAnnotation a = ann->mark(1, 1, QStringLiteral("A"));
    ASSERT_TRUE(waitUntil([&] { return ann->share.outbox().size() == 1; }));
    // Request targets end in the cloud id, which lets the interceptor tell the flush's send of A
    // from the later send of B.
    const QByteArray queuedPath = ann->meta(a.id)->cloudId.toUtf8();
    fakes.setDown(false);
    bool changed = false;
    // The flush's send is held back; meanwhile the user marks a point whose own send fails. The
    // pull fails too, so that the pass ends with the flush.
    fakes.setInterceptor([&](const TeamFakes::Http &r) -> std::optional<TeamFakes::Answer> {
        if (r.method == "GET")
            return TeamFakes::Answer{500, R"({"message":"busy"})"};
        if (r.target.endsWith(queuedPath)) {
            // The flag keeps a repeated request for A from marking the second point again.
            if (!changed) {
                changed = true;
                ann->mark(2, 2, QStringLiteral("B"));
            }
            TeamFakes::Answer held{200, "{}"};
            // The delay gives B's send time to fail and be queued while the flush still waits for
            // A's answer. A flush that then wrote back the list it had started with would lose B.
            held.delayMs = 300;
            return held;
        }
        return TeamFakes::Answer{500, R"({"message":"busy"})"};
    });
    ann->sync();
    ASSERT_TRUE(changed);
    ASSERT_EQ(ann->share.outbox().size(), 1);
    // A has been sent and removed; what is left is B, whose local id is its position with three
    // decimals.
    EXPECT_EQ(ann->share.outbox()[0].localId, QStringLiteral("2.000, 2.000"));
    // The stored copy is checked as well, because a late write could leave the list in memory
    // right and the one on disk stale.
    EXPECT_TRUE(annData.store.getString(QString::fromLatin1(TeamShareService::kOutboxKey))->contains(QStringLiteral("2.000, 2.000")));
}

TEST_F(TeamShareTest, ATeammatesItemIsNeverDeletedOnTheBackend)
{
    const MapAnnotation a = ann->mark(1, 1, QStringLiteral("A"));
    ASSERT_TRUE(backendHolds(team, 1));
    bob->sync();
    const QString id = QStringLiteral("team:") + ann->meta(a.id)->cloudId;
    ASSERT_TRUE(bob->point(id));

    // Bob restarts offline: no id token, so his user id cannot be read.
    bob.reset();
    fakes.setDown(true);
    bob = std::make_unique<Profile>(fakes, bobData, clock);
    ASSERT_TRUE(bob->share.canShare());
    // Without a user id Bob's profile cannot compare the owner of an item with himself, so this is
    // the case in which a deletion could wrongly be taken as one of his own.
    ASSERT_FALSE(bob->auth.userId());
    bob->points.deleteAnnotation(*bob->point(id));
    settleSends();
    // The deletion stays local. Had it been queued, it would reach the backend as soon as the
    // connection is back.
    EXPECT_TRUE(bob->share.outbox().isEmpty());
    fakes.setDown(false);
    fakes.clearRequests();
    bob->sync();
    EXPECT_EQ(requests("DELETE"), 0);
    EXPECT_EQ(remotePoints().size(), 1);
    // The pull brings it back.
    EXPECT_TRUE(bob->point(id));
}

TEST_F(TeamShareTest, AnOwnItemDeletedOnAnotherDeviceDoesNotComeBack)
{
    // Ann's second device.
    ProfileData otherData;
    auto other = std::make_unique<Profile>(fakes, otherData, clock);
    other->signIn(kAnn);
    const MapAnnotation a = ann->mark(1, 1, QStringLiteral("A"));
    ann->mark(2, 2, QStringLiteral("B"));
    ASSERT_TRUE(backendHolds(team, 2));
    other->sync();
    // Both devices belong to Ann, so the point arrives under its plain local id, without the
    // "team:" prefix that a teammate would see.
    ASSERT_TRUE(other->point(a.id));

    ann->points.deleteAnnotation(a);
    ASSERT_TRUE(backendHolds(team, 1));
    // After a restart the first pass marks only unlinked items as changed.
    other.reset();
    other = std::make_unique<Profile>(fakes, otherData, clock);
    other->sync();
    // The other device has a stored link to the cloud item, so its absence from the pull means
    // that it was deleted elsewhere. Taken for a new point, it would be uploaded again and the
    // count would return to 2.
    EXPECT_FALSE(other->point(a.id));
    EXPECT_EQ(remotePoints().size(), 1);
}

TEST_F(TeamShareTest, ThePullNeverReplacesAnOwnItemMarkedChanged)
{
    ProfileData otherData;
    auto other = std::make_unique<Profile>(fakes, otherData, clock);
    other->signIn(kAnn);
    const MapAnnotation a = ann->mark(1, 1, QStringLiteral("Old"));
    ASSERT_TRUE(backendHolds(team, 1));
    other->sync();
    ASSERT_TRUE(other->point(a.id));

    // Within the same clock tick the other device renames it while its sends fail.
    const QByteArray device = other->deviceIds.getOrCreate().toUtf8();
    fakes.setInterceptor([&](const TeamFakes::Http &r) -> std::optional<TeamFakes::Answer> {
        if (r.method == "PUT" && r.header("X-Device-Id") == device)
            return TeamFakes::Answer{500, R"({"message":"busy"})"};
        return std::nullopt;
    });
    other->points.selectAndShowSheet(*other->point(a.id));
    other->points.updateSelectedTitle(QStringLiteral("New"));
    ASSERT_TRUE(waitUntil([&] { return other->share.outbox().size() == 1; }));
    // The save fails again but the pull gets through and brings "Old". The clock has not moved
    // since that title was saved, so the times cannot decide; the mark on the local item has to
    // protect "New".
    other->sync();
    EXPECT_EQ(other->point(a.id)->title, QStringLiteral("New"));

    // An empty interceptor hands all requests back to the fake, so the queued rename can go out.
    fakes.setInterceptor({});
    other->sync();
    EXPECT_EQ(remotePoints().toArray()[0][u"title"].toString(), QStringLiteral("New"));
}

TEST_F(TeamShareTest, ATeamSwitchDropsOldTeammatesItemsAndSendsEveryOwnItemToTheNewTeam)
{
    const MapAnnotation mine = bob->mark(5, 5, QStringLiteral("Mine"));
    ASSERT_TRUE(backendHolds(team, 1));
    ann->mark(1, 1, QStringLiteral("Ann's"));
    ASSERT_TRUE(backendHolds(team, 2));
    bob->sync();
    ASSERT_EQ(bob->pointIds().size(), 2);
    const QString cloudId = bob->meta(mine.id)->cloudId;

    const QString second = fakes.addTeam(kBob, QStringLiteral("solo"));
    // The new team has to be known to Bob's profile before it can be made the active one.
    bob->refreshTeams();
    ASSERT_TRUE(qf::test::runVoidTask(bob->memberships.setActiveOrg(second)));
    bob->sync();
    // Ann's point belonged to the old team and is gone, while Bob's own point keeps its local id.
    EXPECT_EQ(bob->pointIds(), QStringList{mine.id});
    const OrderedJson sent = fakes.shared(second)[u"annotations"];
    // Exactly one item: Ann's point must not be carried over into the other team. Bob's point
    // keeps the cloud id it had in the first one.
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.toArray()[0][u"id"].toString(), cloudId);
}

TEST_F(TeamShareTest, SignedOutOrWithoutATeamTeammatesItemsGo)
{
    ann->mark(1, 1, QStringLiteral("A"));
    ASSERT_TRUE(backendHolds(team, 1));
    bob->sync();
    ASSERT_EQ(bob->pointIds().size(), 1);
    ASSERT_TRUE(qf::test::runVoidTask(bob->auth.signOut()));
    bob->refreshTeams();
    EXPECT_FALSE(bob->share.canShare());
    // Sharing is no longer possible at this point, yet the pass still has to run its clean-up, as
    // it is what removes the teammates' items.
    bob->sync();
    EXPECT_TRUE(bob->pointIds().isEmpty());
}

TEST_F(TeamShareTest, UnreadableStoredStateIsDroppedWithItsKey)
{
    // Each text fails in its own way: broken JSON, a number where cloudId needs a string, a kind
    // that does not exist, and an object in place of the list.
    const struct {
        const char *name;
        const char *key;
        QString text;
    } cases[] = {
        {"meta not json", TeamShareService::kMetaKey, QStringLiteral("{")},
        {"meta wrong shape", TeamShareService::kMetaKey, QStringLiteral(R"({"annotations":{"a":{"cloudId":1,"orgId":"o"}}})")},
        {"outbox unknown kind", TeamShareService::kOutboxKey,
         QStringLiteral(R"([{"kind":"renameAnnotation","cloudId":"c","orgId":"o","updatedAt":"x"}])")},
        {"outbox not a list", TeamShareService::kOutboxKey, QStringLiteral(R"({"kind":"deleteRoute"})")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ProfileData data;
        data.store.setString(QString::fromLatin1(c.key), c.text);
        // The stored text is read while the profile is constructed, so it has to be set before and
        // the result can be checked without a sync.
        Profile p(fakes, data, clock);
        EXPECT_FALSE(data.store.contains(QString::fromLatin1(c.key)));
        EXPECT_TRUE(p.share.outbox().isEmpty());
    }
    // A good outbox reads back in order, with a time that cannot be read taken as now.
    ProfileData data;
    data.store.setString(QString::fromLatin1(TeamShareService::kOutboxKey),
                         QStringLiteral(R"([{"kind":"deleteRoute","cloudId":"c1","orgId":"o","updatedAt":"soon"},)"
                                        R"({"kind":"upsertRoute","cloudId":"c2","orgId":"o","updatedAt":"2025-03-01T12:00:00.000Z","localId":"route-1","waypointCloudIds":["p","q"],"title":"T"}])"));
    Profile p(fakes, data, clock);
    ASSERT_EQ(p.share.outbox().size(), 2);
    EXPECT_EQ(p.share.outbox()[0].kind, OutboxKind::deleteRoute);
    // The text "soon" is no time, so the operation gets the time of the shared test clock, which
    // makes an exact comparison possible. The entry itself is kept.
    EXPECT_EQ(p.share.outbox()[0].updatedAt, clock.nowUtc());
    EXPECT_EQ(p.share.outbox()[1].waypointCloudIds, (QStringList{QStringLiteral("p"), QStringLiteral("q")}));
}

TEST_F(TeamShareTest, ASecondSyncWhileOneRunsDoesNothing)
{
    ann->mark(1, 1, QStringLiteral("A"));
    ASSERT_TRUE(backendHolds(team, 1));
    fakes.clearRequests();
    // Holds back each GET by 200 ms but still passes it on for its normal answer, so the first
    // pass is surely running when the second call is made.
    fakes.setInterceptor([](const TeamFakes::Http &r) -> std::optional<TeamFakes::Answer> {
        if (r.method != "GET")
            return std::nullopt;
        TeamFakes::Answer a{200, {}};
        a.delayMs = 200;
        a.passThrough = true;
        return a;
    });
    qf::test::Settled<void> first;
    auto waiter = qf::test::settleInto(bob->share.sync(), &first);
    // Holds right after the call, without the event loop having run: the pass marks itself as
    // running before it first waits.
    EXPECT_TRUE(bob->share.isSyncing());
    EXPECT_TRUE(qf::test::runVoidTask(bob->share.sync()));
    ASSERT_TRUE(waitUntil([&] { return first.done; }));
    // Two calls but a single pull; the second returned at once instead of queueing another pass.
    EXPECT_EQ(requests("GET"), 1);
    EXPECT_EQ(bob->pointIds().size(), 1);
}

}  // namespace
