// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/tiles/tile_proxy_service.h"

#include "core/data/services/tiles/tile_proxy_server.h"
#include "core/utils/app_lifecycle.h"
#include "core/utils/clock.h"

#include <QDeadlineTimer>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QThread>

#include <vector>

namespace qf {

namespace {

// Runs a local tile server on a worker thread and keeps it answering from the interface thread. A
// start launches the worker, then suspends on one shared pending result that a bound port, an
// "error:" text, the start timer or a stop resolves. The worker's signals reach the service as
// queued calls, each tagged with the generation it was connected under, so news from a replaced
// worker is dropped. While health checks are on, a timer probes "/health" over a real socket, and
// a failed probe, or no port at all, leads to a stop followed by a new start.
constexpr qint64 kStartTimeoutMs = 2000;
constexpr qint64 kHealthIntervalMs = 4000;
// A probe can take up to 2000 + 2000 = 4000 ms, which just fits in the interval between two
// checks. Raising either limit lets checks overlap.
constexpr qint64 kHealthConnectTimeoutMs = 2000;
constexpr qint64 kHealthHeadersTimeoutMs = 2000;

}  // namespace

// The long-lived server worker: builds the server inside its own thread, runs that thread's
// event loop until quit(), and destroys the server there.
class TileProxyThread final : public QThread {
    Q_OBJECT
public:
    TileProxyThread(TileProxyServerConfig config, bool holdPort) : m_config(std::move(config)), m_holdPort(holdPort) {}

Q_SIGNALS:
    void portBound(int port);
    void inFlightCountChanged(int count);
    void failed(const QString &text);
    void freezeRequested();
    void workRequested(const std::function<void()> &work);

protected:
    // Runs on the new thread, so the server on its stack belongs to that thread and its event
    // loop. The thread object itself belongs to the thread that created it. The direct connections
    // re-emit on the worker, which leaves a single queued hop to the service.
    void run() override
    {
        TileProxyServer server(m_config);
        connect(&server, &TileProxyServer::portBound, this, &TileProxyThread::portBound, Qt::DirectConnection);
        connect(&server, &TileProxyServer::inFlightCountChanged, this, &TileProxyThread::inFlightCountChanged,
                Qt::DirectConnection);
        connect(&server, &TileProxyServer::failed, this, &TileProxyThread::failed, Qt::DirectConnection);
        // The server is the context object here, so an emission from the interface thread is
        // queued and handled inside the worker's event loop, not in the emitter.
        connect(this, &TileProxyThread::freezeRequested, &server, [&server] { server.setAnswering(false); });
        connect(this, &TileProxyThread::workRequested, &server, [](const std::function<void()> &work) { work(); });
        // With m_holdPort the server is never started but the loop still runs, so no port is
        // reported and the start timer can be seen to fire.
        if (!m_holdPort && !server.start())
            return;
        exec();
    }

private:
    // Both members are fixed before the thread starts, which is why run() can read them without a
    // lock.
    const TileProxyServerConfig m_config;
    const bool m_holdPort;
};

// One GET of "/health": at most 2 s to connect, then at most 2 s for the status line and headers.
class HealthProbe final : public QObject {
    Q_OBJECT
public:
    struct Result {
        int status = 0;
        QString failure;  // empty when an answer came
    };

    // One single-shot timer covers both phases: it is armed for the connection and armed again for
    // the headers once connected. The signals are connected before connectToHost(), so no early
    // outcome is missed.
    HealthProbe(QObject *parent, Clock &clock, int port) : QObject(parent), m_timer(clock.createTimer())
    {
        m_timer->setSingleShot(true);
        // The socket state tells which phase ran out: still connected means the headers are late,
        // anything else means the connection never came up.
        connect(m_timer.get(), &ClockTimer::timeout, this, [this] {
            finish({0, m_socket.state() == QAbstractSocket::ConnectedState
                           ? QStringLiteral("no answer within %1 ms").arg(kHealthHeadersTimeoutMs)
                           : QStringLiteral("no connection within %1 ms").arg(kHealthConnectTimeoutMs)});
        });
        connect(&m_socket, &QTcpSocket::connected, this, [this, port] {
            m_timer->start(kHealthHeadersTimeoutMs);
            m_socket.write("GET /health HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
                           + "\r\nConnection: close\r\n\r\n");
        });
        connect(&m_socket, &QTcpSocket::readyRead, this, [this] {
            m_head += m_socket.readAll();
            const qsizetype end = m_head.indexOf("\r\n\r\n");
            // The answer may arrive in pieces, so reading goes on until the blank line that ends
            // the headers. The 16 KiB cap stops a peer that never sends one from growing the
            // buffer.
            if (end < 0 && m_head.size() < 16 * 1024)
                return;
            // "HTTP/1.1 200 OK" splits into "HTTP/1.1", "200" and "OK", giving status 200. value()
            // yields an empty array for a missing part, so a short line ends as a malformed
            // answer.
            const QList<QByteArray> statusLine = m_head.left(m_head.indexOf("\r\n")).split(' ');
            bool ok = false;
            const int status = statusLine.value(1).toInt(&ok);
            finish(ok && statusLine.value(0).startsWith("HTTP/") ? Result{status, {}}
                                                                 : Result{0, QStringLiteral("malformed answer")});
        });
        // This also covers a server that closes the connection before its headers are complete,
        // because Qt reports a remote close as an error.
        connect(&m_socket, &QTcpSocket::errorOccurred, this, [this] { finish({0, m_socket.errorString()}); });
        m_timer->start(kHealthConnectTimeoutMs);
        m_socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    }
    // Resolves a result that is still open, so a coroutine waiting on it is not left suspended
    // when the service deletes its child probes.
    ~HealthProbe() override { finish({0, QStringLiteral("check abandoned")}); }

    std::shared_ptr<SharedPending<Result>> result() const { return m_result; }

private:
    // The first outcome wins and later ones are ignored. The socket's signals are disconnected
    // before abort(), so closing it can't come back in here, and the result is resolved last, once
    // the socket is closed.
    void finish(Result r)
    {
        if (m_result->isDone())
            return;
        m_timer->stop();
        m_socket.disconnect(this);
        m_socket.abort();  // the client is closed in every case
        m_result->resolve(std::move(r));
    }

    std::unique_ptr<ClockTimer> m_timer;
    QTcpSocket m_socket;
    QByteArray m_head;
    std::shared_ptr<SharedPending<Result>> m_result = SharedPending<Result>::create();
};

// Does not start the server. Without a lifecycle nothing triggers the checks by itself, and the
// caller has to use start() or startHealthCheck().
TileProxyService::TileProxyService(AppLifecycle *lifecycle, Clock &clock, TileProxyWorkerSettings settings,
                                   QObject *parent)
    : QObject(parent), m_clock(clock), m_settings(std::move(settings))
{
    if (lifecycle)
        connect(lifecycle, &AppLifecycle::stateChanged, this, &TileProxyService::onLifecycleStateChanged);
}

TileProxyService::~TileProxyService()
{
    stopHealthCheck();
    ++m_generation;
    if (m_worker) {
        m_worker->disconnect(this);
        m_worker->quit();
        m_retiring.push_back(std::move(m_worker));
    }
    if (m_pendingStart)
        m_pendingStart->resolve(QStringLiteral("Tile proxy server stopped"));
    // A worker stuck in its work must not hold the application's exit: after a grace period it
    // is left to end on its own, and its thread object goes once it has.
    QDeadlineTimer grace(m_settings.workerEndGraceMs);
    // All workers share one deadline: with 1000 ms in total, if the first takes 700 ms to end, the
    // second has 300 ms left.
    for (auto &thread : m_retiring) {
        thread->disconnect(this);
        if (thread->wait(grace))
            continue;
        qWarning().noquote() << "Tile proxy worker did not end in time; leaving it to end on its own";
        // Destroying a QThread that is still running aborts the process, so ownership is given up
        // here instead of letting the vector delete it.
        TileProxyThread *abandoned = thread.release();
        connect(abandoned, &QThread::finished, abandoned, &QObject::deleteLater);
    }
}

// Lets a worker end without blocking the interface thread. The thread object stays owned in
// m_retiring, and whatever is still there at destruction is waited for by the destructor.
void TileProxyService::retire(std::unique_ptr<TileProxyThread> thread)
{
    thread->quit();
    TileProxyThread *raw = thread.get();
    m_retiring.push_back(std::move(thread));
    // The queued handler runs on the service's thread. finished is emitted slightly before the
    // thread has really ended, hence the wait() before the object is destroyed.
    connect(raw, &QThread::finished, this, [this, raw] {
        for (auto it = m_retiring.begin(); it != m_retiring.end(); ++it) {
            if (it->get() == raw) {
                (*it)->wait();
                m_retiring.erase(it);
                return;
            }
        }
    }, Qt::QueuedConnection);
}

void TileProxyService::onLifecycleStateChanged(Qt::ApplicationState state)
{
    // The server keeps running either way; only the checks follow the foreground.
    if (state == Qt::ApplicationActive)
        startHealthCheck();
    else
        stopHealthCheck();
}

// The old timer goes first, so repeated calls leave one timer running. The immediate check also
// brings up a server that isn't running, since it treats a missing port as a reason to restart.
void TileProxyService::startHealthCheck()
{
    stopHealthCheck();
    m_healthTimer = m_clock.createTimer();
    connect(m_healthTimer.get(), &ClockTimer::timeout, this, [this] {
        // A QCoro task runs on after its task object is dropped, so the check needs no owner.
        auto task = checkHealth();
        Q_UNUSED(task);
    });
    m_healthTimer->start(kHealthIntervalMs);
    auto task = checkHealth();
    Q_UNUSED(task);
}

// Only later ticks are cancelled. A check already waiting for its answer goes on and may still
// restart the server.
void TileProxyService::stopHealthCheck() { m_healthTimer.reset(); }

void TileProxyService::freezeServerForTest()
{
    if (m_worker)
        Q_EMIT m_worker->freezeRequested();
}

void TileProxyService::runOnWorkerForTest(std::function<void()> work)
{
    if (m_worker)
        Q_EMIT m_worker->workRequested(work);
}

// Returns at once when a worker exists, even one still waiting for its port, so completion alone
// does not prove that a port is set.
QCoro::Task<void> TileProxyService::start()
{
    if (m_worker)
        co_return;
    QPointer<TileProxyService> self(this);
    // Identifies this start. A later stop() or start() raises the counter, which tells the code
    // after the await that the members now belong to someone else.
    const quint64 generation = ++m_generation;
    auto pending = SharedPending<std::optional<QString>>::create();
    m_pendingStart = pending;

    TileProxyServerConfig config;
    config.cache.indexFolder = m_settings.indexFolder.isEmpty()
        ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
        : m_settings.indexFolder;
    config.cache.filesFolder = m_settings.filesFolder.isEmpty()
        ? QStandardPaths::writableLocation(QStandardPaths::TempLocation) + QStringLiteral("/qf_map_tiles_v2")
        : m_settings.filesFolder;
    config.allowList = UpstreamAllowList::fromBuildSettings(m_settings.extraAllowedHosts);

    if (config.cache.indexFolder.isEmpty()) {
        // Resolved before the await, so this case leaves through the same stop() and throw as the
        // others.
        pending->resolve(QStringLiteral("The worker's platform access handle is missing: no application folders"));
    } else {
        m_worker = std::make_unique<TileProxyThread>(std::move(config), m_settings.holdPortForTest);
        // disconnect() does not recall calls already queued, so a port from a retired worker can
        // still arrive. The captured generation lets onPort() reject it.
        connect(m_worker.get(), &TileProxyThread::portBound, this, [this, generation](int port) { onPort(generation, port); });
        connect(m_worker.get(), &TileProxyThread::failed, this,
                [this, generation](const QString &text) { onFailure(generation, text); });
        connect(m_worker.get(), &TileProxyThread::inFlightCountChanged, this, [this, generation](int count) {
            if (generation == m_generation)
                inFlightNotifier.setValue(count);
        });
        m_startTimer = m_clock.createTimer();
        m_startTimer->setSingleShot(true);
        connect(m_startTimer.get(), &ClockTimer::timeout, this, [pending] {
            // The duration is spelled out in the text, so it must be changed together with
            // kStartTimeoutMs.
            pending->resolve(QStringLiteral("Tile proxy server failed to start within 0:00:02.000000"));
        });
        m_startTimer->start(kStartTimeoutMs);
        m_worker->start();
    }

    const std::optional<QString> failure = co_await awaitShared(pending);
    if (!self)
        co_return;
    // Suppose this start is generation 1, then stop() makes it 2 and another start() 3. Resuming
    // here with 1, it must leave the timer and the worker of generation 3 alone, though it still
    // throws its own failure.
    if (generation == m_generation)
        m_startTimer.reset();
    if (failure) {
        if (generation == m_generation)
            stop();
        throw TileProxyStartError(failure->toStdString());
    }
}

void TileProxyService::onPort(quint64 generation, int port)
{
    if (generation != m_generation)
        return;
    qInfo().noquote() << QStringLiteral("🚀 Proxy Server started on port %1").arg(port);
    // The port is published before the start is resolved, so a caller resuming from start() can
    // already read it.
    portNotifier.setValue(port);
    if (m_pendingStart)
        m_pendingStart->resolve(std::nullopt);
}

void TileProxyService::onFailure(quint64 generation, const QString &text)
{
    // Only texts beginning with "error:" end a start; other reports are ignored.
    if (generation != m_generation || !text.startsWith(QLatin1String("error:")))
        return;
    if (m_pendingStart)
        m_pendingStart->resolve(text);
}

void TileProxyService::stop()
{
    // Raised first, so whatever the old worker has already queued is stale by the time it is
    // delivered.
    ++m_generation;
    m_startTimer.reset();
    if (m_worker) {
        m_worker->disconnect(this);
        retire(std::move(m_worker));
    }
    portNotifier.setValue(std::nullopt);
    // The member is emptied before resolving, so it no longer refers to the old start when its
    // waiter is woken.
    if (auto pending = std::exchange(m_pendingStart, nullptr))
        pending->resolve(QStringLiteral("Tile proxy server stopped"));
}

QCoro::Task<void> TileProxyService::checkHealth()
{
    if (m_restarting)
        co_return;
    const std::optional<int> port = currentPort();
    if (!port) {
        qInfo().noquote() << QStringLiteral("🔍 Health check: server not running, restarting...");
        co_await restartServer();
        co_return;
    }
    QPointer<TileProxyService> self(this);
    auto *probe = new HealthProbe(this, m_clock, *port);
    const HealthProbe::Result result = co_await awaitShared(probe->result());
    if (!self)
        co_return;
    // Deletion is deferred because the coroutine may have been resumed from inside the probe's own
    // finish().
    probe->deleteLater();
    // A slow check of a server that has already been replaced says nothing about the new one.
    if (currentPort() != port || m_restarting)
        co_return;
    if (!result.failure.isEmpty()) {
        qWarning().noquote() << QStringLiteral("❌ Health check failed: %1").arg(result.failure);
        co_await restartServer();
    } else if (result.status != 200) {
        qWarning().noquote() << QStringLiteral("🔍 Health check: bad status %1, restarting...").arg(result.status);
        co_await restartServer();
    }
}

QCoro::Task<void> TileProxyService::restartServer()
{
    if (m_restarting)
        co_return;
    // Stays set across the await, so timer ticks during a restart return early instead of starting
    // a second one.
    m_restarting = true;
    QPointer<TileProxyService> self(this);
    qInfo().noquote() << QStringLiteral("🔄 Restarting Tile Proxy Server...");
    stop();
    QString failure;
    try {
        co_await start();
    } catch (const std::exception &e) {
        // The failure is only logged. The port stays none, so the next check tries again.
        failure = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    if (failure.isEmpty())
        qInfo().noquote() << QStringLiteral("✅ Tile Proxy Server restarted successfully");
    else
        qWarning().noquote() << QStringLiteral("❌ Failed to restart server: %1").arg(failure);
    m_restarting = false;
}

}  // namespace qf

#include "tile_proxy_service.moc"
