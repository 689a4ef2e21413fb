// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/utils/clock.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace qf {

// Supplies real time behind the Clock interface: dates come from QDateTime, the monotonic count
// from one elapsed timer shared by the process, and timers are QTimers whose timeout is passed on.
ClockTimer::~ClockTimer() = default;
Clock::~Clock() = default;

namespace {

class QtClockTimer final : public ClockTimer {
public:
    QtClockTimer()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, &ClockTimer::timeout);
    }
    void start(qint64 intervalMs) override
    {
        // QTimer takes an int: a negative interval becomes 0, and one above 2147483647 ms, about
        // 24.8 days, is capped instead of wrapping round.
        m_timer.start(static_cast<int>(std::clamp<qint64>(intervalMs, 0, std::numeric_limits<int>::max())));
    }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }
    void setSingleShot(bool singleShot) override { m_timer.setSingleShot(singleShot); }

private:
    QTimer m_timer;
};

const QElapsedTimer &processTimer()
{
    static const QElapsedTimer t = [] {
        QElapsedTimer e;
        e.start();
        return e;
    }();
    return t;
}

}  // namespace

// Starts the shared counter now, so monotonicMs counts from the first SystemClock and not from the
// first reading.
SystemClock::SystemClock() { processTimer(); }

QDateTime SystemClock::now() const { return QDateTime::currentDateTime(); }

QDateTime SystemClock::nowUtc() const { return QDateTime::currentDateTimeUtc(); }

qint64 SystemClock::monotonicMs() const { return processTimer().elapsed(); }

std::unique_ptr<ClockTimer> SystemClock::createTimer() { return std::make_unique<QtClockTimer>(); }

Clock &Clock::system()
{
    static SystemClock clock;
    return clock;
}

}  // namespace qf
