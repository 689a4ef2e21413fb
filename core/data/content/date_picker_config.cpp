// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/content/date_picker_config.h"

#include "core/utils/rounding.h"

#include <QHashFunctions>

#include <algorithm>
#include <limits>

namespace qf {

namespace {

using namespace std::chrono_literals;

constexpr qint64 kDayMs = 86'400'000;
constexpr qint64 kMinuteMs = 60'000;

qint64 floorDiv(qint64 a, qint64 b)
{
    const qint64 q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

int clampToInt(qint64 v)
{
    return static_cast<int>(std::clamp<qint64>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Whole calendar days on the time's own clock face. A time at the start of its local day moves to
// the start of the target day, which also holds where midnight itself is skipped by a
// daylight-saving change (the start of such a day is 01:00).
QDateTime addCalendarDays(const QDateTime &time, qint64 days)
{
    if (time.timeSpec() == Qt::LocalTime && time == time.date().startOfDay(Qt::LocalTime))
        return time.date().addDays(days).startOfDay(Qt::LocalTime);
    return time.addDays(days);
}

}  // namespace

DatePickerConfig::DatePickerConfig(Duration lookback, Duration lookahead, Duration step,
                                   std::optional<QDateTime> rangeEndOverride)
    : m_lookback(lookback), m_lookahead(lookahead), m_step(step), m_rangeEndOverride(std::move(rangeEndOverride))
{
}

DatePickerConfig DatePickerConfig::daily() { return DatePickerConfig(24h * 14, 0ms, 24h); }

DatePickerConfig DatePickerConfig::hourly() { return DatePickerConfig(48h, 0ms, 1h); }

bool DatePickerConfig::isSubDaily() const { return m_step < 24h; }

qint64 DatePickerConfig::stepMinutes() const
{
    // A step below one minute would divide by zero; no window is built that way.
    return std::max<qint64>(1, m_step.count() / kMinuteMs);
}

QDateTime DatePickerConfig::todayMidnight(const Clock &clock) const
{
    return clock.now().toLocalTime().date().startOfDay(Qt::LocalTime);
}

QDateTime DatePickerConfig::addSteps(const QDateTime &time, int steps) const
{
    const qint64 total = static_cast<qint64>(steps) * m_step.count();
    if (isSubDaily())
        return time.addMSecs(total);
    // Whole days as calendar days, any remainder as elapsed time.
    return addCalendarDays(time, total / kDayMs).addMSecs(total % kDayMs);
}

QDateTime DatePickerConfig::rangeStart(const Clock &clock) const
{
    const QDateTime midnight = todayMidnight(clock);
    if (isSubDaily())
        return midnight.addMSecs(-m_lookback.count());
    return addCalendarDays(midnight, -(m_lookback.count() / kDayMs)).addMSecs(-(m_lookback.count() % kDayMs));
}

QDateTime DatePickerConfig::rangeEnd(const Clock &clock) const
{
    if (m_rangeEndOverride)
        return *m_rangeEndOverride;
    if (!isSubDaily()) {
        const QDateTime midnight = todayMidnight(clock);
        return addCalendarDays(midnight, m_lookahead.count() / kDayMs).addMSecs(m_lookahead.count() % kDayMs);
    }
    const qint64 minutes = floorDiv(clock.nowEpochMs(), kMinuteMs);
    const qint64 floored = floorDiv(minutes, stepMinutes()) * stepMinutes() * kMinuteMs;
    return QDateTime::fromMSecsSinceEpoch(floored, Qt::LocalTime);
}

int DatePickerConfig::slotCount(const Clock &clock) const
{
    const QDateTime start = rangeStart(clock);
    const QDateTime end = rangeEnd(clock);
    const qint64 spanMs = start.msecsTo(end);
    qint64 steps = 0;
    if (isSubDaily()) {
        steps = (spanMs / kMinuteMs) / stepMinutes();  // truncates toward zero
    } else if (spanMs > 0) {
        // Calendar days are 23 to 25 hours long: start from the elapsed estimate, then settle
        // on the last slot that does not pass the end.
        steps = std::clamp<qint64>(spanMs / m_step.count(), 0, std::numeric_limits<int>::max() - 1);
        while (steps < std::numeric_limits<int>::max() - 1 && addSteps(start, clampToInt(steps + 1)) <= end)
            ++steps;
        while (steps > 0 && addSteps(start, clampToInt(steps)) > end)
            --steps;
    }
    return clampToInt(std::max<qint64>(0, steps) + 1);
}

QDateTime DatePickerConfig::slotAt(int index, const Clock &clock) const
{
    return addSteps(rangeStart(clock), index);
}

int DatePickerConfig::indexOfNearest(const QDateTime &time, const Clock &clock) const
{
    const QDateTime start = rangeStart(clock);
    const int last = slotCount(clock) - 1;
    qint64 index = 0;
    if (isSubDaily()) {
        const double steps = static_cast<double>(start.msecsTo(time) / kMinuteMs) / static_cast<double>(stepMinutes());
        index = static_cast<qint64>(std::clamp(roundHalfAwayFromZero(steps), -1.0, static_cast<double>(last) + 1));
    } else {
        // The slot nearest in elapsed time among the neighbours of the elapsed estimate; a tie
        // goes to the later slot.
        const qint64 guess = std::clamp<qint64>(floorDiv(start.msecsTo(time), m_step.count()), -1, last + 1);
        qint64 bestDistance = std::numeric_limits<qint64>::max();
        for (qint64 i = guess - 1; i <= guess + 2; ++i) {
            const qint64 distance = std::abs(addSteps(start, clampToInt(i)).msecsTo(time));
            if (distance <= bestDistance) {
                bestDistance = distance;
                index = i;
            }
        }
    }
    return clampToInt(std::clamp<qint64>(index, 0, last));
}

DatePickerConfig DatePickerConfig::withRangeEnd(const QDateTime &end) const
{
    return DatePickerConfig(m_lookback, Duration::zero(), m_step, end);
}

bool operator==(const DatePickerConfig &a, const DatePickerConfig &b)
{
    if (a.m_lookback != b.m_lookback || a.m_lookahead != b.m_lookahead || a.m_step != b.m_step)
        return false;
    if (a.m_rangeEndOverride.has_value() != b.m_rangeEndOverride.has_value())
        return false;
    if (!a.m_rangeEndOverride)
        return true;
    // QDateTime's own == compares instants only; the time spec counts as well.
    return a.m_rangeEndOverride->toMSecsSinceEpoch() == b.m_rangeEndOverride->toMSecsSinceEpoch()
        && a.m_rangeEndOverride->timeSpec() == b.m_rangeEndOverride->timeSpec();
}

size_t qHash(const DatePickerConfig &config, size_t seed)
{
    const auto &end = config.m_rangeEndOverride;
    return qHashMulti(seed, config.m_lookback.count(), config.m_lookahead.count(), config.m_step.count(),
                      end.has_value(), end ? end->toMSecsSinceEpoch() : 0, end ? int(end->timeSpec()) : -1);
}

}  // namespace qf
