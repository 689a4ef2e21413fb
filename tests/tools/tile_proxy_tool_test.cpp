// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/tiles/tile_cache_store.h"

#include "tests/core/data/services/tiles/http_test_client.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/test_util.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace qf::test {
namespace {

// Runs the proxy as a child process and learns its port from the first line on its standard
// output. port is usable only after start has returned true. The destructor ends the child, so
// none outlives the scope that started it, even when an assertion leaves the test early.
struct ProxyProcess {
    QProcess process;
    quint16 port = 0;

    bool start(const QStringList &args)
    {
        process.setProgram(QStringLiteral(TILE_PROXY_EXE));
        process.setArguments(args);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start();
        // canReadLine turns true only once a whole line has arrived, so the number read below
        // cannot be cut short.
        if (!waitUntil([&] { return process.canReadLine(); }, 15000))
            return false;
        const QByteArray line = process.readLine().trimmed();
        if (!line.startsWith("port "))
            return false;
        // "port 8123" gives 8123. Text that is no number converts to 0, which the next line turns
        // into a failed start.
        port = static_cast<quint16>(line.mid(5).toUInt());
        return port != 0;
    }
    ~ProxyProcess()
    {
        process.kill();
        process.waitForFinished();
    }
};

TEST(TileProxyTool, RejectsABadCommandLine)
{
    // One unknown option, two options without their value, and two values that are not a plain
    // host: one with a space, one a whole URL.
    const QStringList cases[] = {
        {QStringLiteral("--bogus")},
        {QStringLiteral("--cache-dir")},
        {QStringLiteral("--allow-host")},
        {QStringLiteral("--allow-host"), QStringLiteral("a b")},
        {QStringLiteral("--allow-host"), QStringLiteral("http://x/")},
    };
    for (const QStringList &args : cases) {
        SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
        QProcess p;
        p.start(QStringLiteral(TILE_PROXY_EXE), args);
        ASSERT_TRUE(p.waitForFinished(15000));
        EXPECT_NE(p.exitCode(), 0);
        // Standard output is the channel of the port line, so a refused start must leave it empty.
        EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
    }
}

TEST(TileProxyTool, CacheSurvivesTheProcessBeingKilled)
{
    FakeHttpServer upstream;
    ASSERT_TRUE(upstream.listen());
    upstream.setHandler([](const FakeHttpServer::Request &) { return FakeHttpServer::text(200, "durable"); });
    const QString dir = tempDir();
    const QStringList args{QStringLiteral("--cache-dir"), dir, QStringLiteral("--allow-host"),
                           QStringLiteral("127.0.0.1:%1").arg(upstream.port())};
    const QString target = QStringLiteral("/tiles/3/1/1.png?url=%1/sst/3/1/1.png").arg(upstream.baseUrl());

    {
        ProxyProcess first;
        ASSERT_TRUE(first.start(args));
        EXPECT_EQ(httpGet(first.port, target).body, "durable");
        // The index lands shortly after the download; then the process dies without warning.
        ASSERT_TRUE(waitUntil([&] {
            // Each poll opens the index file anew, so the condition holds only when the row can be
            // read from outside the proxy.
            TileCacheStore index(dir + QStringLiteral("/qf_map_tiles_v2.sqlite"), QString());
            const auto rows = index.load().rows;
            return rows.size() == 1 && rows.front().key.endsWith(QLatin1String("/sst/3/1/1.png"));
        }));
        first.process.kill();
        first.process.waitForFinished();
    }
    ProxyProcess second;
    ASSERT_TRUE(second.start(args));
    const HttpResult again = httpGet(second.port, target);
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(again.body, "durable");
    // One request for two downloads shows that the second process answered from the cache
    // directory left by the first.
    EXPECT_EQ(upstream.requestCount(), 1);
}

}  // namespace
}  // namespace qf::test
