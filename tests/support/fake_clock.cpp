// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/fake_clock.h"

#include <QCoreApplication>

namespace qf::test {

// Implements a clock that stands still until advance() is called, together with the timers that
// run on it. Timers add themselves to a list in the clock and remove themselves on destruction.
// advance() repeatedly picks the earliest due timer, moves both times to that moment and emits its
// timeout, then covers the remaining time.
class FakeClock::Timer final : public ClockTimer {
public:
    explicit Timer(FakeClock *clock) : m_clock(clock) { m_clock->m_timers.append(this); }
    ~Timer() override
    {
        if (m_clock)
            m_clock->m_timers.removeAll(this);
    }
    void start(qint64 intervalMs) override
    {
        m_interval = std::max<qint64>(0, intervalMs);
        m_due = m_clock->m_monotonic + m_interval;
        m_active = true;
    }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }
    void setSingleShot(bool s) override { m_singleShot = s; }

    FakeClock *m_clock;
    qint64 m_interval = 0;
    qint64 m_due = 0;
    bool m_active = false;
    bool m_singleShot = false;
};

FakeClock::FakeClock(QDateTime start) : m_now(std::move(start)) {}

FakeClock::~FakeClock()
{
    // Callers own their timers and may keep them longer than the clock. Clearing the pointer stops
    // their destructors from reaching into a destroyed list.
    for (Timer *t : std::as_const(m_timers))
        t->m_clock = nullptr;
}

std::unique_ptr<ClockTimer> FakeClock::createTimer() { return std::make_unique<Timer>(this); }

int FakeClock::activeTimerCount() const
{
    int n = 0;
    for (const Timer *t : m_timers)
        n += t->m_active ? 1 : 0;
    return n;
}

void FakeClock::advance(qint64 ms)
{
    const qint64 end = m_monotonic + ms;
    for (;;) {
        // Searched afresh each round, because a handler may start, stop, create or destroy timers.
        Timer *next = nullptr;
        for (Timer *t : std::as_const(m_timers)) {
            // The strict comparison lets the earlier created timer win when two are due at the
            // same time.
            if (t->m_active && t->m_due <= end && (!next || t->m_due < next->m_due))
                next = t;
        }
        if (!next)
            break;
        const qint64 step = next->m_due - m_monotonic;
        m_monotonic = next->m_due;
        m_now = m_now.addMSecs(step);
        // The timer's state is updated before the signal, so a start() or stop() in the handler
        // has the last word. A repeating timer of 1000 ms fires at 1000 and 2000 during
        // advance(2500). The step of at least 1 ms keeps a zero interval from looping forever.
        if (next->m_singleShot)
            next->m_active = false;
        else
            next->m_due += std::max<qint64>(1, next->m_interval);
        QPointer<ClockTimer> guard(next);
        Q_EMIT next->timeout();
        // Let queued work that the timer started run before the next one fires.
        QCoreApplication::processEvents();
        Q_UNUSED(guard);
    }
    // Covers what is left after the last timer, 500 ms in that example.
    m_now = m_now.addMSecs(end - m_monotonic);
    m_monotonic = end;
    QCoreApplication::processEvents();
}

}  // namespace qf::test
