// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/fake_http_server.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace qf::test {

namespace {

// Serves canned HTTP answers on the loopback address and records the requests it gets. A
// connection collects bytes until the headers and the announced body are complete, then the
// request is stored, announced by a signal and given to the handler. The handler's response
// decides whether the client gets an answer, a reset or silence, at once or after a delay. A
// connection carries one request and is closed after the answer.
QByteArray reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

}  // namespace

QString FakeHttpServer::Request::path() const
{
    const qsizetype q = target.indexOf('?');
    return QString::fromLatin1(q < 0 ? target : target.left(q));
}

QString FakeHttpServer::Request::query() const
{
    const qsizetype q = target.indexOf('?');
    return q < 0 ? QString() : QString::fromLatin1(target.mid(q + 1));
}

FakeHttpServer::FakeHttpServer(QObject *parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &FakeHttpServer::onConnection);
    // Until a test sets its own handler, requests get a 404 instead of calling an empty function.
    m_handler = [](const Request &) { return text(404, "not found"); };
}

FakeHttpServer::~FakeHttpServer() = default;

// With port 0 the system picks a free port, which port() and baseUrl() then report.
bool FakeHttpServer::listen(quint16 port) { return m_server.listen(QHostAddress::LocalHost, port); }

quint16 FakeHttpServer::port() const { return m_server.serverPort(); }

QString FakeHttpServer::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

// Compares paths without the query, so /a?x=1 and /a?x=2 both count for /a.
int FakeHttpServer::requestCount(const QString &path) const
{
    int n = 0;
    for (const auto &r : m_requests)
        n += r.path() == path ? 1 : 0;
    return n;
}

FakeHttpServer::Response FakeHttpServer::text(int status, const QByteArray &body, const QByteArray &type)
{
    Response r;
    r.status = status;
    r.body = body;
    r.headers.append({"Content-Type", type});
    return r;
}

void FakeHttpServer::onConnection()
{
    // One signal can stand for several waiting connections, so the queue is emptied.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        // Owned by the read handler, so it goes when that connection does.
        auto buffer = std::make_shared<QByteArray>();
        // The socket itself is the receiver here, so this connection survives the disconnect(this)
        // further down and the socket is still deleted.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
            // TCP may split a request anywhere, so an incomplete header waits for the next
            // readyRead.
            if (headerEnd < 0)
                return;
            Request req;
            // Splitting at the line feed leaves a carriage return on the lines, which trimmed()
            // removes.
            const QList<QByteArray> lines = buffer->left(headerEnd).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            req.method = first.value(0);
            req.target = first.value(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                // Names are stored in lower case so that lookups such as content-length work
                // however the client wrote them. Lines without a name before the colon are
                // skipped.
                if (colon > 0)
                    req.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
            }
            const qsizetype length = req.headers.value("content-length", "0").toLongLong();
            // The 4 is the length of the blank-line marker. With the marker at 100 and a body of
            // 10 bytes, the buffer must hold 114 bytes.
            if (buffer->size() - (headerEnd + 4) < length)
                return;
            req.body = buffer->mid(headerEnd + 4, length);
            buffer->clear();
            // Ends reading on this connection, so later bytes can't start a second request.
            socket->disconnect(this);
            // Stored before the signal, so a slot that calls requestCount() already sees this
            // request.
            m_requests.append(req);
            Q_EMIT requestReceived();
            const Response resp = m_handler(req);
            // The answer may run after a delay, when the client has gone and the socket has been
            // deleted.
            QPointer<QTcpSocket> guard(socket);
            auto answer = [guard, resp] {
                if (!guard)
                    return;
                // The connection stays open without a byte, so the client has to run into its own
                // timeout.
                if (resp.action == Action::Hang)
                    return;
                if (resp.action == Action::Reset) {
                    guard->abort();
                    return;
                }
                QByteArray out = "HTTP/1.1 " + QByteArray::number(resp.status) + ' ' + reason(resp.status) + "\r\n";
                bool hasLength = false;
                for (const auto &h : resp.headers) {
                    out += h.first + ": " + h.second + "\r\n";
                    // A length set by the handler is kept, even if it differs from the body's
                    // size.
                    hasLength |= h.first.compare("content-length", Qt::CaseInsensitive) == 0;
                }
                if (!hasLength)
                    out += "Content-Length: " + QByteArray::number(resp.body.size()) + "\r\n";
                out += "Connection: close\r\n\r\n";
                out += resp.body;
                guard->write(out);
                // Closes after the pending bytes are written, so the body isn't cut off.
                guard->disconnectFromHost();
            };
            // With the socket as context, the timer's call is dropped if the socket is deleted
            // first.
            if (resp.delayMs > 0)
                QTimer::singleShot(resp.delayMs, socket, answer);
            else
                answer();
        });
    }
}

}  // namespace qf::test
