// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>

namespace qf::test {

// Holds coroutines back until the test opens it; waiters resume in the order they came.
class AsyncGate final : public QObject {
    Q_OBJECT
public:
    bool isOpen() const { return m_open; }
    void close() { m_open = false; }
    void open()
    {
        m_open = true;
        Q_EMIT opened();
    }
    QCoro::Task<void> wait()
    {
        if (!m_open)
            co_await qCoro(this, &AsyncGate::opened);
    }

Q_SIGNALS:
    void opened();

private:
    bool m_open = true;
};

}  // namespace qf::test
