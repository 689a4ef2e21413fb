// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/services/location/location_platform.h"
#include "core/utils/clock.h"

#include <QCoro/QCoroSignal>
#include <QList>

#include <map>

namespace qf::test {

// A system location service driven by the test. Slow answers (the user's prompt, a fix that
// takes long) wait on the injected clock, so a test moves through them with FakeClock::advance.
class FakeLocationPlatform final : public LocationPlatform {
public:
    explicit FakeLocationPlatform(Clock &clock) : m_clock(clock) {}

    bool serviceOn = true;
    LocationAccess access = LocationAccess::whileInUse;
    LocationAccess requestAnswer = LocationAccess::whileInUse;  // what the prompt turns access into
    qint64 promptMs = 0;
    qint64 serviceCheckMs = 0;
    bool failServiceCheck = false;
    bool failCheck = false;
    bool failRequest = false;
    bool failCurrent = false;
    bool failLastKnown = false;
    std::optional<PositionFix> currentFix;  // none: the request runs into its time limit
    qint64 currentDelayMs = 0;
    std::optional<PositionFix> lastKnown;

    int serviceCalls = 0;
    int checkCalls = 0;
    int requestCalls = 0;
    int currentCalls = 0;
    int lastKnownCalls = 0;
    QList<int> timeLimits;
    QList<LocationStreamSettings> started;

    int calls() const { return serviceCalls + checkCalls + requestCalls + currentCalls + lastKnownCalls + started.size(); }
    int activeStreams() const { return static_cast<int>(m_streams.size()); }

    void emitFix(const PositionFix &fix)
    {
        const auto streams = m_streams;
        for (const auto &[id, s] : streams)
            s.onFix(fix);
    }
    void emitError(const QString &error)
    {
        const auto streams = m_streams;
        for (const auto &[id, s] : streams)
            s.onError(error);
    }

    QCoro::Task<bool> isLocationServiceEnabled() override
    {
        ++serviceCalls;
        co_await wait(serviceCheckMs);
        if (failServiceCheck)
            throw LocationPlatformError("service check failed");
        co_return serviceOn;
    }
    QCoro::Task<LocationAccess> checkPermission() override
    {
        ++checkCalls;
        if (failCheck)
            throw LocationPlatformError("permission read failed");
        co_return access;
    }
    QCoro::Task<LocationAccess> requestPermission() override
    {
        ++requestCalls;
        co_await wait(promptMs);
        if (failRequest)
            throw LocationPlatformError("prompt failed");
        access = requestAnswer;
        co_return access;
    }
    QCoro::Task<PositionFix> getCurrentPosition(int timeLimitMs) override
    {
        ++currentCalls;
        timeLimits << timeLimitMs;
        if (failCurrent)
            throw LocationPlatformError("receiver fault");
        if (!currentFix || currentDelayMs > timeLimitMs) {
            co_await wait(timeLimitMs);
            throw LocationTimeoutError();
        }
        co_await wait(currentDelayMs);
        co_return *currentFix;
    }
    QCoro::Task<std::optional<PositionFix>> getLastKnownPosition() override
    {
        ++lastKnownCalls;
        if (failLastKnown)
            throw LocationPlatformError("no cache");
        co_return lastKnown;
    }
    Subscription startUpdates(const LocationStreamSettings &settings, std::function<void(const PositionFix &)> onFix,
                              std::function<void(const QString &)> onError) override
    {
        started << settings;
        const int id = m_nextId++;
        m_streams.emplace(id, Stream{std::move(onFix), std::move(onError)});
        return Subscription([this, id] { m_streams.erase(id); });
    }

private:
    struct Stream {
        std::function<void(const PositionFix &)> onFix;
        std::function<void(const QString &)> onError;
    };

    QCoro::Task<void> wait(qint64 ms)
    {
        if (ms <= 0)
            co_return;
        auto timer = m_clock.createTimer();
        timer->setSingleShot(true);
        timer->start(ms);
        co_await qCoro(timer.get(), &ClockTimer::timeout);
    }

    Clock &m_clock;
    int m_nextId = 0;
    std::map<int, Stream> m_streams;
};

}  // namespace qf::test
