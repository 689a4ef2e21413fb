// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/tiles/data_point_value_service.h"

#include "core/data/services/tiles/rgba_image.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/test_util.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace qf;

// Checks how a map pixel becomes a readout, from the byte decoders up to the services that fetch
// tiles. The first tests call the decoders, the range check and the tile arithmetic directly, with
// no network. The fixture then serves one PNG with a single crafted pixel from a loopback proxy,
// and the services must ask for the right tile, pick that pixel and decode it. A missing value
// comes back as an empty result, while a failed connection is thrown as an exception.
TEST(PixelDecoders, Table)
{
    // The upper end of the scale is passed before the lower one: code 65535 gives 400 and code 0
    // gives 150.
    EXPECT_EQ(decodeUint16InRG(255, 255, 255, 400, 150), DataPointResult::of(400.0));
    EXPECT_EQ(decodeUint16InRG(0, 0, 255, 400, 150), DataPointResult::of(150.0));
    // A zero in the third argument means no value, even with the code at full scale.
    EXPECT_FALSE(decodeUint16InRG(255, 255, 0, 400, 150));
    // The four channels are the bytes of a big-endian IEEE 754 float: 0x3F800000 is 1.0. Negative,
    // infinite and zero values count as no data in the cases below.
    EXPECT_EQ(decodeFloat32(0x3F, 0x80, 0, 0), DataPointResult::of(1.0));
    EXPECT_FALSE(decodeFloat32(0xBF, 0x80, 0, 0));        // -1
    EXPECT_FALSE(decodeFloat32(0x7F, 0x80, 0, 0));        // infinity
    EXPECT_FALSE(decodeFloat32(0, 0, 0, 0));
    // Clarity is the decoded float divided by 1.5, so 1.0 gives 2/3.
    EXPECT_NEAR(decodeClarity(0x3F, 0x80, 0, 0)->value, 2.0 / 3.0, 1e-12);
    // Two half floats hold the components and the result is their length: 0x4200 is 3, 0x4400 is
    // 4, so the speed is 5.
    EXPECT_EQ(decodeCurrents(0x42, 0x00, 0x44, 0x00), DataPointResult::of(5.0));
    EXPECT_EQ(decodeCurrents(0x7C, 0x00, 0x42, 0x00), DataPointResult::of(3.0));  // exponent 31 counts as 0
    EXPECT_FALSE(decodeCurrents(0, 0, 0, 0));
    // 0x0001 is the smallest subnormal half float, 2^-24, so this covers the branch without the
    // implicit leading one.
    EXPECT_DOUBLE_EQ(decodeF16(0x00, 0x01), std::ldexp(1.0, -24));
    EXPECT_DOUBLE_EQ(decodeF16(0xC0, 0x00), -2.0);
}

TEST(DataPointResult, WithRange)
{
    const ValueRange w{10, 20};
    // The ends belong to the outside: 10 in the window 10 to 20 is already "below" and 20 is
    // already "above", each with the end it reached as its bound.
    EXPECT_EQ(DataPointResult::of(10).withRange(w), (DataPointResult{10, DataPointRangeStatus::below, 10.0}));
    EXPECT_EQ(DataPointResult::of(20).withRange(w), (DataPointResult{20, DataPointRangeStatus::above, 20.0}));
    EXPECT_EQ(DataPointResult::of(15).withRange(w), DataPointResult::of(15));
    EXPECT_EQ(DataPointResult::of(5).withRange(std::nullopt), DataPointResult::of(5));
    // NaN is neither below nor above, so it keeps the plain status.
    EXPECT_EQ(DataPointResult::of(NAN).withRange(w).status, DataPointRangeStatus::inRange);
    EXPECT_EQ(toString(DataPointRangeStatus::above), QStringLiteral("DataPointRangeStatus.above"));
}

TEST(TileMath, ZoomsTilesAndTemplates)
{
    // For SST a fractional zoom rounds up, 2.4 to 3. Currents follow a different rule: 0.2 gives 0
    // and 11 gives 8.
    EXPECT_EQ(readoutZoom(2.4, QStringLiteral("SST")), 3);
    EXPECT_EQ(readoutZoom(5.5, QStringLiteral("SST")), 6);
    EXPECT_EQ(readoutZoom(11, QStringLiteral("Currents")), 8);
    EXPECT_EQ(readoutZoom(0.2, QStringLiteral("Currents")), 0);
    EXPECT_EQ(depthZoom(12.5), 9);
    // Zoom 3 has 8 tiles on each axis, so the point 0, 0 is the top left corner of tile 4/4 and
    // falls on its pixel 0, 0.
    const TilePixel tp = tilePixelAt(0, 0, 3);
    EXPECT_EQ(std::tuple(tp.z, tp.x, tp.y, tp.px, tp.py), std::tuple(3, 4, 4, 0, 0));
    // Longitude 180 gives x = 2^3 = 8 and is not wrapped round to column 0.
    EXPECT_EQ(tilePixelAt(180, 0, 3).x, 8);
    // Both sets of placeholders must be filled, because the upstream address inside the url
    // parameter names the same tile as the proxy path.
    EXPECT_EQ(fillTileTemplate(QStringLiteral("http://p/tiles/{z}/{x}/{y}.png?url=https://u/{z}/{x}/{y}.png"), 3, 4, 5),
              QStringLiteral("http://p/tiles/3/4/5.png?url=https://u/3/4/5.png"));
}

// A loopback stand-in for the proxy that serves one crafted tile whatever is asked.
class ReadoutFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(proxy.listen());
        // status and tile are read for each request, so a test can change the answer while the
        // same service stays in use.
        proxy.setHandler([this](const FakeRequest &) {
            auto r = test::FakeHttpServer::text(status, tile, "image/png");
            return r;
        });
    }
    using FakeRequest = test::FakeHttpServer::Request;

    // A 256 x 256 tile whose pixel under (lon, lat) at zoom z has the given channels.
    void craft(double lon, double lat, int z, std::array<std::uint8_t, 4> rgba)
    {
        // The rest of the tile is transparent, so a readout that misses the crafted pixel finds no
        // data instead of passing by luck.
        RgbaImage img = RgbaImage::transparent(256, 256);
        const TilePixel tp = tilePixelAt(lon, lat, z);
        std::copy(rgba.begin(), rgba.end(), img.pixel(tp.px, tp.py));
        tile = *encodePng(img);
    }

    QString templ() const { return proxy.baseUrl() + QStringLiteral("/tiles/{z}/{x}/{y}.png?url=https://u/{z}/{x}/{y}.png"); }

    test::FakeClock clock;
    test::FakeHttpServer proxy;
    QByteArray tile;
    int status = 200;
};

TEST_F(ReadoutFixture, ValueAtPointForEachEncodingWithRangeEnds)
{
    DataPointValueService service(clock);
    struct Row {
        const char *name;
        const char *layer;
        std::optional<QString> source;
        std::array<std::uint8_t, 4> rgba;
        DataPointResult want;
    };
    // Code 0x8000 is 32768 of 65535, on a salinity scale from 0 to 50.
    const double sssMid = 32768 / 65535.0 * 50.0;
    // The extreme salinity codes decode to the ends of the scale and so carry a below or above
    // status. The first currents row holds 3 and 1 (0x3C00), giving the square root of 10. The
    // float 0x41400000 is 12, and the SST row maps its code onto 32 to 90.
    const Row rows[] = {
        {"salinity mid", "SSS", QStringLiteral("NEMO"), {0x80, 0x00, 0, 255}, DataPointResult::of(sssMid)},
        {"salinity bottom", "SSS", QStringLiteral("NEMO"), {0, 0, 0, 255}, {0.0, DataPointRangeStatus::below, 0.0}},
        {"salinity top", "SSS", QStringLiteral("NEMO"), {255, 255, 0, 255}, {50.0, DataPointRangeStatus::above, 50.0}},
        {"currents", "Currents", QStringLiteral("NEMO"), {0x42, 0x00, 0x3C, 0x00}, DataPointResult::of(std::sqrt(10.0))},
        {"currents at the window top", "Currents", QStringLiteral("NEMO"), {0x42, 0x00, 0x44, 0x00},
         {5.0, DataPointRangeStatus::above, 5.0}},
        {"visibility float32", "Dive Visibility", std::nullopt, {0x41, 0x40, 0, 0}, DataPointResult::of(12.0 / 1.5)},
        {"transcoded temperature", "SST", QStringLiteral("MODIS-A Night"), {0x80, 0x00, 0, 255},
         DataPointResult::of(32.0 + 32768 / 65535.0 * 58.0)},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        // At zoom 5 the column is (-70.5 + 180) / 360 * 32 = 9.73, so tile 9, which the path check
        // after the loop expects.
        const double lon = -70.5, lat = 40.25, zoom = 5;
        // The pixel is placed at the zoom the service will choose for this layer; at any other
        // zoom the point falls on a different pixel.
        craft(lon, lat, readoutZoom(zoom, QString::fromLatin1(r.layer)), r.rgba);
        const auto got = test::runTask(service.valueAtPoint(templ(), QString::fromLatin1(r.layer), r.source, lon, lat, zoom));
        ASSERT_TRUE(got.has_value());
        ASSERT_TRUE(got->has_value());
        EXPECT_NEAR((*got)->value, r.want.value, 1e-9);
        EXPECT_EQ((*got)->status, r.want.status);
        EXPECT_EQ((*got)->bound, r.want.bound);
    }
    // The path asked for is the tile under the point, filled in both places.
    EXPECT_TRUE(proxy.requests().last().target.endsWith("/tiles/5/9/12.png?url=https://u/5/9/12.png"))
        << proxy.requests().last().target.toStdString();
}

TEST_F(ReadoutFixture, NoDataAnswersGiveNone)
{
    DataPointValueService service(clock);
    craft(10, 10, 4, {0, 0, 0, 0});
    auto none = test::runTask(service.valueAtPoint(templ(), QStringLiteral("SSS"), std::nullopt, 10, 10, 4));
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
    // An error status is a "no value" answer, unlike the failed connection in the next test, which
    // throws.
    status = 503;
    none = test::runTask(service.valueAtPoint(templ(), QStringLiteral("SSS"), std::nullopt, 10, 10, 4));
    EXPECT_FALSE(*none);
    status = 200;
    tile = "not a png";
    none = test::runTask(service.valueAtPoint(templ(), QStringLiteral("SSS"), std::nullopt, 10, 10, 4));
    EXPECT_FALSE(*none);
    none = test::runTask(service.valueAtPoint(templ(), QStringLiteral("Wind"), std::nullopt, 10, 10, 4));
    EXPECT_FALSE(*none);
}

TEST_F(ReadoutFixture, TransportFailureFailsTheTask)
{
    DataPointValueService service(clock);
    // Nothing is expected to listen on port 1 of the loopback address, so the connection is
    // refused at once.
    const QString dead = QStringLiteral("http://127.0.0.1:1/tiles/{z}/{x}/{y}.png");
    bool threw = false;
    // The exception surfaces at co_await, so it has to be caught inside a coroutine. The lambda is
    // a named local because the coroutine reaches its captures through the lambda object, which
    // must live until the task ends.
    auto run = [&]() -> QCoro::Task<void> {
        try {
            co_await service.valueAtPoint(dead, QStringLiteral("SSS"), std::nullopt, 0, 0, 4);
        } catch (const ReadoutTransportError &) {
            threw = true;
        }
    };
    ASSERT_TRUE(test::runVoidTask(run()));
    EXPECT_TRUE(threw);
}

TEST_F(ReadoutFixture, DepthFromTerrainRgb)
{
    DepthPointValueService service(clock);
    craft(-70, 40, 9, {1, 134, 160, 255});  // elevation 0 m
    // Zoom 12.5 is read from the zoom 9 tile, which is why the pixel is crafted at 9. Code 100000
    // is height 0, and depth is 6000 minus the height.
    auto d = test::runTask(service.depthAtPoint(templ(), -70, 40, 12.5));
    ASSERT_TRUE(d && *d);
    EXPECT_DOUBLE_EQ(**d, 6000.0);
    craft(-70, 40, 9, {1, 225, 0, 255});  // code 123136: elevation 2313.6 m
    d = test::runTask(service.depthAtPoint(templ(), -70, 40, 9));
    EXPECT_NEAR(**d, 6000.0 - 2313.6, 1e-6);
    craft(-70, 40, 9, {2, 113, 0, 255});  // code 160000: elevation 6000 m, depth 0
    d = test::runTask(service.depthAtPoint(templ(), -70, 40, 9));
    // A depth of exactly 0 counts as no depth.
    EXPECT_FALSE(*d);
    craft(-70, 40, 9, {0, 0, 0, 0});  // no data, not 16,000 m
    d = test::runTask(service.depthAtPoint(templ(), -70, 40, 9));
    EXPECT_FALSE(*d);
}

}  // namespace
