// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/services/instruments/ais_parser.h"
#include "core/data/services/instruments/nmea_stream_service.h"
#include "core/data/services/instruments/vessel_table.h"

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

// The AIS service's published state: the hub's aggregate link status with the vessel table.
// A value: a table once held by a state never changes.
struct AisState {
    NmeaLinkStatus status = NmeaLinkStatus::disconnected;
    VesselTable vessels;

    struct Changes {
        std::optional<NmeaLinkStatus> status = {};
        std::optional<VesselTable> vessels = {};
    };
    AisState copyWith(const Changes &changes) const;

    friend bool operator==(const AisState &a, const AisState &b)
    {
        return a.status == b.status && a.vessels == b.vessels;
    }
};

// Keeps the table of AIS vessels heard on the instrument links: every line of every source is
// decoded and merged into the vessel's record; the own ship's transponder report (VDO) removes
// it; vessels silent for more than 600 s go at the next 60 s sweep; a disconnected link clears
// the table. Each change is a new AisState, made current at once (state()) and delivered on
// stateChanged from the event loop, after the code that caused it has returned; a listener that
// connects later hears only later states. Changes cost O(log n) in the table size.
//
// Telemetry: "ais_connection_success", "ais_disconnected", "ais_connection_failed", and every
// 300 s while connected an "ais_snapshot" span with up to 100 "ais_vessel_position" spans.
class AisService final : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kExpiryPeriodMs = 60'000;
    static constexpr qint64 kStaleAfterMs = 600'000;
    static constexpr qint64 kSnapshotPeriodMs = 300'000;
    static constexpr int kSnapshotVesselLimit = 100;

    // currentStatus answers the hub's aggregate link status; the first state carries it.
    // The clock outlives the service.
    AisService(std::function<NmeaLinkStatus()> currentStatus, Clock &clock, QObject *parent = nullptr);
    // Also follows the hub: its lines (with their source, so fragments of two links never mix)
    // and its aggregate status.
    AisService(NmeaInstrumentHub &hub, Clock &clock, QObject *parent = nullptr);
    ~AisService() override;

    const AisState &state() const { return m_state; }

    // One received line; source names the link it came from (empty: one shared key space).
    void handleLine(const QString &line, const QString &source = {});
    void handleLinkStatus(NmeaLinkStatus status);

    // Stops listening and both timers; no state is delivered afterwards.
    void dispose();

Q_SIGNALS:
    void stateChanged(const qf::AisState &state);

private:
    void emitState(AisState state);
    void removeStaleVessels();
    void emitSnapshot();
    void stopSnapshotTimer();

    std::function<NmeaLinkStatus()> m_currentStatus;
    Clock &m_clock;
    AisParser m_parser;
    AisState m_state;
    std::unique_ptr<ClockTimer> m_expiryTimer;
    std::unique_ptr<ClockTimer> m_snapshotTimer;
    QList<QMetaObject::Connection> m_subscriptions;
    bool m_disposed = false;
};

}  // namespace qf
