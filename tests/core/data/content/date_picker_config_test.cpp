// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/content/date_picker_config.h"

#include "tests/support/fake_clock.h"
#include "tests/support/test_util.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

using namespace std::chrono_literals;
using qf::DatePickerConfig;
using qf::test::FakeClock;

// Sets TZ for one test and puts the previous value back.
class ScopedTimeZone {
public:
    // The flag is kept apart from the value because qgetenv() gives an empty array both for an
    // unset TZ and for one set to nothing. Both members are read in the initializer list, before
    // the body overwrites the variable.
    explicit ScopedTimeZone(const char *zone) : m_had(qEnvironmentVariableIsSet("TZ")), m_old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        // The C library caches the zone, so changing the variable is not enough: without tzset()
        // local times could still be worked out in the earlier zone.
        tzset();
    }
    ~ScopedTimeZone()
    {
        // A variable that was not set is removed again, not set to an empty value, since an empty
        // TZ is commonly read as UTC and not as the system's own zone.
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }
    // Copying is ruled out because a copy's destructor would put the old value back while the
    // first object still relies on its zone.
    ScopedTimeZone(const ScopedTimeZone &) = delete;
    ScopedTimeZone &operator=(const ScopedTimeZone &) = delete;

private:
    bool m_had;
    QByteArray m_old;
};

// Makes a local time, so the instant it stands for depends on the TZ in force at the call. Build
// the ScopedTimeZone first.
QDateTime local(int y, int m, int d, int h = 0, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), Qt::LocalTime);
}

std::string text(const QDateTime &t) { return t.toString(Qt::ISODate).toStdString(); }

// Holds a plain date and not a date-time, because the parameter list is built before a test has
// set its zone.
struct ZoneDay {
    const char *zone;
    QDate today;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter; without it
// a failure would print the raw bytes of the struct.
void PrintTo(const ZoneDay &z, std::ostream *os) { *os << z.zone << ' ' << z.today.toString(Qt::ISODate).toStdString(); }

class DailyWindow : public testing::TestWithParam<ZoneDay> {};

// Every slot is the start of its own date, each of the 15 dates once, also when the window
// spans a 23- or 25-hour day; stepping back from the end (as the availability probe does)
// meets the same dates.
TEST_P(DailyWindow, ListsEachDateOnceAtItsMidnight)
{
    // Declared first so that the local times below are made in this zone, and destroyed last so
    // that the zone outlives them.
    const ScopedTimeZone tz(GetParam().zone);
    const QDate today = GetParam().today;
    // A time in mid-morning shows that the daily window drops the time of day: its end is the
    // start of today, not 10:37.
    FakeClock clock(QDateTime(today, QTime(10, 37), Qt::LocalTime));
    const DatePickerConfig config = DatePickerConfig::daily();

    ASSERT_EQ(config.slotCount(clock), 15);
    EXPECT_FALSE(config.isSubDaily());
    EXPECT_EQ(config.rangeEnd(clock), today.startOfDay());
    // The days are counted on the date and turned into a time afterwards. Taking 14 times 24 hours
    // from the end would land at 23:00 or 01:00 once the window crosses a clock change.
    EXPECT_EQ(config.rangeStart(clock), today.addDays(-14).startOfDay());
    for (int i = 0; i < 15; ++i) {
        SCOPED_TRACE(i);
        const QDateTime slot = config.slotAt(i, clock);
        // Index 0 is 14 days back and index 14 is today, so i - 14 is the offset in days and also
        // the step count from the end.
        EXPECT_EQ(slot, today.addDays(i - 14).startOfDay()) << text(slot);
        EXPECT_EQ(slot.toLocalTime().date(), today.addDays(i - 14));
        EXPECT_EQ(config.addSteps(config.rangeEnd(clock), i - 14), slot);
        // Half of a 23-hour day is 11.5 hours and half of a 25-hour day 12.5, so 11 hours past a
        // slot is still nearest to it and 13 hours is nearest to the next, whatever the length of
        // the day. Past the last slot the index stays at 14.
        EXPECT_EQ(config.indexOfNearest(slot.addSecs(11 * 3600), clock), i);
        EXPECT_EQ(config.indexOfNearest(slot.addSecs(13 * 3600), clock), std::min(i + 1, 14));
    }
    // Times outside the window are clamped to the first or last index and not reported as an
    // error.
    EXPECT_EQ(config.indexOfNearest(config.rangeStart(clock).addDays(-3), clock), 0);
    EXPECT_EQ(config.indexOfNearest(config.rangeEnd(clock).addDays(3), clock), 14);
}

// The New York windows contain a 23-hour and a 25-hour day. In Santiago a date in the window has
// no 00:00, so its slot is the first moment that exists, which is what startOfDay() returns.
INSTANTIATE_TEST_SUITE_P(
    Zones, DailyWindow,
    testing::Values(ZoneDay{"UTC", QDate(2026, 6, 15)},
                    ZoneDay{"America/New_York", QDate(2026, 3, 9)},   // day after the spring change
                    ZoneDay{"America/New_York", QDate(2026, 11, 2)},  // day after the autumn change
                    ZoneDay{"Asia/Kolkata", QDate(2026, 3, 9)},
                    ZoneDay{"America/Santiago", QDate(2026, 9, 7)}));  // midnight itself was skipped

TEST(HourlyWindow, CountsElapsedHoursAndEndsOnTheUtcHour)
{
    // Local times are made once the zone is set: {month, day, hour, minute} in 2026.
    struct Case {
        const char *zone;
        int now[4];
        int end[4];
        // Whole hours from start to end, plus one for the start. In UTC, 48 hours before midnight
        // to 10:00 is 58 hours, so 59 slots. In Kolkata an end of 10:30 gives 58.5 hours, again 59
        // slots, while 9:30 gives 57.5 hours and 58 slots.
        int count;
    } const cases[] = {
        {"UTC", {6, 15, 10, 37}, {6, 15, 10, 0}, 59},
        {"America/New_York", {6, 15, 10, 37}, {6, 15, 10, 0}, 59},
        // The 48 hours before midnight cross the spring change; slots stay whole UTC hours.
        {"America/New_York", {3, 9, 10, 37}, {3, 9, 10, 0}, 59},
        {"America/New_York", {3, 10, 10, 37}, {3, 10, 10, 0}, 59},
        // +05:30: the end is the UTC hour, which lies half-way between two slots.
        {"Asia/Kolkata", {6, 15, 10, 37}, {6, 15, 10, 30}, 59},
        {"Asia/Kolkata", {6, 15, 10, 29}, {6, 15, 9, 30}, 58},
    };
    const DatePickerConfig config = DatePickerConfig::hourly();
    EXPECT_TRUE(config.isSubDaily());
    for (const auto &c : cases) {
        const ScopedTimeZone tz(c.zone);
        const QDateTime now = local(2026, c.now[0], c.now[1], c.now[2], c.now[3]);
        SCOPED_TRACE(c.zone + (" " + text(now)));
        FakeClock clock(now);
        // These are 48 elapsed hours and not two calendar days. For 9 March in New York the day
        // before had 23 hours, so the start is 23:00 on 6 March.
        const QDateTime start = clock.now().date().startOfDay().addSecs(-48 * 3600);
        EXPECT_EQ(config.rangeStart(clock), start);
        EXPECT_EQ(config.rangeEnd(clock), local(2026, c.end[0], c.end[1], c.end[2], c.end[3]));
        // Epoch time counts from a whole UTC hour, so a remainder of zero proves the end is on
        // one, even where the local clock shows half past.
        EXPECT_EQ(config.rangeEnd(clock).toMSecsSinceEpoch() % 3'600'000, 0);
        EXPECT_EQ(config.slotCount(clock), c.count);
        for (int i = 0; i < c.count; ++i)
            ASSERT_EQ(start.msecsTo(config.slotAt(i, clock)), i * 3'600'000LL) << i;
        // A time exactly half-way goes to the later slot: 7 h 30 min after the start gives 8,
        // while 7 h 29 min gives 7.
        EXPECT_EQ(config.indexOfNearest(config.slotAt(7, clock).addSecs(30 * 60), clock), 8);
        EXPECT_EQ(config.indexOfNearest(config.slotAt(7, clock).addSecs(29 * 60), clock), 7);
        EXPECT_EQ(config.indexOfNearest(start.addSecs(-3600 * 5), clock), 0);
        EXPECT_EQ(config.indexOfNearest(config.rangeEnd(clock).addDays(1), clock), c.count - 1);
    }
}

TEST(DatePickerConfig, EndOverridesNeverLeaveTheWindowWithoutSlots)
{
    const ScopedTimeZone tz("America/New_York");
    FakeClock clock(local(2026, 6, 15, 10, 37));
    const DatePickerConfig daily = DatePickerConfig::daily();
    // The daily start is 1 June and the hourly one is 13 June, so an end before the daily start
    // lies before both windows and the cases below serve for both.
    const QDateTime start = daily.rangeStart(clock);

    const DatePickerConfig early = daily.withRangeEnd(local(2026, 6, 13));
    EXPECT_EQ(early.rangeEnd(clock), local(2026, 6, 13));
    // From 1 to 13 June, both included, is 13 slots, so the last index is 12.
    EXPECT_EQ(early.slotCount(clock), 13);
    EXPECT_EQ(early.slotAt(12, clock), local(2026, 6, 13));

    struct Case {
        const char *name;
        QDateTime end;
    } const cases[] = {
        {"less than a step before the start", start.addSecs(-3600)},
        {"several steps before the start", start.addDays(-5)},
        {"no valid end", QDateTime()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (const DatePickerConfig &base : {daily, DatePickerConfig::hourly()}) {
            const DatePickerConfig config = base.withRangeEnd(c.end);
            // The count has a floor of one, and that slot is the start of the range, so callers
            // can rely on index 0 even when the end is invalid or too early.
            EXPECT_EQ(config.slotCount(clock), 1);
            EXPECT_EQ(config.slotAt(0, clock), config.rangeStart(clock));
            EXPECT_EQ(config.indexOfNearest(start.addDays(20), clock), 0);
            EXPECT_EQ(config.indexOfNearest(start.addDays(-20), clock), 0);
        }
    }
}

TEST(DatePickerConfig, EqualityCountsEveryFieldAndTheTimeSpec)
{
    const DatePickerConfig daily = DatePickerConfig::daily();
    const QDateTime end(QDate(2026, 6, 10), QTime(0, 0), Qt::UTC);
    const DatePickerConfig a = daily.withRangeEnd(end);
    const DatePickerConfig b = daily.withRangeEnd(end);
    EXPECT_EQ(a, b);
    // Equal configurations must hash alike, or a hash table would not find an entry again.
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_NE(a, daily);
    // QDateTime's own == compares instants and would call these two equal, so the configuration
    // has to compare the time spec as well.
    EXPECT_NE(a, daily.withRangeEnd(end.toLocalTime()));  // same instant, local flag
    EXPECT_NE(a, DatePickerConfig::hourly().withRangeEnd(end));
    // The third argument is what sets this apart from daily(): with an explicit end it no longer
    // counts, and the next check finds the two equal.
    EXPECT_NE(daily, DatePickerConfig(24h * 14, 24h, 24h));
    EXPECT_EQ(DatePickerConfig(24h * 14, 24h, 24h).withRangeEnd(end), a);  // lookahead is dropped
}

}  // namespace
