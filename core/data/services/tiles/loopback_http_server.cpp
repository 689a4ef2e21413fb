// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/tiles/loopback_http_server.h"

#include "core/utils/query_decode.h"

#include <QFile>
#include <QPointer>
#include <QTcpSocket>
#include <QUrl>

#include <exception>

namespace qf {

namespace {

constexpr qsizetype kMaxHeaderBytes = 16 * 1024;
constexpr qint64 kMaxBodyBytes = 1024 * 1024;
constexpr qint64 kFileChunkBytes = 64 * 1024;
constexpr qint64 kSocketHighWater = 256 * 1024;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

QRegularExpression compilePattern(const QString &pattern)
{
    static const QRegularExpression placeholder(QStringLiteral("<[^>/]*>"));
    QString rx = QStringLiteral("^");
    qsizetype last = 0;
    auto it = placeholder.globalMatch(pattern);
    while (it.hasNext()) {
        const auto m = it.next();
        rx += QRegularExpression::escape(pattern.mid(last, m.capturedStart() - last));
        rx += QStringLiteral("([^/]+)");
        last = m.capturedEnd();
    }
    rx += QRegularExpression::escape(pattern.mid(last)) + QLatin1Char('$');
    QRegularExpression compiled(rx);
    compiled.optimize();
    return compiled;
}

}  // namespace

HttpResponse HttpResponse::text(int status, const QString &text)
{
    HttpResponse r;
    r.status = status;
    r.body = text.toUtf8();
    if (!r.body.isEmpty())
        r.headers.append(qMakePair(QByteArray("content-type"), QByteArray("text/plain; charset=utf-8")));
    return r;
}

HttpResponse HttpResponse::file(const QString &path, Headers headers)
{
    HttpResponse r;
    r.headers = std::move(headers);
    r.filePath = path;
    return r;
}

// One client connection: reads requests, runs them one at a time and writes the answers in
// order. Owned by the server (Qt parent); deletes itself when the client goes.
class LoopbackHttpServer::Connection final : public QObject {
public:
    Connection(LoopbackHttpServer *server, QTcpSocket *socket) : QObject(server), m_server(server), m_socket(socket)
    {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, &Connection::onReadyRead);
        connect(socket, &QTcpSocket::bytesWritten, this, &Connection::onBytesWritten);
        connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    }

    void resume() { processBuffer(); }

private:
    void onReadyRead()
    {
        m_buffer.append(m_socket->readAll());
        processBuffer();
    }

    void processBuffer()
    {
        if (m_busy || m_closing || !m_server->m_answering)
            return;
        const qsizetype headerEnd = m_buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0) {
            if (m_buffer.size() > kMaxHeaderBytes)
                fail(431);
            return;
        }
        if (headerEnd > kMaxHeaderBytes) {
            fail(431);
            return;
        }
        const QList<QByteArray> lines = m_buffer.left(headerEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        if (requestLine.size() != 3 || !requestLine[1].startsWith('/') || !requestLine[2].startsWith("HTTP/1.")) {
            fail(400);
            return;
        }
        bool keepAlive = requestLine[2] != "HTTP/1.0";
        qint64 bodyLength = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray &line = lines[i];
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed().toLower();
            if (name == "content-length") {
                bool ok = false;
                bodyLength = value.toLongLong(&ok);
                if (!ok || bodyLength < 0) {
                    fail(400);
                    return;
                }
            } else if (name == "transfer-encoding") {
                fail(501);  // no route takes a body
                return;
            } else if (name == "connection") {
                if (value.contains("close"))
                    keepAlive = false;
                else if (value.contains("keep-alive"))
                    keepAlive = true;
            }
        }
        if (bodyLength > kMaxBodyBytes) {
            fail(413);
            return;
        }
        if (m_buffer.size() < headerEnd + 4 + bodyLength)
            return;  // the body has not all arrived

        HttpRequest request;
        request.method = requestLine[0];
        const QByteArray &target = requestLine[1];
        const qsizetype q = target.indexOf('?');
        request.path = QUrl::fromPercentEncoding(q < 0 ? target : target.left(q));
        if (q >= 0)
            request.query = decodeQuery(QString::fromUtf8(target.mid(q + 1)));
        m_buffer.remove(0, headerEnd + 4 + bodyLength);

        m_busy = true;
        m_keepAlive = keepAlive;
        auto task = serve(std::move(request));
        Q_UNUSED(task);
    }

    QCoro::Task<void> serve(HttpRequest request)
    {
        const std::shared_ptr<bool> alive = m_server->m_alive;
        QPointer<Connection> self(this);
        HttpResponse response = co_await m_server->dispatch(std::move(request));
        if (!*alive || !self)
            co_return;
        write(response);
    }

    void fail(int status)
    {
        m_keepAlive = false;
        m_busy = true;
        write(HttpResponse::text(status, QString::fromLatin1(reasonPhrase(status))));
    }

    void write(const HttpResponse &response)
    {
        std::unique_ptr<QFile> file;
        qint64 length = response.body.size();
        int status = response.status;
        if (!response.filePath.isEmpty()) {
            file = std::make_unique<QFile>(response.filePath);
            if (file->open(QIODevice::ReadOnly)) {
                length = file->size();
            } else {
                file.reset();
                status = 500;
                length = 0;
            }
        }
        QByteArray head;
        head.reserve(256);
        head += "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
        if (status == response.status) {
            for (const auto &[name, value] : response.headers)
                head += name + ": " + value + "\r\n";
        }
        if (status != 204)
            head += "content-length: " + QByteArray::number(length) + "\r\n";
        if (!m_keepAlive)
            head += "connection: close\r\n";
        head += "\r\n";
        if (!file) {
            if (status == response.status)
                head += response.body;
            m_socket->write(head);
            finishResponse();
            return;
        }
        m_socket->write(head);
        m_file = std::move(file);
        pumpFile();
    }

    void pumpFile()
    {
        while (m_file && m_socket->bytesToWrite() < kSocketHighWater) {
            const QByteArray chunk = m_file->read(kFileChunkBytes);
            if (chunk.isEmpty()) {
                // End of file, or a read error: the length was promised, so close on a short file.
                if (!m_file->atEnd())
                    m_keepAlive = false;
                m_file.reset();
                finishResponse();
                return;
            }
            m_socket->write(chunk);
        }
    }

    void onBytesWritten(qint64)
    {
        if (m_file)
            pumpFile();
    }

    void finishResponse()
    {
        m_busy = false;
        if (!m_keepAlive) {
            m_closing = true;
            m_socket->disconnectFromHost();
            return;
        }
        processBuffer();
    }

    LoopbackHttpServer *const m_server;
    QTcpSocket *const m_socket;
    QByteArray m_buffer;
    std::unique_ptr<QFile> m_file;
    bool m_busy = false;
    bool m_keepAlive = true;
    bool m_closing = false;
};

LoopbackHttpServer::LoopbackHttpServer(QObject *parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &LoopbackHttpServer::onNewConnection);
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    *m_alive = false;
    m_server.close();
}

void LoopbackHttpServer::route(const QString &pattern, Handler handler)
{
    m_routes.push_back({compilePattern(pattern), std::move(handler)});
}

bool LoopbackHttpServer::listen() { return m_server.listen(QHostAddress::LocalHost, 0); }

quint16 LoopbackHttpServer::port() const { return m_server.serverPort(); }

QString LoopbackHttpServer::errorString() const { return m_server.errorString(); }

void LoopbackHttpServer::setAnswering(bool answering)
{
    m_answering = answering;
    if (!answering)
        return;
    for (Connection *c : findChildren<Connection *>(Qt::FindDirectChildrenOnly))
        c->resume();
}

void LoopbackHttpServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection())
        new Connection(this, socket);
}

QCoro::Task<HttpResponse> LoopbackHttpServer::dispatch(HttpRequest request)
{
    if (request.method == "GET") {
        for (const Route &route : m_routes) {
            const auto match = route.pattern.match(request.path);
            if (!match.hasMatch())
                continue;
            request.params.clear();
            for (int i = 1; i <= match.lastCapturedIndex(); ++i)
                request.params.append(match.captured(i));
            try {
                co_return co_await route.handler(std::move(request));
            } catch (const std::exception &e) {
                qWarning("Tile proxy handler failed: %s", e.what());
                co_return HttpResponse::text(500, QStringLiteral("Internal Server Error"));
            } catch (...) {
                co_return HttpResponse::text(500, QStringLiteral("Internal Server Error"));
            }
        }
    }
    co_return HttpResponse::text(404, QStringLiteral("Not Found"));
}

}  // namespace qf
