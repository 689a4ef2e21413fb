// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <QStringList>

#include <functional>
#include <optional>
#include <ostream>

// Readable failures for Qt text types.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QByteArray &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList &l, std::ostream *os)
{
    *os << '{';
    for (qsizetype i = 0; i < l.size(); ++i)
        *os << (i ? ", \"" : "\"") << l[i].toStdString() << '"';
    *os << '}';
}

namespace qf::test {

// Runs the event loop until pred() holds or timeoutMs passes; returns pred().
bool waitUntil(const std::function<bool()> &pred, int timeoutMs = 5000);

// Runs a task to completion on the event loop (for tests only) and returns its result.
template <typename T>
std::optional<T> runTask(QCoro::Task<T> task, int timeoutMs = 10000)
{
    std::optional<T> result;
    bool done = false;
    auto wrapper = [&]() -> QCoro::Task<void> {
        result = co_await std::move(task);
        done = true;
    };
    auto t = wrapper();
    waitUntil([&] { return done; }, timeoutMs);
    return result;
}

bool runVoidTask(QCoro::Task<void> task, int timeoutMs = 10000);

// Runs a task that is expected to fail: the text of the std::exception it threw, or none when it
// finished without one (or did not end within timeoutMs).
std::optional<QString> runVoidTaskCatching(QCoro::Task<void> task, int timeoutMs = 10000);

// A fresh empty folder under the system temp folder, removed at process exit.
QString tempDir();

// Reads a file under tests/fixtures.
QByteArray fixture(const QString &relativePath);

}  // namespace qf::test
