// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace qf {

// One result that many parties wait for: concurrent requests for one tile share a single
// fetch or production by awaiting the same SharedPending. It resolves once; later resolve()
// calls are ignored. On resolve, completion steps (then) run first, in the order added, and
// then the waiting coroutines resume, in the order they started waiting, on the resolving
// thread. Whoever owns pending work must resolve it before going away (a cancellation is a
// resolve with a failure value): a coroutine still waiting would never be freed.
// Single-threaded: create, await and resolve it on one thread.
template <typename T>
class SharedPending : public std::enable_shared_from_this<SharedPending<T>> {
public:
    SharedPending() = default;
    SharedPending(const SharedPending &) = delete;
    SharedPending &operator=(const SharedPending &) = delete;

    static std::shared_ptr<SharedPending> create() { return std::make_shared<SharedPending>(); }

    bool isDone() const { return m_value.has_value(); }
    const T &value() const { return *m_value; }

    void resolve(T value)
    {
        if (m_value)
            return;
        m_value = std::move(value);
        // Keep this alive while steps and waiters run: one of them may drop the last owner.
        auto self = this->shared_from_this();
        auto steps = std::exchange(m_steps, {});
        for (auto &step : steps)
            step(*m_value);
        auto waiters = std::exchange(m_waiters, {});
        for (auto h : waiters)
            h.resume();
    }

    // Runs step with the value once resolved (at once when already resolved).
    void then(std::function<void(const T &)> step)
    {
        if (m_value)
            step(*m_value);
        else
            m_steps.push_back(std::move(step));
    }

    struct Awaiter {
        std::shared_ptr<SharedPending> pending;
        bool await_ready() const noexcept { return pending->isDone(); }
        void await_suspend(std::coroutine_handle<> h) { pending->m_waiters.push_back(h); }
        T await_resume() const { return pending->value(); }
    };

private:
    std::optional<T> m_value;
    std::vector<std::function<void(const T &)>> m_steps;
    std::vector<std::coroutine_handle<>> m_waiters;
};

// co_await on a shared pointer: `T v = co_await awaitShared(p);`
template <typename T>
typename SharedPending<T>::Awaiter awaitShared(std::shared_ptr<SharedPending<T>> p)
{
    return {std::move(p)};
}

}  // namespace qf
