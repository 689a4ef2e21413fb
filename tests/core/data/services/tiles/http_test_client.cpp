// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/core/data/services/tiles/http_test_client.h"

#include "tests/support/test_util.h"

#include <QTcpSocket>

#include <memory>
#include <vector>

namespace qf::test {

namespace {

// Fetches paths from a loopback server over plain sockets and splits the raw answers into status,
// headers and body. The requests run in parallel, each with its own socket and buffer. They ask
// the server to close the connection, so the disconnect marks the end of an answer. Parsing starts
// once the calls have ended or the time is up, and text without a complete head keeps status 0.
HttpResult parse(const QByteArray &raw)
{
    HttpResult r;
    const qsizetype end = raw.indexOf("\r\n\r\n");
    if (end < 0)
        return r;
    const QList<QByteArray> lines = raw.left(end).split('\n');
    r.status = lines.value(0).split(' ').value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            r.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    r.body = raw.mid(end + 4);
    return r;
}

}  // namespace

QList<HttpResult> httpGetAll(quint16 port, const QList<QString> &targets, int timeoutMs)
{
    struct Call {
        std::unique_ptr<QTcpSocket> socket = std::make_unique<QTcpSocket>();
        QByteArray raw;
        bool done = false;
    };
    // Sized once and not grown later: the signal handlers hold references to the elements.
    std::vector<Call> calls(targets.size());
    for (qsizetype i = 0; i < targets.size(); ++i) {
        Call &c = calls[i];
        QTcpSocket *s = c.socket.get();
        const QByteArray request = "GET " + targets[i].toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        QObject::connect(s, &QTcpSocket::connected, s, [s, request] { s->write(request); });
        QObject::connect(s, &QTcpSocket::readyRead, s, [s, &c] { c.raw += s->readAll(); });
        QObject::connect(s, &QTcpSocket::disconnected, s, [s, &c] {
            c.raw += s->readAll();
            c.done = true;
        });
        // A close by the server is the normal end and is left to the disconnected handler, which
        // reads the remaining bytes first.
        QObject::connect(s, &QTcpSocket::errorOccurred, s, [&c](QAbstractSocket::SocketError e) {
            if (e != QAbstractSocket::RemoteHostClosedError)
                c.done = true;
        });
        s->connectToHost(QHostAddress::LocalHost, port);
    }
    waitUntil([&] {
        for (const Call &c : calls) {
            if (!c.done)
                return false;
        }
        return true;
    }, timeoutMs);
    QList<HttpResult> results;
    for (Call &c : calls) {
        // A socket can still emit signals while it is destroyed, when raw, declared after it, is
        // already gone. Cutting the connections keeps the handlers from touching it.
        c.socket->disconnect();
        results.append(parse(c.raw));
    }
    return results;
}

HttpResult httpGet(quint16 port, const QString &target, int timeoutMs)
{
    return httpGetAll(port, {target}, timeoutMs).value(0);
}

}  // namespace qf::test
