// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/sharing/backend_api_client.h"

#include "core/data/services/sharing/cloud_errors.h"
#include "tests/core/data/services/sharing/signed_in_fixture.h"

#include <gtest/gtest.h>

namespace {

using qf::BackendApiClient;
using qf::BackendApiException;
using qf::OrderedJson;
using qf::SharedArtifacts;
using qf::test::FakeHttpServer;
using qf::test::jsonAnswer;
using qf::test::settle;
using qf::test::thrownAs;

// Checks the client of the sharing backend against a fake HTTP server: what each operation puts on
// the wire, how answers turn into values and which exception each kind of failure raises. The
// fixture brings a signed-in auth service, and the client takes an id token from it for its
// requests. A refusal becomes a BackendApiException, an answer that cannot be read a
// CloudAnswerError, and a broken, silent or oversized one a CloudTransportError. Tests set the
// next answer, settle the call and compare; the reader for shared items is also tried directly,
// without a server.
const QDateTime kChangeTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC);

struct BackendTest : qf::test::SignedInFixture {
    std::unique_ptr<BackendApiClient> client;

    // The client is built here and not in an initialiser because it refers to the auth service
    // that the base class prepares in its own SetUp().
    void SetUp() override
    {
        // Stops at once if the sign-in failed, since every test depends on it.
        ASSERT_NO_FATAL_FAILURE(SignedInFixture::SetUp());
        // The base URL has a path of its own, so the expected targets below start with "/v1" and
        // show that it is kept.
        client = std::make_unique<BackendApiClient>(*auth, clock, backend.baseUrl() + QStringLiteral("/v1"));
    }
};

TEST_F(BackendTest, EachOperationSendsItsRequest)
{
    struct Case {
        const char *name;
        // Returning void lets calls with different results share one table; those with a result
        // are wrapped in a coroutine that awaits and drops it. Such a coroutine reaches its
        // captures through the lambda object, which therefore has to live until the task ends.
        // Here it sits in the table for the whole test.
        std::function<QCoro::Task<void>()> run;
        QByteArray method;
        QByteArray target;
        // Empty also means that no content type may be sent.
        QByteArray body;
        bool deviceHeader;
        // An empty text stands for a 204 answer, as the loop below shows.
        QByteArray answer = "{}";
    };
    BackendApiClient &c = *client;
    const Case cases[] = {
        {"fetch", [&]() -> QCoro::Task<void> {
             auto t = c.fetchShared(QStringLiteral("org-1"), QStringLiteral("dev-1"));
             co_await std::move(t);
         },
         "GET", "/v1/orgs/org-1/shared", "", true},
        {"upsert point",
         [&] {
             // The operations take their ids in different orders: the point comes first here,
             // while the route comes after device and organisation. All are strings, so a mix-up
             // compiles and shows only in the target and the device header. Latitude is passed
             // before longitude, but the body writes "lng" first.
             return c.upsertSharedAnnotation(QStringLiteral("c-1"), QStringLiteral("dev-1"), QStringLiteral("org-1"),
                                             QStringLiteral("Reef \"North\""), kChangeTime, 12.5, -70.0);
         },
         "PUT", "/v1/orgs/org-1/shared/annotations/c-1",
         R"({"title":"Reef \"North\"","lng":-70.0,"lat":12.5,"updatedAt":"2025-03-01T12:00:00.000Z"})", true},
        {"upsert route",
         [&] {
             // Seven milliseconds must appear as ".007Z", padded to three digits, and the
             // waypoints keep their order.
             return c.upsertSharedRoute(QStringLiteral("dev-1"), QStringLiteral("org-1"), QStringLiteral("r-1"),
                                        QStringLiteral("Run"), kChangeTime.addMSecs(7), {QStringLiteral("a"), QStringLiteral("b")});
         },
         "PUT", "/v1/orgs/org-1/shared/routes/r-1", R"({"title":"Run","waypointIds":["a","b"],"updatedAt":"2025-03-01T12:00:00.007Z"})",
         true},
        {"delete point",
         [&] { return c.deleteSharedAnnotation(QStringLiteral("c-1"), QStringLiteral("dev-1"), QStringLiteral("org-1")); },
         "DELETE", "/v1/orgs/org-1/shared/annotations/c-1", "", true, ""},
        {"delete route",
         [&] { return c.deleteSharedRoute(QStringLiteral("dev-1"), QStringLiteral("org-1"), QStringLiteral("r-1")); },
         "DELETE", "/v1/orgs/org-1/shared/routes/r-1", "", true, ""},
        {"create invite", [&]() -> QCoro::Task<void> {
             // Creating an invite takes no device id, so this is the one case without the device
             // header.
             auto t = c.createInvite(QStringLiteral("org-1"));
             co_await std::move(t);
         }, "POST",
         "/v1/orgs/org-1/invites", "", false, R"({"code":"K7Q2"})"},
        {"redeem invite",
         [&]() -> QCoro::Task<void> {
             auto t = c.redeemInvite(QStringLiteral("K7Q2"), QStringLiteral("dev-1"));
             co_await std::move(t);
         }, "POST",
         "/v1/invites/K7Q2/redeem", "", true, R"({"orgId":"org-9"})"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        backend.clearRequests();
        // The deletes are answered with 204 and no body, which has to count as success although an
        // empty text is not JSON.
        const int status = k.answer.isEmpty() ? 204 : 200;
        answer(status, k.answer);
        const auto r = settle(k.run());
        ASSERT_FALSE(r.error);
        // One request per operation, and an ASSERT because the next line takes the first one.
        ASSERT_EQ(backend.requestCount(), 1);
        const auto &q = backend.requests()[0];
        EXPECT_EQ(q.method, k.method);
        EXPECT_EQ(q.target, k.target);
        EXPECT_EQ(q.body, k.body);
        EXPECT_EQ(q.headers.value("authorization"), idToken.toUtf8());  // as it is, no scheme word
        // value() gives the same empty text for a missing header and an empty one; the next check
        // tells them apart.
        EXPECT_EQ(q.headers.value("x-device-id"), k.deviceHeader ? "dev-1" : "");
        EXPECT_EQ(q.headers.contains("x-device-id"), k.deviceHeader);
        EXPECT_EQ(q.headers.value("content-type"), k.body.isEmpty() ? "" : "application/json");
    }
    EXPECT_EQ(identity.requestCount(), 1);  // one id token served every call

    // The table dropped the results, so the returned code and organisation are checked here. The
    // additional "role" member is ignored.
    answer(200, R"({"code":"K7Q2"})");
    EXPECT_EQ(settle(c.createInvite(QStringLiteral("org-1"))).value, "K7Q2");
    answer(200, R"({"orgId":"org-9","role":"member"})");
    EXPECT_EQ(settle(c.redeemInvite(QStringLiteral("K7Q2"), QStringLiteral("dev-1"))).value, "org-9");
}

TEST_F(BackendTest, NobodySignedInFailsWith401AndSendsNothing)
{
    ASSERT_FALSE(settle(auth->signOut()).error);
    BackendApiClient &c = *client;
    const QString org = QStringLiteral("org-1"), dev = QStringLiteral("dev-1"), id = QStringLiteral("x");
    // Covers all the operations of the table above, because each has to notice the missing token
    // before it sends anything.
    std::exception_ptr errors[] = {
        settle(c.fetchShared(org, dev)).error,
        settle(c.upsertSharedAnnotation(id, dev, org, id, kChangeTime, 1, 2)).error,
        settle(c.upsertSharedRoute(dev, org, id, id, kChangeTime, {})).error,
        settle(c.deleteSharedAnnotation(id, dev, org)).error,
        settle(c.deleteSharedRoute(dev, org, id)).error,
        settle(c.createInvite(org)).error,
        settle(c.redeemInvite(id, dev)).error,
    };
    for (const auto &e : errors) {
        const auto b = thrownAs<BackendApiException>(e);
        ASSERT_TRUE(b);
        // The status is produced by the client itself, as the request count below proves, so
        // callers can treat it like a refusal from the server.
        EXPECT_EQ(b->toString(), "BackendApiException(401): Not signed in");
    }
    EXPECT_EQ(backend.requestCount(), 0);
}

TEST_F(BackendTest, RefusalsAndUnreadableAnswers)
{
    struct Case {
        const char *name;
        int status;
        QByteArray body;
        int expectStatus;  // 0: an unreadable answer
        QString message = {};
    };
    // A refusal without a message gets the text "Request failed". If the body is not JSON or its
    // message is not text, the status is given up and the answer counts as unreadable, even for a
    // 502. A 2xx body has to be a JSON object.
    const Case cases[] = {
        {"conflict without message", 409, "", 409, "Request failed"},
        {"conflict with empty object", 409, "{}", 409, "Request failed"},
        {"gone with message", 404, R"({"message":"No such item"})", 404, "No such item"},
        {"forbidden", 403, R"({"message":"Not a member","code":7})", 403, "Not a member"},
        {"html error page", 502, "<html>Bad gateway</html>", 0},
        {"message not text", 400, R"({"message":42})", 0},
        {"2xx array", 200, "[]", 0},
        {"2xx not json", 200, "ok", 0},
        {"2xx truncated", 200, "{\"annotations\":[", 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        answer(k.status, k.body);
        // This operation returns nothing, so a bad 2xx body fails it only because the client
        // checks the answer anyway.
        auto task = client->upsertSharedRoute(QStringLiteral("d"), QStringLiteral("o"), QStringLiteral("r"),
                                              QStringLiteral("t"), kChangeTime, {});
        const auto r = settle(std::move(task));
        if (k.expectStatus) {
            const auto e = thrownAs<BackendApiException>(r.error);
            ASSERT_TRUE(e);
            EXPECT_EQ(e->statusCode, k.expectStatus);
            EXPECT_EQ(e->message, k.message);
        } else {
            EXPECT_TRUE(thrownAs<qf::CloudAnswerError>(r.error));
        }
    }
    // Invite answers without their member are failures too.
    answer(200, R"({"invite":"K7Q2"})");
    // The status is fine and the body is an object, but without a "code" there is nothing to
    // return; below, a numeric "orgId" is treated the same way.
    EXPECT_TRUE(thrownAs<qf::CloudAnswerError>(settle(client->createInvite(QStringLiteral("o"))).error));
    answer(200, R"({"orgId":5})");
    EXPECT_TRUE(thrownAs<qf::CloudAnswerError>(settle(client->redeemInvite(QStringLiteral("c"), QStringLiteral("d"))).error));
}

TEST_F(BackendTest, NoAnswerIsATransportFailureAfterThirtySeconds)
{
    // The connection breaks before any answer, which must be reported at once and be
    // distinguishable from a timeout.
    backend.setHandler([](const auto &) {
        FakeHttpServer::Response r;
        r.action = FakeHttpServer::Action::Reset;
        return r;
    });
    const auto reset = thrownAs<qf::CloudTransportError>(settle(client->deleteSharedRoute(
        QStringLiteral("d"), QStringLiteral("o"), QStringLiteral("r"))).error);
    ASSERT_TRUE(reset);
    EXPECT_FALSE(reset->timedOut());

    backend.setHandler([](const auto &) {
        FakeHttpServer::Response r;
        r.action = FakeHttpServer::Action::Hang;
        return r;
    });
    // The requests of the first half are dropped, since the wait below looks for a count of
    // exactly one.
    backend.clearRequests();
    qf::test::Settled<SharedArtifacts> out;
    auto waiter = qf::test::settleInto(client->fetchShared(QStringLiteral("o"), QStringLiteral("d")), &out);
    // The clock may move only when the request has arrived, so that the timeout ends a running
    // call.
    ASSERT_TRUE(qf::test::waitUntil([&] { return backend.requestCount() == 1; }));
    qf::test::expectTimeoutAt(clock, BackendApiClient::kRequestTimeoutMs, out);
}

TEST_F(BackendTest, SharedItemsAreReadFromTheSnakeCaseForm)
{
    // Each item varies one thing: a null, present or missing title, whole and broken numbers, and
    // times that are precise, unreadable, shifted, missing or numeric. Waypoints come as a list,
    // as text that holds JSON, as an empty text or as null.
    answer(200, R"({
      "annotations": [
        {"id": "c-1", "owner_user_id": "user-2", "title": null, "lng": -70.25, "lat": 12, "updated_at": "2025-03-01T12:00:00.123456Z"},
        {"id": "c-2", "owner_user_id": "user-1", "title": "Reef", "lng": 1.5, "lat": 2.5, "updated_at": "yesterday", "extra": true},
        {"id": "c-3", "owner_user_id": "user-1", "lng": 0, "lat": 0, "updated_at": "2025-03-01T14:00:00+02:00"}
      ],
      "routes": [
        {"id": "r-1", "owner_user_id": "user-2", "title": "Run", "waypoint_ids": "[\"a\",\"b\"]", "updated_at": "2025-03-01T12:00:00.000Z"},
        {"id": "r-2", "owner_user_id": "user-2", "title": null, "waypoint_ids": ["c", 7, 1.5]},
        {"id": "r-3", "owner_user_id": "user-2", "waypoint_ids": "{\"a\":1}", "updated_at": 1740830400},
        {"id": "r-4", "owner_user_id": "user-2", "waypoint_ids": ""},
        {"id": "r-5", "owner_user_id": "user-2", "waypoint_ids": null}
      ]})");
    const auto r = settle(client->fetchShared(QStringLiteral("org-1"), QStringLiteral("dev-1")));
    ASSERT_FALSE(r.error);
    const SharedArtifacts &s = *r.value;
    // The fake clock has not moved since the call, so this is exactly the time used for items
    // without a readable one.
    const QDateTime now = clock.nowUtc();
    ASSERT_EQ(s.annotations.size(), 3);
    // The null title becomes an empty text, longitude stands before latitude, and the fraction
    // .123456 is cut to 123 ms.
    EXPECT_EQ(s.annotations[0], (qf::SharedAnnotationRemote{"c-1", "user-2", "", -70.25, 12,
                                                             QDateTime(QDate(2025, 3, 1), QTime(12, 0, 0, 123), Qt::UTC)}));
    EXPECT_EQ(s.annotations[1].title, "Reef");
    // "yesterday" cannot be read as a time, but this does not reject the item: it takes the
    // current time.
    EXPECT_EQ(s.annotations[1].updatedAt, now);
    EXPECT_EQ(s.annotations[2].title, "");
    // 14:00 at two hours ahead of UTC is 12:00 UTC.
    EXPECT_EQ(s.annotations[2].updatedAt, QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC));
    // Comparing two QDateTime values compares moments only, so the conversion to UTC needs a check
    // of its own.
    EXPECT_EQ(s.annotations[2].updatedAt.timeSpec(), Qt::UTC);
    ASSERT_EQ(s.routes.size(), 5);
    EXPECT_EQ(s.routes[0].waypointIds, (QStringList{"a", "b"}));
    EXPECT_EQ(s.routes[0].updatedAt, QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC));
    // Numbers in the list are turned into text: 7 becomes "7" and 1.5 becomes "1.5".
    EXPECT_EQ(s.routes[1].waypointIds, (QStringList{"c", "7", "1.5"}));
    EXPECT_EQ(s.routes[1].updatedAt, now);
    // The text is valid JSON but holds an object, not a list, and counts as no waypoints.
    EXPECT_EQ(s.routes[2].waypointIds, QStringList());
    // A number is not accepted as a time, so this item gets the current time as well.
    EXPECT_EQ(s.routes[2].updatedAt, now);
    EXPECT_EQ(s.routes[3].waypointIds, QStringList());
    EXPECT_EQ(s.routes[4].waypointIds, QStringList());

    answer(200, "{}");
    // Missing lists, and in the next answer a null one, mean that nothing is shared; they are not
    // errors.
    EXPECT_EQ(settle(client->fetchShared(QStringLiteral("o"), QStringLiteral("d"))).value, SharedArtifacts());
    answer(200, R"({"annotations":null,"routes":[]})");
    EXPECT_EQ(settle(client->fetchShared(QStringLiteral("o"), QStringLiteral("d"))).value, SharedArtifacts());
    // The charset the answer names is honoured.
    answer(200, QByteArray("{\"annotations\":[{\"id\":\"c\",\"owner_user_id\":\"u\",\"title\":\"Pe\xf1on\",\"lng\":1,\"lat\":2}]}"),
           "application/json; charset=ISO-8859-1");
    // The title holds the single byte F1, which is "ñ" in ISO-8859-1 but not valid UTF-8 at that
    // place, so the comparison succeeds only if the named charset was used.
    const auto latin = settle(client->fetchShared(QStringLiteral("o"), QStringLiteral("d")));
    ASSERT_TRUE(latin.value);
    EXPECT_EQ(latin.value->annotations.value(0).title, QStringLiteral("Peñon"));
}

TEST(SharedArtifacts, OneBadMemberMakesTheWholeAnswerUnreadable)
{
    const QDateTime now(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    const char *point = R"({"id":"c","owner_user_id":"u","lng":1,"lat":2})";
    const char *route = R"({"id":"r","owner_user_id":"u"})";
    const QByteArray good = QByteArray("{\"annotations\":[") + point + "],\"routes\":[" + route + "]}";
    // The smallest valid items are accepted first, without title, time or waypoints. The failures
    // below can then be put down to the one thing each case changes.
    ASSERT_TRUE(SharedArtifacts::fromJson(*OrderedJson::parse(good), now));
    // Members that may be missing must still have the right type when present. Waypoint text that
    // is not JSON, such as "a,b", is an error, whereas JSON text of another kind merely gives an
    // empty list in the test above.
    const struct {
        const char *name;
        const char *json;
    } bad[] = {
        {"point without id", R"({"annotations":[{"owner_user_id":"u","lng":1,"lat":2}]})"},
        {"numeric id", R"({"annotations":[{"id":1,"owner_user_id":"u","lng":1,"lat":2}]})"},
        {"latitude as text", R"({"annotations":[{"id":"c","owner_user_id":"u","lng":1,"lat":"2"}]})"},
        {"no longitude", R"({"annotations":[{"id":"c","owner_user_id":"u","lat":2}]})"},
        {"point title a number", R"({"annotations":[{"id":"c","owner_user_id":"u","lng":1,"lat":2,"title":3}]})"},
        {"point not an object", R"({"annotations":["c"]})"},
        {"annotations not a list", R"({"annotations":{}})"},
        {"route without owner", R"({"routes":[{"id":"r"}]})"},
        {"route title a list", R"({"routes":[{"id":"r","owner_user_id":"u","title":[]}]})"},
        {"waypoint text not JSON", R"({"routes":[{"id":"r","owner_user_id":"u","waypoint_ids":"a,b"}]})"},
        {"routes a number", R"({"routes":5})"},
    };
    for (const auto &b : bad) {
        SCOPED_TRACE(b.name);
        // Fresh for each case, so a reason left over from the previous one cannot satisfy the
        // check.
        QString why;
        // The samples themselves are valid JSON, so the refusal comes from reading the members and
        // not from parsing.
        EXPECT_EQ(SharedArtifacts::fromJson(*OrderedJson::parse(QByteArray(b.json)), now, &why), std::nullopt);
        EXPECT_FALSE(why.isEmpty());
    }
}

TEST_F(BackendTest, IdsThatWouldChangeThePathAreEscaped)
{
    backend.clearRequests();
    answer(200, R"({"orgId":"o"})");
    // The slashes, "?", "=" and "#" are escaped, so the whole text stays one path segment and
    // neither a query nor a fragment begins. The two dots may stay because the segment is longer
    // than that.
    ASSERT_FALSE(settle(client->redeemInvite(QStringLiteral("../orgs/x?y=1#z"), QStringLiteral("d"))).error);
    ASSERT_EQ(backend.requestCount(), 1);
    EXPECT_EQ(backend.requests()[0].target, "/v1/invites/..%2Forgs%2Fx%3Fy%3D1%23z/redeem");
    // A dot segment cannot be written into a URL path without being resolved away: refused here.
    for (const char *dots : {".", ".."}) {
        // The exception arrives through the task like any other failure. Both an organisation id
        // and an invite code are tried, since each is placed in the path.
        EXPECT_TRUE(thrownAs<std::invalid_argument>(settle(client->fetchShared(QString::fromLatin1(dots), QStringLiteral("d"))).error));
        EXPECT_TRUE(thrownAs<std::invalid_argument>(
            settle(client->redeemInvite(QString::fromLatin1(dots), QStringLiteral("d"))).error));
    }
    // Still only the request from the first half: the refused ids never reached the server.
    EXPECT_EQ(backend.requestCount(), 1);
}

}  // namespace

namespace {

TEST_F(BackendTest, AStalledOrOversizedAnswerIsATransportFailure)
{
    // Valid JSON whose padding alone exceeds the limit, so nothing but the size can be the cause.
    answer(200, "{\"pad\":\"" + QByteArray(BackendApiClient::kMaxAnswerBytes + 16, 'a') + "\"}");
    auto big = settle(client->createInvite(QStringLiteral("org-1")));
    ASSERT_TRUE(big.done);
    EXPECT_TRUE(thrownAs<qf::CloudTransportError>(big.error));

    qf::test::StallingServer stall;
    // A second client for the stalling server; it borrows the same auth service and clock.
    BackendApiClient stalled(*auth, clock, stall.baseUrl());
    qf::test::Settled<QString> out;
    auto waiter = qf::test::settleInto(stalled.createInvite(QStringLiteral("org-1")), &out);
    ASSERT_TRUE(qf::test::waitUntil([&] { return stall.requests == 1; }));
    qf::test::waitUntil([] { return false; }, 100);  // the headers reach the client
    // Once the headers are in, further silence is bounded by the inactivity limit, and its expiry
    // has to look like any other timeout.
    qf::test::expectTimeoutAt(clock, BackendApiClient::kInactivityTimeoutMs, out, 50);
}

}  // namespace
