// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/utils/clock.h"

#include <QList>
#include <QPointer>

namespace qf::test {

// A clock that moves only when told. advance() fires due timers in time order, each at its own
// due time, so a test can run minutes of timers in microseconds. The wall clock can also jump
// (setNow) without moving the monotonic counter.
class FakeClock final : public Clock {
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2026, 6, 15), QTime(12, 0), Qt::UTC));
    ~FakeClock() override;

    QDateTime now() const override { return m_now; }
    qint64 monotonicMs() const override { return m_monotonic; }
    std::unique_ptr<ClockTimer> createTimer() override;

    void advance(qint64 ms);
    void setNow(const QDateTime &now) { m_now = now; }
    int activeTimerCount() const;

    class Timer;

private:
    friend class Timer;
    QDateTime m_now;
    qint64 m_monotonic = 1'000'000;
    QList<Timer *> m_timers;
};

}  // namespace qf::test
