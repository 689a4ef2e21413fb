// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/sample-upstream/sample_upstream_server.h"

#include <QFutureWatcher>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace qf::sample {

namespace {

// Runs a small HTTP/1.x server on the thread that owns the object. Bytes from a socket gather in
// its connection's buffer, serveNext cuts one request out of it, dispatch counts the request and
// chooses a failure, a delay or a job on the worker pool, and respond writes the answer and calls
// serveNext again for whatever is already buffered. The busy flag, set in serveNext and cleared in
// respond, keeps answers in request order. Workers receive copies of their input, so counters,
// sockets and the connection map stay with the owner thread.
constexpr qsizetype kMaxHeaderBytes = 32 * 1024;
constexpr qsizetype kMaxBodyBytes = 1024 * 1024;

QByteArray reasonOf(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

}  // namespace

// Owned by m_connections under its socket and erased when the socket disconnects. The buffer may
// hold part of a request or several in a row.
struct SampleUpstreamServer::Connection {
    QPointer<QTcpSocket> socket;
    QByteArray buffer;
    bool busy = false;        // one request at a time per connection, answered in order
    // Must be set before respond is called, which reads it for both the Connection header and the
    // hang-up.
    bool closeAfter = false;
};

SampleUpstreamServer::SampleUpstreamServer(Options options, QObject *parent)
    : QObject(parent), m_options(std::move(options))
{
    setFailRate(m_options.failRate);
    // At most four threads, however many cores there are: 16 cores give 4, a single core gives 1.
    m_pool.setMaxThreadCount(std::clamp(QThread::idealThreadCount(), 1, 4));
    connect(&m_server, &QTcpServer::newConnection, this, &SampleUpstreamServer::onNewConnection);
}

SampleUpstreamServer::~SampleUpstreamServer()
{
    m_server.close();
    // Drops the jobs still queued, so the wait below lasts only as long as those already running.
    m_pool.clear();
    m_pool.waitForDone();
}

bool SampleUpstreamServer::listen(quint16 port) { return m_server.listen(QHostAddress::LocalHost, port); }

quint16 SampleUpstreamServer::port() const { return m_server.serverPort(); }

// Needs a successful listen first, as the port is 0 until then.
QString SampleUpstreamServer::origin() const
{
    return QStringLiteral("http://127.0.0.1:") + QString::number(port());
}

void SampleUpstreamServer::setFailRate(double failRate)
{
    // std::clamp would pass NaN through, so a rate that is not finite becomes 0. Clearing the
    // credit restarts the pattern: at 0.5 the second, fourth and sixth requests from here fail.
    m_options.failRate = std::isfinite(failRate) ? std::clamp(failRate, 0.0, 1.0) : 0.0;
    m_failCredit = 0;
}

void SampleUpstreamServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        auto connection = std::make_unique<Connection>();
        connection->socket = socket;
        m_connections.emplace(socket, std::move(connection));
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            const auto it = m_connections.find(socket);
            if (it == m_connections.end())
                return;
            // While a request is in progress serveNext returns at once, and the new bytes wait
            // here until respond calls it.
            it->second->buffer += socket->readAll();
            serveNext(*it->second);
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // With the entry gone, a late respond finds nothing and returns. The socket is still
            // emitting this signal, hence deleteLater.
            m_connections.erase(socket);
            socket->deleteLater();
        });
    }
}

void SampleUpstreamServer::serveNext(Connection &c)
{
    if (c.busy || !c.socket)
        return;
    const qsizetype end = c.buffer.indexOf("\r\n\r\n");
    if (end < 0 || end > kMaxHeaderBytes) {
        // Without a blank line the header may simply be incomplete, so it is refused only once the
        // buffer has outgrown the limit.
        if (end > kMaxHeaderBytes || c.buffer.size() > kMaxHeaderBytes) {
            c.busy = c.closeAfter = true;
            respond(c.socket, SampleAnswer::text(431, "Request header too large"), false);
        }
        return;
    }
    const QList<QByteArray> lines = c.buffer.left(end).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    qsizetype bodyBytes = 0;
    QByteArray connectionHeader;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon < 0)
            continue;
        // Header names are case-insensitive, hence the lower case; if a header is repeated, the
        // last one counts.
        const QByteArray name = lines[i].left(colon).trimmed().toLower();
        const QByteArray value = lines[i].mid(colon + 1).trimmed();
        if (name == "content-length")
            bodyBytes = value.toLongLong();
        else if (name == "connection")
            connectionHeader = value.toLower();
    }
    c.busy = true;
    // The size test comes first because the tests after it index into the list.
    const bool wellFormed = requestLine.size() == 3 && requestLine[1].startsWith('/')
                            && requestLine[2].startsWith("HTTP/1.") && bodyBytes >= 0;
    if (!wellFormed || bodyBytes > kMaxBodyBytes) {
        c.closeAfter = true;
        respond(c.socket, SampleAnswer::text(wellFormed ? 413 : 400, "Bad request"), false);
        return;
    }
    if (c.buffer.size() < end + 4 + bodyBytes) {
        // Nothing has been removed yet, so the next readyRead parses the same header again. With
        // the blank line at 100 and a body of 20, 124 bytes are needed.
        c.busy = false;  // the body is still on its way
        return;
    }
    // The body is discarded unread; what remains is the start of the next request.
    c.buffer.remove(0, end + 4 + bodyBytes);
    // HTTP/1.1 keeps the connection unless told to close, HTTP/1.0 closes it unless told to keep
    // it.
    c.closeAfter = connectionHeader == "close" || (requestLine[2] == "HTTP/1.0" && connectionHeader != "keep-alive");
    const QByteArray &method = requestLine[0];
    if (method != "GET" && method != "HEAD") {
        respond(c.socket, SampleAnswer::text(405, "Only GET and HEAD"), false);
        return;
    }
    dispatch(c.socket, requestLine[1], method == "HEAD");
}

bool SampleUpstreamServer::takeFailure()
{
    // Evenly spread rather than random, so a test knows which request fails.
    m_failCredit += m_options.failRate;
    // The tolerance absorbs rounding: ten additions of 0.1 end just below 1.
    if (m_failCredit < 1.0 - 1e-9)
        return false;
    // Carrying the remainder over keeps the share exact: at 0.4 the 0.2 left after the third
    // request makes the fifth fail too.
    m_failCredit -= 1.0;
    return true;
}

void SampleUpstreamServer::dispatch(QTcpSocket *socket, QByteArray target, bool head)
{
    if (target == "/__stats") {
        respond(socket, {200, QByteArrayLiteral("application/json"), statsJson()}, head);
        return;
    }
    ++m_stats.requests;
    ++m_stats.byRole[roleOf(target)];
    // Decided on arrival, before any delay, so failures follow the order of the requests.
    const bool fail = takeFailure();
    QPointer<QTcpSocket> guard(socket);
    auto work = [this, guard, target = std::move(target), head, fail] {
        if (!guard)
            return;
        if (fail) {
            ++m_stats.failed;
            respond(guard, SampleAnswer::text(503, "Service Unavailable"), head);
            return;
        }
        // The watcher lives on the owner thread, so its finished handler may use the socket. It is
        // connected before setFuture so that a quick job is not missed.
        auto *watcher = new QFutureWatcher<SampleAnswer>(this);
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, guard, head] {
            watcher->deleteLater();
            if (guard)
                respond(guard, watcher->result(), head);
        });
        const SampleSite site{origin(), m_options.distDir};
        watcher->setFuture(QtConcurrent::run(&m_pool, [site, target] { return answerRequest(site, target); }));
    };
    if (m_options.delayMs > 0)
        QTimer::singleShot(m_options.delayMs, this, std::move(work));
    else
        work();
}

void SampleUpstreamServer::respond(QTcpSocket *socket, const SampleAnswer &answer, bool head)
{
    const auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    Connection &c = *it->second;
    QByteArray out = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + reasonOf(answer.status) + "\r\n";
    out += "Content-Type: " + answer.contentType + "\r\n";
    // HEAD also reports the size the body would have.
    out += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
    // The chart page fetches the style, glyphs and land tiles straight from here.
    out += "Access-Control-Allow-Origin: *\r\n";
    if (answer.status == 503)
        out += "Retry-After: 5\r\n";
    out += c.closeAfter ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
    if (!head)
        out += answer.body;
    socket->write(out);
    // Has to precede serveNext, which does nothing on a busy connection.
    c.busy = false;
    if (c.closeAfter)
        socket->disconnectFromHost();
    else
        serveNext(c);
}

QByteArray SampleUpstreamServer::statsJson() const
{
    QJsonObject roles;
    for (auto it = m_stats.byRole.cbegin(); it != m_stats.byRole.cend(); ++it)
        roles.insert(it.key(), double(it.value()));
    const QJsonObject stats{{QStringLiteral("requests"), double(m_stats.requests)},
                            {QStringLiteral("failed"), double(m_stats.failed)},
                            {QStringLiteral("roles"), roles}};
    return QJsonDocument(stats).toJson(QJsonDocument::Compact);
}

}  // namespace qf::sample
