// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/tiles/loopback_http_server.h"

#include <QFile>
#include <QPointer>
#include <QTcpSocket>

#include <exception>

#include <sys/socket.h>
#include <sys/uio.h>

namespace qf {

namespace {

#ifdef MSG_NOSIGNAL
constexpr int kNoSignal = MSG_NOSIGNAL;
#else
constexpr int kNoSignal = 0;  // where there is none, Qt sets SO_NOSIGPIPE on its sockets
#endif
// Qt takes at most this much from the kernel before we read it: the rest waits in TCP.
constexpr qint64 kSocketReadBuffer = 64 * 1024;
constexpr qint64 kWholeFileBytes = 4 * 1024 * 1024;
constexpr qint64 kFileChunkBytes = 256 * 1024;
constexpr qint64 kSocketHighWater = 1024 * 1024;
constexpr int kMaxNesting = 16;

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
        socket->setReadBufferSize(kSocketReadBuffer);
        connect(socket, &QTcpSocket::readyRead, this, &Connection::onReadyRead);
        connect(socket, &QTcpSocket::bytesWritten, this, &Connection::onBytesWritten);
        connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    }

    void resume() { processBuffer(); }

private:
    void onReadyRead()
    {
        takeFromSocket();
        processBuffer();
    }

    // Only what the reader has room for; the rest stays with the socket (and TCP) until a
    // request has been taken out.
    void takeFromSocket()
    {
        if (m_closing) {
            m_socket->skip(m_socket->bytesAvailable());  // nothing more is read on a closing connection
            return;
        }
        while (m_reader.room() > 0 && m_socket->bytesAvailable() > 0) {
            const QByteArray chunk = m_socket->read(std::min<qint64>(m_reader.room(), m_socket->bytesAvailable()));
            if (chunk.isEmpty())
                break;
            m_reader.append(chunk);
        }
    }

    void processBuffer()
    {
        if (m_busy || m_closing || !m_server->m_answering)
            return;
        HttpRequestReader::Next next = m_reader.next();
        if (next.kind == HttpRequestReader::Next::Kind::error) {
            fail(next.errorStatus);
            return;
        }
        if (next.kind == HttpRequestReader::Next::Kind::needMore) {
            if (m_socket->bytesAvailable() > 0 && m_reader.room() > 0)
                onReadyRead();
            return;
        }
        m_busy = true;
        m_keepAlive = next.keepAlive;
        auto task = serve(std::move(next.request));
        Q_UNUSED(task);
        takeFromSocket();  // room was made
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
            send(head, status == response.status ? response.body : QByteArray());
            finishResponse();
            return;
        }
        if (length <= kWholeFileBytes) {
            // A tile: one read and one write; the socket sends it as the peer takes it.
            const QByteArray body = file->readAll();
            if (body.size() != length)
                m_keepAlive = false;  // the promised length cannot be met: end the connection
            send(head, body);
            finishResponse();
            return;
        }
        m_socket->write(head);
        m_file = std::move(file);
        pumpFile();
    }

    // Head and body in one system call straight from our buffers when nothing is queued in
    // the socket (the usual case on loopback); whatever the kernel does not take is queued.
    void send(const QByteArray &head, const QByteArray &body)
    {
        qint64 sent = 0;
        if (m_socket->bytesToWrite() == 0 && m_socket->state() == QAbstractSocket::ConnectedState) {
            iovec parts[2] = {{const_cast<char *>(head.constData()), size_t(head.size())},
                              {const_cast<char *>(body.constData()), size_t(body.size())}};
            msghdr message{};
            message.msg_iov = parts;
            message.msg_iovlen = body.isEmpty() ? 1 : 2;
            const ssize_t n = ::sendmsg(int(m_socket->socketDescriptor()), &message, MSG_DONTWAIT | kNoSignal);
            sent = n > 0 ? n : 0;
        }
        if (sent < head.size()) {
            m_socket->write(head.constData() + sent, head.size() - sent);
            m_socket->write(body);
        } else if (sent < head.size() + body.size()) {
            m_socket->write(body.constData() + (sent - head.size()), body.size() - (sent - head.size()));
        }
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
        // Answers made at once call back here for the next pipelined request: past a few,
        // go on from the event loop so a long pipeline never runs the stack out.
        if (m_nesting >= kMaxNesting) {
            QMetaObject::invokeMethod(this, [this] { processBuffer(); }, Qt::QueuedConnection);
            return;
        }
        ++m_nesting;
        processBuffer();
        --m_nesting;
    }

    LoopbackHttpServer *const m_server;
    QTcpSocket *const m_socket;
    HttpRequestReader m_reader;
    int m_nesting = 0;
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
