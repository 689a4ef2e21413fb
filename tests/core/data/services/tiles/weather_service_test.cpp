// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/tiles/weather_service.h"

#include "core/utils/ordered_json.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/test_util.h"

#include <gtest/gtest.h>

namespace {

using namespace qf;
using Response = test::FakeHttpServer::Response;

// Runs WeatherService against a local HTTP fake and checks which source ends up in the report: the
// point forecast, the marine zone or the offshore text. A test sets the canned responses and calls
// fetch(), which starts the coroutine and moves a fake clock until it finishes. The recorded
// requests are checked along with the report, since their number and paths show how far the
// fallback went. The last test needs no server and feeds text and JSON straight to the static
// conversion functions.
const QByteArray kOffshore =
    "FZNT25 KNHC 151500\nOFFNT5\n\nSynopsis text that is ignored\n.TONIGHT...SW winds 10 to 15 kt.\nSeas 3 to 5 ft.\n"
    "\n.MON...\nW winds 5 kt.\n  Seas 2 ft.\n$$\n";

// One fake answers all three services; each test sets what the three paths return.
class WeatherFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listen());
        // The members are read when a request arrives, so a test can reassign a response between
        // two fetches. Paths that match none of the three services get a 404.
        server.setHandler([this](const test::FakeHttpServer::Request &r) -> Response {
            if (r.path() == QLatin1String("/MapClick.php"))
                return point;
            if (r.path().endsWith(QLatin1String("/MapServer/6/query")))
                return zone;
            if (r.path().startsWith(QLatin1String("/data/forecasts/marine/offshore/")))
                return offshore;
            return test::FakeHttpServer::text(404, "");
        });
    }
    std::optional<WeatherReport> fetch(double lat = 38.75, double lon = -74.0)
    {
        // All three services share one base address, so the handler tells them apart by path
        // alone. The service is built anew for each fetch, so no state inside the object carries
        // over to the next one.
        WeatherService s(clock, {server.baseUrl(), server.baseUrl(), server.baseUrl()});
        bool done = false;
        std::optional<WeatherReport> out;
        // The coroutine reaches its captures through the lambda object, so run must stay alive
        // until the task has finished. A temporary lambda called in place would leave it with
        // dangling captures.
        auto run = [&]() -> QCoro::Task<void> {
            out = co_await s.fetchMarineWeather(lat, lon);
            done = true;
        };
        auto t = run();
        // Each pass gives the sockets up to 10 ms of real time and then moves the fake clock by
        // 100. Timeouts are therefore reached without waiting them out, and the loop ends after
        // 400 passes, when the clock has moved by 40000.
        for (int i = 0; i < 400 && !done; ++i) {
            test::waitUntil([&] { return done; }, 10);
            if (!done)
                clock.advance(100);
        }
        EXPECT_TRUE(done);
        return out;
    }
    static Response json(const char *body) { return test::FakeHttpServer::text(200, body, "application/json"); }

    test::FakeClock clock;
    test::FakeHttpServer server;
    // The defaults make all three services fail, so a test sets only the responses that its case
    // depends on.
    Response point = test::FakeHttpServer::text(500, "");
    Response zone = test::FakeHttpServer::text(500, "");
    Response offshore = test::FakeHttpServer::text(404, "");
};

TEST_F(WeatherFixture, PointForecastWithAreaNeedsNoZone)
{
    point = json(R"({"location":{"areaDescription":"Hudson Canyon","county":"marine","latitude":"39.5","longitude":"-72.3"},
                     "time":{"startPeriodName":["Tonight","Monday"]},"data":{"text":["Wind 10 kt.","Calm."]}})");
    const auto r = fetch();
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, (WeatherReport{QStringLiteral("NOAA Marine Forecast"), QStringLiteral("Hudson Canyon"),
                                 {QStringLiteral("Tonight"), QStringLiteral("Monday")},
                                 {QStringLiteral("Wind 10 kt."), QStringLiteral("Calm.")}}));
    EXPECT_EQ(server.requestCount(), 1);
    // The whole-number longitude is sent as -74.0, not as -74.
    EXPECT_EQ(server.requests()[0].query(), QStringLiteral("lat=38.75&lon=-74.0&unit=0&lg=english&FcstType=json"));
}

TEST_F(WeatherFixture, BlankAreaTakesTheZoneNameOrTheCoordinates)
{
    point = json(R"({"location":{"areaDescription":"  ","county":"Ocean","latitude":"38.75","longitude":"-74.04"},
                     "time":{"startPeriodName":["Today"]},"data":{"text":["Sunny."]}})");
    zone = json(R"({"features":[{"attributes":{"id":"ANZ450","name":"Coastal waters off NJ"}}]})");
    auto r = fetch();
    ASSERT_TRUE(r);
    // The county here is Ocean instead of marine, and the expected title has no Marine in it.
    EXPECT_EQ(r->title, QStringLiteral("NOAA Forecast"));
    EXPECT_EQ(r->areaDescription, QStringLiteral("Coastal waters off NJ"));
    // The zone query takes longitude before latitude, the reverse of the point query. The 22
    // characters compared end just after the start of the next parameter, which proves that
    // nothing follows 38.75.
    EXPECT_EQ(server.requests()[1].query().left(22), QStringLiteral("geometry=-74.0,38.75&g"));
    zone = json(R"({"features":[]})");
    r = fetch();
    ASSERT_TRUE(r);
    // With no zone name the area is built from the coordinates, rounded to one decimal: 38.75
    // becomes 38.8.
    EXPECT_EQ(r->areaDescription, QStringLiteral("Lat: 38.8, Lon: -74.0"));
}

TEST_F(WeatherFixture, FailedPointForecastFallsBackToTheOffshoreText)
{
    zone = json(R"({"features":[{"attributes":{"id":"ANZ835","name":"Atlantic from 31N to 32N"}}]})");
    offshore = test::FakeHttpServer::text(200, kOffshore);
    const auto r = fetch();
    ASSERT_TRUE(r);
    // The path is the zone id in lower case inside a folder named after its first two letters, so
    // ANZ835 gives an/anz835.txt.
    EXPECT_EQ(server.requests().last().path(), QStringLiteral("/data/forecasts/marine/offshore/an/anz835.txt"));
    // The header and synopsis before the first dotted period line are dropped, wrapped lines are
    // joined by one space, and the closing $$ is left out.
    EXPECT_EQ(*r, (WeatherReport{QStringLiteral("NOAA Marine Forecast"), QStringLiteral("Atlantic from 31N to 32N"),
                                 {QStringLiteral("TONIGHT"), QStringLiteral("MON")},
                                 {QStringLiteral("SW winds 10 to 15 kt. Seas 3 to 5 ft."), QStringLiteral("W winds 5 kt. Seas 2 ft.")}}));
}

TEST_F(WeatherFixture, UnsafeZoneIdNeverReachesAPath)
{
    zone = json(R"({"features":[{"attributes":{"id":"../../etc/x","name":"Evil"}}]})");
    offshore = test::FakeHttpServer::text(200, kOffshore);
    EXPECT_FALSE(fetch());
    // The two requests are the point and zone lookups. The offshore response is set to succeed, so
    // the missing third request is due to the id alone.
    EXPECT_EQ(server.requestCount(), 2);
}

TEST_F(WeatherFixture, SilentServicesTimeOutToNone)
{
    Response hang;
    hang.action = test::FakeHttpServer::Action::Hang;
    point = hang;
    zone = hang;
    EXPECT_FALSE(fetch());
    // The second request shows that a timeout of the first one leads on to the next source instead
    // of ending the fetch.
    EXPECT_EQ(server.requestCount(), 2);
}

TEST(WeatherParsing, OffshoreTextAndReportShape)
{
    EXPECT_FALSE(WeatherService::reportFromForecast(WeatherService::parseMarineForecast(QStringLiteral("a\nb"), QStringLiteral("Z")), QStringLiteral("T")));
    EXPECT_FALSE(WeatherService::reportFromForecast(
        WeatherService::parseMarineForecast(QStringLiteral("a\nb\nno periods here\n"), QStringLiteral("Z")), QStringLiteral("T")));
    // Two period names with a single text cannot be paired, so the whole report is refused rather
    // than cut to the shorter list.
    const auto uneven = OrderedJson::parse(R"({"location":{},"time":{"startPeriodName":["A","B"]},"data":{"text":["x"]}})");
    EXPECT_FALSE(WeatherService::reportFromForecast(*uneven, QStringLiteral("T")));
    const auto notText = OrderedJson::parse(R"({"location":{},"time":{"startPeriodName":["A"]},"data":{"text":[3]}})");
    EXPECT_FALSE(WeatherService::reportFromForecast(*notText, QStringLiteral("T")));
}

}  // namespace
