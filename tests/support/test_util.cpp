// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/test_util.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <exception>
#include <memory>
#include <vector>

namespace qf::test {

// Bridges asynchronous work to plain test code by running the Qt event loop on the calling thread,
// and hands tests scratch folders and fixture bytes. The task runners wrap the given task in a
// coroutine that sets a flag after it ends, then wait on that flag with waitUntil. A task that
// outlasts its time leaves the flag unset, and the runner returns anyway.
bool waitUntil(const std::function<bool()> &pred, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!pred()) {
        if (deadline.hasExpired())
            return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (!pred())
            QThread::usleep(200);
    }
    return true;
}

bool runVoidTask(QCoro::Task<void> task, int timeoutMs)
{
    bool done = false;
    auto wrapper = [&]() -> QCoro::Task<void> {
        co_await std::move(task);
        done = true;
    };
    auto t = wrapper();
    return waitUntil([&] { return done; }, timeoutMs);
}

std::optional<QString> runVoidTaskCatching(QCoro::Task<void> task, int timeoutMs)
{
    std::optional<QString> error;
    bool done = false;
    auto wrapper = [&]() -> QCoro::Task<void> {
        try {
            co_await std::move(task);
        } catch (const std::exception &e) {
            error = QString::fromLocal8Bit(e.what());
        }
        done = true;
    };
    auto t = wrapper();
    waitUntil([&] { return done; }, timeoutMs);
    return error;
}

QString tempDir()
{
    // Each QTemporaryDir deletes its folder when destroyed, so the static vector keeps them past
    // the return of the path.
    static std::vector<std::unique_ptr<QTemporaryDir>> dirs;
    dirs.push_back(std::make_unique<QTemporaryDir>());
    return dirs.back()->path();
}

QByteArray fixture(const QString &relativePath)
{
#ifdef QF_FIXTURES_DIR
    QFile f(QStringLiteral(QF_FIXTURES_DIR "/") + relativePath);
#else
    QFile f(relativePath);
#endif
    // A file that cannot be opened gives the same empty bytes as an empty file.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

}  // namespace qf::test
