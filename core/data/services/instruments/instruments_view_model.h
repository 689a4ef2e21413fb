// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/services/instruments/ais_discovery_service.h"
#include "core/data/services/instruments/nav_failover_matrix.h"
#include "core/data/services/instruments/nmea_instrument_hub.h"
#include "core/data/services/instruments/nmea_source_config.h"
#include "core/data/services/instruments/own_ship_position_source.h"
#include "core/data/services/location/position_stream.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace qf {

class AisService;
class Clock;
class ClockTimer;
class KeyValueStore;
class OwnLocationService;
class SerialBackend;

// The instrument side of the application: the configured NMEA sources and their failover
// order (stored under "instruments_sources" and "instruments_matrix"), the hub that runs one
// link per source, the AIS service, the gateway scan and the own-ship fusion. Keeps the links in
// line with the configuration, retries failed links after 3 s, doubling to 30 s while any stays
// failed, and feeds the device's own location into the fusion only while no enabled source with
// a valid endpoint provides position. Emits changed() whenever anything the settings show
// changes. Link failures never surface: they are link states that drive the retry.
class InstrumentsViewModel final : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kInitialRetryMs = 3'000;
    static constexpr qint64 kMaxRetryMs = 30'000;
    static constexpr qint64 kSerialPortCacheMs = 5'000;

    struct Options {
        // Links for the hub; by default real links on the view model's clock and the system
        // serial backend.
        NmeaInstrumentHub::LinkFactory makeLink;
        // The scan; by default this build's tables and the machine's interfaces.
        std::unique_ptr<AisDiscoveryService> discovery;
        // Usable serial ports now; by default the system backend's listing.
        std::function<QStringList()> listSerialPorts;
        qint64 initialRetryMs = kInitialRetryMs;
        qint64 maxRetryMs = kMaxRetryMs;
    };

    // The store, the location service and the clock outlive the view model. Loading starts at
    // once and is not awaited; loaded() tells when it has ended.
    InstrumentsViewModel(std::function<bool()> experimentalFeaturesEnabled, OwnLocationService &location,
                         KeyValueStore &store, Clock &clock, QObject *parent = nullptr);
    InstrumentsViewModel(std::function<bool()> experimentalFeaturesEnabled, OwnLocationService &location,
                         KeyValueStore &store, Clock &clock, Options options, QObject *parent = nullptr);
    ~InstrumentsViewModel() override;

    // The fused own-ship fixes; the own location service attaches it as its only source.
    PositionStream positions() const;

    const QList<NmeaSourceConfig> &sources() const { return m_sources; }
    NmeaStatusMap sourceStatuses() const;
    const NavFailoverMatrix &matrix() const { return m_matrix; }
    const ActiveNavSources &activeSources() const { return m_activeSources; }
    const SourceLiveMap &liveSignals() const { return m_liveSignals; }
    bool enabled() const { return m_enabled; }
    bool isScanning() const { return m_scanning; }
    bool scanCancelled() const { return m_scanCancelled; }
    const std::optional<QString> &scanProgress() const { return m_scanProgress; }
    const std::optional<QString> &expandedSourceId() const { return m_expandedSourceId; }
    bool experimentalFeaturesEnabled() const { return m_experimental && m_experimental(); }
    bool isLoaded() const { return m_loaded; }

    AisService &aisService() const { return *m_aisService; }
    OwnShipPositionSource &ownShipSource() const { return *m_ownShip; }
    NmeaInstrumentHub &hub() const { return *m_hub; }

    // A new source with the defaults of its transport and id "src_<µs since the epoch>"; not added.
    NmeaSourceConfig newSource(const QString &label, NmeaTransport transport);
    // Adds the source, or replaces the one with its id.
    QCoro::Task<void> upsertSource(NmeaSourceConfig config);
    QCoro::Task<void> removeSource(QString id);
    // Moves one id within the order of a kind; indexes out of range or equal change nothing.
    QCoro::Task<void> reorderMaster(NmeaDataKind kind, int from, int to);
    QCoro::Task<void> setMatrix(NavFailoverMatrix matrix);
    void setExpandedSourceId(const std::optional<QString> &id);
    // Listed at most every 5 s unless forced; an empty list is never served from the cache.
    QStringList availableSerialPorts(bool force = false);
    QCoro::Task<void> setEnabled();
    // The labels of the sources the scan added; empty at once while a scan runs. A failure is
    // reported and passed on.
    QCoro::Task<QStringList> scan();
    void cancelScan();

    // Cancels a scan and the retry, stops listening and disposes the fusion, the AIS service
    // and the hub. The location service is left running.
    QCoro::Task<void> dispose();

    // The delay of the next retry.
    qint64 retryDelayMs() const { return m_retryDelayMs; }
    bool retryPending() const;

Q_SIGNALS:
    void changed();
    void loaded();

private:
    QCoro::Task<void> load();
    QCoro::Task<void> persist();
    QCoro::Task<void> syncDeviceLocationBinding();
    // After a change of sources: relinks them when asked, then rebinds the device location.
    QCoro::Task<void> relinkSources(bool syncLinks);
    void scheduleRetryIfNeeded();
    void retryFired();
    bool hasConnectableSource() const;
    bool hasInstrumentPositionSource() const;
    qint64 nextMicros();
    void notify();

    std::function<bool()> m_experimental;
    OwnLocationService &m_location;
    KeyValueStore &m_store;
    Clock &m_clock;
    std::function<QStringList()> m_listSerialPorts;
    qint64 m_initialRetryMs;
    qint64 m_maxRetryMs;

    std::unique_ptr<NmeaInstrumentHub> m_hub;
    std::unique_ptr<AisDiscoveryService> m_discovery;
    std::unique_ptr<AisService> m_aisService;
    std::unique_ptr<OwnShipPositionSource> m_ownShip;

    QList<NmeaSourceConfig> m_sources;
    NavFailoverMatrix m_matrix;
    ActiveNavSources m_activeSources;
    SourceLiveMap m_liveSignals;
    bool m_enabled = false;
    bool m_loaded = false;
    bool m_scanning = false;
    bool m_scanCancelled = false;
    std::optional<QString> m_scanProgress;
    std::optional<QString> m_expandedSourceId;

    std::unique_ptr<ClockTimer> m_retryTimer;
    qint64 m_retryDelayMs;
    QStringList m_serialPortCache;
    std::optional<qint64> m_serialPortsListedAt;  // monotonic ms
    qint64 m_lastMicros = 0;
    Subscription m_deviceFixes;
    QList<QMetaObject::Connection> m_subscriptions;
    std::shared_ptr<int> m_life = std::make_shared<int>(0);
    bool m_retryRunning = false;
    bool m_disposed = false;
};

}  // namespace qf
