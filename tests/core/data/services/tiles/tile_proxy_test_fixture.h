// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/services/tiles/tile_proxy_server.h"
#include "tests/core/data/services/tiles/http_test_client.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/test_util.h"

#include <gtest/gtest.h>

#include <memory>

namespace qf::test {

// A proxy server on this thread, on a fake clock, in front of a loopback fake upstream that
// it is allowed to fetch from; every in-flight announcement is recorded.
class TileProxyServerTest : public ::testing::Test {
protected:
    // Short enough to step over with one clock.advance, which tests use to bring on a time-out.
    static constexpr qint64 kUpstreamTimeoutMs = 5000;

    // The upstream has to listen first, because startServer puts its port on the allow list.
    void SetUp() override
    {
        ASSERT_TRUE(upstream.listen());
        startServer();
    }

    void startServer()
    {
        TileProxyServerConfig config;
        config.cache.indexFolder = folder;
        config.cache.filesFolder = folder + QStringLiteral("/files");
        config.allowList.addHost(QStringLiteral("127.0.0.1:%1").arg(upstream.port()));
        config.upstreamTimeoutMs = kUpstreamTimeoutMs;
        config.clock = &clock;
        server = std::make_unique<TileProxyServer>(config);
        // Connected before start, so that no announcement can be missed.
        QObject::connect(server.get(), &TileProxyServer::inFlightCountChanged, server.get(),
                         [this](int n) { announcements.append(n); });
        ASSERT_TRUE(server->start());
        port = server->port();
    }

    // The old server is destroyed before the new one opens the same cache folder. Recorded
    // announcements are kept, and port is read anew.
    void restartServer()
    {
        server.reset();
        startServer();
    }

    // "/tiles/<zxy>.<ext>?url=<upstream><path>"
    QString tileTarget(const QString &upstreamPath, const QString &ext = QStringLiteral("png"),
                       const QString &zxy = QStringLiteral("3/2/1")) const
    {
        // url comes last and unescaped, so tests can append further parameters with "&". The four
        // values are filled in by one arg call, which leaves a % sign inside a value alone.
        return QStringLiteral("/tiles/%1.%2?url=%3%4").arg(zxy, ext, upstream.baseUrl(), upstreamPath);
    }

    HttpResult get(const QString &target) { return httpGet(port, target); }

    // Clock and upstream are declared before the server, which holds a pointer to the clock, so
    // they outlive it.
    FakeClock clock;
    FakeHttpServer upstream;
    const QString folder = tempDir();
    std::unique_ptr<TileProxyServer> server;
    quint16 port = 0;
    QList<int> announcements;
};

}  // namespace qf::test
