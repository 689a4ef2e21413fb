// SPDX-License-Identifier: GPL-3.0-or-later
#include "macos/Runner/single_instance_guard.h"

#include "tests/support/test_util.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using qf::SingleInstanceGuard;

// Checks that a second launch passes its file paths to the running instance over a local socket
// whose name depends on the data folder. A launch first tries sendToRunningInstance() and calls
// listen() when nobody answers, and the listening side reports received paths through a signal.
// The tests also cover a stale socket file and messages that must not raise the signal.
TEST(SingleInstanceGuard, SecondLaunchHandsItsGpxPathsToTheFirstInOrder)
{
    QTemporaryDir data;
    SingleInstanceGuard first(data.path());
    ASSERT_FALSE(first.sendToRunningInstance({}));  // nobody runs yet
    ASSERT_TRUE(first.listen());
    QSignalSpy spy(&first, &SingleInstanceGuard::activationRequested);

    SingleInstanceGuard second(data.path());
    const QStringList args{QStringLiteral("quillfin-helmdeck"), QStringLiteral("a.gpx"), QStringLiteral("B.GPX"),
                           QStringLiteral("c.txt"), QStringLiteral("--x.gpx.bak")};
    // Relative names are made absolute before sending, because the receiving process may have
    // another working directory. The last argument ends in .bak, so it isn't taken as a GPX path.
    const QStringList paths = SingleInstanceGuard::gpxPathsOf(args);
    EXPECT_EQ(paths, (QStringList{QDir::current().absoluteFilePath(QStringLiteral("a.gpx")),
                                  QDir::current().absoluteFilePath(QStringLiteral("B.GPX"))}));
    EXPECT_TRUE(second.sendToRunningInstance(paths));
    // The signal comes through the event loop, so the test has to let it run.
    ASSERT_TRUE(qf::test::waitUntil([&] { return spy.size() == 1; }, 3000));
    EXPECT_EQ(spy.at(0).at(0).toStringList(), paths);

    // Another data folder is another instance.
    QTemporaryDir other;
    EXPECT_NE(SingleInstanceGuard::serverNameFor(other.path()), first.serverName());
    // The same paths find no listener under the other folder's name.
    EXPECT_FALSE(SingleInstanceGuard(other.path()).sendToRunningInstance(paths));
}

TEST(SingleInstanceGuard, SocketLeftByAKilledInstanceIsTakenOver)
{
    QTemporaryDir data;
    SingleInstanceGuard guard(data.path());
    // What a killed instance leaves: a bound socket file nobody listens on.
    const QByteArray path = QDir(QDir::tempPath()).filePath(guard.serverName()).toLocal8Bit();
    // A plain socket is used because QLocalServer removes its socket file on closing, while
    // closing this descriptor leaves the file behind.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ::strncpy(addr.sun_path, path.constData(), sizeof(addr.sun_path) - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 0);
    ::close(fd);

    // The file exists but nobody accepts on it, so this must report that no instance runs.
    EXPECT_FALSE(guard.sendToRunningInstance({}));
    EXPECT_TRUE(guard.listen());
    SingleInstanceGuard later(data.path());
    // Shows that the guard really listens on the name it took over, not just that listen()
    // returned true.
    EXPECT_TRUE(later.sendToRunningInstance({}));
}

TEST(SingleInstanceGuard, OversizedOrMalformedMessagesAreIgnored)
{
    QTemporaryDir data;
    SingleInstanceGuard guard(data.path());
    ASSERT_TRUE(guard.listen());
    QSignalSpy spy(&guard, &SingleInstanceGuard::activationRequested);
    // Three kinds of bad input: text that isn't JSON, valid JSON whose open member is a string,
    // and a message ten bytes over the limit without a closing newline.
    for (const QByteArray &message :
         {QByteArray("not json\n"), QByteArray("{\"open\":\"x.gpx\"}\n"), QByteArray(SingleInstanceGuard::kMaxMessageBytes + 10, 'x')}) {
        QLocalSocket socket;
        socket.connectToServer(guard.serverName());
        ASSERT_TRUE(socket.waitForConnected(1000));
        socket.write(message);
        socket.waitForBytesWritten(1000);
        socket.disconnectFromServer();
        QCoreApplication::processEvents();
    }
    // The condition stays false on purpose, which keeps the event loop running for 300 ms so that
    // a late signal would be counted.
    qf::test::waitUntil([] { return false; }, 300);
    EXPECT_EQ(spy.size(), 0);
}

}  // namespace
