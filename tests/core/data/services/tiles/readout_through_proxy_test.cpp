// SPDX-License-Identifier: GPL-3.0-or-later
// The read-outs against the real local tile proxy and a loopback upstream of crafted tiles.
#include "core/data/services/tiles/data_point_value_service.h"
#include "core/data/services/tiles/rgba_image.h"
#include "core/data/services/tiles/tile_proxy_service.h"
#include "core/data/services/tiles/tile_registries.h"
#include "core/utils/app_lifecycle.h"
#include "core/utils/clock.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/test_util.h"

#include <gtest/gtest.h>

namespace {

using namespace qf;

// Sends value and depth read-outs through a running tile proxy to a fake upstream server. A test
// crafts a tile, which is stored under its upstream path, and gets back a proxy URL for it. The
// read-out service requests that URL, the proxy fetches from the fake server, and the service
// reads the pixel under this fixed point. The upstream must listen before the proxy is made,
// because the proxy's settings contain its port.
constexpr double kLon = -70.5, kLat = 40.25;

class ReadoutThroughProxy : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(upstream.listen());
        // The handler looks in the map at request time, so tiles crafted after SetUp are served as
        // well. Any other path gets a 404.
        upstream.setHandler([this](const test::FakeHttpServer::Request &r) {
            const auto it = tiles.constFind(r.path());
            if (it == tiles.constEnd())
                return test::FakeHttpServer::text(404, "none");
            return test::FakeHttpServer::text(200, *it, "image/png");
        });
        const QString folder = test::tempDir();
        proxy = std::make_unique<TileProxyService>(
            &lifecycle, Clock::system(),
            TileProxyWorkerSettings{folder, folder + QStringLiteral("/files"),
                                    {QStringLiteral("127.0.0.1:%1").arg(upstream.port())}, false});
        ASSERT_TRUE(test::runVoidTask(proxy->start()));
        // craft() dereferences the port, so a proxy without one must end the test here.
        ASSERT_TRUE(proxy->currentPort());
    }

    // One tile at the upstream path for zoom z whose pixel under the point has rgba.
    QString craft(const QString &folder, int z, std::array<std::uint8_t, 4> rgba)
    {
        // The rest of the tile stays transparent, so reading a neighbouring pixel or another tile
        // would not give the expected value.
        const TilePixel tp = tilePixelAt(kLon, kLat, z);
        RgbaImage img = RgbaImage::transparent(256, 256);
        std::copy(rgba.begin(), rgba.end(), img.pixel(tp.px, tp.py));
        // The key must equal the path the proxy will request, for example "/sss-mid/5/x/y.png"
        // with the tile's own x and y.
        tiles.insert(QStringLiteral("/%1/%2/%3/%4.png").arg(folder).arg(z).arg(tp.x).arg(tp.y), *encodePng(img));
        // The {z}/{x}/{y} marks stay in both the proxy path and the upstream URL, to be filled in
        // when the tile is requested.
        return QStringLiteral("http://127.0.0.1:%1/tiles/{z}/{x}/{y}.png?url=%2/%3/{z}/{x}/{y}.png")
            .arg(*proxy->currentPort())
            .arg(upstream.baseUrl(), folder);
    }

    AppLifecycle lifecycle;
    test::FakeHttpServer upstream;
    QHash<QString, QByteArray> tiles;
    // Declared last, so it is destroyed first, while the lifecycle, the server and the tile map
    // still exist.
    std::unique_ptr<TileProxyService> proxy;
};

TEST_F(ReadoutThroughProxy, ValuesAndDepthComeThroughTheProxy)
{
    DataPointValueService values(Clock::system());
    // Salinity: uint16 over 0..50, at both ends of the window and inside.
    struct Row {
        // A folder per row gives each row its own URL, so no row can be answered with a cached
        // tile of another.
        const char *folder;
        std::array<std::uint8_t, 4> rgba;
        double value;
        DataPointRangeStatus status;
    };
    // Red is the high byte and green the low one: 0x80, 0x00 is 128 * 256 = 32768, or about
    // 25.0004. The exact ends of the window, 0 and 50, already count as below and above, not as in
    // range.
    const Row rows[] = {{"sss-mid", {0x80, 0x00, 0, 255}, 32768 / 65535.0 * 50, DataPointRangeStatus::inRange},
                        {"sss-low", {0, 0, 0, 255}, 0.0, DataPointRangeStatus::below},
                        {"sss-high", {255, 255, 0, 255}, 50.0, DataPointRangeStatus::above}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.folder);
        const QString url = craft(QString::fromLatin1(r.folder), 5, r.rgba);
        const auto got = test::runTask(values.valueAtPoint(url, QStringLiteral("SSS"), QStringLiteral("NEMO"), kLon, kLat, 5));
        // There are two levels: the outer one says the task gave a result, the inner one that the
        // result holds a value.
        ASSERT_TRUE(got && *got);
        EXPECT_NEAR((*got)->value, r.value, 1e-9);
        EXPECT_EQ((*got)->status, r.status);
    }

    // Palette imagery transcoded by the proxy ("&decode=") and read back in degrees F.
    const QString sst = craft(QStringLiteral("imagery"), 5, {81, 9, 99, 255}) + QStringLiteral("&decode=sst_f");
    // The zoom must match the one the tile was crafted for. The decode parameter is added after
    // the upstream URL, so it is a parameter of the proxy request.
    const auto temperature = test::runTask(values.valueAtPoint(sst, QStringLiteral("SST"), QStringLiteral("MODIS-A Night"), kLon, kLat, 5));
    ASSERT_TRUE(temperature && *temperature);
    EXPECT_NEAR((*temperature)->value, 42.4, 0.001);

    DepthPointValueService depth(Clock::system());
    const QString dem = craft(QStringLiteral("bathymetry"), 9, {1, 225, 0, 255});
    // The tile exists at zoom 9 while the request asks for zoom 12, so a value can come back only
    // if the service reads the zoom 9 tile. The expected depth is 3686.4.
    const auto metres = test::runTask(depth.depthAtPoint(dem, kLon, kLat, 12));
    ASSERT_TRUE(metres && *metres);
    EXPECT_NEAR(**metres, 6000.0 - 2313.6, 1e-6);

    // A tile the upstream does not have: the proxy answers 503 and the read-out is empty.
    const QString missing = QStringLiteral("http://127.0.0.1:%1/tiles/{z}/{x}/{y}.png?url=%2/nothing/{z}/{x}/{y}.png")
                                .arg(*proxy->currentPort())
                                .arg(upstream.baseUrl());
    const auto none = test::runTask(values.valueAtPoint(missing, QStringLiteral("SSS"), std::nullopt, kLon, kLat, 5));
    // The outer result is present although the tile is missing: a missing tile counts as "no value
    // here" and not as a failed task.
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
}

}  // namespace
