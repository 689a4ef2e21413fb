// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/app/review_service.h"

#include "core/utils/key_value_store.h"
#include "tests/support/fake_clock.h"
#include "tests/support/test_util.h"

#include <gtest/gtest.h>

namespace {

// Checks when a review prompt is requested and what is left in the store afterwards. A table gives
// each row its own ReviewService over a fresh in-memory store and a fake clock. The service owns
// the prompt, so the fake counts its requests through a pointer to an int that stays in the test.
// A request pauses on the fake clock, so the test has to start it, advance the clock and only then
// wait for its end. A second test covers the session counter.
class FakePrompt final : public qf::ReviewPrompt {
public:
    explicit FakePrompt(bool available, int *requests) : m_available(available), m_requests(requests) {}
    QCoro::Task<bool> isAvailable() override { co_return m_available; }
    QCoro::Task<void> requestReview() override
    {
        ++*m_requests;
        co_return;
    }

private:
    bool m_available;
    int *m_requests;
};

// Used both to plant an earlier request and to check the stored one. The comparison is by text, so
// it holds only while the service writes this same format, down to the millisecond.
const QString kStoredTime = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz");

struct Row {
    const char *name;
    bool eligible;
    int sessions;
    std::optional<qint64> lastRequestAgoMs;  // none: never asked
    int millisModulo;                        // of "now"
    double probability;
    bool available;
    bool expectPrompt;
};

TEST(ReviewService, Gates)
{
    constexpr qint64 day = 24LL * 3600 * 1000;
    const Row rows[] = {
        {"first launches never prompt", true, 2, {}, 0, 1.0, true, false},
        {"third launch with certainty prompts", true, 3, {}, 55, 1.0, true, true},
        {"not eligible", false, 9, {}, 0, 1.0, true, false},
        {"13 days 23 hours blocks", true, 9, 14 * day - 3600 * 1000, 0, 1.0, true, false},
        {"14 days allows", true, 9, 14 * day, 0, 1.0, true, true},
        {"default probability at 9 goes on", true, 9, {}, 9, 0.1, true, true},
        {"default probability at 10 stops", true, 9, {}, 10, 0.1, true, false},
        {"unavailable prompt stores nothing", true, 9, {}, 0, 1.0, false, false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        QDateTime now(QDate(2026, 3, 1), QTime(10, 0, 0), Qt::LocalTime);
        // Removes the last two millisecond digits of now and adds the row's, so the epoch time
        // modulo 100 equals millisModulo. At probability 0.1 the limit is 10: a remainder of 9
        // prompts, 10 does not.
        now = now.addMSecs(r.millisModulo - now.toMSecsSinceEpoch() % 100);
        qf::test::FakeClock clock(now);
        qf::MemoryKeyValueStore store;
        store.setInt(QStringLiteral("review_session_count"), r.sessions);
        if (r.lastRequestAgoMs)
            store.setString(QStringLiteral("review_last_request"), now.addMSecs(-*r.lastRequestAgoMs).toString(kStoredTime));
        // A row with an earlier request must keep that old time when no prompt comes, so the value
        // is read before the service can touch it.
        const auto before = store.getString(QStringLiteral("review_last_request"));
        int requests = 0;
        qf::ReviewService service(store, clock, std::make_unique<FakePrompt>(r.available, &requests));
        service.isEligible = [&] { return r.eligible; };
        bool done = false;
        // A named closure: the coroutine reads its captures after the first suspension.
        auto run = [&]() -> QCoro::Task<void> {
            co_await service.maybeRequestReview(QStringLiteral("clear_track"), r.probability);
            done = true;
        };
        auto t = run();
        // run() has already gone as far as the pause, so its wait is in place before the clock
        // jumps.
        clock.advance(2000);
        ASSERT_TRUE(qf::test::waitUntil([&] { return done; }, 2000));
        EXPECT_EQ(requests, r.expectPrompt ? 1 : 0);
        // A prompt stores its time, the moment after the 2-second pause; no prompt stores nothing.
        const auto stored = store.getString(QStringLiteral("review_last_request"));
        if (r.expectPrompt)
            EXPECT_EQ(stored, now.addMSecs(2000).toString(kStoredTime));
        else
            EXPECT_EQ(stored, before);
    }
}

TEST(ReviewService, RecordSessionCounts)
{
    qf::test::FakeClock clock;
    qf::MemoryKeyValueStore store;
    qf::ReviewService service(store, clock, qf::ReviewPrompt::createPlatformPrompt());
    // Two calls on an empty store must give 2, so a missing count is taken as zero.
    ASSERT_TRUE(qf::test::runVoidTask(service.recordSession()));
    ASSERT_TRUE(qf::test::runVoidTask(service.recordSession()));
    EXPECT_EQ(store.getInt(QStringLiteral("review_session_count")), 2);
}

}  // namespace
