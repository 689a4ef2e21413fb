// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/services/location/position_fix.h"
#include "core/utils/value_notifier.h"

#include <functional>
#include <memory>

namespace qf {

namespace detail {
struct PositionBroadcastState;
}

// A listening end of a PositionBroadcast. Cheap to copy; every copy reaches the same broadcast.
// A default-constructed stream, or one whose broadcast is gone, never delivers anything.
class PositionStream {
public:
    using FixListener = std::function<void(const PositionFix &)>;
    using ErrorListener = std::function<void(const QString &)>;

    PositionStream() = default;

    // Fixes and errors added from now on arrive from the event loop, after the code that added
    // them has returned. The subscription ends the listening.
    [[nodiscard]] Subscription listen(FixListener onFix, ErrorListener onError = {}) const;

private:
    friend class PositionBroadcast;
    explicit PositionStream(std::weak_ptr<detail::PositionBroadcastState> state) : m_state(std::move(state)) {}
    std::weak_ptr<detail::PositionBroadcastState> m_state;
};

// A broadcast stream of fixes without replay: each fix goes to whoever listens when it is added,
// delivered asynchronously on the thread's event loop and in the order added. Destroying the
// broadcast drops what has not been delivered yet.
class PositionBroadcast {
public:
    PositionBroadcast();
    ~PositionBroadcast();
    PositionBroadcast(const PositionBroadcast &) = delete;
    PositionBroadcast &operator=(const PositionBroadcast &) = delete;

    PositionStream stream() const { return PositionStream(m_state); }

    // Both are ignored once the broadcast is closed.
    void add(const PositionFix &fix);
    void addError(const QString &error);
    void close();
    bool isClosed() const;
    std::size_t listenerCount() const;

private:
    std::shared_ptr<detail::PositionBroadcastState> m_state;
};

}  // namespace qf
