// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/utils/http_exchange.h"

#include "core/utils/clock.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroSignal>

namespace qf {

QCoro::Task<HttpResult> httpExchange(QNetworkAccessManager &nam, QNetworkRequest request, QByteArray verb,
                                     QByteArray body, Clock &clock, qint64 timeoutMs)
{
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QPointer<QNetworkReply> reply = nam.sendCustomRequest(request, verb, body);
    auto timer = clock.createTimer();
    timer->setSingleShot(true);
    bool timedOut = false;
    QObject::connect(timer.get(), &ClockTimer::timeout, reply.data(), [&timedOut, reply] {
        timedOut = true;
        if (reply)
            reply->abort();
    });
    timer->start(timeoutMs);
    if (!reply->isFinished())
        co_await qCoro(reply.data(), &QNetworkReply::finished);
    timer->stop();

    HttpResult r;
    r.timedOut = timedOut;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && !timedOut) {
        r.status = status.toInt();
        r.reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        r.body = reply->readAll();
        for (const auto &h : reply->rawHeaderPairs())
            r.headers.append(h);
    } else {
        r.error = timedOut ? QStringLiteral("timed out after %1 ms").arg(timeoutMs) : reply->errorString();
    }
    reply->deleteLater();
    co_return r;
}

}  // namespace qf
