// SPDX-License-Identifier: GPL-3.0-or-later
#include "macos/Runner/app_delegate.h"

#include "core/utils/method_channel.h"
#include "tests/support/test_util.h"

#include <QCoreApplication>
#include <QFileOpenEvent>

#include <gtest/gtest.h>

namespace {

// Checks that the app delegate forwards opened .gpx files to a method channel, in order, and holds
// them while no channel is bound. Paths arrive through openUrls() or as file open events caught by
// an event filter. The helper used by both tests sets a handler, waits for the expected number of
// calls, runs the event loop once more so that surplus calls show up, and removes the handler
// because it writes to a local list.
QStringList collect(qf::MethodChannel *ch, int expected)
{
    QStringList got;
    ch->setMethodCallHandler([&](const QString &m, const QVariant &a) { got << m + QLatin1Char(':') + a.toString(); });
    qf::test::waitUntil([&] { return got.size() >= expected; }, 2000);
    QCoreApplication::processEvents();
    ch->setMethodCallHandler(nullptr);
    return got;
}

TEST(AppDelegate, SendsGpxPathsInOrderAndDropsOthers)
{
    qf::MethodChannelRegistry reg;
    qf::AppDelegate d;
    d.bindGpxChannel(reg.channel(QStringLiteral("quillfin/gpx")));
    // The suffix is matched without regard to case, so .GPX and .Gpx pass and .txt is dropped.
    d.openUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/Trip.GPX")), QUrl::fromLocalFile(QStringLiteral("/tmp/notes.txt")),
                QUrl::fromLocalFile(QStringLiteral("/tmp/b.gpx")), QUrl::fromLocalFile(QStringLiteral("/tmp/c.Gpx"))});
    EXPECT_EQ(collect(reg.channel(QStringLiteral("quillfin/gpx")), 3),
              (QStringList{"open:/tmp/Trip.GPX", "open:/tmp/b.gpx", "open:/tmp/c.Gpx"}));
}

TEST(AppDelegate, HoldsEarlyRequestsUntilBound)
{
    qf::MethodChannelRegistry reg;
    qf::AppDelegate d;
    QObject app;  // stands in for the application object the delegate filters
    app.installEventFilter(&d);
    QFileOpenEvent early(QStringLiteral("/tmp/early.gpx"));
    // sendEvent() passes the event through the installed filter at once, so the path is held
    // before the next line runs.
    QCoreApplication::sendEvent(&app, &early);
    d.openUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/x.kml"))});
    // The .kml path is filtered out on arrival and so isn't held.
    EXPECT_EQ(d.pendingGpxPaths(), QStringList{QStringLiteral("/tmp/early.gpx")});
    d.bindGpxChannel(reg.channel(QStringLiteral("quillfin/gpx")));
    // Sent after binding, it must still come after the path that was held.
    d.openUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/late.gpx"))});
    EXPECT_TRUE(d.pendingGpxPaths().isEmpty());
    EXPECT_EQ(collect(reg.channel(QStringLiteral("quillfin/gpx")), 2),
              (QStringList{"open:/tmp/early.gpx", "open:/tmp/late.gpx"}));
}

}  // namespace
