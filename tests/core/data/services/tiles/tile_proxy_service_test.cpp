// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/tiles/tile_proxy_service.h"

#include "core/utils/app_lifecycle.h"
#include "tests/core/data/services/tiles/http_test_client.h"
#include "tests/support/fake_clock.h"
#include "tests/support/test_util.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSemaphore>

#include <memory>

namespace qf::test {
namespace {

// Drives a service whose server lives on a worker thread with real sockets, while its checks and
// time-outs run on the fake clock. Tests therefore take turns: wait in real time for the worker,
// then advance the clock. The service is declared after clock and lifecycle, which it is given by
// reference and pointer, so it is destroyed before them.
class TileProxyServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The listener belongs to the service made by the member initialiser. A test that puts
        // another service in its place gets nothing recorded in ports.
        recording = service->portNotifier.addListener([this](const std::optional<int> &p) { ports.append(p); });
    }

    // holdPort makes a server whose port does not come, for the start time-out. The folder is
    // taken once and used twice, so that the files lie inside the index folder.
    static TileProxyWorkerSettings settings(bool holdPort = false)
    {
        const QString folder = tempDir();
        return {folder, folder + QStringLiteral("/files"), {}, holdPort};
    }

    bool waitForPort() { return waitUntil([this] { return service->currentPort().has_value(); }); }

    // Lets real sockets and the worker thread move without moving the fake clock.
    static void settle() { waitUntil([] { return false; }, 200); }

    FakeClock clock;
    AppLifecycle lifecycle;
    std::unique_ptr<TileProxyService> service = std::make_unique<TileProxyService>(&lifecycle, clock, settings());
    QList<std::optional<int>> ports;
    Subscription recording;
};

TEST_F(TileProxyServiceTest, StartPublishesThePortOfAServerThatAnswers)
{
    ASSERT_TRUE(runVoidTask(service->start()));
    const std::optional<int> port = service->currentPort();
    ASSERT_TRUE(port.has_value());
    const HttpResult health = httpGet(*port, QStringLiteral("/health"));
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(health.body, "OK");
    EXPECT_FALSE(health.headers.contains("access-control-allow-origin"));

    ASSERT_TRUE(runVoidTask(service->start()));  // a running worker is kept
    EXPECT_EQ(service->currentPort(), port);

    service->stop();
    EXPECT_FALSE(service->currentPort().has_value());
    // stop clears the published port at once, but the worker closes its socket in its own time, so
    // the old port is polled until it gives no answer (status 0).
    EXPECT_TRUE(waitUntil([&] { return httpGet(*port, QStringLiteral("/health"), 1000).status == 0; }));
    // Two calls of start and one of stop leave two entries: the second start published nothing.
    EXPECT_EQ(ports, (QList<std::optional<int>>{port, std::nullopt}));
}

TEST_F(TileProxyServiceTest, StartFailsWhenNoPortComesWithinTwoSeconds)
{
    service = std::make_unique<TileProxyService>(&lifecycle, clock, settings(true));
    QString failure;
    bool done = false;
    // The lambda is a coroutine that reaches its captures through the lambda object, so attempt
    // has to stay alive until the task is done.
    auto attempt = [&]() -> QCoro::Task<void> {
        try {
            co_await service->start();
        } catch (const TileProxyStartError &e) {
            failure = QString::fromUtf8(e.what());
        }
        done = true;
    };
    auto task = attempt();
    settle();
    // 1999 ms must not be enough and the next one must be, which fixes the limit at exactly 2000
    // ms on the fake clock.
    clock.advance(1999);
    EXPECT_FALSE(done);
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(failure, QStringLiteral("Tile proxy server failed to start within 0:00:02.000000"));
    EXPECT_FALSE(service->currentPort().has_value());
}

TEST_F(TileProxyServiceTest, HungServerIsReplacedOnANewPortWithinOneIntervalAndItsTimeOuts)
{
    service->startHealthCheck();  // finds no port and starts the server
    ASSERT_TRUE(waitForPort());
    const int first = *service->currentPort();

    service->freezeServerForTest();
    settle();
    clock.advance(4000);  // the next check connects and waits for an answer
    settle();
    clock.advance(2000);  // ... which never comes
    ASSERT_TRUE(waitForPort());
    // waitForPort is content with any published port, even the old one, so the difference has to
    // be checked. The recorded list then shows that the port was withdrawn in between.
    EXPECT_NE(*service->currentPort(), first);
    EXPECT_EQ(ports, (QList<std::optional<int>>{first, std::nullopt, service->currentPort()}));
    EXPECT_EQ(httpGet(*service->currentPort(), QStringLiteral("/health")).status, 200);
}

TEST_F(TileProxyServiceTest, AWorkerThatDoesNotEndIsLeftBehindAndNeverHoldsExit)
{
    TileProxyWorkerSettings s = settings();
    // Keeps short the time that the destructor may wait for the worker, far below the 2000 ms
    // allowed at the end.
    s.workerEndGraceMs = 100;
    service = std::make_unique<TileProxyService>(&lifecycle, clock, s);
    service->startHealthCheck();
    ASSERT_TRUE(waitForPort());
    // Both semaphores are shared with the function on the worker, which may still use them after
    // the service is gone.
    auto released = std::make_shared<QSemaphore>();
    auto stuck = std::make_shared<QSemaphore>();
    service->runOnWorkerForTest([released, stuck] {
        stuck->release();
        released->acquire();  // the worker's loop is held here until the test lets go
    });
    // Without this wait the reset could come before the worker is held, and it would then end
    // normally.
    ASSERT_TRUE(stuck->tryAcquire(1, 5000));
    QElapsedTimer elapsed;
    elapsed.start();
    service.reset();
    EXPECT_LT(elapsed.elapsed(), 2000);
    released->release();
    waitUntil([] { return false; }, 300);  // the abandoned thread ends and its object goes
}

TEST_F(TileProxyServiceTest, ChecksRunOnlyInTheForegroundWhileTheServerKeepsRunning)
{
    service->startHealthCheck();
    ASSERT_TRUE(waitForPort());
    const int port = *service->currentPort();

    // In the background no check timer may be left on the clock, yet the server goes on answering.
    lifecycle.setState(Qt::ApplicationHidden);
    EXPECT_EQ(clock.activeTimerCount(), 0);
    EXPECT_EQ(httpGet(port, QStringLiteral("/health")).status, 200);

    service->stop();  // no check notices while in the background
    // Three times the 4000 ms that brings on a check in the test of the hung server, so a check
    // still running would have restarted it.
    clock.advance(12000);
    settle();
    EXPECT_FALSE(service->currentPort().has_value());

    lifecycle.setState(Qt::ApplicationActive);  // checks at once
    EXPECT_TRUE(waitForPort());
}

}  // namespace
}  // namespace qf::test
