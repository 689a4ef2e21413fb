// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/tiles/data_availability_service.h"

#include "core/utils/query_decode.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/test_util.h"

#include <gtest/gtest.h>

namespace {

using namespace qf;

// A stand-in proxy: a tile exists when the upstream URL names one of the given folders, with
// a body of the given size.
class ProbeFixture : public ::testing::Test {
protected:
    // The handler looks at present and bodySize while it answers, so a test can change them
    // between probes without installing a new handler. port stays empty here on purpose: a test
    // has to set it before the service has a proxy to ask.
    void SetUp() override
    {
        ASSERT_TRUE(proxy.listen());
        proxy.setHandler([this](const test::FakeHttpServer::Request &r) {
            // The folder is looked for in the decoded url parameter, since the upstream address
            // travels percent-encoded inside the proxy's query.
            const QString url = queryValue(decodeQuery(r.query()), u"url").value_or(QString());
            for (const QString &f : std::as_const(present)) {
                if (url.contains(f))
                    return test::FakeHttpServer::text(200, QByteArray(bodySize, 'x'), "image/png");
            }
            return test::FakeHttpServer::text(503, "missing");
        });
    }
    std::optional<QDateTime> probe(const DatePickerConfig &config, const QString &layer, const std::optional<QString> &source)
    {
        // A new service for each call keeps one probe's outcome from answering the next, so the
        // request counts can be compared. value_or folds an empty result from runTask into the
        // same nullopt as "no date found".
        DataAvailabilityService service([this] { return port; }, clock);
        return test::runTask(service.findMostRecentAvailable(config, layer, source)).value_or(std::nullopt);
    }

    test::FakeClock clock{QDateTime(QDate(2026, 6, 15), QTime(14, 20), Qt::LocalTime)};
    test::FakeHttpServer proxy;
    std::optional<int> port;
    QStringList present;
    int bodySize = 600;
};

TEST_F(ProbeFixture, DailyLayerWithDataTwoDaysBackTakesThreeProbes)
{
    // With the clock on 15 June the probes go to the 15th, 14th and 13th. The date comes back as
    // local midnight, without the clock's 14:20.
    port = proxy.port();
    present = {QStringLiteral("/20260613/")};
    const auto found = probe(DatePickerConfig::daily(), QStringLiteral("SSS"), QStringLiteral("NEMO"));
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, QDateTime(QDate(2026, 6, 13), QTime(0, 0), Qt::LocalTime));
    EXPECT_EQ(proxy.requestCount(), 3);
    EXPECT_TRUE(proxy.requests().first().target.startsWith("/tiles/0/0/0.png?url="));
    EXPECT_TRUE(proxy.requests().first().target.contains("/20260615/data/0/0/0.png"));
}

TEST_F(ProbeFixture, EmptyTilesAndStoppedProxy)
{
    // This matches the folder of any day in 2026, so from here on the body size alone decides
    // whether a tile counts as data.
    present = {QStringLiteral("/2026")};
    EXPECT_FALSE(probe(DatePickerConfig::daily(), QStringLiteral("SSS"), std::nullopt));  // no port
    EXPECT_EQ(proxy.requestCount(), 0);
    port = proxy.port();
    // A body of 500 bytes still counts as an empty tile and 501 is the first size that counts as
    // data. With 500 the search runs through its whole window, from 15 June back to 1 June.
    bodySize = 500;
    EXPECT_FALSE(probe(DatePickerConfig::daily(), QStringLiteral("SSS"), std::nullopt));
    EXPECT_EQ(proxy.requestCount(), 15);  // today back to the window's start
    bodySize = 501;
    EXPECT_TRUE(probe(DatePickerConfig::daily(), QStringLiteral("SSS"), std::nullopt));
    EXPECT_FALSE(probe(DatePickerConfig::daily(), QStringLiteral("Wind"), std::nullopt));
}

TEST_F(ProbeFixture, HourlyLayerStopsAfterTwelveProbes)
{
    // present is empty, so each probe misses and the limit of twelve ends the search.
    port = proxy.port();
    EXPECT_FALSE(probe(DatePickerConfig::hourly(), QStringLiteral("SST"), QStringLiteral("GOES-EAST")));
    EXPECT_EQ(proxy.requestCount(), 12);
}

TEST_F(ProbeFixture, EndOverrideIsTheFirstCandidate)
{
    port = proxy.port();
    const QDateTime end(QDate(2026, 6, 10), QTime(0, 0), Qt::LocalTime);
    present = {QStringLiteral("/20260610/")};
    EXPECT_EQ(probe(DatePickerConfig::daily().withRangeEnd(end), QStringLiteral("SSS"), std::nullopt), end);
    EXPECT_EQ(proxy.requestCount(), 1);
}

// Across the spring change a day lasts 23 hours: stepping by calendar days still probes
// the day after the change, at its own midnight.
TEST_F(ProbeFixture, DailyStepsCrossDaylightSavingByCalendarDays)
{
    // A null result means TZ was unset, which the restore below must tell apart from a set but
    // empty value.
    const QByteArray oldTz = qgetenv("TZ");
    qputenv("TZ", "America/New_York");
    tzset();
    {
        // Built after the zone switch, so that 10:00 is read as New York time. Clocks there change
        // on 8 March 2026: going back 24 hours from midnight on the 9th would land at 23:00 on the
        // 7th and skip the 8th.
        test::FakeClock march{QDateTime(QDate(2026, 3, 10), QTime(10, 0), Qt::LocalTime)};
        DataAvailabilityService service([this] { return std::optional<int>(proxy.port()); }, march);
        present = {QStringLiteral("/20260307/")};
        const auto found = test::runTask(service.findMostRecentAvailable(DatePickerConfig::daily(), QStringLiteral("SSS"), std::nullopt));
        ASSERT_TRUE(found && *found);
        EXPECT_EQ(**found, QDateTime(QDate(2026, 3, 7), QTime(0, 0), Qt::LocalTime));
        QStringList days;
        // The date is the eight characters before "/data/", as in ".../20260310/data/0/0/0.png".
        for (const auto &r : proxy.requests())
            days << QString::fromLatin1(r.target).section(QStringLiteral("/data/"), 0, 0).right(8);
        EXPECT_EQ(days, (QStringList{"20260310", "20260309", "20260308", "20260307"}));
    }
    if (oldTz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldTz);
    tzset();
}

}  // namespace
