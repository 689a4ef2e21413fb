// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/instruments/instruments_view_model.h"

#include "core/data/services/app/telemetry_service.h"
#include "core/data/services/instruments/ais_discovery_service.h"
#include "core/data/services/instruments/ais_service.h"
#include "core/data/services/instruments/instrument_config_store.h"
#include "core/data/services/instruments/nmea_stream_service.h"
#include "core/data/services/instruments/serial_backend.h"
#include "core/data/services/instruments/serial_port.h"
#include "core/data/services/location/own_location_service.h"
#include "core/utils/clock.h"

#include <QDebug>

#include <algorithm>
#include <exception>

namespace qf {

namespace {

// Holds the user's instrument sources and priority matrix and keeps links, device location and
// storage in step with them. The constructor wires the hub to the AIS service and the position
// fusion, then starts load(). An edit changes the members, notifies, persists and then relinks.
// Failed links are retried with a growing delay, and a network scan adds what it finds through the
// same path as a manual edit. Coroutines hold a weak reference to m_life and stop after a wait
// once the object is gone.
QStringList kindNames(const QList<NmeaDataKind> &kinds)
{
    QStringList names;
    for (NmeaDataKind k : kinds)
        names.append(nmeaDataKindName(k));
    return names;
}

InstrumentsSourceEvent sourceEvent(const QString &action, const NmeaSourceConfig &s)
{
    InstrumentsSourceEvent e;
    e.action = action;
    e.transport = nmeaTransportName(s.transport);
    e.sourceEnabled = s.enabled;
    e.hasValidEndpoint = s.hasValidEndpoint();
    e.provides = kindNames(s.provides);
    e.port = s.port;
    if (s.transport == NmeaTransport::serial)
        e.baudRate = s.baudRate;
    // Only the kind of host goes into the event, not the host text itself.
    e.hostKind = TelemetryService::hostKind(s.host);
    return e;
}

// Tells whether a link has to be touched. A new or a switched source counts; a new name or other
// provided kinds do not.
bool connectionChanged(const std::optional<NmeaSourceConfig> &previous, const NmeaSourceConfig &config)
{
    if (!previous)
        return true;
    return previous->transport != config.transport || previous->host != config.host || previous->port != config.port
           || previous->serialPort != config.serialPort || previous->baudRate != config.baudRate
           || previous->enabled != config.enabled;
}

QString knownKey(const NmeaSourceConfig &s)
{
    return endpointKey(s.transport == NmeaTransport::udp, s.host, s.port);
}

}  // namespace

InstrumentsViewModel::InstrumentsViewModel(std::function<bool()> experimentalFeaturesEnabled,
                                           OwnLocationService &location, KeyValueStore &store, Clock &clock,
                                           QObject *parent)
    : InstrumentsViewModel(std::move(experimentalFeaturesEnabled), location, store, clock, Options{}, parent)
{
}

InstrumentsViewModel::InstrumentsViewModel(std::function<bool()> experimentalFeaturesEnabled,
                                           OwnLocationService &location, KeyValueStore &store, Clock &clock,
                                           Options options, QObject *parent)
    : QObject(parent),
      m_experimental(std::move(experimentalFeaturesEnabled)),
      m_location(location),
      m_store(store),
      m_clock(clock),
      m_listSerialPorts(std::move(options.listSerialPorts)),
      m_initialRetryMs(options.initialRetryMs),
      m_maxRetryMs(options.maxRetryMs),
      m_retryDelayMs(options.initialRetryMs)
{
    // Links and the serial port list come from the system unless the options replace them. The
    // default factory keeps a pointer to the clock, which must therefore outlive the links.
    if (!options.makeLink) {
        Clock *c = &m_clock;
        options.makeLink = [c] { return std::make_unique<NmeaStreamService>(*c, SerialBackend::system()); };
    }
    if (!m_listSerialPorts)
        m_listSerialPorts = [] { return listSerialPorts(SerialBackend::system()); };
    m_hub = std::make_unique<NmeaInstrumentHub>(std::move(options.makeLink));
    m_discovery = options.discovery ? std::move(options.discovery) : std::make_unique<AisDiscoveryService>();
    // The hub has to exist first, since the AIS service and the fusion both attach to it.
    m_aisService = std::make_unique<AisService>(*m_hub, m_clock);
    // The fusion asks for matrix and sources through these callbacks, so it reads the current
    // values without being handed each edit.
    m_ownShip = std::make_unique<OwnShipPositionSource>(
        m_hub.get(), [this] { return m_matrix; }, [this] { return m_sources; }, m_clock);

    m_subscriptions = {
        connect(m_aisService.get(), &AisService::stateChanged, this, [this] { notify(); }),
        connect(m_hub.get(), &NmeaInstrumentHub::statusMapStream, this,
                [this] {
                    // The retry is decided before listeners are told, so they read an up-to-date
                    // retryPending().
                    scheduleRetryIfNeeded();
                    notify();
                }),
        connect(m_ownShip.get(), &OwnShipPositionSource::activeSourcesChanged, this,
                [this](const ActiveNavSources &a) {
                    m_activeSources = a;
                    notify();
                }),
        connect(m_ownShip.get(), &OwnShipPositionSource::liveBySourceChanged, this,
                [this](const SourceLiveMap &live) {
                    m_liveSignals = live;
                    notify();
                }),
    };
    // Comes last because load() uses the objects built above. QCoro tasks start at once, so the
    // stored sources are in place when the constructor returns.
    startDetached(load());
}

InstrumentsViewModel::~InstrumentsViewModel()
{
    // dispose() is asynchronous; what is left is torn down here without waiting.
    m_life.reset();
    // Cut first, so that tearing down the services cannot call back into this object.
    for (const auto &c : std::as_const(m_subscriptions))
        QObject::disconnect(c);
    // The fix listener holds a plain pointer to the fusion and must be gone before m_ownShip is
    // destroyed.
    m_deviceFixes.cancel();
    m_retryTimer.reset();
    if (m_discovery)
        m_discovery->cancel();
    // The fusion and the AIS service were built on the hub, so the hub goes last.
    m_ownShip.reset();
    m_aisService.reset();
    m_hub.reset();
}

PositionStream InstrumentsViewModel::positions() const { return m_ownShip->positions(); }

NmeaStatusMap InstrumentsViewModel::sourceStatuses() const { return m_hub->statuses(); }

bool InstrumentsViewModel::retryPending() const { return m_retryTimer && m_retryTimer->isActive(); }

// After dispose() changes are no longer announced.
void InstrumentsViewModel::notify()
{
    if (!m_disposed)
        Q_EMIT changed();
}

bool InstrumentsViewModel::hasConnectableSource() const
{
    return std::any_of(m_sources.begin(), m_sources.end(),
                       [](const NmeaSourceConfig &s) { return s.enabled && s.hasValidEndpoint(); });
}

// Judged by configuration, not by link state: a source whose link is down still counts, so a
// dropped connection does not bring the device location back.
bool InstrumentsViewModel::hasInstrumentPositionSource() const
{
    return std::any_of(m_sources.begin(), m_sources.end(), [](const NmeaSourceConfig &s) {
        return s.enabled && s.hasValidEndpoint() && s.providesKind(NmeaDataKind::position);
    });
}

qint64 InstrumentsViewModel::nextMicros()
{
    // Ids are made from it, so two calls within one clock tick still differ.
    m_lastMicros = std::max(m_clock.nowEpochMs() * 1000, m_lastMicros + 1);
    return m_lastMicros;
}

QCoro::Task<void> InstrumentsViewModel::load()
{
    // A weak reference, so that a suspended load() does not keep m_life alive; once it has
    // expired, no member may be touched.
    const std::weak_ptr<int> life = m_life;
    m_enabled = true;
    const InstrumentConfig config = InstrumentConfigStore::load(m_store);
    m_sources = config.sources;
    m_matrix = config.matrix.ensureSources(m_sources);
    // Lets listeners show the stored sources while the links are still being opened.
    notify();
    // Links that fail to open are only logged; the retry and the location binding below must still
    // be set up.
    try {
        auto sync = m_hub->syncSources(m_sources);
        co_await std::move(sync);
    } catch (const std::exception &e) {
        qDebug().noquote() << "instruments: loading the links failed:" << e.what();
    }
    if (life.expired())
        co_return;
    // Asked for directly, so that the decision does not depend on a status change arriving after
    // the sync.
    scheduleRetryIfNeeded();
    auto binding = syncDeviceLocationBinding();
    co_await std::move(binding);
    if (life.expired())
        co_return;
    // Set only when links and location binding have been dealt with, so loaded() marks the end of
    // the whole start-up.
    m_loaded = true;
    Q_EMIT loaded();
}

QCoro::Task<void> InstrumentsViewModel::persist()
{
    // A failed write is logged and the edit stays in effect in memory. Nothing is awaited here, so
    // callers need no life check after persist().
    if (!InstrumentConfigStore::save(m_store, {m_sources, m_matrix}))
        qDebug().noquote() << "instruments: the sources could not be stored";
    co_return;
}

// Only fills in defaults; the source joins the list when it is passed to upsertSource(). TCP
// starts with the loopback address, UDP with an empty host, and serial with port 0.
NmeaSourceConfig InstrumentsViewModel::newSource(const QString &label, NmeaTransport transport)
{
    NmeaSourceConfig s;
    s.id = QStringLiteral("src_") + QString::number(nextMicros());
    s.name = label;
    s.transport = transport;
    s.enabled = true;
    s.host = transport == NmeaTransport::tcp ? QStringLiteral("127.0.0.1") : QString();
    s.port = transport == NmeaTransport::tcp ? 10110 : transport == NmeaTransport::udp ? 10112 : 0;
    s.serialPort.clear();
    s.baudRate = 38400;
    s.provides = allNmeaDataKinds();
    return s;
}

// Takes the source by value because a coroutine's reference parameter could dangle after a
// suspension. The id decides between replacing and appending.
QCoro::Task<void> InstrumentsViewModel::upsertSource(NmeaSourceConfig config)
{
    std::optional<NmeaSourceConfig> previous;
    QList<NmeaSourceConfig> next = m_sources;
    const auto it = std::find_if(next.begin(), next.end(), [&](const NmeaSourceConfig &s) { return s.id == config.id; });
    if (it != next.end()) {
        // Copied before the entry is overwritten; connectionChanged() needs the old settings.
        previous = *it;
        *it = config;
    } else {
        next.append(config);
    }
    const bool changedConnection = connectionChanged(previous, config);
    m_sources = next;
    // Runs after each change of m_sources, so that the matrix keeps matching the list.
    m_matrix = m_matrix.ensureSources(m_sources);
    notify();
    co_await persist();
    InstrumentsSourceEvent e = sourceEvent(previous ? QStringLiteral("updated") : QStringLiteral("added"), config);
    e.connectionChanged = changedConnection;
    TelemetryService::trackInstrumentsSource(e);
    // Called even when the connection is unchanged: a source that now provides position, or no
    // longer does, still changes the device location binding.
    auto linking = relinkSources(m_enabled && changedConnection);
    co_await std::move(linking);
}

QCoro::Task<void> InstrumentsViewModel::removeSource(QString id)
{
    std::optional<NmeaSourceConfig> removed;
    QList<NmeaSourceConfig> next;
    // All entries with this id are dropped, and the first is kept for the telemetry event. An
    // unknown id leaves the list as it was and records no event.
    for (const NmeaSourceConfig &s : std::as_const(m_sources)) {
        if (s.id == id && !removed)
            removed = s;
        else if (s.id != id)
            next.append(s);
    }
    m_sources = next;
    m_matrix = m_matrix.ensureSources(m_sources);
    if (m_expandedSourceId == id)
        m_expandedSourceId.reset();
    notify();
    co_await persist();
    if (removed)
        TelemetryService::trackInstrumentsSource(sourceEvent(QStringLiteral("removed"), *removed));
    auto linking = relinkSources(m_enabled);
    co_await std::move(linking);
}

// Brings links, then device location, in line with m_sources. Without syncLinks the hub is left
// alone and only the location binding is renewed.
QCoro::Task<void> InstrumentsViewModel::relinkSources(bool syncLinks)
{
    const std::weak_ptr<int> life = m_life;
    if (syncLinks) {
        auto sync = m_hub->syncSources(m_sources);
        co_await std::move(sync);
        if (life.expired())
            co_return;
    }
    auto binding = syncDeviceLocationBinding();
    co_await std::move(binding);
}

QCoro::Task<void> InstrumentsViewModel::reorderMaster(NmeaDataKind kind, int from, int to)
{
    // AIS data has no priority order, since the reports of all sources go into one table.
    if (kind == NmeaDataKind::ais)
        co_return;
    QStringList order = m_matrix.order(kind);
    if (order.isEmpty() || from < 0 || to < 0 || from >= order.size() || to >= order.size() || from == to)
        co_return;
    // The target index refers to the list after removal: moving 0 to 2 in [a, b, c] first leaves
    // [b, c] and then gives [b, c, a].
    const QString id = order.takeAt(from);
    order.insert(to, id);
    NavFailoverMatrix next = m_matrix;
    switch (kind) {
    case NmeaDataKind::position:
        next.positionOrder = order;
        break;
    case NmeaDataKind::heading:
        next.headingOrder = order;
        break;
    case NmeaDataKind::speed:
        next.speedOrder = order;
        break;
    case NmeaDataKind::ais:
        break;
    }
    // Goes through setMatrix() so that the new order is checked against the sources, announced and
    // stored; links are not touched.
    auto set = setMatrix(next);
    co_await std::move(set);
}

QCoro::Task<void> InstrumentsViewModel::setMatrix(NavFailoverMatrix matrix)
{
    m_matrix = matrix.ensureSources(m_sources);
    notify();
    co_await persist();
}

void InstrumentsViewModel::setExpandedSourceId(const std::optional<QString> &id)
{
    m_expandedSourceId = id;
    notify();
}

QStringList InstrumentsViewModel::availableSerialPorts(bool force)
{
    const qint64 now = m_clock.monotonicMs();
    // An empty list is never served from the cache, so a port plugged in later shows up at the
    // next call. Monotonic time keeps a change of the system clock from stretching the cache
    // period.
    if (!force && !m_serialPortCache.isEmpty() && m_serialPortsListedAt && now - *m_serialPortsListedAt < kSerialPortCacheMs)
        return m_serialPortCache;
    m_serialPortCache = m_listSerialPorts();
    m_serialPortsListedAt = now;
    return m_serialPortCache;
}

QCoro::Task<void> InstrumentsViewModel::setEnabled()
{
    const std::weak_ptr<int> life = m_life;
    if (m_enabled)
        co_return;
    // Set before the wait, so a second call during the sync returns at once.
    m_enabled = true;
    notify();
    InstrumentConfigStore::markEnabled(m_store);
    InstrumentsCountsEvent e;
    e.sourceCount = int(m_sources.size());
    e.connectableCount = int(std::count_if(m_sources.begin(), m_sources.end(),
                                           [](const NmeaSourceConfig &s) { return s.enabled && s.hasValidEndpoint(); }));
    TelemetryService::trackInstrumentsEnabled(e);
    auto sync = m_hub->syncSources(m_sources);
    co_await std::move(sync);
    if (life.expired())
        co_return;
    scheduleRetryIfNeeded();
}

QCoro::Task<void> InstrumentsViewModel::syncDeviceLocationBinding()
{
    const std::weak_ptr<int> life = m_life;
    const bool suppress = hasInstrumentPositionSource();
    // Set before any wait, so the rule already holds while the updates are being started or
    // stopped.
    m_location.setSuppressDeviceLocation(suppress);
    try {
        if (suppress) {
            auto stop = m_location.stopDeviceUpdates();
            co_await std::move(stop);
            if (life.expired())
                co_return;
            m_deviceFixes.cancel();
        } else {
            auto start = m_location.startDeviceUpdates();
            co_await std::move(start);
            // A source that provides position may have come while permission was asked for;
            // its own binding run has stopped the device updates then.
            if (life.expired() || hasInstrumentPositionSource())
                co_return;
            // This runs after each source edit; dropping the previous subscription first keeps a
            // fix from being ingested twice.
            m_deviceFixes.cancel();
            OwnShipPositionSource *fusion = m_ownShip.get();
            m_deviceFixes = m_location.devicePositions().listen(
                [fusion](const PositionFix &fix) { fusion->ingestDevicePosition(fix); }, [](const QString &) {});
        }
    } catch (const std::exception &e) {
        // A failure here stays local: neither loading nor an edit is broken off because the device
        // location could not be bound.
        qDebug().noquote() << "Device location binding error: " + QString::fromLocal8Bit(e.what());
    }
}

void InstrumentsViewModel::scheduleRetryIfNeeded()
{
    // While a reconnect is running its passing states are ignored; its end calls this method
    // again.
    if (m_disposed || m_retryRunning)
        return;
    if (m_enabled && hasConnectableSource()) {
        const NmeaStatusMap statuses = m_hub->statuses();
        const auto failed = std::count_if(statuses.entries().begin(), statuses.entries().end(), [](const auto &e) {
            return e.second == NmeaLinkStatus::error || e.second == NmeaLinkStatus::disconnected;
        });
        // An empty map counts as failure, because a connectable source exists but no link does.
        // Otherwise one failed link among several is enough.
        if (statuses.isEmpty() || failed > 0) {
            // A timer already running is left alone, or frequent status changes would keep pushing
            // the retry back.
            if (!retryPending()) {
                m_retryTimer = m_clock.createTimer();
                m_retryTimer->setSingleShot(true);
                connect(m_retryTimer.get(), &ClockTimer::timeout, this, &InstrumentsViewModel::retryFired);
                m_retryTimer->start(m_retryDelayMs);
            }
            return;
        }
    }
    // Reached when no link has failed or nothing is connectable: the pending retry is dropped and
    // the next failure starts again with the short delay.
    if (m_retryTimer) {
        m_retryTimer->stop();
        m_retryTimer.release()->deleteLater();
    }
    m_retryDelayMs = m_initialRetryMs;
}

void InstrumentsViewModel::retryFired()
{
    // The released pointer also makes retryPending() false, which lets the next round create a new
    // timer.
    if (m_retryTimer)
        m_retryTimer.release()->deleteLater();  // we are inside its tick
    if (m_disposed || !m_enabled || !hasConnectableSource())
        return;
    const NmeaStatusMap statuses = m_hub->statuses();
    InstrumentsCountsEvent e;
    // The delay that has just elapsed is reported, so it is read before the doubling below.
    e.delayMs = m_retryDelayMs;
    e.failedCount = int(std::count_if(statuses.entries().begin(), statuses.entries().end(), [](const auto &s) {
        return s.second == NmeaLinkStatus::error || s.second == NmeaLinkStatus::disconnected;
    }));
    e.sourceCount = int(m_sources.size());
    TelemetryService::trackInstrumentsRetry(e);
    // With an initial delay of 2000 and a maximum of 5000 the waits would be 2000, 4000, 5000 and
    // then 5000 each time.
    m_retryDelayMs = std::min(m_retryDelayMs * 2, m_maxRetryMs);
    // The states a reconnect passes through (connecting, then perhaps error again) are judged once
    // it has ended; otherwise every attempt would look like a success and reset the delay.
    m_retryRunning = true;
    const std::weak_ptr<int> life = m_life;
    // The object and its life token are parameters, not captures: parameters are copied into the
    // coroutine frame, while captures would vanish with the lambda object at the first suspension.
    auto run = [](InstrumentsViewModel *self, std::weak_ptr<int> life) -> QCoro::Task<void> {
        try {
            auto reconnect = self->m_hub->reconnectFailed(self->m_sources);
            co_await std::move(reconnect);
        } catch (const std::exception &e) {
            if (!life.expired())
                qDebug().noquote() << "instruments: reconnect failed:" << e.what();
        }
        // The plain pointer may dangle after the wait, so the token is checked before it is used.
        if (life.expired())
            co_return;
        // Cleared first, or scheduleRetryIfNeeded() would return at once and no further attempt
        // would follow.
        self->m_retryRunning = false;
        self->scheduleRetryIfNeeded();
    };
    startDetached(run(this, life));
}

QCoro::Task<QStringList> InstrumentsViewModel::scan()
{
    const std::weak_ptr<int> life = m_life;
    // One scan at a time; a second caller gets an empty list and the running scan goes on.
    if (m_scanning)
        co_return QStringList{};
    m_scanning = true;
    m_scanCancelled = false;
    m_scanProgress.reset();
    notify();
    const qint64 started = m_clock.monotonicMs();
    // Uses members, so each call to it comes after a life check.
    const auto finish = [this] {
        m_scanning = false;
        m_scanProgress.reset();
        notify();
    };
    InstrumentsScanEvent report;
    QStringList labels;
    try {
        // Endpoints already configured are handed to the discovery in the same key form it works
        // with.
        QSet<QString> known;
        for (const NmeaSourceConfig &s : std::as_const(m_sources))
            if (s.hasValidEndpoint())
                known.insert(knownKey(s));
        auto scanning = m_discovery->scan(known, experimentalFeaturesEnabled(), [this, life](const QString &text) {
            // The discovery can report after this object is gone, hence the check; an unchanged
            // text causes no notification.
            if (life.expired() || m_scanProgress == text)
                return;
            m_scanProgress = text;
            notify();
        });
        const QList<AisEndpoint> found = co_await std::move(scanning);
        if (life.expired())
            co_return QStringList{};
        // Cancelled before anything was added: the findings are counted in the report but none
        // becomes a source.
        if (m_scanCancelled) {
            report.outcome = QStringLiteral("cancelled");
            report.foundCount = int(found.size());
            report.durationMs = m_clock.monotonicMs() - started;
            TelemetryService::trackInstrumentsScan(report);
            finish();
            co_return QStringList{};
        }
        // Remembered now, because the first upsert below fills the list.
        const bool wasEmpty = m_sources.isEmpty();
        const qint64 micros = nextMicros();
        int added = 0;
        bool cancelled = false;
        for (const AisEndpoint &endpoint : found) {
            // Checked before each endpoint, as every upsert can suspend and let a cancel in.
            // Sources added up to then are kept and their labels returned.
            if (m_scanCancelled) {
                cancelled = true;
                break;
            }
            NmeaSourceConfig s;
            // The first find in an empty list becomes the primary source. The others share one
            // time stamp and differ by the counter: with micros 5000 the second is src_5000_1.
            s.id = wasEmpty && added == 0 ? NmeaSourceConfig::kPrimaryId.toString()
                                          : QStringLiteral("src_%1_%2").arg(micros).arg(added);
            s.name = endpoint.label.value_or(endpoint.isUdp ? QStringLiteral("UDP") : QStringLiteral("AIS"));
            s.transport = endpoint.isUdp ? NmeaTransport::udp : NmeaTransport::tcp;
            s.host = endpoint.isUdp ? QString() : endpoint.host;
            s.port = endpoint.port;
            s.enabled = true;
            s.baudRate = 38400;
            s.provides.clear();
            // GNSS brings position, heading and speed, and AIS is appended to them, so an endpoint
            // with both provides four kinds. One where neither was recognised is offered for all
            // kinds.
            if (endpoint.capabilities.gnss)
                s.provides = {NmeaDataKind::position, NmeaDataKind::heading, NmeaDataKind::speed};
            if (endpoint.capabilities.ais)
                s.provides.append(NmeaDataKind::ais);
            if (!endpoint.capabilities.any())
                s.provides = allNmeaDataKinds();
            // Awaited one by one, so each source is stored and linked before the next changes the
            // list.
            auto upsert = upsertSource(s);
            co_await std::move(upsert);
            if (life.expired())
                co_return QStringList{};
            ++added;
            labels.append(endpoint.label.value_or(endpoint.toString()));
        }
        // Catches a cancel that arrived during the last upsert, after the final check in the loop.
        if (m_scanCancelled)
            cancelled = true;
        report.durationMs = m_clock.monotonicMs() - started;
        if (added == 0) {
            report.outcome = cancelled ? QStringLiteral("cancelled") : QStringLiteral("empty");
            TelemetryService::trackInstrumentsScan(report);
            finish();
            co_return QStringList{};
        }
        if (!m_enabled) {
            auto enable = setEnabled();
            co_await std::move(enable);
            if (life.expired())
                co_return QStringList{};
        }
        report.outcome = cancelled ? QStringLiteral("cancelled") : QStringLiteral("success");
        report.foundCount = added;
        report.addedCount = added;
        TelemetryService::trackInstrumentsScan(report);
    } catch (const std::exception &e) {
        // With the object gone the members are off limits, so the error is passed on without
        // report or clean-up.
        if (life.expired())
            throw;
        // A fresh event, so that counts already entered in the other report do not appear beside
        // the error.
        InstrumentsScanEvent failure;
        failure.outcome = QStringLiteral("error");
        failure.durationMs = m_clock.monotonicMs() - started;
        failure.error = QString::fromLocal8Bit(e.what());
        TelemetryService::trackInstrumentsScan(failure);
        TelemetryService::trackException(e, std::nullopt, QStringLiteral("instruments.scan"));
        finish();
        // The caller still receives the error, after the scanning flag has been reset and
        // announced.
        throw;
    }
    finish();
    co_return labels;
}

void InstrumentsViewModel::cancelScan()
{
    // The flag ends the adding loop in scan(), while the call below interrupts the discovery
    // itself.
    m_scanCancelled = true;
    m_discovery->cancel();
}

QCoro::Task<void> InstrumentsViewModel::dispose()
{
    if (m_disposed)
        co_return;
    // Set first: from here on notify() is silent and no retry is scheduled, even if the steps
    // below change link states.
    m_disposed = true;
    if (m_scanning)
        cancelScan();
    if (m_retryTimer) {
        m_retryTimer->stop();
        m_retryTimer.release()->deleteLater();
    }
    for (const auto &c : std::as_const(m_subscriptions))
        QObject::disconnect(c);
    m_subscriptions.clear();
    m_deviceFixes.cancel();
    // The fusion and the AIS service stop before the hub they listen to; only the closing of the
    // hub is waited for.
    m_ownShip->dispose();
    m_aisService->dispose();
    auto hubGone = m_hub->dispose();
    co_await std::move(hubGone);
}

}  // namespace qf
