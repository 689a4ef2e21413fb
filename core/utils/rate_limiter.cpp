// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/utils/rate_limiter.h"

namespace qf {

// Throttles an action by time: run() records the time before calling it, so a nested run() within
// the interval is dropped too.
RateLimiter::RateLimiter(std::chrono::milliseconds interval, const Clock &clock)
    : m_clock(&clock), m_interval(interval)
{
}

void RateLimiter::run(const std::function<void()> &action)
{
    const qint64 now = m_clock->monotonicMs();
    if (m_lastRunMs && now - *m_lastRunMs < m_interval.count())
        return;
    m_lastRunMs = now;
    if (action)
        action();
}

}  // namespace qf
