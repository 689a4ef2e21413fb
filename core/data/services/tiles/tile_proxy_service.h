// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#ifndef Q_MOC_RUN  // moc cannot read the C++20 library headers
#include "core/data/services/tiles/shared_pending.h"
#endif
#include "core/utils/value_notifier.h"

#ifndef Q_MOC_RUN  // moc cannot read the C++20 library headers
#include <QCoro/QCoroTask>
#endif

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace qf {

class AppLifecycle;
class Clock;
class ClockTimer;
class HealthProbe;
class TileProxyThread;

// What the server worker starts with: its folders and the extra upstream hosts.
struct TileProxyWorkerSettings {
    QString indexFolder;  // none: the application-support folder
    QString filesFolder;  // none: "qf_map_tiles_v2" in the temporary folder
    QStringList extraAllowedHosts;
    bool holdPortForTest = false;  // test hook: the worker never reports its port
    // How long the owner's destruction waits for a worker to end before leaving it to end alone.
    qint64 workerEndGraceMs = 1000;
};

class TileProxyStartError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Owns the local tile proxy from the interface thread: starts its server worker (a thread of
// its own that shares no memory with this one and reports by queued signals), publishes its
// port and in-flight count, checks its health at once and every 4 s while the application is
// in the foreground, and replaces a server that fails a check with a new one on a new port.
//
// The worker's event loop answers about twice as many requests on Qt's own event dispatcher as
// on glib's: a process that wants that sets QT_NO_THREADED_GLIB=1 before it starts any thread
// (the main thread keeps glib).
//
// States: stopped (no worker, port none) -> starting (worker started, at most 2 s for its
// port) -> running (port set); restarting while a failed check stops and starts it again.
class TileProxyService final : public QObject {
    Q_OBJECT
public:
    explicit TileProxyService(AppLifecycle *lifecycle, Clock &clock, TileProxyWorkerSettings settings = {},
                              QObject *parent = nullptr);
    ~TileProxyService() override;

    ValueNotifier<std::optional<int>> portNotifier;  // none while stopped
    ValueNotifier<int> inFlightNotifier{0};          // last count reported; kept across stops

    // Completes once the worker reports its port; nothing when a worker exists. Throws
    // TileProxyStartError, after stop(), when the worker fails or no port comes within 2 s.
    QCoro::Task<void> start();
    // Ends the worker at once, without letting pending work finish; the port becomes none.
    void stop();
    std::optional<int> currentPort() const { return portNotifier.value(); }

    // Checks at once and then every 4 s until the application leaves the foreground.
    void startHealthCheck();

    // Test hook: the running server stops answering, as a hung worker would.
    void freezeServerForTest();
    // Test hook: runs work on the worker's thread, in its event loop.
    void runOnWorkerForTest(std::function<void()> work);

private:
    void onLifecycleStateChanged(Qt::ApplicationState state);
    void stopHealthCheck();
    QCoro::Task<void> checkHealth();
    QCoro::Task<void> restartServer();
    void onPort(quint64 generation, int port);
    void onFailure(quint64 generation, const QString &text);
    void retire(std::unique_ptr<TileProxyThread> thread);  // told to end; dropped once it has

    Clock &m_clock;
    const TileProxyWorkerSettings m_settings;
    std::unique_ptr<TileProxyThread> m_worker;
    std::vector<std::unique_ptr<TileProxyThread>> m_retiring;
    quint64 m_generation = 0;
    std::shared_ptr<SharedPending<std::optional<QString>>> m_pendingStart;  // value: failure text
    std::unique_ptr<ClockTimer> m_startTimer;
    std::unique_ptr<ClockTimer> m_healthTimer;
    bool m_restarting = false;
};

}  // namespace qf
