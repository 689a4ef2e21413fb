// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ui/map/loopback_request_interceptor.h"

#include <QDebug>
#include <QHostAddress>

namespace qf {

// Filters a web view's requests by URL: interceptRequest asks the static isAllowed, leaves a
// permitted request untouched, and counts, logs and blocks the rest.
LoopbackRequestInterceptor::LoopbackRequestInterceptor(QObject *parent)
    : QWebEngineUrlRequestInterceptor(parent)
{
}

bool LoopbackRequestInterceptor::isAllowed(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("data") || scheme == QLatin1String("qrc") || scheme == QLatin1String("blob")
        || scheme == QLatin1String("about"))
        return true;
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("ws")
        && scheme != QLatin1String("wss"))
        return false;
    const QString host = url.host().toLower();
    if (host == QLatin1String("localhost"))
        return true;
    // QHostAddress parses only literal addresses and looks nothing up, so a host name other than
    // localhost gives a null address and is refused.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

void LoopbackRequestInterceptor::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    if (isAllowed(info.requestUrl()))
        return;
    ++m_blocked;
    // Only the host is logged, which keeps paths and queries out.
    qDebug().noquote() << "web view: blocked request to" << info.requestUrl().host();
    info.block(true);
}

}  // namespace qf
