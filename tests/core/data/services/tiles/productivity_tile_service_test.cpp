// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/models/fish_base_data.h"
#include "core/data/services/tiles/productivity_tile_service.h"
#include "core/data/services/tiles/terrain_dem_tile_service.h"

#include "tests/core/data/services/tiles/test_png.h"
#include "tests/support/test_util.h"

#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

#include <QMap>

#include <cmath>
#include <numbers>

namespace qf {
namespace {

using Px = std::array<std::uint8_t, 4>;

// Checks the habitat score tiles and the terrain tiles they draw on, at three levels. The pixel
// tests hand ready-made images to renderPixels. The tile tests run the whole service against a
// fake upstream that records each request, so they can check which dates, zooms and elevation
// tiles were asked for and how often. The remaining tests cover the cache signature and the
// clamping of terrain below sea level. An input code fills the red and green channels, high byte
// first, and alpha 255 marks it as present.
Px uint16Px(int code)
{
    return {std::uint8_t(code >> 8), std::uint8_t(code & 255), 0, 255};
}

// Terrain-RGB pixel of a productivity depth (the source's own datum: depth = 6000 m - height).
Px depthPx(double depthM)
{
    // Terrain-RGB stores (height + 10000) * 10, and with height = 6000 - depth that is 160000 - 10
    // * depth. A depth of 100 m becomes code 159000, and 3000 m becomes 130000.
    const auto code = std::uint32_t(std::lround(160000 - 10 * depthM));
    return {std::uint8_t(code >> 16), std::uint8_t(code >> 8 & 255), std::uint8_t(code & 255), 255};
}

// Scores 1 wherever aggregation is saturated and 0.5 where it is 0: temperature and
// chlorophyll always ideal, no depth limit.
HabitatEnvelope neutralEnvelope()
{
    HabitatEnvelope e;
    e.sstTypicalMinC = -100;
    e.sstIdealMinC = 0;
    e.sstIdealMaxC = 0;
    e.sstTypicalMaxC = 100;
    e.chlTypicalMinMgPerM3 = 1e-6;
    e.chlIdealMinMgPerM3 = 1e-5;
    e.chlIdealMaxMgPerM3 = 100;
    e.chlTypicalMaxMgPerM3 = 1000;
    // Far below any depth used here, so the depth check lets each of them pass.
    e.bottomDepthMinM = -1e9;
    // The smoothing curve in the score maps 0.5 to itself, so the floor can be read straight from
    // the pixel; a floor of 0.6 would show as 0.648.
    e.aggregationFloor = 0.5;
    return e;
}

// Owns the source images for a render. sst, chl and agg start as uniform tiles with data
// everywhere, and depth is absent unless a test sets it.
struct Sources {
    RgbaImage sst = test::tileImage([](int, int) { return uint16Px(40000); });
    RgbaImage chl = test::tileImage([](int, int) { return uint16Px(30000); });
    RgbaImage agg = test::tileImage([](int, int) { return uint16Px(65535); });
    std::optional<RgbaImage> depth;

    // The result holds bare pointers into this object, which must outlive the render. By default
    // the depth tile doubles as the structure tile, as the service does where both come from the
    // same zoom.
    ProductivityTileInputs inputs(bool structure = true) const
    {
        ProductivityTileInputs in{&sst, &chl, &agg, depth ? &*depth : nullptr, nullptr};
        if (structure)
            in.structure = in.depth;
        return in;
    }
};

Px at(const RgbaImage &image, int x, int y)
{
    const std::uint8_t *p = image.pixel(x, y);
    return {p[0], p[1], p[2], p[3]};
}

// The pixel of tile (z, x, y) whose centre is nearest to a point.
std::pair<int, int> pixelAt(int z, int x, int y, double lat, double lon)
{
    // Web Mercator: n tiles on each axis, with fx and fy as the position in tiles from the top
    // left corner of the world. The fraction inside the tile times 256 gives the pixel, cut down
    // to a whole number.
    const double n = std::ldexp(1.0, z);
    const double fx = (lon + 180) / 360 * n;
    const double fy = (1 - std::asinh(std::tan(lat * std::numbers::pi / 180)) / std::numbers::pi) / 2 * n;
    return {int((fx - x) * 256), int((fy - y) * 256)};
}

TEST(ProductivityPixels, ModesAndMissingValues)
{
    // Data mode writes the score as a 16-bit code in red and green: 1 gives 255, 255 and 0.5 gives
    // code 32768, so 128, 0. Display mode gives a colour with alpha 217, and an unknown mode falls
    // back to it.
    const struct {
        const char *name;
        int aggCode;
        const char16_t *mode;
        Px expected;
    } cases[] = {
        {"full score as data", 65535, u"data", {255, 255, 0, 255}},
        {"full score for display", 65535, u"visual", {240, 249, 33, 217}},
        {"half score for display", 0, u"visual", {203, 70, 121, 217}},
        {"half score as data", 0, u"data", {128, 0, 0, 255}},
        {"any other mode is display", 65535, u"", {240, 249, 33, 217}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Sources s;
        s.agg = test::tileImage([&](int, int) { return uint16Px(c.aggCode); });
        // The left half has no temperature.
        s.sst = test::tileImage([](int x, int) { return x < 128 ? Px{9, 9, 9, 0} : uint16Px(40000); });
        // The tile address is passed as x, y, z, while pixelAt above takes z first.
        const auto image = ProductivityTileService::renderPixels(s.inputs(), c.mode, neutralEnvelope(),
                                                                 u"yellowfin", 1, 3, 3);
        ASSERT_TRUE(image);
        // Column 200 lies in the half with a temperature and column 20 in the half without, which
        // must come out fully transparent.
        EXPECT_EQ(at(*image, 200, 100), c.expected);
        EXPECT_EQ(at(*image, 20, 100), (Px{0, 0, 0, 0}));
    }
}

// The sources have data everywhere, so a transparent pixel here comes from the inland water mask
// or the species' range. A tile wholly outside the range gives no image at all, while a tile that
// straddles its edge is masked pixel by pixel.
TEST(ProductivityPixels, InlandWaterAndSpeciesRange)
{
    const Sources s;
    const auto lakes = ProductivityTileService::renderPixels(s.inputs(), u"data", neutralEnvelope(),
                                                             u"yellowfin", 16, 22, 6);
    ASSERT_TRUE(lakes);
    // The first point is in Lake Superior and must be cleared. The second is on land south of it
    // and keeps its score: the mask covers the lakes, not land.
    const auto [lakeX, lakeY] = pixelAt(6, 16, 22, 47.5, -88);
    const auto [shoreX, shoreY] = pixelAt(6, 16, 22, 45.5, -89.5);
    EXPECT_EQ(at(*lakes, lakeX, lakeY)[3], 0);
    EXPECT_EQ(at(*lakes, shoreX, shoreY)[3], 255);
    const auto caspian = ProductivityTileService::renderPixels(s.inputs(), u"visual", neutralEnvelope(),
                                                               u"yellowfin", 4, 5, 4);
    const auto [seaX, seaY] = pixelAt(4, 4, 5, 42, 50);
    EXPECT_EQ(at(*caspian, seaX, seaY)[3], 0);

    // The southern bluefin lives between 60 S and the equator.
    EXPECT_FALSE(ProductivityTileService::renderPixels(s.inputs(), u"data", neutralEnvelope(),
                                                       u"bluefinSouthern", 1, 1, 3));
    // Tile 2/1/2 reaches from the equator to about 66.5 S, so it crosses the 60 S limit. The
    // second species, rendered from the same inputs, shows that the cut comes from the range and
    // not from the sources.
    for (const char16_t *fish : {u"bluefinSouthern", u"yellowfin"}) {
        SCOPED_TRACE(QString::fromUtf16(fish).toStdString());
        const auto south = ProductivityTileService::renderPixels(s.inputs(), u"data", neutralEnvelope(),
                                                                 fish, 1, 2, 2);
        ASSERT_TRUE(south);
        // The first letter tells the two species apart: just the one beginning with b is cut in
        // this tile.
        const bool ranged = fish[0] == u'b';
        EXPECT_EQ(at(*south, 10, 0)[3], 255);                 // about 0.4 S
        EXPECT_EQ(at(*south, 10, 255)[3], ranged ? 0 : 255);  // about 66 S
    }
}

TEST(ProductivityPixels, BottomStructure)
{
    const auto flat = [](double depth) { return test::tileImage([=](int, int) { return depthPx(depth); }); };
    // A flat shallow bottom scales the score by the structure floor 0.8: code 52428 is 0xCCCC, so
    // 204 in red and green. The rugged row alternates 100 and 400 m by column. A structure tile is
    // passed at zoom 4 too, so that row shows it being ignored. With a minimum depth of 200 m, 100
    // m clears the pixel and 250 m keeps it.
    const struct {
        const char *name;
        int z;
        RgbaImage depth;
        double depthMin;
        Px expected;
    } cases[] = {
        {"flat shallow bottom keeps the floor", 5, flat(100), -1e9, {204, 204, 0, 255}},  // 0.8
        {"rugged shallow bottom keeps the score", 5,
         test::tileImage([](int x, int) { return depthPx(x % 2 ? 100 : 400); }), -1e9, {255, 255, 0, 255}},
        {"deep water is never damped", 5, flat(3000), -1e9, {255, 255, 0, 255}},
        {"no structure below zoom 5", 4, flat(100), -1e9, {255, 255, 0, 255}},
        {"too shallow for the species", 5, flat(100), 200, {0, 0, 0, 0}},
        {"deep enough for the species", 4, flat(250), 200, {255, 255, 0, 255}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Sources s;
        s.depth = c.depth;
        HabitatEnvelope e = neutralEnvelope();
        e.bottomDepthMinM = c.depthMin;
        const auto image = ProductivityTileService::renderPixels(s.inputs(), u"data", e, u"mahi", 3, 12, c.z);
        ASSERT_TRUE(image);
        EXPECT_EQ(at(*image, 100, 100), c.expected);
    }
}

// Serves source tiles by name; dated folders listed in `missing` have no tile 0/0/0.
struct FakeUpstream {
    QMap<QString, QByteArray> tiles;
    QStringList missing;
    int delayMs = 0;
    // Date probes are recorded along with the tile requests, so tests can count both.
    QList<ProductivitySourceRequest> requests;

    ProductivityFetch fetch()
    {
        // The function holds a pointer to this object, which has to stay in place until the render
        // has finished.
        return [this](ProductivitySourceRequest r) { return serve(std::move(r)); };
    }

    QCoro::Task<std::optional<QByteArray>> serve(ProductivitySourceRequest r)
    {
        // Recorded before the delay, so a request counts from the moment it is made, not when it
        // is answered.
        requests << r;
        if (delayMs > 0)
            co_await QCoro::sleepFor(std::chrono::milliseconds(delayMs));
        // The world tile 0/0/0 stands for the date probe. Only probes are refused for a missing
        // date, so a test sees a service that asks for a tile without probing the date first.
        const bool probe = r.z == 0 && r.x == 0 && r.y == 0;
        for (const QString &date : missing) {
            if (probe && r.tileTemplate.contains(date))
                co_return std::nullopt;
        }
        if (!tiles.contains(r.sourceName))
            co_return std::nullopt;
        co_return tiles.value(r.sourceName);
    }

    QStringList seen() const
    {
        QStringList out;
        for (const auto &r : requests)
            out << QStringLiteral("%1 %2/%3/%4 %5").arg(r.sourceName).arg(r.z).arg(r.x).arg(r.y).arg(r.tileTemplate);
        return out;
    }
};

FakeUpstream upstreamWithTiles()
{
    FakeUpstream up;
    const Sources s;
    up.tiles["sst"] = encodePng(s.sst).value();
    up.tiles["chl"] = encodePng(s.chl).value();
    up.tiles["aggregation"] = encodePng(s.agg).value();
    up.tiles["dem"] = test::tilePng([](int, int) { return depthPx(3000); });
    // The structure tile is requested under its own source name, so it needs its own entry even
    // with the same content.
    up.tiles["dem-structure"] = up.tiles["dem"];
    return up;
}

ProductivitySources sourcesFor(const char *date = "20240301", bool dem = true)
{
    // Temperature and aggregation carry the date in their path and chlorophyll doesn't, so the
    // first two need a date search. The addresses serve as labels; the fake upstream answers
    // without a network.
    const QString d = QString::fromLatin1(date);
    ProductivitySources s;
    s.sst = "http://127.0.0.1:9/sst/" + d + "/__Z__/__X__/__Y__.png";
    s.chl = "http://127.0.0.1:9/chl/__Z__/__X__/__Y__.png";
    s.agg = "http://127.0.0.1:9/agg/" + d + "/__Z__/__X__/__Y__.png";
    if (dem)
        s.dem = QStringLiteral("http://127.0.0.1:9/dem/__Z__/__X__/__Y__.png");
    s.envelope = neutralEnvelope();
    s.fish = QStringLiteral("mahi");
    return s;
}

// At file scope because qInstallMessageHandler takes a plain function pointer, which can't capture
// a test's locals. A test that reads it must clear it first.
QStringList logLines;
void captureLog(QtMsgType, const QMessageLogContext &, const QString &message)
{
    logLines << message;
}

TEST(ProductivityTile, FetchesDepthAndStructureAtTheirZooms)
{
    // Depth is read no deeper than zoom 9 and structure no deeper than zoom 7, from the parent
    // tile. From 10/300/385 one halving gives 150/192 and three give 37/48. Zoom 3 needs no
    // structure, and at zoom 6 one tile serves both.
    const struct {
        int z, x, y;
        QStringList elevation;
    } cases[] = {
        {3, 5, 2, {"dem 3/5/2"}},
        {6, 40, 21, {"dem 6/40/21"}},  // doubles as the structure tile
        {10, 300, 385, {"dem 9/150/192", "dem-structure 7/37/48"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.z);
        FakeUpstream up = upstreamWithTiles();
        ProductivityTileService service;
        const auto png = test::runTask(service.renderTile(up.fetch(), "data", sourcesFor(), c.x, c.y, c.z));
        ASSERT_TRUE(png && *png);
        QStringList elevation;
        for (const auto &r : up.requests) {
            if (r.sourceName.startsWith(QLatin1String("dem")))
                elevation << QStringLiteral("%1 %2/%3/%4").arg(r.sourceName).arg(r.z).arg(r.x).arg(r.y);
        }
        EXPECT_EQ(elevation, c.elevation);
        // The bottom is 3000 m deep everywhere, where structure doesn't damp the score, so a full
        // score is expected at each zoom.
        EXPECT_EQ(test::pixelOf(**png, 128, 128), (Px{255, 255, 0, 255}));
    }
}

TEST(ProductivityTile, ResolvesTheNewestDateWithinAWeek)
{
    logLines.clear();
    const auto previous = qInstallMessageHandler(captureLog);
    FakeUpstream up = upstreamWithTiles();
    // The probe for 1 March fails, so the search steps back to 29 February, 2024 being a leap
    // year. The tile itself must then use the 29 February folder.
    up.missing = {"20240301"};
    ProductivityTileService service;
    ASSERT_TRUE(test::runTask(service.renderTile(up.fetch(), "data", sourcesFor(), 1, 1, 2)).value());
    EXPECT_TRUE(up.seen().contains("sst 2/1/1 http://127.0.0.1:9/sst/20240229/__Z__/__X__/__Y__.png"));
    EXPECT_TRUE(logLines.contains(
        "ProductivityTileService: \"sst\" missing for 20240301; using 20240229 (1 day(s) earlier)"));
    EXPECT_TRUE(logLines.contains(
        "ProductivityTileService: \"aggregation\" missing for 20240301; using 20240229 (1 day(s) earlier)"));

    // A resolved template is not probed again; an undated one never is.
    up.requests.clear();
    ASSERT_TRUE(test::runTask(service.renderTile(up.fetch(), "data", sourcesFor(), 2, 1, 2)).value());
    for (const auto &line : up.seen())
        EXPECT_FALSE(line.contains(QLatin1String(" 0/0/0 "))) << line.toStdString();
    EXPECT_TRUE(up.seen().contains("sst 2/2/1 http://127.0.0.1:9/sst/20240229/__Z__/__X__/__Y__.png"))
        << "the cached resolution is still the resolved template:\n" << up.seen().join('\n').toStdString();

    // Nothing in eight days: no tile, and the next request probes again.
    up.missing = {"202402", "20240301"};
    up.requests.clear();
    logLines.clear();
    const ProductivitySources february = sourcesFor("20240225");
    EXPECT_EQ(test::runTask(service.renderTile(up.fetch(), "data", february, 1, 1, 2)).value(), std::nullopt);
    // No tile is fetched when the search fails, so the sst requests are all probes: the date
    // itself and seven days before it.
    const auto probes = [&] {
        return int(std::count_if(up.requests.begin(), up.requests.end(), [](const auto &r) {
            return r.sourceName == QLatin1String("sst");
        }));
    };
    EXPECT_EQ(probes(), 8);
    EXPECT_TRUE(logLines.contains("ProductivityTileService: \"sst\" has no data within 7 day(s) of 20240225"));
    EXPECT_EQ(test::runTask(service.renderTile(up.fetch(), "data", february, 1, 1, 2)).value(), std::nullopt);
    // Another eight probes: a failed search isn't remembered, so data that appears later can still
    // be found.
    EXPECT_EQ(probes(), 16);
    qInstallMessageHandler(previous);
}

TEST(ProductivityTile, DateArithmeticRollsOver)
{
    // The last two dates don't exist and roll over. 20241301 is read as 1 January 2025, so the day
    // before is 20241231; 20240132 is read as 1 February, so the day before is 20240131.
    const struct {
        const char *date;
        const char *dayBefore;
    } cases[] = {{"20240101", "20231231"}, {"20230301", "20230228"}, {"20241301", "20241231"}, {"20240132", "20240131"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.date);
        FakeUpstream up = upstreamWithTiles();
        // The rolled-over forms are listed as missing too, so the first candidate fails whether it
        // is asked for as written or as a real date.
        up.missing = {QString::fromLatin1(c.date), "20250101", "20240201"};
        ProductivityTileService service;
        ASSERT_TRUE(test::runTask(service.renderTile(up.fetch(), "data", sourcesFor(c.date), 0, 0, 1)).value());
        EXPECT_TRUE(up.seen().contains(QStringLiteral("sst 1/0/0 http://127.0.0.1:9/sst/%1/__Z__/__X__/__Y__.png")
                                           .arg(QLatin1String(c.dayBefore))))
            << up.seen().join('\n').toStdString();
    }
}

TEST(ProductivityTile, ConcurrentTilesShareOneResolution)
{
    FakeUpstream up = upstreamWithTiles();
    // The delay keeps the first tile's probes open while the second tile starts; without it the
    // second could simply find a finished result.
    up.delayMs = 20;
    ProductivityTileService service;
    int done = 0;
    const auto render = [&](int x) -> QCoro::Task<void> {
        const auto png = co_await service.renderTile(up.fetch(), "visual", sourcesFor(), x, 1, 2);
        done += png.has_value();
    };
    // QCoro tasks start running when they are called, so both renders are under way before the
    // wait. done counts a render once its result is there.
    auto a = render(1);
    auto b = render(2);
    ASSERT_TRUE(test::waitUntil([&] { return done == 2; }));
    const QStringList seen = up.seen();
    // Neither rendered tile is 0/0/0, so the filter counts probes alone: one for each dated
    // source, shared by both tiles.
    EXPECT_EQ(seen.filter(QStringLiteral("sst 0/0/0")).size(), 1);
    EXPECT_EQ(seen.filter(QStringLiteral("aggregation 0/0/0")).size(), 1);
}

TEST(ProductivityTile, MissingOrBrokenSourcesGiveNoTile)
{
    for (const char *source : {"sst", "chl", "aggregation"}) {
        SCOPED_TRACE(source);
        for (bool broken : {false, true}) {
            FakeUpstream up = upstreamWithTiles();
            // The first 100 bytes are a cut-off PNG, so the source is present but can't be
            // decoded. It must end like a missing source, with no tile and no failed task.
            if (broken)
                up.tiles[source] = up.tiles[source].left(100);
            else
                up.tiles.remove(source);
            ProductivityTileService service;
            EXPECT_EQ(test::runTask(service.renderTile(up.fetch(), "data", sourcesFor(), 1, 1, 2)).value(), std::nullopt);
        }
    }
    // A broken elevation tile only means no depth.
    FakeUpstream up = upstreamWithTiles();
    up.tiles["dem"] = "junk";
    ProductivityTileService service;
    EXPECT_TRUE(test::runTask(service.renderTile(up.fetch(), "data", sourcesFor(), 1, 1, 6)).value());
}

TEST(ProductivitySources, CacheSignature)
{
    ProductivitySources s;
    s.sst = "abc";
    s.agg = "abc";
    s.fish = "mahi";
    s.envelope = HabitatEnvelope::fromFish(*fishBaseDataById(u"mahi"));
    const QString signature = s.cacheSignature();
    // Equal texts give equal numbers, here for sst and agg, and an unset dem shows as "none". Each
    // source has its own name in the text, so the same address under two names stays distinct.
    EXPECT_TRUE(signature.startsWith("v=39&sst=17862&chl=0&agg=17862&dem=none&fish=mahi&env="));
    s.dem = "abc";
    EXPECT_TRUE(s.cacheSignature().contains("&dem=17862&"));
    s.envelope.structureFloor = 0.5;
    // Only the part after the last "=" is compared, so the dem set above can't cause the
    // difference: the changed structure floor must reach the envelope's part.
    EXPECT_NE(s.cacheSignature().section('=', -1), signature.section('=', -1));
}

TEST(TerrainDemTile, ClampsBelowSeaLevelOnly)
{
    // Sea level is code 100000, the bytes 1, 134, 160. The pixels here start at that code and go
    // up, so nothing needs raising.
    const QByteArray clean = test::tilePng([](int x, int y) {
        return Px{1, std::uint8_t(134 + (x & 1)), std::uint8_t(160 + (y & 7)), 255};
    });
    // The code is far below sea level, but alpha 0 marks the pixels as no data, so this tile must
    // pass unchanged as well.
    const QByteArray clear = test::solidTilePng(0, 0, 5, 0);
    for (const QByteArray &tile : {clean, clear}) {
        const auto out = TerrainDemTileService::renderTile(tile);
        ASSERT_TRUE(out);
        EXPECT_EQ(*out, tile);
        EXPECT_EQ(out->constData(), tile.constData());  // the very bytes, not a re-encoding
    }

    // Column 0 lies one step below sea level and is raised to 100000 with its alpha of 200 kept.
    // Column 2 is code 131072, about 3107 m, and stays. One pixel to raise is enough to have the
    // tile encoded anew.
    const QByteArray mixed = test::tilePng([](int x, int) {
        if (x == 0)
            return Px{1, 134, 159, 200};  // code 99999
        if (x == 1)
            return Px{0, 0, 0, 0};        // no data stays untouched
        return Px{2, 0, 0, 255};
    });
    const auto out = TerrainDemTileService::renderTile(mixed);
    ASSERT_TRUE(out);
    EXPECT_EQ(test::pixelOf(*out, 0, 9), (Px{1, 134, 160, 200}));
    EXPECT_EQ(test::pixelOf(*out, 1, 9), (Px{0, 0, 0, 0}));
    EXPECT_EQ(test::pixelOf(*out, 2, 9), (Px{2, 0, 0, 255}));
    EXPECT_EQ(TerrainDemTileService::renderTile("not a png"), std::nullopt);
    // Half a PNG still begins with a valid header, so this checks that an incomplete decode is
    // refused too.
    EXPECT_EQ(TerrainDemTileService::renderTile(clean.left(clean.size() / 2)), std::nullopt);
}

}  // namespace
}  // namespace qf
