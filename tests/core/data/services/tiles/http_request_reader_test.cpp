// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/tiles/http_request_reader.h"
#include "core/data/services/tiles/loopback_http_server.h"
#include "core/data/services/tiles/shared_pending.h"

#include "tests/support/test_util.h"

#include <QTcpSocket>

#include <gtest/gtest.h>

namespace qf::test {
namespace {

using Kind = HttpRequestReader::Next::Kind;

// Feeds bytes in chunks of the given size and gathers what comes out: each request as
// "METHOD path", each error as its status.
QStringList readAll(const QByteArray &bytes, qsizetype chunk)
{
    HttpRequestReader reader;
    QStringList out;
    for (qsizetype at = 0; at < bytes.size(); at += chunk) {
        reader.append(QByteArrayView(bytes).sliced(at, std::min(chunk, bytes.size() - at)));
        // One chunk can complete several pipelined requests, so the reader is drained before more
        // bytes go in.
        for (;;) {
            const auto next = reader.next();
            if (next.kind == Kind::needMore)
                break;
            // An error ends the reading: what follows a malformed request can't be split into
            // requests reliably.
            if (next.kind == Kind::error) {
                out.append(QString::number(next.errorStatus));
                return out;
            }
            // The path is already percent-decoded here, so "/b%20c" shows up as "/b c". The suffix
            // marks requests after which the connection must close.
            out.append(QString::fromLatin1(next.request.method) + QLatin1Char(' ') + next.request.path
                       + (next.keepAlive ? QString() : QStringLiteral(" close")));
        }
    }
    return out;
}

TEST(HttpRequestReader, RequestsAndRefusals)
{
    // The header value alone has the maximum length, so the head as a whole is over the limit.
    const QByteArray longHead = "GET /a HTTP/1.1\r\nX: " + QByteArray(HttpRequestReader::kMaxHeaderBytes, 'x') + "\r\n\r\n";
    // The 413 row declares 1048577 bytes, one more than 1 MiB, and sends no body: the refusal
    // rests on the declared length. Conflicting or malformed lengths get 400, since a guess would
    // shift where the next request starts.
    const struct {
        const char *name;
        QByteArray bytes;
        QStringList expected;
    } cases[] = {
        {"plain", "GET /health HTTP/1.1\r\nHost: x\r\n\r\n", {"GET /health"}},
        {"pipelined with a body between", "GET /a HTTP/1.1\r\nContent-Length: 3\r\n\r\nabcGET /b%20c HTTP/1.1\r\n\r\n",
         {"GET /a", "GET /b c"}},
        {"HTTP/1.0 closes", "GET /a HTTP/1.0\r\n\r\n", {"GET /a close"}},
        {"connection close", "GET /a HTTP/1.1\r\nConnection: Close\r\n\r\n", {"GET /a close"}},
        {"1.0 keep-alive", "GET /a HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", {"GET /a"}},
        {"no target", "GET HTTP/1.1\r\n\r\n", {"400"}},
        {"relative target", "GET a HTTP/1.1\r\n\r\n", {"400"}},
        {"space in the target", "GET /a b HTTP/1.1\r\n\r\n", {"400"}},
        {"other protocol", "GET /a HTTP/2.0\r\n\r\n", {"400"}},
        {"empty method", " /a HTTP/1.1\r\n\r\n", {"400"}},
        {"control byte in the method", "G\x01T /a HTTP/1.1\r\n\r\n", {"400"}},
        {"header without a colon", "GET /a HTTP/1.1\r\nbroken\r\n\r\n", {"400"}},
        {"space before the colon", "GET /a HTTP/1.1\r\nContent-Length : 1\r\n\r\nx", {"400"}},
        {"signed length", "GET /a HTTP/1.1\r\nContent-Length: +1\r\n\r\nx", {"400"}},
        {"two lengths", "GET /a HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nxx", {"400"}},
        {"huge length", "GET /a HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n", {"400"}},
        {"body too large", "GET /a HTTP/1.1\r\nContent-Length: 1048577\r\n\r\n", {"413"}},
        {"chunked", "GET /a HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", {"501"}},
        {"head too large", longHead, {"431"}},
        {"a good request, then junk", "GET /a HTTP/1.1\r\n\r\n\r\n\r\n", {"GET /a", "400"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readAll(c.bytes, c.bytes.size()), c.expected);
        EXPECT_EQ(readAll(c.bytes, 1), c.expected);  // however the bytes arrive
    }
}

TEST(HttpRequestReader, NeverHoldsMoreThanItsBound)
{
    HttpRequestReader reader;
    // 1048576 bytes is the largest body accepted, so this request makes the reader hold as much as
    // one request can need.
    const QByteArray head = "GET /a HTTP/1.1\r\nContent-Length: 1048576\r\n\r\n";
    EXPECT_EQ(reader.append(head), head.size());
    const QByteArray flood(300 * 1024, 'z');
    qsizetype taken = 0;
    // append reports how many bytes it took. Ten floods offer 3,072,000 bytes, and the reader
    // fills up to its bound and leaves the rest to the caller.
    for (int i = 0; i < 10; ++i)
        taken += reader.append(flood);
    EXPECT_EQ(reader.buffered(), HttpRequestReader::kMaxBufferedBytes);
    EXPECT_LT(taken, 10 * flood.size());
    EXPECT_EQ(reader.next().kind, Kind::request);  // the request made room; the rest is the next one
    EXPECT_EQ(reader.next().kind, Kind::needMore);
    EXPECT_GT(reader.append(flood), 0);
    // The bytes after the first body are read as the head of a new request. They hold no line end,
    // so the head grows past its limit.
    EXPECT_EQ(reader.next().errorStatus, 431);  // a head without end
    // After an error the reader takes nothing more, so a client that goes on sending can't fill it
    // again.
    EXPECT_EQ(reader.room(), 0);
    EXPECT_EQ(reader.append(flood), 0);
}

// The real server: a client that sends without end while its first request is being answered
// is held back by TCP instead of filling the server's memory.
TEST(LoopbackHttpServer, AClientThatSendsForeverIsHeldBack)
{
    LoopbackHttpServer server;
    auto release = SharedPending<bool>::create();
    server.route(QStringLiteral("/slow"), [release](HttpRequest) -> QCoro::Task<HttpResponse> {
        // The handler stays suspended until the test resolves release, which keeps the first
        // request unanswered while the client floods the connection.
        co_await awaitShared(release);
        co_return HttpResponse::text(200, QStringLiteral("late"));
    });
    ASSERT_TRUE(server.listen());
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.port());
    ASSERT_TRUE(waitUntil([&] { return client.state() == QAbstractSocket::ConnectedState; }));
    client.write("GET /slow HTTP/1.1\r\n\r\n");
    // The request is 22 bytes long, so the repeat count gives about 8 MiB for each write.
    const QByteArray pipelined = QByteArray("GET /slow HTTP/1.1\r\n\r\n").repeated(8 * 1024 * 1024 / 22);
    client.write(pipelined);
    client.write(pipelined);  // 16 MB queued behind a request that is not answered yet
    // The condition is never true, so this just runs the event loop for 500 ms and lets the
    // sockets move what they can.
    waitUntil([] { return false; }, 500);
    // Of the roughly 16 MiB queued, more than 4 MiB must still sit in the client. The bound leaves
    // room for what the kernel's socket buffers absorb.
    EXPECT_GT(client.bytesToWrite(), 4 * 1024 * 1024);  // the server stopped taking them
    release->resolve(true);
    ASSERT_TRUE(waitUntil([&] { return client.bytesAvailable() > 0; }));
    EXPECT_TRUE(client.readAll().startsWith("HTTP/1.1 200 OK\r\n"));
}

TEST(LoopbackHttpServer, AMalformedRequestIsAnswered400AndTheConnectionClosed)
{
    LoopbackHttpServer server;
    // The handler answers at once, so what the connection does next depends on the malformed
    // request alone.
    server.route(QStringLiteral("/a"), [](HttpRequest) -> QCoro::Task<HttpResponse> {
        co_return HttpResponse::text(200, QStringLiteral("a"));
    });
    ASSERT_TRUE(server.listen());
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.port());
    ASSERT_TRUE(waitUntil([&] { return client.state() == QAbstractSocket::ConnectedState; }));
    // Three requests in one write: a good one, one with an invalid length, and a good one that
    // must get no answer.
    client.write("GET /a HTTP/1.1\r\n\r\nGET /a HTTP/1.1\r\nContent-Length: x\r\n\r\nGET /a HTTP/1.1\r\n\r\n");
    QByteArray answers;
    // The wait ends when the server closes the connection; the answers are gathered on the way.
    ASSERT_TRUE(waitUntil([&] {
        answers += client.readAll();
        return client.state() == QAbstractSocket::UnconnectedState;
    }));
    answers += client.readAll();
    EXPECT_TRUE(answers.startsWith("HTTP/1.1 200 OK\r\n"));
    // Two status lines, the 200 and the 400, show that the third request was dropped.
    EXPECT_EQ(answers.count("HTTP/1.1 "), 2);
    EXPECT_TRUE(answers.contains("HTTP/1.1 400 Bad Request\r\n"));
    EXPECT_TRUE(answers.contains("connection: close\r\n"));
}

}  // namespace
}  // namespace qf::test
