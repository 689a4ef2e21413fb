// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/utils/method_channel.h"

#include "tests/support/test_util.h"

#include <gtest/gtest.h>

namespace {

// Checks that a method channel queues calls made before a handler exists and hands them over in
// call order once one is set. The registry returns the same channel for the same name, so sender
// and receiver can look it up separately.
TEST(MethodChannel, HoldsCallsUntilHandlerThenDeliversInOrder)
{
    qf::MethodChannelRegistry registry;
    qf::MethodChannel *ch = registry.channel(QStringLiteral("quillfin/gpx"));
    EXPECT_EQ(ch, registry.channel(QStringLiteral("quillfin/gpx")));
    ch->invokeMethod(QStringLiteral("open"), QStringLiteral("/a.gpx"));
    ch->invokeMethod(QStringLiteral("open"), QStringLiteral("/b.gpx"));
    QStringList got;
    ch->setMethodCallHandler([&](const QString &m, const QVariant &arg) { got << m + QLatin1Char(' ') + arg.toString(); });
    ch->invokeMethod(QStringLiteral("open"), QStringLiteral("/c.gpx"));
    // The third call must queue behind the two held ones, even though a handler is now set.
    EXPECT_TRUE(got.isEmpty());  // delivered on a later loop turn
    ASSERT_TRUE(qf::test::waitUntil([&] { return got.size() == 3; }));
    EXPECT_EQ(got, (QStringList{"open /a.gpx", "open /b.gpx", "open /c.gpx"}));
}

}  // namespace
