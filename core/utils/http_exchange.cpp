// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/utils/http_exchange.h"

#include "core/utils/clock.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include <QCoro/QCoroSignal>

namespace qf {

namespace detail {

// Runs one HTTP request as a coroutine and turns its end, however it comes, into a result. The
// watch folds the reply's finished and destroyed signals into one done signal, which the coroutine
// awaits. Two timers on the caller's clock and a size check can abort the reply earlier; each sets
// its own flag first, and the flags decide afterwards which error is reported.
ReplyWatch::ReplyWatch(QObject *reply)
{
    connect(static_cast<QNetworkReply *>(reply), &QNetworkReply::finished, this, &ReplyWatch::fire);
    connect(reply, &QObject::destroyed, this, &ReplyWatch::fire);
}

void ReplyWatch::fire()
{
    // A finished reply is destroyed later as well, so both signals can arrive; the first one alone
    // is passed on.
    if (m_done)
        return;
    m_done = true;
    Q_EMIT done();
}

}  // namespace detail

QCoro::Task<HttpResult> httpExchange(QNetworkAccessManager &nam, QNetworkRequest request, QByteArray verb,
                                     QByteArray body, Clock &clock, qint64 timeoutMs, HttpLimits limits)
{
    // Redirects are not followed: a 302 comes back as the result, with its own status and headers.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // The pointer turns null if the reply is deleted during the wait, so it is tested again before
    // each use from then on.
    QPointer<QNetworkReply> reply = nam.sendCustomRequest(request, verb, body);
    auto watch = std::make_unique<detail::ReplyWatch>(reply.data());
    auto timer = clock.createTimer();
    timer->setSingleShot(true);
    bool timedOut = false;
    QObject::connect(timer.get(), &ClockTimer::timeout, watch.get(), [&timedOut, reply] {
        timedOut = true;
        if (reply)
            reply->abort();
    });
    timer->start(timeoutMs);

    auto idle = clock.createTimer();
    idle->setSingleShot(true);
    bool stalled = false;
    bool tooLarge = false;
    QObject::connect(idle.get(), &ClockTimer::timeout, watch.get(), [&stalled, reply] {
        stalled = true;
        if (reply)
            reply->abort();
    });
    // First called when headers or progress arrive, not at the start, so the wait for the headers
    // is bounded by timeoutMs alone.
    const auto rearm = [&idle, limits] {
        if (limits.inactivityMs > 0)
            idle->start(limits.inactivityMs);
    };
    QObject::connect(reply.data(), &QNetworkReply::metaDataChanged, watch.get(), rearm);
    QObject::connect(reply.data(), &QNetworkReply::downloadProgress, watch.get(),
                     [&tooLarge, &rearm, reply, limits](qint64 received, qint64 total) {
                         rearm();
                         // total is the announced size, or -1 when unknown. With a limit of 1000,
                         // an announced 5000 aborts at the first report, before the bytes are
                         // read.
                         if (limits.maxBodyBytes > 0 && (received > limits.maxBodyBytes || total > limits.maxBodyBytes)) {
                             tooLarge = true;
                             if (reply)
                                 reply->abort();
                         }
                     });
    // Waiting for a signal that has already been sent would never end, so both states are checked
    // first.
    if (!reply->isFinished() && !watch->isDone())
        co_await qCoro(watch.get(), &detail::ReplyWatch::done);
    timer->stop();
    idle->stop();

    HttpResult r;
    r.timedOut = timedOut || stalled;
    if (!reply) {
        r.error = QStringLiteral("the request was cancelled");
        co_return r;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A reply aborted after its headers still has a status code; the flags keep its cut-off body
    // from passing as an answer.
    if (status.isValid() && !timedOut && !stalled && !tooLarge) {
        r.status = status.toInt();
        r.reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        r.body = reply->readAll();
        for (const auto &h : reply->rawHeaderPairs())
            r.headers.append(h);
    } else {
        if (tooLarge)
            r.error = QStringLiteral("answer larger than %1 bytes").arg(limits.maxBodyBytes);
        else if (stalled)
            r.error = QStringLiteral("answer stalled for %1 ms").arg(limits.inactivityMs);
        else
            r.error = timedOut ? QStringLiteral("timed out after %1 ms").arg(timeoutMs) : reply->errorString();
    }
    reply->deleteLater();
    co_return r;
}

}  // namespace qf
