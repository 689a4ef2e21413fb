// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/tiles/terrain_dem_tile_service.h"
#include "core/data/services/tiles/tile_registries.h"
#include "tests/core/data/services/tiles/test_png.h"
#include "tests/core/data/services/tiles/tile_proxy_test_fixture.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <gtest/gtest.h>

namespace qf::test {
namespace {

using Response = FakeHttpServer::Response;

// An upstream that serves fixed bodies by path and 404 elsewhere, after an optional delay.
class DerivedTileTest : public TileProxyServerTest {
protected:
    // The handler captures this and looks into bodies, delays and hang at each request, so a test
    // fills or changes them after SetUp, even between two requests. The base SetUp comes first
    // because it makes the upstream listen and starts the proxy in front of it.
    void SetUp() override
    {
        TileProxyServerTest::SetUp();
        upstream.setHandler([this](const FakeHttpServer::Request &r) {
            Response answer = bodies.contains(r.path()) ? FakeHttpServer::text(200, bodies.value(r.path()), "image/png")
                                                        : FakeHttpServer::text(404, "none");
            // An entry in delays replaces delayMs for its path and is not added to it: with
            // delayMs at 0 and one path set to 500, that path waits 500 ms and the others answer
            // at once.
            answer.delayMs = delays.value(r.path(), delayMs);
            // Hang is applied last, so it wins over whatever body or 404 was chosen above.
            if (hang.contains(r.path()))
                answer.action = FakeHttpServer::Action::Hang;
            return answer;
        });
    }

    // The max-age of 300 sets a derived tile apart from one passed through unchanged, which the
    // server tests expect with 60. A route that fell back to the plain tile would fail here on
    // this header as well as on the body.
    static void expectDerived(const HttpResult &r, const QByteArray &body)
    {
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.body, body);
        EXPECT_EQ(r.headers.value("content-type"), "image/png");
        EXPECT_EQ(r.headers.value("access-control-allow-origin"), "*");
        EXPECT_EQ(r.headers.value("cache-control"), "max-age=300");
    }

    QHash<QString, QByteArray> bodies;
    QSet<QString> hang;
    int delayMs = 0;
    QHash<QString, int> delays;  // by path, over delayMs
};

// Each case sends 50 requests at once and then a single one, all of which must give the same
// bytes. The upstream total is checked after all five cases, so it also shows that different
// derivations of one source share its cached copy.
TEST_F(DerivedTileTest, DerivedTilesAreMadeOnceForSimultaneousRequestsAndThenServedFromTheCache)
{
    const QByteArray palette = solidTilePng(43, 0, 26, 255);  // a colour of the temperature palette
    const QByteArray uint16 = solidTilePng(128, 0, 0, 255);
    // Green follows the column, so the terrain tile is not one flat colour and a rendering that
    // mixed up columns would show.
    const QByteArray terrain = tilePng([](int x, int) { return std::array<std::uint8_t, 4>{1, std::uint8_t(x), 0, 255}; });
    bodies = {{QStringLiteral("/sst/3/2/1.png"), palette},
              {QStringLiteral("/sstu/3/2/1.png"), uint16},
              {QStringLiteral("/terrain/3/2/1.png"), terrain}};
    // The first fetch of a source stays open for 200 ms, which gives the other requests time to
    // arrive and join it. With an instant answer the later ones might just hit the cache and prove
    // nothing about sharing.
    delayMs = 200;
    const TileDecoder *sst = kTileDecoders.find(u"sst_f");
    const TileColorizer *ramp = kTileColorizers.find(u"sst_uint16");
    // The case table dereferences both pointers while it is being built, so a failed lookup has to
    // end the test here.
    ASSERT_TRUE(sst && ramp);
    // The expected bytes come from calling the renderers directly, so the test ties each route to
    // its renderer without pinning PNG bytes. "decoder wins" gives both decode and colorize and
    // expects the transcoded tile, although both mask bounds are valid.
    const struct {
        const char *name;
        QString target;
        std::optional<QByteArray> expected;
    } cases[] = {
        {"terrain", QStringLiteral("/terrain-dem/3/2/1.png?url=%1/terrain/3/2/1.png").arg(upstream.baseUrl()),
         TerrainDemTileService::renderTile(terrain)},
        {"transcoded", tileTarget(QStringLiteral("/sst/3/2/1.png")) + QStringLiteral("&decode=sst_f"),
         sst->transcode(palette)},
        {"colourised", tileTarget(QStringLiteral("/sstu/3/2/1.png")) + QStringLiteral("&colorize=sst_uint16&maskMin=40&maskMax=80"),
         ramp->colorize(uint16, 40, 80)},
        {"decoder wins", tileTarget(QStringLiteral("/sst/3/2/1.png")) + QStringLiteral("&colorize=sst_uint16&maskMin=40&maskMax=80&decode=sst_f"),
         sst->transcode(palette)},
        {"other window", tileTarget(QStringLiteral("/sstu/3/2/1.png")) + QStringLiteral("&colorize=sst_uint16&maskMin=50&maskMax=60"),
         ramp->colorize(uint16, 50, 60)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A renderer that gives no tile leaves the optional empty; stopping here keeps the
        // dereferences below valid.
        ASSERT_TRUE(c.expected.has_value());
        for (const HttpResult &r : httpGetAll(port, QList<QString>(50, c.target)))
            expectDerived(r, *c.expected);
        expectDerived(get(c.target), *c.expected);
    }
    // Cases 2 and 4 differ in nothing but their mask window, 40 to 80 against 50 to 60. If both
    // windows gave equal bytes, the test could not tell whether the bounds are part of what a
    // cached tile is looked up by.
    EXPECT_NE(*cases[2].expected, *cases[4].expected);
    EXPECT_EQ(upstream.requestCount(), 3);  // each source once, whatever is made of it
    EXPECT_EQ(server->pendingWorkCount(), 0);
}

// One 512-pixel source goes through both the terrain and the colorize route, and each result is
// decoded again to measure it. The source path holds no tile coordinates: the address is taken
// from url, whatever z/x/y the route names.
TEST_F(DerivedTileTest, SourcesOfAnySizeGiveTilesOfTheirSize)
{
    // A 512-pixel terrain host: 3-D terrain must not disappear.
    RgbaImage big = RgbaImage::transparent(512, 512);
    for (int y = 0; y < 512; ++y) {
        for (int x = 0; x < 512; ++x) {
            // Red is 1 in columns 0 to 255 and 0 from 256 on, so the two halves of the source
            // differ.
            const std::array<std::uint8_t, 4> px{std::uint8_t(x < 256 ? 1 : 0), 2, 3, 255};
            std::copy(px.begin(), px.end(), big.pixel(x, y));
        }
    }
    bodies = {{QStringLiteral("/terrain/512.png"), *encodePng(big)}};
    const QString targets[] = {
        QStringLiteral("/terrain-dem/3/2/1.png?url=%1/terrain/512.png").arg(upstream.baseUrl()),
        tileTarget(QStringLiteral("/terrain/512.png")) + QStringLiteral("&colorize=sst_uint16&maskMin=40&maskMax=80"),
    };
    for (const QString &target : targets) {
        SCOPED_TRACE(target.toStdString());
        const HttpResult r = get(target);
        // The checks from here to the decoded image are assertions because an error body is no
        // PNG, and the size checks dereference the image.
        ASSERT_EQ(r.status, 200);
        const auto image = decodePng(r.body);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, 512);
        EXPECT_EQ(image->height, 512);
    }
}

// The upstream answers 200 with bytes that are no PNG, so the fetch succeeds and it is the making
// of the tile that fails. Each route has its own 404 text, and the second round must give the same
// answer as the first.
TEST_F(DerivedTileTest, TilesThatCannotBeMadeAnswer404AndAreTriedAgain)
{
    bodies = {{QStringLiteral("/junk.png"), "not a png"}};
    const QString junk = upstream.baseUrl() + QStringLiteral("/junk.png");
    const struct {
        QString target;
        QByteArray text;
    } cases[] = {
        {QStringLiteral("/terrain-dem/1/0/0.png?url=") + junk, "No terrain DEM tile available"},
        {QStringLiteral("/tiles/1/0/0.png?decode=sst_f&url=") + junk, "No transcoded tile available"},
        {QStringLiteral("/tiles/1/0/0.png?colorize=sst_f&maskMin=1&maskMax=2&url=") + junk, "No colorized tile available"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        for (int round = 0; round < 2; ++round) {
            const HttpResult r = get(c.target);
            EXPECT_EQ(r.status, 404);
            EXPECT_EQ(r.body, c.text);
            // Error answers carry no CORS header, unlike the tiles checked by expectDerived.
            EXPECT_FALSE(r.headers.contains("access-control-allow-origin"));
        }
    }
    EXPECT_EQ(server->pendingWorkCount(), 0);
    // Three targets in two rounds make six requests, yet the junk is fetched once: a source is
    // kept even when no tile can be made from it.
    EXPECT_EQ(upstream.requestCount(), 1);  // the source itself is cached
}

// Productivity tiles over three dated sources at tile 2/1/1 (the western North Atlantic).
class ProductivityRouteTest : public DerivedTileTest {
protected:
    // About 25 °C, 0.2 mg/m³ and an aggregation index of 0.8: good water for the species.
    void serveDay(const QString &day)
    {
        // Each number goes into the red channel of its source's tile, while green takes the
        // column, so neighbouring pixels differ slightly around the conditions named above.
        const std::pair<QString, std::uint8_t> sources[] = {
            {QStringLiteral("sst"), 198}, {QStringLiteral("chl"), 136}, {QStringLiteral("agg"), 204}};
        for (const auto &[source, high] : sources) {
            // The init-capture copies high under its own name because a structured binding cannot
            // be captured directly before C++20.
            const QByteArray tile = tilePng([high = high](int x, int) {
                return std::array<std::uint8_t, 4>{high, std::uint8_t(x), 0, 255};
            });
            // A day needs both tiles of each source: 0/0/0 is what the date probe asks for, 2/1/1
            // is what the rendering reads. That makes six bodies a day; without 0/0/0 the day
            // counts as not published.
            bodies.insert(QStringLiteral("/%1/%2/0/0/0.png").arg(source, day), tile);
            bodies.insert(QStringLiteral("/%1/%2/2/1/1.png").arg(source, day), tile);
        }
    }

    // The day asked for is fixed at 20260615, whichever day serveDay has put up; this is how tests
    // make the proxy fall back. The __Z__, __X__ and __Y__ markers are sent as they are, for the
    // proxy to fill in. A non-empty extra makes a different request key over the same sources.
    QString target(const QString &extra = {}) const
    {
        QString t = QStringLiteral("/productivity/2/1/1.png?fish=yellowfin");
        for (const QString &source : {QStringLiteral("sst"), QStringLiteral("chl"), QStringLiteral("agg")})
            t += QStringLiteral("&%1=%2/%1/20260615/__Z__/__X__/__Y__.png").arg(source, upstream.baseUrl());
        return t + extra;
    }
};

TEST_F(ProductivityRouteTest, SimultaneousRequestsShareOneRenderingAndItsSourceFetches)
{
    serveDay(QStringLiteral("20260615"));
    delayMs = 100;
    const QList<HttpResult> results = httpGetAll(port, QList<QString>(50, target()));
    // The first body becomes the reference for the other 49, so it has to be a real tile before
    // anything is compared with it.
    ASSERT_EQ(results[0].status, 200);
    for (const HttpResult &r : results)
        expectDerived(r, results[0].body);
    EXPECT_EQ(upstream.requestCount(), 6);  // three date probes at 0/0/0, three tiles
    // The keys of bodies are the six served paths. Six requests in total with one on each of them
    // leaves no room for a request to any other path.
    for (const QString &path : bodies.keys())
        EXPECT_EQ(upstream.requestCount(path), 1) << path.toStdString();

    expectDerived(get(target()), results[0].body);  // cached
    const HttpResult data = get(target(QStringLiteral("&mode=data")));  // another key, same sources
    EXPECT_EQ(data.status, 200);
    EXPECT_NE(data.body, results[0].body);
    EXPECT_EQ(upstream.requestCount(), 6);
    EXPECT_EQ(server->pendingWorkCount(), 0);
}

// The tile made from the day before must be kept at 30 minutes and made again at 61, counted on
// the fake clock from the first request.
TEST_F(ProductivityRouteTest, AnEarlierDayIsLookedUpAgainAfterAnHour)
{
    serveDay(QStringLiteral("20260614"));  // the asked-for day is not published yet
    const HttpResult early = get(target());
    EXPECT_EQ(early.status, 200);
    EXPECT_EQ(upstream.requestCount(QStringLiteral("/sst/20260614/2/1/1.png")), 1);

    serveDay(QStringLiteral("20260615"));
    clock.advance(30 * 60 * 1000);
    // The new day is already served at this point, so the unchanged body and the count of 0 below
    // show that no new lookup took place.
    EXPECT_EQ(get(target()).body, early.body);  // still the tile of the day before
    EXPECT_EQ(upstream.requestCount(QStringLiteral("/sst/20260615/2/1/1.png")), 0);

    // 30 and 31 minutes add up to 61, just past the hour.
    clock.advance(31 * 60 * 1000);
    EXPECT_EQ(get(target()).status, 200);  // made again, from the new day
    EXPECT_EQ(upstream.requestCount(QStringLiteral("/sst/20260615/2/1/1.png")), 1);
}

TEST_F(ProductivityRouteTest, ConcurrentTilesShareOneDateResolution)
{
    // The asked-for day is missing, so each source probes back a day; the first tile's own
    // source tiles are slow, and a second tile comes while the first still waits for them.
    serveDay(QStringLiteral("20260614"));
    // Only the 2/1/1 tiles are slow. The probes keep the default delay of 0, so the dates are
    // found quickly and the first rendering then stays open for about 500 ms.
    for (const QString &source : {QStringLiteral("sst"), QStringLiteral("chl"), QStringLiteral("agg")})
        delays.insert(QStringLiteral("/%1/20260614/2/1/1.png").arg(source), 500);
    QNetworkAccessManager client;
    QNetworkReply *second = nullptr;
    // The second request starts from inside the first one's wait, as soon as the sst tile is asked
    // for. The check on second makes this happen once, although the signal fires for every
    // upstream request. With mode=data it has a key of its own, so it cannot simply join the first
    // rendering and has to need the dates itself.
    QObject::connect(&upstream, &FakeHttpServer::requestReceived, &upstream, [&] {
        if (second || upstream.requestCount(QStringLiteral("/sst/20260614/2/1/1.png")) == 0)
            return;
        second = client.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)
                                                 + target(QStringLiteral("&mode=data")))));
    });
    EXPECT_EQ(get(target()).status, 200);
    ASSERT_TRUE(second);
    // get returns with the first answer, while the second reply may still be on its way, so it is
    // waited for separately.
    ASSERT_TRUE(waitUntil([&] { return second->isFinished(); }));
    EXPECT_EQ(second->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    delete second;
    for (const QString &source : {QStringLiteral("sst"), QStringLiteral("chl"), QStringLiteral("agg")}) {
        SCOPED_TRACE(source.toStdString());
        // The probe for the missing day is the one that both tiles need and that answers 404. One
        // request for each source shows that the second tile used the first one's finding.
        EXPECT_EQ(upstream.requestCount(QStringLiteral("/%1/20260615/0/0/0.png").arg(source)), 1);
    }
    EXPECT_EQ(server->pendingWorkCount(), 0);
}

TEST_F(ProductivityRouteTest, MissingOrSilentSourcesAnswer404WithNothingLeftPending)
{
    serveDay(QStringLiteral("20260615"));
    // The agg probe at 0/0/0 stays, so the date still resolves and the failure comes from the tile
    // itself. One missing source is enough to give up the whole tile.
    bodies.remove(QStringLiteral("/agg/20260615/2/1/1.png"));
    EXPECT_EQ(get(target()).body, "No productivity data available");

    // The path has had no body since the removal above, but hang wins over the 404, so the same
    // source now stays silent.
    hang.insert(QStringLiteral("/agg/20260615/2/1/1.png"));
    QObject::connect(&upstream, &FakeHttpServer::requestReceived, &upstream, [this] {
        // Time-outs run on the fake clock and would not come by themselves. The advance of 12000
        // ms is well beyond the 5000 ms upstream time-out, and the zero timer puts it off until
        // the signal's emission has returned.
        QTimer::singleShot(0, &upstream, [this] { clock.advance(12000); });
    }, Qt::SingleShotConnection);
    const HttpResult timedOut = get(target(QStringLiteral("&mode=data")));
    EXPECT_EQ(timedOut.status, 404);
    EXPECT_EQ(timedOut.body, "No productivity data available");
    EXPECT_EQ(server->pendingWorkCount(), 0);
}

}  // namespace
}  // namespace qf::test
