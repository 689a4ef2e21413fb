// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/services/instruments/ais_parser.h"
#include "core/data/services/instruments/gnss_position_parser.h"
#include "core/data/services/instruments/nav_failover_matrix.h"
#include "core/data/services/instruments/nmea_source_config.h"
#include "core/data/services/location/position_stream.h"

#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace qf {

class Clock;
class ClockTimer;
class NmeaInstrumentHub;
struct TaggedNmeaLine;

// The sources the fusion uses right now: a configured source's id, "device_location", or none.
struct ActiveNavSources {
    std::optional<QString> positionSourceId;
    std::optional<QString> headingSourceId;
    std::optional<QString> speedSourceId;

    bool isEmpty() const { return !positionSourceId && !headingSourceId && !speedSourceId; }
    friend bool operator==(const ActiveNavSources &, const ActiveNavSources &) = default;
};

// What one source delivered within the last 8 s.
struct SourceLiveSignals {
    bool positionLive = false;
    bool headingLive = false;
    bool speedLive = false;
    bool aisLive = false;

    friend bool operator==(const SourceLiveSignals &, const SourceLiveSignals &) = default;
};

using SourceLiveMap = QMap<QString, SourceLiveSignals>;

struct LatLon {
    double lat = 0;
    double lon = 0;
};

// The position of the ship's reference point from that of a GNSS antenna that sits starboard
// metres to starboard of it and stern metres astern of it, at the given heading (degrees).
// Flat-earth: 111,320 m per degree of latitude, scaled by cos(latitude) for longitude.
LatLon antennaToCcrp(double heading, double lat, double lon, double starboardMeters, double sternMeters);

// Fuses the lines of every running instrument source and the device's own fixes into one
// own-ship fix stream. For each of position, heading and speed it takes the first source of the
// user's priority list (device location always last) whose value is at most 8 s old, measured on
// the monotonic clock from when the value arrived; an antenna offset moves a configured
// source's position to the reference point. The matrix and the sources are read through the
// given functions at every decision, never cached. Re-evaluates every 1 s, so a silent source
// hands over to the next within 9 s of its last value.
class OwnShipPositionSource final : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kFreshMs = 8'000;
    static constexpr qint64 kTickMs = 1'000;

    using MatrixFn = std::function<NavFailoverMatrix()>;
    using SourcesFn = std::function<QList<NmeaSourceConfig>()>;

    // The clock outlives the fusion. With a hub, its tagged lines are followed.
    OwnShipPositionSource(NmeaInstrumentHub *hub, MatrixFn matrix, SourcesFn sources, Clock &clock,
                          QObject *parent = nullptr);
    ~OwnShipPositionSource() override;

    // Fused fixes: heading -1 and speed 0 when unknown, the accuracies and altitude 0.
    PositionStream positions() const { return m_positions.stream(); }
    const ActiveNavSources &activeSources() const { return m_active; }
    // The last published live-signal map (empty before the first): every source that ever
    // delivered anything, "device_location" once a device fix was taken.
    const SourceLiveMap &lastLiveBySource() const { return m_lastLive; }

    void ingestLine(const qf::TaggedNmeaLine &line);
    // One fix of the device's own location service, as the source "device_location". A negative
    // heading or speed means none.
    void ingestDevicePosition(const PositionFix &fix);

    // Stops the timer and the line subscription and closes the fix stream.
    void dispose();

Q_SIGNALS:
    // Published at every fuse that has a position, also when unchanged, and once when the last
    // fresh position goes stale.
    void activeSourcesChanged(const qf::ActiveNavSources &sources);
    void liveBySourceChanged(const qf::SourceLiveMap &live);

private:
    struct SourceState {
        std::optional<double> lat, lon, heading, speedMps;
        std::optional<qint64> positionAt, headingAt, speedAt, aisAt;  // monotonic ms
    };
    enum class Kind { position, heading, speed };

    SourceState &stateOf(const QString &id);
    bool isFresh(const std::optional<qint64> &at, qint64 now) const;
    std::optional<QString> choose(Kind kind, const QStringList &order, const QList<NmeaSourceConfig> &sources,
                                  qint64 now) const;
    void fuse();
    void emitLive(qint64 now);
    void tick();
    bool activeSourceWentStale(qint64 now) const;

    MatrixFn m_matrix;
    SourcesFn m_sources;
    Clock &m_clock;
    GnssPositionParser m_gnss;
    AisParser m_ais;
    QMap<QString, SourceState> m_states;
    ActiveNavSources m_active;
    SourceLiveMap m_lastLive;
    PositionBroadcast m_positions;
    std::unique_ptr<ClockTimer> m_timer;
    QMetaObject::Connection m_lineSubscription;
    bool m_disposed = false;
};

}  // namespace qf

Q_DECLARE_METATYPE(qf::ActiveNavSources)
Q_DECLARE_METATYPE(qf::SourceLiveSignals)
