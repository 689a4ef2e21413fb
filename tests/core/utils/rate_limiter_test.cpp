// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/utils/rate_limiter.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// A clock whose wall time and monotonic counter are set by hand; the counter starts at 0, as
// the real one does at process start.
class HandClock final : public qf::Clock {
public:
    QDateTime now() const override { return wall; }
    qint64 monotonicMs() const override { return monotonic; }
    std::unique_ptr<qf::ClockTimer> createTimer() override { return nullptr; }
    void advance(qint64 ms)
    {
        monotonic += ms;
        wall = wall.addMSecs(ms);
    }

    QDateTime wall = QDateTime(QDate(2026, 6, 15), QTime(12, 0), Qt::UTC);
    qint64 monotonic = 0;
};

TEST(RateLimiter, RunsOnTheLeadingEdgeAndDropsTheRest)
{
    HandClock clock;
    qf::RateLimiter limiter(100ms, clock);
    int runs = 0;
    const auto action = [&] { ++runs; };

    limiter.run(action);  // the first call passes even at counter 0
    EXPECT_EQ(runs, 1);
    clock.advance(99);
    limiter.run(action);
    EXPECT_EQ(runs, 1);
    clock.advance(1);
    limiter.run(action);
    EXPECT_EQ(runs, 2);

    // A burst every 10 ms runs every tenth call; the last one, between boundaries, is dropped.
    std::vector<int> ranAt;
    for (int i = 1; i <= 25; ++i) {
        clock.advance(10);
        limiter.run([&] { ranAt.push_back(i); });
    }
    EXPECT_EQ(ranAt, (std::vector<int>{10, 20}));
}

TEST(RateLimiter, IgnoresWallClockSteps)
{
    HandClock clock;
    qf::RateLimiter limiter(5000ms, clock);
    int runs = 0;
    limiter.run([&] { ++runs; });
    clock.wall = clock.wall.addDays(-1);  // set back: must not freeze the limiter for a day
    clock.advance(5000);
    limiter.run([&] { ++runs; });
    EXPECT_EQ(runs, 2);
    clock.wall = clock.wall.addDays(2);  // set forward: must not release it early
    clock.advance(10);
    limiter.run([&] { ++runs; });
    EXPECT_EQ(runs, 2);
}

}  // namespace
