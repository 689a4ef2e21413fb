// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/sharing/membership_service.h"

#include "core/data/services/sharing/device_id_service.h"
#include "tests/core/data/services/sharing/signed_in_fixture.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using qf::Membership;
using qf::MembershipService;
using qf::OrderedJson;
using qf::test::FakeHttpServer;
using qf::test::jsonAnswer;

// Covers the device id, the JSON form of memberships, and the service that fetches and caches a
// user's teams. The service tests run a signed-in user against loopback servers: a refresh sends
// the token and device id to the backend, stores the list with the time of the check, and falls
// back on that cache when the backend fails. A refusal or a sign-out removes the cached list,
// whereas a mere failure leaves it in use until its lifetime has passed. The three keys let the
// tests look into the store directly and plant values in it.
const QString kMemberships = QStringLiteral("license_memberships");
const QString kCheckedAt = QStringLiteral("license_checked_at");
const QString kActive = QStringLiteral("license_active_org");

TEST(DeviceIdService, MakesOneVersionFourIdAndKeepsIt)
{
    const QRegularExpression form(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    // A fixed seed makes the 200 ids the same in each run, so a failure can be repeated.
    QRandomGenerator random(7);
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(form.match(qf::DeviceIdService::newUuid(random)).hasMatch());

    qf::MemoryKeyValueStore store;
    // An empty stored value must count as no id; otherwise getOrCreate would hand out the empty
    // string.
    store.setString(QString::fromLatin1(qf::DeviceIdService::kKey), QString());
    const QString id = qf::DeviceIdService(store).getOrCreate();
    EXPECT_TRUE(form.match(id).hasMatch());
    // A new service over the same store returns the same id, so the id lives in the store and not
    // in the object.
    EXPECT_EQ(qf::DeviceIdService(store).getOrCreate(), id);
}

TEST(Membership, ReadsDefaultsAndWritesTheFourKeysInOrder)
{
    // The first record has an unknown key and lacks plan, role and ownerEmail; the second is
    // complete. Writing them back drops the unknown key and spells out the defaults.
    const auto list = Membership::listFromJson(*OrderedJson::parse(
        R"([{"orgId":"o1","extra":1},{"orgId":"o2","plan":"pro","role":"owner","ownerEmail":"a@b.c"}])"));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2);
    EXPECT_EQ((*list)[0].role, QStringLiteral("member"));
    EXPECT_FALSE((*list)[0].isOwner());
    EXPECT_EQ((*list)[0].plan, QString());
    EXPECT_TRUE((*list)[1].isOwner());
    EXPECT_EQ(Membership::listToJson(*list).toJson(),
              QByteArray(R"([{"orgId":"o1","plan":"","role":"member","ownerEmail":null},)"
                         R"({"orgId":"o2","plan":"pro","role":"owner","ownerEmail":"a@b.c"}])"));
    // One bad record makes the whole list unreadable instead of being skipped.
    for (const char *bad : {R"([{"plan":"x"}])", R"([{"orgId":5}])", R"({"orgId":"o"})", R"([1])"})
        EXPECT_FALSE(Membership::listFromJson(*OrderedJson::parse(bad))) << bad;
}

struct MembershipTest : qf::test::SignedInFixture {
    // Declared before the service, which is built from a reference to it, so that the service is
    // destroyed first.
    std::unique_ptr<qf::DeviceIdService> ids;
    std::unique_ptr<MembershipService> service;
    // o1 comes first and is owned; o2 names no role and so counts as a member's team.
    const QByteArray twoTeams =
        R"({"memberships":[{"orgId":"o1","plan":"crew","role":"owner"},{"orgId":"o2","plan":"pro"}]})";

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SignedInFixture::SetUp());
        answer(200, twoTeams);
        ids = std::make_unique<qf::DeviceIdService>(store);
        restart();
    }
    // Plays an app restart: a new service over the same store, ids and clock knows only what was
    // stored. The backend is not asked here; tests do that through refresh.
    void restart()
    {
        service = std::make_unique<MembershipService>(backend.baseUrl(), *auth, *ids, store, clock);
        ASSERT_TRUE(qf::test::runVoidTask(service->init()));
    }
    QStringList teams() const
    {
        QStringList out;
        for (const auto &m : service->memberships())
            out << m.orgId;
        return out;
    }
    // Must hold for a failing backend too, since the failure table below also goes through it.
    void refresh() { ASSERT_TRUE(qf::test::runTask(service->refresh())); }
};

TEST_F(MembershipTest, FetchesWithTheBareTokenAndTheDeviceAndCachesTheList)
{
    refresh();
    EXPECT_EQ(teams(), (QStringList{QStringLiteral("o1"), QStringLiteral("o2")}));
    const auto &r = backend.requests().last();
    EXPECT_EQ(r.target, QByteArray("/me/license"));
    // A space would mean a scheme word such as Bearer in front of the token.
    EXPECT_FALSE(r.headers.value("authorization").contains(' '));
    EXPECT_EQ(r.headers.value("x-device-id"), ids->getOrCreate().toUtf8());
    // No team has been chosen yet, so the first in the list is the active one.
    EXPECT_EQ(service->status().orgId, QStringLiteral("o1"));
    EXPECT_TRUE(service->status().isOwner());
    EXPECT_EQ(store.getString(kCheckedAt), clock.nowUtc().toString(Qt::ISODateWithMs));

    // A choice the list lacks falls back to the first team and stays stored.
    ASSERT_TRUE(qf::test::runVoidTask(service->setActiveOrg(QStringLiteral("o2"))));
    EXPECT_EQ(service->activeMembership()->orgId, QStringLiteral("o2"));
    store.setString(kActive, QStringLiteral("gone"));
    restart();
    EXPECT_EQ(service->activeMembership()->orgId, QStringLiteral("o1"));
    EXPECT_EQ(store.getString(kActive), QStringLiteral("gone"));
}

TEST_F(MembershipTest, TheCacheServesForThirtyDaysWhileTheBackendFails)
{
    // Fills the cache first; the failures that follow can only be bridged by a stored list.
    refresh();
    const struct {
        const char *name;
        std::function<void()> fail;
    } failures[] = {
        {"500", [&] { answer(500, "{}"); }},
        {"not json", [&] { answer(200, "<html>"); }},
        {"bad record", [&] { answer(200, R"({"memberships":[{"plan":"x"}]})"); }},
        {"no answer", [&] {
             backend.setHandler([](const auto &) {
                 FakeHttpServer::Response r;
                 r.action = FakeHttpServer::Action::Reset;
                 return r;
             });
         }},
    };
    for (const auto &f : failures) {
        SCOPED_TRACE(f.name);
        f.fail();
        refresh();
        EXPECT_EQ(teams().size(), 2);
    }
    // The backend still resets connections from the last case above. Exactly at the lifetime the
    // list is served, one second later it is not, so the limit is inclusive. It also shows that a
    // failed refresh does not renew the check time: otherwise the refresh at the limit would have
    // started a new period.
    clock.setNow(clock.now().addSecs(MembershipService::kCacheLifetimeSec));
    refresh();
    EXPECT_EQ(teams().size(), 2);
    clock.setNow(clock.now().addSecs(1));
    refresh();
    EXPECT_TRUE(teams().isEmpty());
    EXPECT_TRUE(store.contains(kMemberships));  // stale entries stay until the next save or clear
}

TEST_F(MembershipTest, RefusalsAndSignOutForgetTheTeams)
{
    for (int status : {401, 403}) {
        SCOPED_TRACE(status);
        answer(200, twoTeams);
        refresh();
        // Stores a choice, so that its absence after the refusal proves a removal.
        ASSERT_TRUE(qf::test::runVoidTask(service->setActiveOrg(QStringLiteral("o2"))));
        answer(status, R"({"message":"no"})");
        refresh();
        EXPECT_TRUE(teams().isEmpty());
        EXPECT_FALSE(store.contains(kMemberships));
        EXPECT_FALSE(store.contains(kActive));
        EXPECT_FALSE(service->status().orgId);
    }
    answer(200, twoTeams);
    refresh();
    ASSERT_TRUE(qf::test::runVoidTask(auth->signOut()));
    // Counted after the sign-out, so an unchanged number shows that a refresh without a user sends
    // no request to the backend.
    const int before = backend.requestCount();
    refresh();
    EXPECT_TRUE(teams().isEmpty());
    EXPECT_FALSE(store.contains(kMemberships));
    EXPECT_EQ(backend.requestCount(), before);
}

}  // namespace
