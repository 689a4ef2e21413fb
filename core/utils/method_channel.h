// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>

namespace qf {

// A named one-way channel between the host and the library, in one process. Calls are
// delivered on a later turn of the event loop, in order; calls made before a handler is set
// are held and delivered, in order, once it is.
class MethodChannel : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const QString &method, const QVariant &argument)>;

    explicit MethodChannel(QString name, QObject *parent = nullptr);

    const QString &name() const { return m_name; }
    void invokeMethod(const QString &method, const QVariant &argument = {});
    void setMethodCallHandler(Handler handler);
    qsizetype pendingCount() const { return m_pending.size(); }

private:
    void deliverNext();

    struct Call {
        QString method;
        QVariant argument;
    };
    QString m_name;
    Handler m_handler;
    QList<Call> m_pending;
    bool m_deliveryQueued = false;
};

// Owns the channels by name; the host and the library look them up in one registry.
class MethodChannelRegistry {
public:
    MethodChannel *channel(const QString &name);

private:
    std::map<QString, std::unique_ptr<MethodChannel>> m_channels;
};

}  // namespace qf
