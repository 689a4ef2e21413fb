// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/utils/value_notifier.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Checks that a value notifier calls its listeners on real changes and stops when their
// subscription object ends. The tests also cover cancelling a listener during a notification and a
// subscription that outlives its notifier.
TEST(ValueNotifier, NotifiesOnChangeUntilSubscriptionEnds)
{
    qf::ValueNotifier<std::optional<int>> port;
    std::vector<std::optional<int>> seen;
    {
        auto sub = port.addListener([&](const std::optional<int> &v) { seen.push_back(v); });
        // The notifier starts empty, so this counts as a change.
        port.setValue(8080);
        port.setValue(8080);  // unchanged: no call
        port.setValue(std::nullopt);
    }
    port.setValue(9090);  // subscription gone
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], 8080);
    EXPECT_EQ(seen[1], std::nullopt);
    EXPECT_EQ(port.listenerCount(), 0u);
}

TEST(ValueNotifier, ListenerMayCancelAnotherDuringNotify)
{
    qf::ValueNotifier<int> n;
    int secondCalls = 0;
    qf::Subscription second;
    // Captures second by reference, since it is assigned only on the next line. This listener was
    // added first, so it runs in time to stop the other one within the same round.
    auto first = n.addListener([&](const int &) { second.cancel(); });
    second = n.addListener([&](const int &) { ++secondCalls; });
    n.setValue(1);
    EXPECT_EQ(secondCalls, 0);
}

TEST(ValueNotifier, SubscriptionOutlivingNotifierIsHarmless)
{
    qf::Subscription sub;
    {
        qf::ValueNotifier<int> n;
        sub = n.addListener([](const int &) {});
    }
    // The notifier is already destroyed here; reaching the next line is the whole check.
    sub.cancel();
    SUCCEED();
}

}  // namespace
