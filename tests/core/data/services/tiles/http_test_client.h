// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

namespace qf::test {

struct HttpResult {
    int status = 0;  // 0: no answer (refused, reset, time-out)
    QHash<QByteArray, QByteArray> headers;  // names lower-cased
    QByteArray body;
};

// Sends every GET at once, each on its own connection to 127.0.0.1:port, and waits for all
// answers (at most timeoutMs of real time).
QList<HttpResult> httpGetAll(quint16 port, const QList<QString> &targets, int timeoutMs = 10000);
HttpResult httpGet(quint16 port, const QString &target, int timeoutMs = 10000);

}  // namespace qf::test
