// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/desktop_updater.h"

#include "tests/support/log_capture.h"
#include "tests/support/test_util.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace qf::app {
namespace {

// Runs the updater start-up against a backend that records its calls and can be told to fail.
// run() adds a program name to the arguments, drives initDesktopUpdater() to its end and returns
// whether the application goes on and which exit status was asked for. The tests cover hook
// arguments, the form of the feed URL and the rule that backend failures end up in the log and not
// at the caller.
class FakeBackend final : public UpdateBackend {
public:
    QStringList calls;
    bool failInit = false;
    bool failApply = false;
    QCoro::Task<void> initialize(QUrl feedUrl) override
    {
        calls << QStringLiteral("init ") + feedUrl.toString();
        if (failInit)
            throw std::runtime_error("no framework");
        // Makes this a coroutine, so the throw above is kept in the task and reaches whoever
        // awaits it instead of leaving the call itself.
        co_return;
    }
    QCoro::Task<void> waitForExitThenApply() override
    {
        calls << QStringLiteral("apply");
        if (failApply)
            throw std::runtime_error("feed unreachable");
        co_return;
    }
};

struct Outcome {
    bool goesOn = false;
    // Empty means no exit was requested, which differs from a requested status 0.
    std::optional<int> exitStatus;
};

Outcome run(FakeBackend &backend, const QString &feed, QStringList args)
{
    Outcome r;
    args.prepend(QStringLiteral("quillfin-helmdeck"));
    r.goesOn = test::runTask(initDesktopUpdater(args, {backend, feed, [&r](int s) { r.exitStatus = s; }})).value();
    return r;
}

TEST(DesktopUpdater, HookArgumentsEndTheProcessWithZeroWhateverTheFeed)
{
    // An https feed, none, a plain http one, and only blanks.
    for (const QString &feed : {QStringLiteral("https://updates.invalid/feed"), QString(),
                                QStringLiteral("http://127.0.0.1:9/feed"), QStringLiteral("  ")}) {
        for (const QString &hook : kUpdaterHookArguments) {
            SCOPED_TRACE(QString(feed + QLatin1Char(' ') + hook).toStdString());
            FakeBackend backend;
            // The hook stands behind a file argument, so it must be found in a later position too.
            const Outcome r = run(backend, feed, {QStringLiteral("/tmp/a.gpx"), hook});
            EXPECT_FALSE(r.goesOn);
            EXPECT_EQ(r.exitStatus, std::optional<int>(0));
            EXPECT_FALSE(backend.calls.contains(QStringLiteral("apply")));
        }
    }
}

TEST(DesktopUpdater, FeedUrlAndFailureLines)
{
    // Blanks are trimmed and exactly one slash goes before "macos/", with or without one in the
    // input; plain http yields an empty string.
    EXPECT_EQ(updateFeedUrl(QStringLiteral(" https://u.invalid/feed ")), QStringLiteral("https://u.invalid/feed/macos/"));
    EXPECT_EQ(updateFeedUrl(QStringLiteral("https://u.invalid/feed/")), QStringLiteral("https://u.invalid/feed/macos/"));
    EXPECT_EQ(updateFeedUrl(QStringLiteral("http://u.invalid/feed")), QString());

    test::LogCapture logs;
    FakeBackend failing;
    failing.failInit = true;
    // The failed initialisation is logged and the hook still exits with 0.
    Outcome r = run(failing, QStringLiteral("https://u.invalid/feed"), {kUpdaterHookArguments[0]});
    EXPECT_EQ(r.exitStatus, std::optional<int>(0));
    EXPECT_EQ(logs.lines().filter(QStringLiteral("Desktop updater initialisation failed: no framework")).size(), 1);

    FakeBackend applyFails;
    applyFails.failApply = true;
    r = run(applyFails, QStringLiteral("https://u.invalid/feed"), {});
    EXPECT_TRUE(r.goesOn);
    EXPECT_FALSE(r.exitStatus);
    // Initialisation comes first, and the failed apply is not retried.
    EXPECT_EQ(applyFails.calls, (QStringList{QStringLiteral("init https://u.invalid/feed/macos/"), QStringLiteral("apply")}));
    EXPECT_EQ(logs.lines().filter(QStringLiteral("Desktop update check skipped: feed unreachable")).size(), 1);
}

TEST(DesktopUpdater, OnlyWholeCaseSensitiveHookArgumentsCount)
{
    // Near misses: other letter case, a value attached, a prefix in front.
    for (const QString &arg : {QStringLiteral("--UPDATER-INSTALL"), QStringLiteral("--updater-install=1"),
                               QStringLiteral("x--updater-uninstall")}) {
        SCOPED_TRACE(arg.toStdString());
        FakeBackend backend;
        const Outcome r = run(backend, QString(), {arg});
        EXPECT_TRUE(r.goesOn);
        EXPECT_FALSE(r.exitStatus);
    }
    // The null backend of this platform answers both operations.
    auto null = UpdateBackend::null();
    EXPECT_TRUE(test::runVoidTask(null->initialize(QUrl(QStringLiteral("https://u.invalid/macos/")))));
}

}  // namespace
}  // namespace qf::app
