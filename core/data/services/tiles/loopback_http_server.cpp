// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/tiles/loopback_http_server.h"

#include <QFile>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <exception>

#include <cerrno>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace qf {

namespace {

#ifdef MSG_NOSIGNAL
constexpr int kNoSignal = MSG_NOSIGNAL;
#else
constexpr int kNoSignal = 0;  // where there is none, each connection sets SO_NOSIGPIPE
#endif
constexpr qint64 kWholeFileBytes = 4 * 1024 * 1024;
constexpr qint64 kFileChunkBytes = 256 * 1024;
constexpr qint64 kSocketHighWater = 1024 * 1024;
constexpr int kMaxNesting = 16;
constexpr int kLingerMs = 2000;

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

// Hands each accepted descriptor to the server instead of wrapping it in a QTcpSocket.
class LoopbackHttpServer::Acceptor final : public QTcpServer {
public:
    explicit Acceptor(LoopbackHttpServer *owner) : m_owner(owner) {}

protected:
    void incomingConnection(qintptr descriptor) override { m_owner->onNewConnection(descriptor); }

private:
    LoopbackHttpServer *const m_owner;
};

// One client connection: reads requests, runs them one at a time and writes the answers in
// order. Owned by the server (Qt parent); deletes itself when the client goes.
//
// It works on the socket's descriptor itself: a cached tile costs one read and one write
// system call and nothing in between (no socket ring buffers, no size queries, no signals),
// and whatever the kernel does not take at once waits here until the socket can take more.
class LoopbackHttpServer::Connection final : public QObject {
public:
    Connection(LoopbackHttpServer *server, int descriptor)
        : QObject(server),
          m_server(server),
          m_fd(descriptor),
          m_readable(std::make_unique<QSocketNotifier>(descriptor, QSocketNotifier::Read)),
          m_writable(std::make_unique<QSocketNotifier>(descriptor, QSocketNotifier::Write))
    {
        ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
#ifdef SO_NOSIGPIPE
        const int on = 1;
        ::setsockopt(m_fd, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on);
#endif
        m_writable->setEnabled(false);
        connect(m_readable.get(), &QSocketNotifier::activated, this, &Connection::onReadable);
        connect(m_writable.get(), &QSocketNotifier::activated, this, &Connection::onWritable);
    }

    ~Connection() override
    {
        m_readable.reset();
        m_writable.reset();
        ::close(m_fd);
    }

    void resume() { processBuffer(); }

private:
    void onReadable()
    {
        takeFromSocket();
        processBuffer();
    }

    // Only what the reader has room for: the rest stays in the kernel, and TCP holds the
    // client back, until a request has been taken out.
    void takeFromSocket()
    {
        char chunk[16 * 1024];
        for (;;) {
            const qsizetype room = m_closing ? qsizetype(sizeof chunk) : m_reader.room();
            if (room <= 0) {
                m_readable->setEnabled(false);
                return;
            }
            const ssize_t n = ::recv(m_fd, chunk, std::min<size_t>(sizeof chunk, size_t(room)), 0);
            if (n > 0) {
                if (!m_closing)  // what comes on a closing connection is read and dropped
                    m_reader.append(QByteArrayView(chunk, n));
                if (size_t(n) < sizeof chunk)
                    return;  // drained for now
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                return;
            gone();  // the client went (0) or the connection broke
            return;
        }
    }

    void processBuffer()
    {
        if (m_busy || m_closing || m_gone || !m_server->m_answering)
            return;
        HttpRequestReader::Next next = m_reader.next();
        if (next.kind == HttpRequestReader::Next::Kind::error) {
            fail(next.errorStatus);
            return;
        }
        if (next.kind == HttpRequestReader::Next::Kind::needMore) {
            m_readable->setEnabled(true);
            return;
        }
        m_busy = true;
        m_keepAlive = next.keepAlive;
        m_readable->setEnabled(true);  // room was made
        auto task = serve(std::move(next.request));
        Q_UNUSED(task);
    }

    QCoro::Task<void> serve(HttpRequest request)
    {
        const std::shared_ptr<bool> alive = m_server->m_alive;
        QPointer<Connection> self(this);
        HttpResponse response = co_await m_server->dispatch(std::move(request));
        if (!*alive || !self || m_gone)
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
        head.append("HTTP/1.1 ").append(QByteArray::number(status)).append(' ').append(reasonPhrase(status)).append("\r\n");
        if (status == response.status) {
            for (const auto &[name, value] : response.headers)
                head.append(name).append(": ").append(value).append("\r\n");
        }
        if (status != 204)
            head.append("content-length: ").append(QByteArray::number(length)).append("\r\n");
        if (!m_keepAlive)
            head.append("connection: close\r\n");
        head.append("\r\n");
        if (!file) {
            send(head, status == response.status ? response.body : QByteArray());
            finishResponse();
            return;
        }
        if (length <= kWholeFileBytes) {
            // A tile: one read and one write.
            const QByteArray body = file->readAll();
            if (body.size() != length)
                m_keepAlive = false;  // the promised length cannot be met: end the connection
            send(head, body);
            finishResponse();
            return;
        }
        send(head, {});
        m_file = std::move(file);
        pumpFile();
    }

    // Head and body in one system call straight from our buffers when nothing waits before
    // them (the usual case on loopback); whatever the kernel does not take waits in m_unsent.
    void send(const QByteArray &head, const QByteArray &body)
    {
        if (m_gone)
            return;
        qsizetype sent = 0;
        if (m_unsent.isEmpty()) {
            iovec parts[2] = {{const_cast<char *>(head.constData()), size_t(head.size())},
                              {const_cast<char *>(body.constData()), size_t(body.size())}};
            msghdr message{};
            message.msg_iov = parts;
            message.msg_iovlen = body.isEmpty() ? 1 : 2;
            const ssize_t n = ::sendmsg(m_fd, &message, MSG_DONTWAIT | kNoSignal);
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                gone();
                return;
            }
            sent = n > 0 ? n : 0;
        }
        if (sent < head.size()) {
            m_unsent.append(QByteArrayView(head).sliced(sent));
            m_unsent.append(body);
        } else if (sent < head.size() + body.size()) {
            m_unsent.append(QByteArrayView(body).sliced(sent - head.size()));
        }
        if (!m_unsent.isEmpty())
            m_writable->setEnabled(true);
    }

    void onWritable()
    {
        while (!m_unsent.isEmpty()) {
            const ssize_t n = ::send(m_fd, m_unsent.constData(), size_t(m_unsent.size()), MSG_DONTWAIT | kNoSignal);
            if (n < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                    return;
                gone();
                return;
            }
            m_unsent.remove(0, n);
        }
        m_writable->setEnabled(false);
        if (m_file)
            pumpFile();
        else if (m_closing)
            linger();  // the answer is out: now the connection may close
    }

    void pumpFile()
    {
        while (m_file && !m_gone && m_unsent.size() < kSocketHighWater) {
            const QByteArray chunk = m_file->read(kFileChunkBytes);
            if (chunk.isEmpty()) {
                // End of file, or a read error: the length was promised, so close on a short file.
                if (!m_file->atEnd())
                    m_keepAlive = false;
                m_file.reset();
                finishResponse();
                return;
            }
            send(chunk, {});
        }
    }

    void finishResponse()
    {
        m_busy = false;
        if (!m_keepAlive) {
            m_closing = true;
            if (m_unsent.isEmpty())
                linger();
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

    // Closing at once with requests still unread would make the kernel reset the connection,
    // and the client could lose the answer it has not read yet: end our side, read and drop
    // what still comes until the client closes, and give up after a while.
    void linger()
    {
        if (m_lingering || m_gone)
            return;
        m_lingering = true;
        ::shutdown(m_fd, SHUT_WR);
        m_readable->setEnabled(true);
        QTimer::singleShot(kLingerMs, this, &Connection::gone);
    }

    // The connection ends: a handler still running finds it gone and answers nobody.
    void gone()
    {
        if (m_gone)
            return;
        m_gone = true;
        m_file.reset();
        m_unsent.clear();
        m_readable->setEnabled(false);
        m_writable->setEnabled(false);
        deleteLater();
    }

    LoopbackHttpServer *const m_server;
    const int m_fd;
    std::unique_ptr<QSocketNotifier> m_readable;
    std::unique_ptr<QSocketNotifier> m_writable;
    HttpRequestReader m_reader;
    QByteArray m_unsent;
    int m_nesting = 0;
    std::unique_ptr<QFile> m_file;
    bool m_busy = false;
    bool m_keepAlive = true;
    bool m_closing = false;
    bool m_lingering = false;
    bool m_gone = false;
};

LoopbackHttpServer::LoopbackHttpServer(QObject *parent) : QObject(parent), m_server(std::make_unique<Acceptor>(this)) {}

LoopbackHttpServer::~LoopbackHttpServer()
{
    *m_alive = false;
    m_server->close();
}

void LoopbackHttpServer::route(const QString &pattern, Handler handler)
{
    m_routes.push_back({compilePattern(pattern), std::move(handler)});
}

bool LoopbackHttpServer::listen() { return m_server->listen(QHostAddress::LocalHost, 0); }

quint16 LoopbackHttpServer::port() const { return m_server->serverPort(); }

QString LoopbackHttpServer::errorString() const { return m_server->errorString(); }

void LoopbackHttpServer::setAnswering(bool answering)
{
    m_answering = answering;
    if (!answering)
        return;
    for (Connection *c : findChildren<Connection *>(Qt::FindDirectChildrenOnly))
        c->resume();
}

void LoopbackHttpServer::onNewConnection(qintptr descriptor) { new Connection(this, int(descriptor)); }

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
