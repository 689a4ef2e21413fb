// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/utils/clock.h"

#include <QDateTime>

#include <chrono>
#include <optional>

namespace qf {

// The date window of a data layer: how far back the user may go, in which steps, and where
// the window ends. An immutable value; every getter reads the clock anew, so two reads may
// differ when a midnight or a step boundary passes between them. Date-times come back in
// local time.
//
// Daily windows (step of one day or more) count in calendar days: each slot is the local
// midnight of its date, also across a daylight-saving change, where a day lasts 23 or 25
// hours. Sub-daily (hourly) windows count in elapsed time from the local midnight lookback
// before today, and end at the current time floored to whole steps since the epoch.
class DatePickerConfig {
public:
    using Duration = std::chrono::milliseconds;

    DatePickerConfig(Duration lookback, Duration lookahead, Duration step,
                     std::optional<QDateTime> rangeEndOverride = std::nullopt);

    // 14 days back in 1-day steps, and 2 days back in 1-hour steps (the geostationary layers).
    static DatePickerConfig daily();
    static DatePickerConfig hourly();

    Duration lookback() const { return m_lookback; }
    Duration lookahead() const { return m_lookahead; }
    Duration step() const { return m_step; }
    const std::optional<QDateTime> &rangeEndOverride() const { return m_rangeEndOverride; }

    bool isSubDaily() const;

    QDateTime rangeStart(const Clock &clock = Clock::system()) const;
    QDateTime rangeEnd(const Clock &clock = Clock::system()) const;
    // Slots from rangeStart up to rangeEnd, both ends included when they fall on a slot.
    // Never below 1: a window whose end lies before its start keeps its first slot.
    int slotCount(const Clock &clock = Clock::system()) const;
    // rangeStart moved by index steps; any index, also outside 0 .. slotCount - 1.
    QDateTime slotAt(int index, const Clock &clock = Clock::system()) const;
    // The slot nearest to time (halves go to the later slot), clamped to 0 .. slotCount - 1.
    int indexOfNearest(const QDateTime &time, const Clock &clock = Clock::system()) const;

    // time moved by steps steps (negative: back) with this window's arithmetic: calendar days
    // for a daily window (the local time of day is kept), elapsed time for a sub-daily one.
    // The result keeps time's time spec.
    QDateTime addSteps(const QDateTime &time, int steps) const;

    // Same lookback and step, zero lookahead, ending at end.
    DatePickerConfig withRangeEnd(const QDateTime &end) const;

    // Equal when the durations are and the end overrides match by instant and time spec.
    friend bool operator==(const DatePickerConfig &a, const DatePickerConfig &b);
    friend size_t qHash(const DatePickerConfig &config, size_t seed);

private:
    QDateTime todayMidnight(const Clock &clock) const;
    qint64 stepMinutes() const;

    Duration m_lookback;
    Duration m_lookahead;
    Duration m_step;
    std::optional<QDateTime> m_rangeEndOverride;
};

size_t qHash(const DatePickerConfig &config, size_t seed = 0);

}  // namespace qf
