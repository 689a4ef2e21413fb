// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace qf {

// Removes its listener when destroyed. Move-only; a default-constructed one holds nothing.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : m_cancel(std::move(cancel)) {}
    Subscription(Subscription &&o) noexcept : m_cancel(std::exchange(o.m_cancel, nullptr)) {}
    Subscription &operator=(Subscription &&o) noexcept
    {
        if (this != &o) {
            cancel();
            m_cancel = std::exchange(o.m_cancel, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription &) = delete;
    Subscription &operator=(const Subscription &) = delete;
    ~Subscription() { cancel(); }

    void cancel()
    {
        if (auto c = std::exchange(m_cancel, nullptr))
            c();
    }
    explicit operator bool() const { return static_cast<bool>(m_cancel); }

private:
    std::function<void()> m_cancel;
};

// An observable single value. setValue notifies only on change; listeners run in the order
// they were added and may add or cancel listeners (their own included) while being notified.
// Not thread-safe: use it on one thread.
template <typename T>
class ValueNotifier {
public:
    using Listener = std::function<void(const T &)>;

    explicit ValueNotifier(T initial = T{}) : m_value(std::move(initial)) {}
    ValueNotifier(const ValueNotifier &) = delete;
    ValueNotifier &operator=(const ValueNotifier &) = delete;

    const T &value() const { return m_value; }

    void setValue(T v)
    {
        if (v == m_value)
            return;
        m_value = std::move(v);
        notify();
    }

    [[nodiscard]] Subscription addListener(Listener l)
    {
        const auto id = m_state->nextId++;
        m_state->listeners.emplace(id, std::make_shared<Listener>(std::move(l)));
        std::weak_ptr<State> weak = m_state;
        return Subscription([weak, id] {
            if (auto s = weak.lock())
                s->listeners.erase(id);
        });
    }

    std::size_t listenerCount() const { return m_state->listeners.size(); }

    void notify()
    {
        // Copy first: listeners may change the set while they run.
        std::vector<std::pair<std::uint64_t, std::shared_ptr<Listener>>> snapshot(
            m_state->listeners.begin(), m_state->listeners.end());
        std::weak_ptr<State> weak = m_state;
        for (const auto &[id, l] : snapshot) {
            auto s = weak.lock();
            if (!s)
                return;  // the notifier was destroyed by a listener
            if (s->listeners.count(id))
                (*l)(m_value);
        }
    }

private:
    struct State {
        std::uint64_t nextId = 0;
        std::map<std::uint64_t, std::shared_ptr<Listener>> listeners;
    };
    T m_value;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

}  // namespace qf
