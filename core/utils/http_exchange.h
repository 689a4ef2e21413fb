// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QObject>
#include <QPair>
#include <QString>

#include <QCoro/QCoroTask>

class QNetworkAccessManager;

namespace qf {

class Clock;

// The outcome of one whole HTTP exchange. status is 0 when no answer came (transport failure or
// time-out); error then says why.
struct HttpResult {
    int status = 0;
    QString reason;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    QString error;
    bool timedOut = false;

    bool isTransportFailure() const { return status == 0; }
    bool ok() const { return status >= 200 && status < 300; }
};

namespace detail {
// Signals once a reply finished or was destroyed (with its manager) before finishing.
class ReplyWatch final : public QObject {
    Q_OBJECT
public:
    explicit ReplyWatch(QObject *reply);
    bool isDone() const { return m_done; }
Q_SIGNALS:
    void done();

private:
    void fire();
    bool m_done = false;
};
}  // namespace detail

// Bounds on an answer beyond the whole-exchange time-out; 0 leaves a bound off.
struct HttpLimits {
    qint64 maxBodyBytes = 0;  // a larger answer is aborted and ends as a transport failure
    qint64 inactivityMs = 0;  // once the headers came, this long without a byte aborts as a time-out
};

// Sends one request and waits for the whole answer, aborting it after timeoutMs on the
// caller's clock. The manager must outlive the exchange.
QCoro::Task<HttpResult> httpExchange(QNetworkAccessManager &nam, QNetworkRequest request, QByteArray verb,
                                     QByteArray body, Clock &clock, qint64 timeoutMs, HttpLimits limits = {});

}  // namespace qf
