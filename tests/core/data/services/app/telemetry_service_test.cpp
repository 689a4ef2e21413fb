// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/app/telemetry_service.h"

#include "core/data/services/app/otlp_trace.pb.h"
#include "core/utils/key_value_store.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/test_util.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

using qf::TelemetryService;

// Checks the telemetry service: how hosts are classed, how URLs lose their queries, what an
// exported span carries, which repeats are held back, and that nothing is recorded without a
// credential. The service is used through static calls and its state outlives a single test, so
// the tests that start it reset it before and after. Tracked events wait for a batch timer on the
// fake clock; collect advances that clock until the expected number of spans has reached a
// loopback collector.
TEST(TelemetryHostKind, Table)
{
    const std::pair<const char *, const char *> rows[] = {
        {" LocalHost ", "loopback"}, {"", "none"}, {"  ", "none"}, {"::1", "loopback"},
        {"192.168.1.20", "private"}, {"172.31.255.1", "private"}, {"172.15.0.1", "public"},
        {"127.0.0.2", "public"}, {"10.0.0.300", "private"}, {"gateway.local", "hostname"},
        {"1.2.3", "hostname"}, {"8.8.8.8", "public"}, {"172.16.0.1", "private"},
    };
    for (const auto &[host, kind] : rows) {
        SCOPED_TRACE(host);
        EXPECT_EQ(TelemetryService::hostKind(QString::fromLatin1(host)), QString::fromLatin1(kind));
    }
}

TEST(TelemetryStripQueries, RemovesQueriesFromUrls)
{
    // A query ends at the next space, so the rest of the message stays. The second URL has a
    // fragment but no query and is left as it is.
    EXPECT_EQ(TelemetryService::stripUrlQueries(QStringLiteral("GET https://h/p?access_token=abc&x=1 failed; see http://a/b#f")),
              QStringLiteral("GET https://h/p failed; see http://a/b#f"));
}

// A loopback collector that records every export.
class TelemetryFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        TelemetryService::resetForTesting();
        ASSERT_TRUE(collector.listen());
        collector.setHandler([](const auto &) { return qf::test::FakeHttpServer::text(200, ""); });
        qf::TelemetryConfig c;
        c.store = &store;
        c.clock = &clock;
        c.networkClock = &qf::Clock::system();  // real requests keep real time-outs
        // The address comes from the collector, so listen() has to come before this.
        c.endpoint = QUrl(collector.baseUrl() + QStringLiteral("/otlp/v1/traces"));
        c.credential = QByteArray("dXNlcjpzZWNyZXQ=");
        c.locale = QStringLiteral("en_US");
        c.osVersion = QStringLiteral("12");
        c.versionInfo = [] { return std::optional(std::pair{QStringLiteral("1.4.0"), QStringLiteral("77")}); };
        ASSERT_TRUE(qf::test::runVoidTask(TelemetryService::init(c)));
    }
    // The service was given pointers to the store and clock of this fixture, so it has to let go
    // of them before they are destroyed.
    void TearDown() override { TelemetryService::resetForTesting(); }

    // Lets the batch timer fire until the collector has received n spans in all.
    std::vector<qf::otlp::Span> collect(size_t n)
    {
        std::vector<qf::otlp::Span> spans;
        // At most 200 rounds of 100 ms, or 20 seconds on the fake clock. A span that never comes
        // therefore gives a short result and not an endless loop, and callers have to check the
        // size.
        for (int i = 0; i < 200 && spans.size() < n; ++i) {
            clock.advance(100);
            // The clock jump only starts a request; the few milliseconds of real time let it
            // travel.
            qf::test::waitUntil([] { return false; }, 5);
            // Each round parses all recorded requests again, so without this the earlier spans
            // would be counted twice.
            spans.clear();
            for (const auto &r : collector.requests()) {
                qf::otlp::ExportTraceServiceRequest req;
                EXPECT_TRUE(req.ParseFromArray(r.body.constData(), static_cast<int>(r.body.size())));
                for (const auto &rs : req.resource_spans())
                    for (const auto &ss : rs.scope_spans())
                        for (const auto &s : ss.spans())
                            spans.push_back(s);
            }
        }
        return spans;
    }

    // Returns null when the span lacks the attribute, which the tests use to show that something
    // was left out. The pointer leads into the span, so it is valid only as long as the span is.
    static const qf::otlp::AnyValue *attr(const qf::otlp::Span &s, const char *name)
    {
        for (const auto &kv : s.attributes())
            if (kv.key() == name)
                return &kv.value();
        return nullptr;
    }

    qf::test::FakeClock clock;
    qf::MemoryKeyValueStore store;
    qf::test::FakeHttpServer collector;
};

TEST_F(TelemetryFixture, ExportsTypedAttributesGlobalAttributesAndHeaders)
{
    // The position is given as longitude, then latitude: -70.2 must come out as "lng" and 40.1 as
    // "lat".
    TelemetryService::trackAnnotationSaved({QStringLiteral("40.100, -70.200"), QStringLiteral("Canyon"), {-70.2, 40.1}});
    qf::InstrumentsConnectEvent connect;
    connect.transport = QStringLiteral("tcp");
    connect.outcome = QStringLiteral("error");
    connect.durationMs = 2001;
    // Zero counts as no port, so the attribute must be missing from the span. The baud rate, which
    // is not set here at all, is left out too.
    connect.port = 0;
    connect.hostKind = QStringLiteral("private");
    // Longer than an attribute may be: it is cut to 512 characters there, while the status message
    // below keeps all 600.
    connect.error = QString(600, u'x');
    TelemetryService::trackInstrumentsConnect(connect);
    const auto spans = collect(2);
    ASSERT_EQ(spans.size(), 2u);

    const auto &saved = spans[0];
    EXPECT_EQ(saved.name(), "annotation_saved");
    // Global attributes first, in their order; then the span's own.
    ASSERT_GE(saved.attributes_size(), 10);
    EXPECT_EQ(saved.attributes(0).key(), "locale");
    EXPECT_EQ(saved.attributes(1).key(), "os.name");
    EXPECT_EQ(saved.attributes(4).key(), "app.version");
    EXPECT_EQ(attr(saved, "app.build")->string_value(), "77");
    EXPECT_DOUBLE_EQ(attr(saved, "lat")->double_value(), 40.1);
    EXPECT_DOUBLE_EQ(attr(saved, "lng")->double_value(), -70.2);
    EXPECT_EQ(attr(saved, "annotation_title")->string_value(), "Canyon");
    // An event without an error leaves the status out altogether.
    EXPECT_FALSE(saved.has_status());

    const auto &conn = spans[1];
    EXPECT_EQ(conn.name(), "instruments.connect");
    EXPECT_EQ(attr(conn, "instruments.duration_ms")->int_value(), 2001);
    EXPECT_EQ(attr(conn, "instruments.port"), nullptr);
    EXPECT_EQ(attr(conn, "instruments.baud_rate"), nullptr);
    EXPECT_EQ(attr(conn, "instruments.error")->string_value().size(), 512u);
    EXPECT_EQ(conn.status().code(), qf::otlp::Status::STATUS_CODE_ERROR);
    EXPECT_EQ(conn.status().message().size(), 600u);

    const auto &req = collector.requests().first();
    EXPECT_EQ(req.path(), QStringLiteral("/otlp/v1/traces"));
    EXPECT_EQ(req.headers.value("content-type"), "application/x-protobuf");
    // The configured credential follows the word Basic unchanged; the service does not encode it
    // again.
    EXPECT_EQ(req.headers.value("authorization"), "Basic dXNlcjpzZWNyZXQ=");

    // protoc reads the body with our own message definitions.
    const QString protoc = QStandardPaths::findExecutable(QStringLiteral("protoc"));
    // protoc has to be on the path: without it the test fails and is not skipped.
    ASSERT_FALSE(protoc.isEmpty());
    QProcess p;
    p.start(protoc, {QStringLiteral("--decode=qf.otlp.ExportTraceServiceRequest"),
                     QStringLiteral("-I") + QStringLiteral(OTLP_PROTO_DIR), QStringLiteral("otlp_trace.proto")});
    ASSERT_TRUE(p.waitForStarted());
    p.write(req.body);
    // protoc reads to the end of its input, so with the channel left open it would not finish.
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished());
    const QByteArray text = p.readAllStandardOutput();
    EXPECT_TRUE(text.contains("name: \"annotation_saved\"")) << text.constData();
    EXPECT_TRUE(text.contains("key: \"os.name\"")) << text.constData();
    EXPECT_TRUE(text.contains("int_value: 2001")) << text.constData();
}

TEST_F(TelemetryFixture, SuppressesRepeatsWithinTheirWindows)
{
    const QString stack(5000, u's');
    // Opens a window of 10 seconds. The repeat at 9999 ms is dropped although its stack and last
    // argument differ, so these do not make it a new error. The one at 10000 ms passes, which also
    // shows that a dropped repeat does not extend the window.
    TelemetryService::trackException(QStringLiteral("StateError"), QStringLiteral("boom"), stack, QStringLiteral("qt"));
    clock.advance(9999);
    TelemetryService::trackException(QStringLiteral("StateError"), QStringLiteral("boom"), std::nullopt, QStringLiteral("platform"));
    clock.advance(1);
    TelemetryService::trackException(QStringLiteral("StateError"), QStringLiteral("boom"), std::nullopt, QStringLiteral("platform"));

    // Three calls give one span: the exact repeat is held back, and so is the last call, which
    // differs only in its status.
    qf::InstrumentsLinkStatusEvent link{QStringLiteral("udp"), QStringLiteral("connected"), QStringLiteral("disconnected"), 10110, {}};
    TelemetryService::trackInstrumentsLinkStatus(link);
    TelemetryService::trackInstrumentsLinkStatus(link);
    link.status = QStringLiteral("connecting");
    TelemetryService::trackInstrumentsLinkStatus(link);

    auto spans = collect(3);
    // Gives a surplus span time to arrive; the second collect then reads all requests anew, and
    // the exact list of names below would expose it.
    clock.advance(3000);  // nothing more arrives
    spans = collect(3);
    std::vector<std::string> names;
    for (const auto &s : spans)
        names.push_back(s.name());
    EXPECT_EQ(names, (std::vector<std::string>{"app_exception", "app_exception", "instruments.link_status"}));
    ASSERT_EQ(spans.size(), 3u);
    // The stack of 5000 characters is cut to 4096. The second exception came without a stack and
    // so has no such attribute.
    EXPECT_EQ(attr(spans[0], "exception.stacktrace")->string_value().size(), 4096u);
    EXPECT_EQ(attr(spans[1], "exception.stacktrace"), nullptr);
}

// The configuration has no credential. Starting still succeeds and tracking calls may be made as
// usual, but even after a minute on the clock no payload is queued in the store.
TEST(TelemetryWithoutCredential, RecordsNothingAndCallsStaySafe)
{
    TelemetryService::resetForTesting();
    qf::test::FakeClock clock;
    qf::MemoryKeyValueStore store;
    qf::TelemetryConfig c;
    c.store = &store;
    c.clock = &clock;
    c.endpoint = QUrl(QStringLiteral("http://127.0.0.1:9/otlp/v1/traces"));
    ASSERT_TRUE(qf::test::runVoidTask(TelemetryService::init(c)));
    TelemetryService::trackFishCardOpened(QStringLiteral("mahiMahi"));
    // The position has one coordinate and not two; the call must simply return false.
    EXPECT_FALSE(TelemetryService::trackNavigateTapped({QStringLiteral("p"), QStringLiteral("t"), {1.0}}));
    clock.advance(60000);
    EXPECT_FALSE(store.contains(QStringLiteral("offline_telemetry_payloads")));
    // The store and clock are locals of this test, so the service is reset before they go out of
    // scope.
    TelemetryService::resetForTesting();
}

}  // namespace
