// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/app/telemetry_export.h"

#include "core/utils/key_value_store.h"
#include "core/utils/ordered_json.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/test_util.h"

#include <gtest/gtest.h>

namespace {

using qf::OfflineHttpClient;

// Exercises a client that sends telemetry bodies to a collector and keeps those it cannot deliver
// in a key-value store for a later flush. The queue is a list of strings under this key, so the
// tests can fill and read it without going through the client. Fake servers on the local machine
// play the collector, answering with a chosen status or cutting the connection. The tests cover
// delivery after a restart, what a flush keeps or drops, and the limit on the queue.
const QString kKey = QStringLiteral("offline_telemetry_payloads");

// Builds one queue record in its stored form. Base64 carries the body because it is raw bytes,
// while a JSON string holds text.
QString entry(const QString &uri, const QByteArray &body)
{
    return qf::OrderedJson::object({{"uri", uri}, {"body", QString::fromLatin1(body.toBase64())}}).toJsonString();
}

// Advances the fake clock in small steps until pred holds, letting the network run between.
bool pump(qf::test::FakeClock &clock, const std::function<bool()> &pred, int steps = 400)
{
    for (int i = 0; i < steps && !pred(); ++i) {
        clock.advance(50);
        qf::test::waitUntil(pred, 10);
    }
    // Asked once more because the loop can run out of steps just as the last one makes the
    // condition true.
    return pred();
}

TEST(OfflineHttpClient, QueuesTransportFailuresAndDeliversThemAfterRestart)
{
    qf::test::FakeClock clock;
    qf::MemoryKeyValueStore store;
    qf::test::FakeHttpServer collector;
    ASSERT_TRUE(collector.listen());
    const quint16 port = collector.port();
    const QUrl endpoint(QStringLiteral("http://127.0.0.1:%1/otlp/v1/traces").arg(port));
    collector.setHandler([](const auto &) { return qf::test::FakeHttpServer::text(200, ""); });
    {
        qf::test::FakeHttpServer down;  // a closed port: every send fails in transport
        ASSERT_TRUE(down.listen());
        const QUrl downUrl(down.baseUrl() + QStringLiteral("/otlp/v1/traces"));
        // Declared after the server and so destroyed before it. The store lives outside this
        // block, so the queue outlasts the client just as it would outlast the process.
        OfflineHttpClient client(store, clock, downUrl, "Y3JlZA==");
        down.setHandler([](const auto &) {
            qf::test::FakeHttpServer::Response r;
            // Cuts the connection without an HTTP answer. That makes it a transport failure, which
            // is handled apart from an error status.
            r.action = qf::test::FakeHttpServer::Action::Reset;
            return r;
        });
        auto r1 = qf::test::runTask(client.send("first"));
        auto r2 = qf::test::runTask(client.send("second"));
        ASSERT_TRUE(r1 && r2);
        EXPECT_EQ(r1->status, 200);  // answered as delivered so the exporter does not repeat it
        EXPECT_EQ(store.getStringList(kKey)->size(), 2);
        client.close();
    }
    // The next run of the application delivers the queue at its first flush, 5 s after start.
    OfflineHttpClient client(store, clock, endpoint, "Y3JlZA==", &qf::Clock::system());
    // The request count can reach 2 while the last answer is still on its way, so the wait also
    // covers the emptied queue.
    EXPECT_TRUE(pump(clock, [&] { return collector.requestCount() == 2 && store.getStringList(kKey)->isEmpty(); }));
    ASSERT_EQ(collector.requestCount(), 2);
    // Delivery follows the order in which the bodies were queued.
    EXPECT_EQ(collector.requests()[0].body, "first");
    EXPECT_EQ(collector.requests()[1].body, "second");
    // The credential passed to the constructor appears unchanged after "Basic ", so callers must
    // supply it already encoded.
    EXPECT_EQ(collector.requests()[0].headers.value("authorization"), "Basic Y3JlZA==");
}

TEST(OfflineHttpClient, FlushKeepsWhatItDidNotDeliverAndWhatArrivedMeanwhile)
{
    qf::test::FakeClock clock;
    qf::MemoryKeyValueStore store;
    qf::test::FakeHttpServer collector;
    ASSERT_TRUE(collector.listen());
    const QUrl endpoint(collector.baseUrl() + QStringLiteral("/otlp/v1/traces"));
    // Body decides the answer; "late" is answered slowly so another entry can arrive meanwhile.
    collector.setHandler([&](const qf::test::FakeHttpServer::Request &r) {
        auto resp = qf::test::FakeHttpServer::text(200, "");
        if (r.body == "refused") resp.status = 401;
        if (r.body == "busy") resp.status = 429;
        if (r.body == "broken") resp.status = 500;
        if (r.body == "late") {
            // Adds an entry to the store while the flush is under way. A flush that wrote back its
            // starting list, less what it sent, would lose this entry.
            store.setStringList(kKey, store.getStringList(kKey).value_or(QStringList()) << entry(QStringLiteral("x"), "appended"));
        }
        return resp;
    });
    const QStringList queued = {entry(QStringLiteral("https://attacker.invalid/steal"), "late"),
                                entry(endpoint.toString(), "refused"), entry(endpoint.toString(), "busy"),
                                entry(endpoint.toString(), "broken"), QStringLiteral("{not json"),
                                entry(endpoint.toString(), "ok")};
    store.setStringList(kKey, queued);
    OfflineHttpClient client(store, clock, endpoint, "Y3JlZA==");
    ASSERT_TRUE(qf::test::runVoidTask(client.flush()));
    // Six entries are queued and five are sent. A refusal or a server error on one does not stop
    // those behind it.
    EXPECT_EQ(collector.requestCount(), 5);  // the unreadable entry is not sent
    // Only the configured collector is ever contacted, whatever the stored "uri" says.
    EXPECT_EQ(collector.requests()[0].body, "late");
    const QStringList left = *store.getStringList(kKey);
    // Delivered entries leave the queue, and so does the one answered 401, which is not tried
    // again. Those answered 429 and 500 stay for a later flush, the unreadable one is kept too,
    // and the entry added meanwhile follows at the end.
    EXPECT_EQ(left, (QStringList{queued[2], queued[3], queued[4], entry(QStringLiteral("x"), "appended")}));
}

TEST(OfflineHttpClient, QueueIsBoundedOldestFirst)
{
    qf::test::FakeClock clock;
    qf::MemoryKeyValueStore store;
    qf::test::FakeHttpServer down;
    ASSERT_TRUE(down.listen());
    down.setHandler([](const auto &) {
        qf::test::FakeHttpServer::Response r;
        r.action = qf::test::FakeHttpServer::Action::Reset;
        return r;
    });
    QStringList many;
    // Fills the queue exactly to its limit, with numbered bodies to show which one is dropped.
    for (int i = 0; i < OfflineHttpClient::kMaxQueued; ++i)
        many << entry(QStringLiteral("u"), QByteArray::number(i));
    store.setStringList(kKey, many);
    OfflineHttpClient client(store, clock, QUrl(down.baseUrl() + QStringLiteral("/otlp/v1/traces")), "Y3JlZA==");
    client.close();
    // Closed: sends fail in transport and are queued.
    ASSERT_TRUE(qf::test::runTask(client.send("newest")));
    const QStringList left = *store.getStringList(kKey);
    EXPECT_EQ(left.size(), OfflineHttpClient::kMaxQueued);
    // One entry over the limit pushes out the oldest, many[0], so many[1] is now first and the
    // size is unchanged.
    EXPECT_EQ(left.first(), many[1]);
    // Looks for the encoded body inside the record, so the check does not depend on the rest of
    // its text.
    EXPECT_TRUE(left.last().contains(QString::fromLatin1(QByteArray("newest").toBase64())));
}

}  // namespace
