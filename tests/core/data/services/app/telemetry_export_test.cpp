// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/app/telemetry_export.h"

#include "core/data/services/app/otlp_trace.pb.h"
#include "core/utils/ordered_json.h"
#include "core/utils/sqlite_key_value_store.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/test_util.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {

using qf::test::FakeHttpServer;

// Checks the way of spans from the batch processor through the exporter and the offline HTTP
// client to a collector: retries, the time limit, the buffer limits, and what is kept in the store
// for a later start. Pauses and ticks follow a fake clock while requests use real loopback
// connections, so tests advance the clock and then let the network settle. spanNames turns a
// request body back into span names in the order sent. The last test runs a separate process that
// dies, to prove that its spans survive it.
std::vector<std::string> spanNames(const QByteArray &body)
{
    qf::otlp::ExportTraceServiceRequest req;
    EXPECT_TRUE(req.ParseFromArray(body.constData(), static_cast<int>(body.size())));
    std::vector<std::string> names;
    for (const auto &rs : req.resource_spans())
        for (const auto &ss : rs.scope_spans())
            for (const auto &s : ss.spans())
                names.push_back(s.name());
    return names;
}

// Numbers the spans from first, so a name tells its place in the buffer: spans(2, 5) gives "span
// 5" and "span 6". All share the same ids, which is enough because the tests compare only names.
std::vector<qf::SpanData> spans(int count, int first = 0)
{
    std::vector<qf::SpanData> out;
    for (int i = first; i < first + count; ++i) {
        qf::SpanData s;
        s.traceId = QByteArray(16, '\1');
        s.spanId = QByteArray(8, '\2');
        s.name = QStringLiteral("span %1").arg(i);
        out.push_back(s);
    }
    return out;
}

// Started and left, as the batch processor starts exports; the result lands in *result.
QCoro::Task<void> exportInto(qf::OtlpTraceExporter *exporter, std::vector<qf::SpanData> batch, std::optional<bool> *result)
{
    *result = co_await exporter->exportSpans(std::move(batch));
}

// The exporter and the batch processor on a fake clock; the client's requests run in real
// time against a loopback collector.
class TelemetryExportTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(collector.listen()); }

    // Built on first use and not with the fixture, because its URL comes from the collector, which
    // starts to listen only in SetUp.
    qf::OfflineHttpClient &client()
    {
        if (!m_client)
            m_client = std::make_unique<qf::OfflineHttpClient>(
                store, flushClock, QUrl(collector.baseUrl() + QStringLiteral("/otlp/v1/traces")), "Y3JlZA==",
                &qf::Clock::system());
        return *m_client;
    }
    // Lets the network run until the collector has seen n requests and its answers are back.
    bool requests(int n)
    {
        // Accepts more than n requests too, so tests that need an exact number compare
        // requestCount() afterwards.
        const bool seen = qf::test::waitUntil([&] { return collector.requestCount() >= n; }, 3000);
        settle();
        return seen;
    }
    // The condition is never true, so events are processed for the full 100 ms of real time. An
    // unwanted request thus gets its chance to show up before a test claims that there was none.
    void settle() { qf::test::waitUntil([] { return false; }, 100); }

    qf::test::FakeClock clock;
    qf::test::FakeClock flushClock;  // never advanced: no queue flush interferes
    qf::MemoryKeyValueStore store;
    FakeHttpServer collector;

private:
    // Declared last and so destroyed first, before the store and the clock it was built on.
    std::unique_ptr<qf::OfflineHttpClient> m_client;
};

TEST_F(TelemetryExportTest, RetriesBusyAnswersWithGrowingPausesAndGivesUpOnOthers)
{
    QList<int> answers = {503, 429, 504};
    // Each request uses up one answer, so the list must hold as many as the test expects requests.
    collector.setHandler([&](const auto &) { return FakeHttpServer::text(answers.takeFirst(), "busy"); });
    qf::OtlpTraceExporter exporter(client(), clock, QStringLiteral("test"));
    std::optional<bool> result;
    // The task is dropped and not awaited, so the exporter and result must stay alive until the
    // result has a value.
    const auto run = [&] { exportInto(&exporter, spans(1), &result); };
    run();
    ASSERT_TRUE(requests(1));
    // One millisecond short of the pause there must be no new request; the next millisecond brings
    // it. The second pause is tested the same way with 1999 and 1.
    clock.advance(999);
    settle();
    EXPECT_EQ(collector.requestCount(), 1) << "the first pause is a second";
    clock.advance(1);
    ASSERT_TRUE(requests(2));
    clock.advance(1999);
    settle();
    EXPECT_EQ(collector.requestCount(), 2) << "the second pause is two seconds";
    clock.advance(1);
    ASSERT_TRUE(requests(3));
    ASSERT_TRUE(qf::test::waitUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(*result) << "three attempts in all";
    clock.advance(60000);
    settle();
    EXPECT_EQ(collector.requestCount(), 3);
    EXPECT_FALSE(store.contains(QString::fromLatin1(qf::kOfflineTelemetryKey))) << "answered: never queued";

    // Any other refusal ends the export at once; a busy answer then a success is delivered.
    for (const auto &[codes, expected, count] : {std::tuple{QList<int>{400}, false, 4}, std::tuple{QList<int>{502, 200}, true, 6}}) {
        // The third value of each row is the running total of requests: the three above and one
        // for 400 make 4, and two more for 502 and 200 make 6.
        answers = codes;
        result.reset();
        run();
        // Waits for the row's first request, which is number 4 - 1 + 1 = 4 for the single answer
        // and 6 - 2 + 1 = 5 for the pair.
        ASSERT_TRUE(requests(count - int(codes.size()) + 1));
        if (codes.size() > 1) {
            // A new export starts again with the pause of one second, whatever the earlier export
            // had reached.
            clock.advance(1000);
            ASSERT_TRUE(requests(count));
        }
        ASSERT_TRUE(qf::test::waitUntil([&] { return result.has_value(); }));
        EXPECT_EQ(*result, expected);
        EXPECT_EQ(collector.requestCount(), count);
    }
}

// The collector takes the request and never answers. The client measures its own time on the
// system clock, so within this test only the exporter's limit on the fake clock can end the
// export.
TEST_F(TelemetryExportTest, AnExportIsAbandonedAfterTenSeconds)
{
    collector.setHandler([](const auto &) {
        FakeHttpServer::Response r;
        r.action = FakeHttpServer::Action::Hang;
        return r;
    });
    qf::OtlpTraceExporter exporter(client(), clock, QStringLiteral("test"));
    std::optional<bool> result;
    exportInto(&exporter, spans(1), &result);
    ASSERT_TRUE(requests(1));
    clock.advance(9999);
    settle();
    EXPECT_FALSE(result.has_value());
    clock.advance(1);
    ASSERT_TRUE(qf::test::waitUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(*result);
    EXPECT_EQ(collector.requestCount(), 1) << "an abandoned export is not repeated";
}

TEST_F(TelemetryExportTest, BufferHolds2048SpansAndEachTickSendsTheOldest512)
{
    QList<QByteArray> bodies;
    collector.setHandler([&](const FakeHttpServer::Request &r) {
        bodies.append(r.body);
        return FakeHttpServer::text(200, "");
    });
    qf::BatchSpanProcessor batch(std::make_unique<qf::OtlpTraceExporter>(client(), clock, QStringLiteral("test")), clock);
    // 2051 spans arrive with no tick in between, three more than fit. The bodies below run from
    // "span 0" to "span 2047", so a full buffer refuses the newest spans and keeps the oldest.
    for (const qf::SpanData &s : spans(qf::BatchSpanProcessor::kMaxBuffer + 3))
        batch.onEnd(s);
    EXPECT_EQ(batch.buffered(), 2048);
    EXPECT_EQ(batch.dropped(), 3);

    // Four ticks of 512 empty the buffer of 2048; the second, for example, carries spans 512 to
    // 1023.
    for (int tick = 1; tick <= 4; ++tick) {
        clock.advance(1000);
        ASSERT_TRUE(requests(tick));
        settle();
        const auto names = spanNames(bodies.last());
        ASSERT_EQ(names.size(), 512u) << "tick " << tick;
        EXPECT_EQ(names.front(), QStringLiteral("span %1").arg((tick - 1) * 512).toStdString());
        EXPECT_EQ(names.back(), QStringLiteral("span %1").arg(tick * 512 - 1).toStdString());
    }
    EXPECT_EQ(batch.buffered(), 0);
    // Further ticks with an empty buffer must not send empty requests.
    clock.advance(5000);
    settle();
    EXPECT_EQ(collector.requestCount(), 4);
}

TEST_F(TelemetryExportTest, BufferedSpansCanBeQueuedForTheNextStart)
{
    qf::BatchSpanProcessor batch(std::make_unique<qf::OtlpTraceExporter>(client(), clock, QStringLiteral("test")), clock);
    for (const qf::SpanData &s : spans(600))
        batch.onEnd(s);
    // The 600 spans are split at the same limit of 512 as an export, which makes two queue
    // entries, of 512 and 88 spans.
    batch.queueBufferedForLater();
    EXPECT_EQ(batch.buffered(), 0);
    const QStringList queue = *store.getStringList(QString::fromLatin1(qf::kOfflineTelemetryKey));
    ASSERT_EQ(queue.size(), 2);
    // A queue entry is JSON text whose "body" field holds the protobuf bytes in Base64.
    const auto body = [&](int i) {
        return QByteArray::fromBase64((*qf::OrderedJson::parse(queue[i].toUtf8()))[u"body"].toString().toLatin1());
    };
    EXPECT_EQ(spanNames(body(0)).size(), 512u);
    EXPECT_EQ(spanNames(body(1)).back(), "span 599");
    EXPECT_EQ(collector.requestCount(), 0);
}

// An error that nothing caught ends the process; its report is in the store before the end and
// goes out with the first flush of the next start.
TEST_F(TelemetryExportTest, ACrashReportOutlivesTheProcessAndIsSentAtTheNextStart)
{
    collector.setHandler([](const auto &) { return FakeHttpServer::text(200, ""); });
    const QString path = qf::test::tempDir() + QStringLiteral("/settings.sqlite");
    QProcess crasher;
    crasher.start(QStringLiteral(TELEMETRY_CRASHER), {path, collector.baseUrl() + QStringLiteral("/otlp/v1/traces")});
    ASSERT_TRUE(crasher.waitForFinished(30000));
    EXPECT_TRUE(crasher.readAllStandardOutput().contains("armed")) << crasher.readAllStandardError().toStdString();
    // An end by signal is counted as -1, so both a signal and a non-zero exit code pass; only a
    // normal exit with 0 fails.
    EXPECT_NE(crasher.exitStatus() == QProcess::NormalExit ? crasher.exitCode() : -1, 0);
    EXPECT_EQ(collector.requestCount(), 0) << "nothing had been sent before the end";

    auto disk = qf::SqliteKeyValueStore::open(path);
    ASSERT_TRUE(disk);
    const auto queue = disk->getStringList(QString::fromLatin1(qf::kOfflineTelemetryKey));
    // The ordinary event and the crash report were still buffered together, so they share one
    // queue entry.
    ASSERT_TRUE(queue && queue->size() == 1);

    // A new client over the same file plays the part of the next start. Its first flush is due
    // after kFirstFlushMs on the fake clock.
    qf::OfflineHttpClient nextStart(*disk, clock, QUrl(collector.baseUrl() + QStringLiteral("/otlp/v1/traces")),
                                    "Y3JlZA==", &qf::Clock::system());
    clock.advance(qf::OfflineHttpClient::kFirstFlushMs);
    ASSERT_TRUE(requests(1));
    EXPECT_EQ(spanNames(collector.requests().first().body),
              (std::vector<std::string>{"fish_card_opened", "app_exception"}));
    // The delivered entry must leave the store, or a later flush would send the report again.
    ASSERT_TRUE(qf::test::waitUntil([&] { return disk->getStringList(QString::fromLatin1(qf::kOfflineTelemetryKey))->isEmpty(); }));
}

}  // namespace
