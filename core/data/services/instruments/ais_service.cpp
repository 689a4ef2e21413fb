// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/instruments/ais_service.h"

#include "core/data/services/app/telemetry_service.h"
#include "core/data/services/instruments/nmea_instrument_hub.h"
#include "core/data/services/instruments/nmea_sentence.h"
#include "core/utils/clock.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <vector>

namespace qf {

// Turns received AIS lines and link status changes into successive AisState values. Lines go
// through the parser, whose fragment buffers persist between calls, and each decoded report is
// merged by MMSI into the vessel table. State replacements go through emitState(), which stores
// the new value before queueing its delivery. The expiry timer runs from construction to
// dispose(), while the snapshot timer exists only between a connected status and the next other
// one.
AisState AisState::copyWith(const Changes &changes) const
{
    // A field left unset in Changes keeps its old value, so emptying the table takes a set
    // optional that holds an empty table.
    AisState s = *this;
    if (changes.status)
        s.status = *changes.status;
    if (changes.vessels)
        s.vessels = *changes.vessels;
    return s;
}

namespace {

// Marks a moment, not a duration: the span is ended as soon as it is started.
void instantSpan(const QString &name)
{
    Span span = TelemetryService::tracer().startSpan(name);
    span.end();
}

std::int64_t epochMsFloor(const QDateTime &t) { return std::int64_t(t.toMSecsSinceEpoch()); }

// An absent text and an empty one both leave the attribute out.
void setText(Span &span, const QString &key, const std::optional<QString> &value)
{
    if (value && !value->isEmpty())
        span.setAttribute(key, *value);
}

// Only absence is skipped; a value of 0, such as the speed of a moored vessel, is still written.
void setNumber(Span &span, const QString &key, const std::optional<double> &value)
{
    if (value)
        span.setAttribute(key, *value);
}

void setInteger(Span &span, const QString &key, const std::optional<std::int64_t> &value)
{
    if (value)
        span.setAttribute(key, *value);
}

}  // namespace

// The first state is queued like the later ones, so a listener connected before control returns to
// the event loop still receives it. Without a status callback the state starts as disconnected.
AisService::AisService(std::function<NmeaLinkStatus()> currentStatus, Clock &clock, QObject *parent)
    : QObject(parent), m_currentStatus(std::move(currentStatus)), m_clock(clock), m_parser(clock)
{
    m_expiryTimer = m_clock.createTimer();
    m_expiryTimer->setSingleShot(false);
    connect(m_expiryTimer.get(), &ClockTimer::timeout, this, &AisService::removeStaleVessels);
    m_expiryTimer->start(kExpiryPeriodMs);
    emitState(AisState{}.copyWith({.status = m_currentStatus ? m_currentStatus() : NmeaLinkStatus::disconnected}));
}

AisService::AisService(NmeaInstrumentHub &hub, Clock &clock, QObject *parent)
    : AisService([h = &hub] { return h->status(); }, clock, parent)
{
    // The connections are kept so that dispose() can cut them while this object still exists. The
    // delegated constructor has already set the first state by now.
    m_subscriptions = {
        connect(&hub, &NmeaInstrumentHub::taggedLines, this,
                [this](const TaggedNmeaLine &l) { handleLine(l.line, l.sourceId); }),
        connect(&hub, &NmeaInstrumentHub::statusStream, this, &AisService::handleLinkStatus),
    };
}

AisService::~AisService() { dispose(); }

void AisService::dispose()
{
    if (m_disposed)
        return;
    // Set before the teardown, so a second call returns at once and deliveries already queued by
    // emitState() find the flag and stay silent.
    m_disposed = true;
    for (const auto &c : std::as_const(m_subscriptions))
        QObject::disconnect(c);
    m_subscriptions.clear();
    if (m_expiryTimer)
        m_expiryTimer->stop();
    m_expiryTimer.reset();
    stopSnapshotTimer();
}

void AisService::handleLine(const QString &line, const QString &source)
{
    if (m_disposed)
        return;
    const QByteArray bytes = line.toUtf8();
    // Own-ship reports are parsed too, because only the decoded message tells which MMSI to take
    // out. This matters when another receiver has reported the own ship as an ordinary target.
    if (NmeaSentence::isOwnShipVdo(bytes)) {
        const auto own = m_parser.parse(bytes, source);
        // Repeated own-ship reports cause no new state once the vessel is absent from the table.
        if (own && m_state.vessels.contains(own->mmsi))
            emitState(m_state.copyWith({.vessels = m_state.vessels.removed(own->mmsi)}));
        return;
    }
    // None also covers a fragment whose message is still incomplete; the parser keeps it for a
    // later call.
    const auto report = m_parser.parse(bytes, source);
    if (!report)
        return;
    // The pointer refers to a record of the current table, so the merged copy is made before
    // emitState() replaces that table. Merging keeps one record per vessel although position and
    // static data arrive in different messages.
    const VesselData *stored = m_state.vessels.value(report->mmsi);
    const VesselData merged = stored ? stored->merge(*report) : *report;
    emitState(m_state.copyWith({.vessels = m_state.vessels.inserted(merged)}));
}

void AisService::handleLinkStatus(NmeaLinkStatus status)
{
    if (m_disposed)
        return;
    if (status == NmeaLinkStatus::connected) {
        // Fragments from before the connection must not be completed by fragments that arrive
        // after it.
        m_parser.clearBuffers();
        // Connected may be reported again while a timer is running; stopping first leaves one
        // timer and restarts the full period.
        stopSnapshotTimer();
        m_snapshotTimer = m_clock.createTimer();
        m_snapshotTimer->setSingleShot(false);
        connect(m_snapshotTimer.get(), &ClockTimer::timeout, this, &AisService::emitSnapshot);
        m_snapshotTimer->start(kSnapshotPeriodMs);
        instantSpan(QStringLiteral("ais_connection_success"));
        emitState(m_state.copyWith({.status = NmeaLinkStatus::connected}));
        return;
    }
    stopSnapshotTimer();
    switch (status) {
    case NmeaLinkStatus::disconnected:
        // The old state is checked before it is replaced, so a disconnect that follows an error or
        // a connecting phase records no such span.
        if (m_state.status == NmeaLinkStatus::connected)
            instantSpan(QStringLiteral("ais_disconnected"));
        // A default state both sets disconnected and drops the vessels. The error and connecting
        // branches go through copyWith() and keep them.
        emitState(AisState{});
        break;
    case NmeaLinkStatus::error:
        instantSpan(QStringLiteral("ais_connection_failed"));
        emitState(m_state.copyWith({.status = NmeaLinkStatus::error}));
        break;
    case NmeaLinkStatus::connecting:
        emitState(m_state.copyWith({.status = NmeaLinkStatus::connecting}));
        break;
    // Handled by the early return above; listed so that the switch names each status.
    case NmeaLinkStatus::connected:
        break;
    }
}

void AisService::emitState(AisState state)
{
    // The queued call captures its own copy of the state, so two quick changes reach listeners as
    // two signals in order, each with its own table.
    m_state = std::move(state);
    if (m_disposed)
        return;
    // Delivered from the event loop: listeners see states after the event that made them.
    QMetaObject::invokeMethod(
        this, [this, s = m_state] { if (!m_disposed) Q_EMIT stateChanged(s); }, Qt::QueuedConnection);
}

void AisService::removeStaleVessels()
{
    const qint64 now = m_clock.nowEpochMs();
    int removed = 0;
    // The comparison is strict: a vessel last heard at 0 ms survives a sweep at 600,000 ms and
    // goes at the one at 660,000 ms.
    VesselTable table = m_state.vessels.removedIf(
        [now](const VesselData &v) { return now - v.lastUpdated.toMSecsSinceEpoch() > kStaleAfterMs; }, &removed);
    // A sweep that finds nothing stale emits no state.
    if (removed == 0)
        return;
    emitState(m_state.copyWith({.vessels = std::move(table)}));
    qDebug().noquote() << "AIS: Removed" << removed << "stale vessels";
}

void AisService::emitSnapshot()
{
    if (m_state.status != NmeaLinkStatus::connected)
        return;
    std::vector<const VesselData *> positioned;
    const VesselTable table = m_state.vessels;  // keeps the records alive while we point at them
    table.forEach([&](const VesselData &v) {
        // Latitude and longitude both exactly 0 count as no position. One of them being 0 is fine,
        // so a vessel on the equator at longitude 10 is included.
        if (v.lat != 0 || v.lon != 0)
            positioned.push_back(&v);
        return true;
    });
    // Newest first, so the limit cuts off the vessels heard longest ago; the stable sort keeps
    // table order among equal times.
    std::stable_sort(positioned.begin(), positioned.end(),
                     [](const VesselData *a, const VesselData *b) { return a->lastUpdated > b->lastUpdated; });
    // Each vessel span repeats this id, which ties it to its snapshot span. A clock reading of 5
    // ms gives "5000".
    const QString snapshotId = QString::number(m_clock.nowEpochMs() * 1000);
    const size_t reported = std::min<size_t>(positioned.size(), kSnapshotVesselLimit);

    {
        Span span = TelemetryService::tracer().startSpan(QStringLiteral("ais_snapshot"));
        span.setAttribute(QStringLiteral("snapshot_id"), snapshotId);
        span.setAttribute(QStringLiteral("vessel_count"), std::int64_t(table.size()));
        span.setAttribute(QStringLiteral("positioned_vessel_count"), std::int64_t(positioned.size()));
        span.setAttribute(QStringLiteral("reported_vessel_count"), std::int64_t(reported));
        span.setAttribute(QStringLiteral("vessel_limit"), std::int64_t(kSnapshotVesselLimit));
        span.setAttribute(QStringLiteral("vessel_limit_hit"), positioned.size() > size_t(kSnapshotVesselLimit));
        // The centre is the mean over all positioned vessels, not just the reported ones; with
        // none there is nothing to divide by and both attributes are left out.
        if (!positioned.empty()) {
            double lat = 0, lon = 0;
            for (const VesselData *v : positioned) {
                lat += v->lat;
                lon += v->lon;
            }
            span.setAttribute(QStringLiteral("center_lat"), lat / double(positioned.size()));
            span.setAttribute(QStringLiteral("center_lng"), lon / double(positioned.size()));
        }
        span.end();
    }
    // The limit bounds only these spans: 130 positioned vessels give 100 spans, while the counts
    // above still say 130.
    for (size_t i = 0; i < reported; ++i) {
        const VesselData &v = *positioned[i];
        Span span = TelemetryService::tracer().startSpan(QStringLiteral("ais_vessel_position"));
        span.setAttribute(QStringLiteral("snapshot_id"), snapshotId);
        span.setAttribute(QStringLiteral("mmsi"), std::int64_t(v.mmsi));
        span.setAttribute(QStringLiteral("lat"), v.lat);
        span.setAttribute(QStringLiteral("lng"), v.lon);
        span.setAttribute(QStringLiteral("last_updated_ms"), epochMsFloor(v.lastUpdated));
        setText(span, QStringLiteral("name"), v.name);
        setText(span, QStringLiteral("call_sign"), v.callSign);
        setText(span, QStringLiteral("destination"), v.destination);
        setNumber(span, QStringLiteral("course_over_ground"), v.cog);
        setNumber(span, QStringLiteral("speed_over_ground"), v.sog);
        setNumber(span, QStringLiteral("heading"), v.heading);
        setNumber(span, QStringLiteral("draught"), v.draught);
        setNumber(span, QStringLiteral("length"), v.length);
        setNumber(span, QStringLiteral("beam"), v.beam);
        setNumber(span, QStringLiteral("rate_of_turn"), v.rateOfTurn);
        setInteger(span, QStringLiteral("navigation_status"),
                   v.navStatus ? std::optional<std::int64_t>(*v.navStatus) : std::nullopt);
        setInteger(span, QStringLiteral("ship_type"), v.shipType ? std::optional<std::int64_t>(*v.shipType) : std::nullopt);
        setInteger(span, QStringLiteral("imo_number"), v.imo ? std::optional<std::int64_t>(*v.imo) : std::nullopt);
        if (v.eta)
            span.setAttribute(QStringLiteral("eta_ms"), epochMsFloor(*v.eta));
        span.end();
    }
}

void AisService::stopSnapshotTimer()
{
    // Releasing the pointer leaves it null, so a repeated call does nothing, and the deletion
    // waits for the event loop.
    if (m_snapshotTimer) {
        m_snapshotTimer->stop();
        m_snapshotTimer.release()->deleteLater();  // may be stopped from its own tick
    }
}

}  // namespace qf
