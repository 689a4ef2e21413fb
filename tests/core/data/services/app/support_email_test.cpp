// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/app/support_email.h"

#include "tests/support/test_util.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// Checks that a support mail link goes to an external opener program, and that the URL opener
// steps in only when that program cannot start. deps supplies fixed address, app and system data,
// plus a URL opener that records links in the caller's list, which must outlive the returned
// value. writeOpener makes a shell script that leaves files behind, so a test first awaits the
// launch and then reads from those files what the script received and whether it ran to its end.
qf::SupportEmailDeps deps(const QString &opener, QList<QUrl> *opened)
{
    qf::SupportEmailDeps d;
    d.supportAddress = QStringLiteral("help@example.invalid");
    d.app = {QStringLiteral("Quillfin Helmdeck"), QStringLiteral("1.4.0"), QStringLiteral("77")};
    d.osVersion = QStringLiteral("12");
    d.openerProgram = opener;
    d.openUrl = [opened](const QUrl &u) {
        opened->append(u);
        return true;
    };
    return d;
}

// Writes its argument to "arg" beside itself; then, after a moment, "alive" (unless ended before).
QString writeOpener(const QString &dir, int exitCode)
{
    const QString path = dir + QStringLiteral("/fake-open");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    // The argument is written under a temporary name and then moved, so whoever finds "arg" finds
    // it whole. The sleep leaves the test time to see that the launch did not wait for the script.
    f.write("#!/bin/sh\nd=\"$(dirname \"$0\")\"\nprintf '%s' \"$1\" > \"$d/arg.tmp\"\nmv \"$d/arg.tmp\" \"$d/arg\"\n"
            "sleep 0.3\ntouch \"$d/alive\"\nexit "
            + QByteArray::number(exitCode) + "\n");
    // The text must be on disk before the script runs, and a system may refuse to execute a file
    // that is still open for writing.
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

TEST(SupportEmail, OpenerGetsTheExactLinkAsItsOneArgument)
{
    const QString dir = qf::test::tempDir();
    QList<QUrl> opened;
    const auto d = deps(writeOpener(dir, 0), &opened);
    ASSERT_TRUE(qf::test::runVoidTask(qf::launchSupportEmail(QStringLiteral("Quillfin Helmdeck"), d)));
    // Done at once, before the opener ended; and the opener goes on to its end.
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/alive")));
    ASSERT_TRUE(qf::test::waitUntil([&] { return QFile::exists(dir + QStringLiteral("/alive")); }));
    // The script writes "arg" before "alive", so once "alive" exists the argument is complete.
    QFile arg(dir + QStringLiteral("/arg"));
    ASSERT_TRUE(arg.open(QIODevice::ReadOnly));
#ifdef Q_OS_MACOS
    const char *os = "macos";
#else
    const char *os = "linux";
#endif
    // Spaces must arrive as %20 and line breaks as %0A. The body opens with three line breaks,
    // which leave room above the app and system details.
    EXPECT_EQ(QString::fromUtf8(arg.readAll()),
              QStringLiteral("mailto:help@example.invalid?subject=Quillfin%20Helmdeck&body=%0A%0A%0A---%0A"
                             "Quillfin%20Helmdeck%201.4.0%20(77)%0A") + QLatin1String(os) + QStringLiteral("%2012%0A"));
    EXPECT_TRUE(opened.isEmpty());
}

TEST(SupportEmail, OnlyAnOpenerThatCannotStartFallsBackToTheUrlOpener)
{
    const QString notExecutable = qf::test::tempDir() + QStringLiteral("/opener");
    QFile plain(notExecutable);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // The first path does not exist; the second is a file without execute permission. In both
    // cases the start itself fails.
    for (const QString &opener : {QStringLiteral("/nonexistent/opener"), notExecutable}) {
        SCOPED_TRACE(opener.toStdString());
        QList<QUrl> opened;
        ASSERT_TRUE(qf::test::runVoidTask(qf::launchSupportEmail(QStringLiteral("Hi"), deps(opener, &opened))));
        ASSERT_EQ(opened.size(), 1);
        EXPECT_TRUE(opened[0].toString().startsWith(QLatin1String("mailto:help@example.invalid?subject=Hi&body=")));
    }
    // An opener that started is its own business from then on, whatever it exits with.
    const QString dir = qf::test::tempDir();
    QList<QUrl> opened;
    ASSERT_TRUE(qf::test::runVoidTask(qf::launchSupportEmail(QStringLiteral("Hi"), deps(writeOpener(dir, 1), &opened))));
    // Shows that the script really ran almost to its exit, so the empty list below is not merely a
    // check made too early.
    ASSERT_TRUE(qf::test::waitUntil([&] { return QFile::exists(dir + QStringLiteral("/alive")); }));
    EXPECT_TRUE(opened.isEmpty());
}

}  // namespace
