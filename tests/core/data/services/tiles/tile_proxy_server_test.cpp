// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/tiles/tile_proxy_server.h"

#include "tests/core/data/services/tiles/http_test_client.h"
#include "tests/core/data/services/tiles/tile_proxy_test_fixture.h"
#include "tests/support/test_util.h"

#include <QTimer>

#include <gtest/gtest.h>

namespace qf::test {
namespace {

using Response = FakeHttpServer::Response;

// Each row must be turned down before anything is fetched, which the single count of 0 at the end
// proves for the whole table. The last two rows are unknown routes and answer 404 instead of 400.
TEST_F(TileProxyServerTest, BadRequestsAnswer400AndFetchNothing)
{
    // This address is on the allow list, so rows that use it fail for the reason their text names
    // and not because of the host.
    const QString ok = upstream.baseUrl() + QStringLiteral("/sst/1/0/0.png");
    const QString src = upstream.baseUrl() + QStringLiteral("/sst/20260615/__Z__/__X__/__Y__.png");
    // One arg call replaces every %1, so the three sources share one address. The result is a
    // valid request, to which a row adds a dem on a host that is not allowed.
    const QString prod = QStringLiteral("/productivity/3/1/2.png?sst=%1&chl=%1&agg=%1&fish=yellowfin").arg(src);
    const struct {
        QString target;
        int status;
        QByteArray body;
    } cases[] = {
        {QStringLiteral("/tiles/1/0/0.png"), 400, "Bad Request: Missing URL parameter"},
        {QStringLiteral("/tiles/1/0/0.png?url="), 400, "Bad Request: Missing URL parameter"},
        {QStringLiteral("/tiles/25/0/0.png?url=") + ok, 400, "Bad Request: invalid tile coords"},
        {QStringLiteral("/tiles/2/4/0.png?url=") + ok, 400, "Bad Request: invalid tile coords"},
        {QStringLiteral("/tiles/2/0/-1.png?url=") + ok, 400, "Bad Request: invalid tile coords"},
        {QStringLiteral("/tiles/z/0/0.png?url=") + ok, 400, "Bad Request: invalid tile coords"},
        {QStringLiteral("/tiles/1/0/0.png?url=http://127.0.0.1:1/sst/1/0/0.png"), 400,
         "Bad Request: upstream host not allowed"},
        {QStringLiteral("/tiles/1/0/0.png?url=file:///etc/passwd"), 400, "Bad Request: upstream host not allowed"},
        {QStringLiteral("/tiles/1/0/0.png?url=ftp://127.0.0.1:%1/x").arg(upstream.port()), 400,
         "Bad Request: upstream host not allowed"},
        {QStringLiteral("/tiles/1/0/0.png?url=http://localhost:%1/x").arg(upstream.port()), 400,
         "Bad Request: upstream host not allowed"},
        {QStringLiteral("/tiles/1/0/0.png?url=") + ok + QStringLiteral("&decode="), 400,
         "Bad Request: unknown decoder \"\""},
        {QStringLiteral("/tiles/1/0/0.png?url=") + ok + QStringLiteral("&colorize=nope&maskMin=1&maskMax=2"), 400,
         "Bad Request: unknown colorizer \"nope\""},
        {QStringLiteral("/terrain-dem/1/0/0.png?url="), 400, "Bad Request: Missing URL parameter"},
        {QStringLiteral("/terrain-dem/1/0/0.png?url=http://127.0.0.1:1/t.png"), 400,
         "Bad Request: upstream host not allowed"},
        {QStringLiteral("/productivity/3/x/2.png?sst=%1&chl=%1&agg=%1&fish=yellowfin").arg(src), 400,
         "Bad Request: invalid tile coords"},
        {QStringLiteral("/productivity/3/1/2.png?sst=%1&chl=%1&fish=yellowfin").arg(src), 400,
         "Bad Request: missing source parameters"},
        {QStringLiteral("/productivity/3/1/2.png?sst=%1&chl=%1&agg=%1&fish=Yellowfin").arg(src), 400,
         "Bad Request: unknown fish id"},
        {prod + QStringLiteral("&dem=http://127.0.0.1:1/__Z__/__X__/__Y__.png"), 400,
         "Bad Request: upstream host not allowed"},
        {QStringLiteral("/nothing"), 404, "Not Found"},
        {QStringLiteral("/tiles/1/0/0?url=") + ok, 404, "Not Found"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        const HttpResult r = get(c.target);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.body, c.body);
        EXPECT_FALSE(r.headers.contains("access-control-allow-origin"));
    }
    EXPECT_EQ(upstream.requestCount(), 0);
}

// The content type follows the route's extension and not the upstream's answer, since the body is
// the same text each time. The extension is matched without regard to case here (MVT), and webp
// falls back to a plain octet stream.
TEST_F(TileProxyServerTest, PassesUpstreamTilesThroughTheCache)
{
    upstream.setHandler([](const FakeHttpServer::Request &) { return FakeHttpServer::text(200, "tile-bytes"); });
    const struct {
        QString ext;
        QByteArray type;
    } cases[] = {
        {QStringLiteral("png"), "image/png"},
        {QStringLiteral("pbf"), "application/x-protobuf"},
        {QStringLiteral("MVT"), "application/x-protobuf"},
        {QStringLiteral("jpeg"), "image/jpeg"},
        {QStringLiteral("jpg"), "image/jpeg"},
        {QStringLiteral("webp"), "application/octet-stream"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ext.toStdString());
        // The extension is part of the upstream path too, so each case has a source of its own and
        // cannot be answered from the cache entry of another.
        const QString target = tileTarget(QStringLiteral("/sst/2/1/1.") + c.ext, c.ext);
        for (int round = 0; round < 2; ++round) {  // the second comes from the cache
            const HttpResult r = get(target);
            EXPECT_EQ(r.status, 200);
            EXPECT_EQ(r.body, "tile-bytes");
            EXPECT_EQ(r.headers.value("content-type"), c.type);
            EXPECT_EQ(r.headers.value("access-control-allow-origin"), "*");
            EXPECT_EQ(r.headers.value("cache-control"), "max-age=60");
        }
    }
    // Six extensions in two rounds are twelve requests, of which the six first ones reach the
    // upstream.
    EXPECT_EQ(upstream.requestCount(), static_cast<int>(std::size(cases)));
}

// A bound that is no number, such as "warm", counts like a missing one. The body "raw" is no PNG,
// so a colorizer that ran after all would lead to a 404 and not to these bytes with the plain
// max-age of 60.
TEST_F(TileProxyServerTest, ColorizeWithoutBothBoundsPassesTheTileThrough)
{
    upstream.setHandler([](const FakeHttpServer::Request &) { return FakeHttpServer::text(200, "raw"); });
    for (const QString &query : {QStringLiteral("&colorize=sst_f&maskMin=3"),
                                 QStringLiteral("&colorize=sst_f&maskMin=3&maskMax=warm")}) {
        SCOPED_TRACE(query.toStdString());
        const HttpResult r = get(tileTarget(QStringLiteral("/sst/2/1/1.png")) + query);
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.body, "raw");
        EXPECT_EQ(r.headers.value("cache-control"), "max-age=60");
    }
}

// An upstream 404 becomes an empty 204 for pbf, while the same 404 for png is a failed fetch with
// 503. This comparison is case-sensitive, so PBF gives 503, unlike the content type, which takes
// MVT in capitals. In the "reset" and "time-out" rows the 200 does not count, because the action
// decides what happens.
TEST_F(TileProxyServerTest, UpstreamFailuresAnswerWithoutLeavingPendingWork)
{
    const struct {
        const char *name;
        Response response;
        QString ext;
        int status;
        bool advanceToTimeout;
    } cases[] = {
        {"500", FakeHttpServer::text(500, "boom"), QStringLiteral("png"), 503, false},
        {"reset", Response{200, {}, {}, 0, FakeHttpServer::Action::Reset}, QStringLiteral("png"), 503, false},
        {"time-out", Response{200, {}, {}, 0, FakeHttpServer::Action::Hang}, QStringLiteral("png"), 503, true},
        {"404 png", FakeHttpServer::text(404, "no"), QStringLiteral("png"), 503, false},
        {"404 pbf", FakeHttpServer::text(404, "no"), QStringLiteral("pbf"), 204, false},
        {"404 PBF", FakeHttpServer::text(404, "no"), QStringLiteral("PBF"), 503, false},
    };
    // The number gives each row its own upstream path, /sst/3/1/0 and so on, so no row depends on
    // what the cache keeps from an earlier one.
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        upstream.setHandler([&c](const FakeHttpServer::Request &) { return c.response; });
        // Cleared for each row, so that the 1 and 0 expected below belong to this fetch alone.
        announcements.clear();
        // The advance equals the configured 5000 ms exactly, so the time-out has to fire when its
        // limit is reached, not just after it.
        if (c.advanceToTimeout) {
            // Moves the fake clock past the fetch time-out once the request waits upstream.
            QObject::connect(&upstream, &FakeHttpServer::requestReceived, &upstream,
                             [this] { QTimer::singleShot(0, &upstream, [this] { clock.advance(kUpstreamTimeoutMs); }); },
                             Qt::SingleShotConnection);
        }
        const HttpResult r = get(tileTarget(QStringLiteral("/sst/3/1/%1.").arg(n++) + c.ext, c.ext));
        EXPECT_EQ(r.status, c.status);
        EXPECT_FALSE(r.headers.contains("access-control-allow-origin"));
        if (c.status == 503) {
            EXPECT_EQ(r.headers.value("retry-after"), "5");
            EXPECT_EQ(r.body, "Service Unavailable: upstream tile fetch failed");
        } else {
            EXPECT_TRUE(r.body.isEmpty());
        }
        // A failed fetch has to leave the count just like a successful one, and announce both its
        // start and its end. A failure path that skipped this would keep the in-flight count above
        // 0.
        EXPECT_EQ(server->pendingWorkCount(), 0);
        EXPECT_EQ(announcements, (QList<int>{1, 0}));
    }
}

TEST_F(TileProxyServerTest, SimultaneousRequestsShareOneUpstreamFetch)
{
    upstream.setHandler([](const FakeHttpServer::Request &) {
        Response r = FakeHttpServer::text(200, "shared");
        // The 300 ms hold the first fetch open while the other 49 requests come in; without them,
        // late ones could be served from the cache and the count of 1 would prove less.
        r.delayMs = 300;
        return r;
    });
    const QList<HttpResult> results = httpGetAll(port, QList<QString>(50, tileTarget(QStringLiteral("/sst/4/3/2.png"))));
    for (const HttpResult &r : results) {
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.body, "shared");
    }
    EXPECT_EQ(upstream.requestCount(), 1);
    // Only the request that started the fetch announces; the others joined it.
    EXPECT_EQ(announcements, (QList<int>{1, 0}));
}

// A stale tile is answered at once from the cache and the new one is fetched behind it. The test
// looks at the tile fresh, stale during the refresh, and fresh again, with two upstream requests
// in all.
TEST_F(TileProxyServerTest, StaleTileIsServedWhileOneRefreshRuns)
{
    int served = 0;
    upstream.setHandler([&served](const FakeHttpServer::Request &) {
        // served is raised in this line and read again for the delay. First request: 0 gives
        // "old", served becomes 1, no delay. Second: "new", served becomes 2, delay 300 ms.
        // Swapping the two lines would leave the refresh undelayed.
        Response r = FakeHttpServer::text(200, served++ == 0 ? "old" : "new");
        r.headers.append(qMakePair(QByteArray("Cache-Control"), QByteArray("max-age=3600")));
        r.delayMs = served > 1 ? 300 : 0;
        return r;
    });
    const QString target = tileTarget(QStringLiteral("/sst/5/3/2.png"));
    EXPECT_EQ(get(target).headers.value("cache-control"), "max-age=60");
    // Two hours are 7200 s against the 3600 s the upstream allowed, so the tile is stale.
    clock.setNow(clock.now().addSecs(2 * 3600));

    const QList<HttpResult> during = httpGetAll(port, {target});
    ASSERT_EQ(during.size(), 1);
    EXPECT_EQ(during[0].body, "old");
    // A stale tile is given out for one second only, so that the client soon asks again and gets
    // the refreshed one.
    EXPECT_EQ(during[0].headers.value("cache-control"), "max-age=1");
    const HttpResult again = get(target);  // the refresh is still waiting upstream
    EXPECT_EQ(again.body, "old");
    EXPECT_EQ(upstream.requestCount(), 2);

    // The stale answers have long been sent, so the count falling to 0 is the sign that the
    // refresh has ended. Asking earlier could still give "old".
    ASSERT_TRUE(waitUntil([&] { return server->inFlightCount() == 0; }));
    const HttpResult fresh = get(target);
    EXPECT_EQ(fresh.body, "new");
    EXPECT_EQ(fresh.headers.value("cache-control"), "max-age=60");
    EXPECT_EQ(upstream.requestCount(), 2);
}

// A fetch at zoom 0 is counted while it runs but its start is not announced, so a listener sees
// only the closing 0. Fetches at other zooms in these tests announce 1 and then 0.
TEST_F(TileProxyServerTest, ZoomZeroFetchesCountSilentlyButTheLastEndAnnouncesZero)
{
    upstream.setHandler([](const FakeHttpServer::Request &) {
        Response r = FakeHttpServer::text(200, "probe");
        r.delayMs = 200;
        return r;
    });
    bool sawCount = false;
    // The count is read when the request reaches the upstream, which the 200 ms delay keeps open.
    // After get has returned it would be too late to see it.
    QObject::connect(&upstream, &FakeHttpServer::requestReceived, &upstream,
                     [&] { sawCount = server->inFlightCount() == 1; });
    // Written out because tileTarget would put the route at its default 3/2/1, and this test needs
    // zoom 0.
    const HttpResult r = get(QStringLiteral("/tiles/0/0/0.png?url=") + upstream.baseUrl() + QStringLiteral("/sst/0/0/0.png"));
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(sawCount);
    EXPECT_EQ(announcements, (QList<int>{0}));
}

// The second server opens the same cache folder and may listen on another port, which get picks up
// from the fixture. The upstream stays the same and sees one request for both answers.
TEST_F(TileProxyServerTest, CachedTilesOutliveTheServer)
{
    upstream.setHandler([](const FakeHttpServer::Request &) { return FakeHttpServer::text(200, "kept"); });
    const QString target = tileTarget(QStringLiteral("/sst/6/5/4.png"));
    EXPECT_EQ(get(target).body, "kept");
    restartServer();
    EXPECT_EQ(get(target).body, "kept");
    EXPECT_EQ(upstream.requestCount(), 1);
}

TEST_F(TileProxyServerTest, EndingTheServerEndsItsPendingWork)
{
    upstream.setHandler([](const FakeHttpServer::Request &) { return Response{200, {}, {}, 0, FakeHttpServer::Action::Hang}; });
    QList<QString> targets;
    // Each target has its own source path. Equal ones would join in one fetch, and the count of 5
    // awaited below would not be reached.
    for (int i = 0; i < 5; ++i)
        targets.append(tileTarget(QStringLiteral("/sst/7/1/%1.png").arg(i)));
    QObject::connect(&upstream, &FakeHttpServer::requestReceived, &upstream, [&] {
        // The server goes once all five fetches wait upstream. The zero timer lets the signal
        // return first, and its context is the upstream, which outlives the server.
        if (upstream.requestCount() == 5)
            QTimer::singleShot(0, &upstream, [this] { server.reset(); });
    });
    const QList<HttpResult> results = httpGetAll(port, targets);
    for (const HttpResult &r : results)
        EXPECT_EQ(r.status, 0);  // closed unanswered; leak checks show no coroutine left behind
}

}  // namespace
}  // namespace qf::test
