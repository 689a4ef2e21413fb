// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QObject>

#include <memory>

namespace qf {

// A timer driven by a Clock. Emits timeout() once (single shot) or every interval.
class ClockTimer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ClockTimer() override;

    virtual void start(qint64 intervalMs) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    virtual void setSingleShot(bool singleShot) = 0;

Q_SIGNALS:
    void timeout();
};

// Wall-clock time and a monotonic counter, with timers that follow them. Intervals are
// measured on the monotonic counter, so a wall-clock step never stretches or freezes them.
// Tests hand in a fake that advances both by hand.
class Clock {
public:
    virtual ~Clock();

    virtual QDateTime now() const = 0;          // wall clock, in local time spec
    // The same instant in UTC. The system clock answers it without the costly local-time
    // conversion, for callers that stamp many values a second.
    virtual QDateTime nowUtc() const { return now().toUTC(); }
    virtual qint64 monotonicMs() const = 0;     // milliseconds since an arbitrary start
    virtual std::unique_ptr<ClockTimer> createTimer() = 0;

    qint64 nowEpochMs() const { return now().toMSecsSinceEpoch(); }

    // The process's real clock. Stateless, so sharing it hides no state.
    static Clock &system();
};

class SystemClock final : public Clock {
public:
    SystemClock();
    QDateTime now() const override;
    QDateTime nowUtc() const override;
    qint64 monotonicMs() const override;
    std::unique_ptr<ClockTimer> createTimer() override;
};

}  // namespace qf
