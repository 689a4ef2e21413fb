// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QTimer>

#include <coroutine>

namespace qf {

// Waits for a dialog's closed() signal, which it sends at the latest from its destructor. The
// waiter resumes from the event loop, never inside the dialog's own code. Keep it a named
// variable: GCC 12 ends a temporary awaiter's life too early across the suspension.
template <typename Dialog>
struct DialogClosed {
    Dialog *dialog;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h)
    {
        QObject::connect(dialog, &Dialog::closed, QCoreApplication::instance(),
                         [h] { QTimer::singleShot(0, QCoreApplication::instance(), [h] { h.resume(); }); });
    }
    void await_resume() const noexcept {}
};

}  // namespace qf
