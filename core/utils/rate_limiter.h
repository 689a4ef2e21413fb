// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/utils/clock.h"

#include <chrono>
#include <functional>
#include <optional>

namespace qf {

// A leading-edge throttle: run() calls the action at once when at least the interval has
// passed since the last call it let through (the first call always passes), and drops the
// calls in between; nothing runs at the end of a burst. The interval is measured on the
// clock's monotonic counter, so a wall-clock step does not freeze or release it.
class RateLimiter {
public:
    explicit RateLimiter(std::chrono::milliseconds interval, const Clock &clock = Clock::system());

    std::chrono::milliseconds interval() const { return m_interval; }

    // Runs action synchronously or not at all; what it returns is ignored.
    void run(const std::function<void()> &action);

private:
    const Clock *m_clock;
    std::chrono::milliseconds m_interval;
    std::optional<qint64> m_lastRunMs;
};

}  // namespace qf
