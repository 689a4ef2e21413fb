// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/sharing/desktop_gpx_intake.h"

#include "core/utils/method_channel.h"
#include "tests/support/test_util.h"

#include <QCoreApplication>
#include <QVariantList>

#include <gtest/gtest.h>

namespace qf::test {
namespace {

// Feeds the intake from its two sources, the program's arguments and the calls on its channel, and
// checks the single list both end up in. Argument paths arrive while listen runs; the held call
// and the later ones follow through the event loop. Both sources let through just paths ending in
// .gpx, in either case.
TEST(DesktopGpxIntake, ArgumentsThenChannelCallsReachTheImportInOrder)
{
    MethodChannelRegistry channels;
    MethodChannel *channel = channels.channel(QStringLiteral("quillfin/gpx"));
    // A call made before the intake listens is held by the channel.
    channel->invokeMethod(QStringLiteral("open"), QStringLiteral("/early/Early.gpx"));
    QStringList opened;
    DesktopGpxIntake::listen(channels, [&](const QString &p) { opened << p; },
                             {QStringLiteral("/usr/bin/quillfin-helmdeck"), QStringLiteral("/a/Trip.GPX"),
                              QStringLiteral("/a/trip.gpx.bak"), QStringLiteral("--gpx"), QStringLiteral("/a/b.gpx")});
    EXPECT_EQ(opened, (QStringList{QStringLiteral("/a/Trip.GPX"), QStringLiteral("/a/b.gpx")}));

    // A number, a list, another method and another file type come before the good call, so a
    // wrongly accepted one would show up ahead of it.
    channel->invokeMethod(QStringLiteral("open"), 42);
    channel->invokeMethod(QStringLiteral("open"), QVariantList{QStringLiteral("/x.gpx")});
    channel->invokeMethod(QStringLiteral("close"), QStringLiteral("/x.gpx"));
    channel->invokeMethod(QStringLiteral("open"), QStringLiteral("/x.kml"));
    channel->invokeMethod(QStringLiteral("open"), QStringLiteral("/c/Late.Gpx"));
    waitUntil([&] { return opened.size() >= 4; }, 2000);
    // One more turn of the loop gives a surplus path the chance to appear.
    QCoreApplication::processEvents();
    EXPECT_EQ(opened, (QStringList{QStringLiteral("/a/Trip.GPX"), QStringLiteral("/a/b.gpx"),
                                   QStringLiteral("/early/Early.gpx"), QStringLiteral("/c/Late.Gpx")}));
}

}  // namespace
}  // namespace qf::test
