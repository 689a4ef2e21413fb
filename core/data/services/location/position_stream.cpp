// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/location/position_stream.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <map>
#include <vector>

namespace qf {

namespace detail {

// Hands fixes and errors to a changing set of listeners through the event loop. Adding one copies
// the listener map into a snapshot and queues a single call on the application object; when that
// call runs, it walks the snapshot and checks the live map before each delivery. The broadcast
// owns the shared state, while streams, subscriptions and queued calls keep only weak pointers to
// it and so fall silent once it is gone.
struct PositionListener {
    PositionStream::FixListener onFix;
    PositionStream::ErrorListener onError;
};

struct PositionBroadcastState {
    std::uint64_t nextId = 0;
    bool closed = false;
    bool destroyed = false;
    // Ids only rise, so iterating the map delivers in order of subscription. The shared pointer
    // lets a snapshot keep a callback alive while it runs, even if it cancels its own
    // subscription.
    std::map<std::uint64_t, std::shared_ptr<PositionListener>> listeners;
};

}  // namespace detail

namespace {

using detail::PositionBroadcastState;
using detail::PositionListener;
using Snapshot = std::vector<std::pair<std::uint64_t, std::shared_ptr<PositionListener>>>;

// Posts to the application object rather than to a context of the broadcast's own, so that a
// listener may destroy the broadcast while it is being delivered; the weak state tells.
void post(const std::shared_ptr<PositionBroadcastState> &state, std::function<void(PositionListener &)> deliver)
{
    auto *app = QCoreApplication::instance();
    if (!app || state->listeners.empty())
        return;
    Snapshot snapshot(state->listeners.begin(), state->listeners.end());
    std::weak_ptr<PositionBroadcastState> weak = state;
    QMetaObject::invokeMethod(
        app,
        [weak, snapshot = std::move(snapshot), deliver = std::move(deliver)] {
            // The live state is looked up again for each listener because the previous one may
            // have changed it. With ids 0, 1 and 2 in the snapshot, if 0 cancels 2, then 1 is
            // still called and 2 is skipped.
            for (const auto &[id, listener] : snapshot) {
                const auto s = weak.lock();
                if (!s || s->destroyed)
                    return;
                // A listener cancelled since the fix was added no longer hears it.
                if (s->listeners.count(id))
                    deliver(*listener);
            }
        },
        Qt::QueuedConnection);
}

}  // namespace

Subscription PositionStream::listen(FixListener onFix, ErrorListener onError) const
{
    const auto state = m_state.lock();
    if (!state || state->destroyed)
        return {};
    const auto id = state->nextId++;
    state->listeners.emplace(id, std::make_shared<PositionListener>(
                                     PositionListener{std::move(onFix), std::move(onError)}));
    std::weak_ptr<PositionBroadcastState> weak = state;
    return Subscription([weak, id] {
        if (const auto s = weak.lock())
            s->listeners.erase(id);
    });
}

PositionBroadcast::PositionBroadcast() : m_state(std::make_shared<PositionBroadcastState>()) {}

PositionBroadcast::~PositionBroadcast()
{
    m_state->destroyed = true;
    m_state->listeners.clear();
}

void PositionBroadcast::add(const PositionFix &fix)
{
    if (m_state->closed)
        return;
    post(m_state, [fix](PositionListener &l) {
        if (l.onFix)
            l.onFix(fix);
    });
}

void PositionBroadcast::addError(const QString &error)
{
    if (m_state->closed)
        return;
    post(m_state, [error](PositionListener &l) {
        if (l.onError)
            l.onError(error);
    });
}

// Stops later adds only: calls already queued still deliver, since they do not look at this flag.
void PositionBroadcast::close() { m_state->closed = true; }

bool PositionBroadcast::isClosed() const { return m_state->closed; }

std::size_t PositionBroadcast::listenerCount() const { return m_state->listeners.size(); }

}  // namespace qf
