// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/utils/method_channel.h"

#include <QTimer>

namespace qf {

// Holds calls in a list and hands them to the handler from the event loop. Adding a call or
// setting a handler queues one zero-delay delivery, and the flag keeps a second from being queued
// beside it.
MethodChannel::MethodChannel(QString name, QObject *parent) : QObject(parent), m_name(std::move(name)) {}

void MethodChannel::invokeMethod(const QString &method, const QVariant &argument)
{
    m_pending.append({method, argument});
    if (m_handler && !m_deliveryQueued) {
        m_deliveryQueued = true;
        QTimer::singleShot(0, this, &MethodChannel::deliverNext);
    }
}

void MethodChannel::setMethodCallHandler(Handler handler)
{
    m_handler = std::move(handler);
    if (m_handler && !m_pending.isEmpty() && !m_deliveryQueued) {
        m_deliveryQueued = true;
        QTimer::singleShot(0, this, &MethodChannel::deliverNext);
    }
}

void MethodChannel::deliverNext()
{
    m_deliveryQueued = false;
    // A handler may invoke or replace itself; take one call at a time.
    while (m_handler && !m_pending.isEmpty()) {
        // Call and handler are copied out first, since the handler may add calls or replace
        // m_handler while it runs.
        const Call call = m_pending.takeFirst();
        const Handler h = m_handler;
        h(call.method, call.argument);
    }
}

MethodChannel *MethodChannelRegistry::channel(const QString &name)
{
    // Looking up an unknown name creates an empty slot, filled below; later lookups return the
    // same channel.
    auto &slot = m_channels[name];
    if (!slot)
        slot = std::make_unique<MethodChannel>(name);
    return slot.get();
}

}  // namespace qf
