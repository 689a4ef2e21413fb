// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/fake_clock.h"

#include <gtest/gtest.h>

namespace {

// A hand-stepped clock runs a repeating and a single-shot timer through 13 simulated seconds, and
// one shared list records both, so the test checks their order relative to each other as well as
// their due times.
TEST(FakeClock, FiresTimersInOrderAtTheirDueTimes)
{
    qf::test::FakeClock clock;
    auto every4 = clock.createTimer();
    auto once10 = clock.createTimer();
    once10->setSingleShot(true);
    QList<qint64> fired;
    const qint64 t0 = clock.monotonicMs();
    QObject::connect(every4.get(), &qf::ClockTimer::timeout, every4.get(), [&] { fired << clock.monotonicMs() - t0; });
    // Negated so that the shared list tells this timer's entry, -10000, from those of the
    // repeating one.
    QObject::connect(once10.get(), &qf::ClockTimer::timeout, once10.get(), [&] { fired << -(clock.monotonicMs() - t0); });
    every4->start(4000);
    once10->start(10000);
    clock.advance(13000);
    EXPECT_EQ(fired, (QList<qint64>{4000, 8000, -10000, 12000}));
    EXPECT_FALSE(once10->isActive());
    // A wall-clock step does not move the monotonic counter.
    const qint64 m = clock.monotonicMs();
    clock.setNow(clock.now().addDays(-1));
    EXPECT_EQ(clock.monotonicMs(), m);
}

}  // namespace
