// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/instruments/own_ship_position_source.h"

#include "core/data/services/instruments/nmea_instrument_hub.h"
#include "core/data/services/instruments/nmea_sentence.h"
#include "core/utils/clock.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qf {

namespace {

constexpr double kMetresPerDegree = 111320;

// The key under which the device's own fixes sit in m_states, converted to a string once, on the
// first call.
const QString &deviceId()
{
    static const QString id = NmeaSourceConfig::kDeviceLocationId.toString();
    return id;
}

}  // namespace

// The antenna's offset is turned from ship axes into north and east metres by the heading,
// converted to degrees and subtracted. With heading 0 and an antenna 10 m astern, the north part
// is -10 m, so the result lies 10 / 111320, about 0.00009 degrees, north of the antenna.
LatLon antennaToCcrp(double heading, double lat, double lon, double starboardMeters, double sternMeters)
{
    const double theta = heading * std::numbers::pi / 180;
    // Meridians converge towards the poles: at latitude 60 the cosine is 0.5, so a degree of
    // longitude counts as 55,660 m.
    double m = std::cos(lat * std::numbers::pi / 180) * kMetresPerDegree;
    if (m == 0)
        m = kMetresPerDegree;
    const double r = starboardMeters;
    const double s = sternMeters;
    return {lat - (-r * std::sin(theta) - s * std::cos(theta)) / kMetresPerDegree,
            lon - (r * std::cos(theta) - s * std::sin(theta)) / m};
}

OwnShipPositionSource::OwnShipPositionSource(NmeaInstrumentHub *hub, MatrixFn matrix, SourcesFn sources, Clock &clock,
                                             QObject *parent)
    : QObject(parent), m_matrix(std::move(matrix)), m_sources(std::move(sources)), m_clock(clock), m_ais(clock)
{
    // Without a hub, lines arrive only through direct calls of ingestLine.
    if (hub)
        m_lineSubscription = connect(hub, &NmeaInstrumentHub::taggedLines, this, &OwnShipPositionSource::ingestLine);
    m_timer = m_clock.createTimer();
    m_timer->setSingleShot(false);
    connect(m_timer.get(), &ClockTimer::timeout, this, &OwnShipPositionSource::tick);
    m_timer->start(kTickMs);
}

OwnShipPositionSource::~OwnShipPositionSource() { dispose(); }

// Repeated calls do nothing, so the destructor may follow an explicit dispose.
void OwnShipPositionSource::dispose()
{
    if (m_disposed)
        return;
    // Set before anything is torn down, so that a call coming back in during the teardown returns
    // at once.
    m_disposed = true;
    if (m_timer)
        m_timer->stop();
    m_timer.reset();
    QObject::disconnect(m_lineSubscription);
    m_positions.close();
}

// Adds an empty state for an id seen for the first time. From then on the source appears in the
// live map, even if none of its lines could be parsed.
OwnShipPositionSource::SourceState &OwnShipPositionSource::stateOf(const QString &id)
{
    auto it = m_states.find(id);
    if (it == m_states.end())
        it = m_states.insert(id, SourceState{});
    return *it;
}

// The limit is inclusive: an age of 8000 ms is fresh, 8001 ms is not. A value that never arrived
// is not fresh.
bool OwnShipPositionSource::isFresh(const std::optional<qint64> &at, qint64 now) const
{
    return at && now - *at <= kFreshMs;
}

void OwnShipPositionSource::ingestLine(const TaggedNmeaLine &tagged)
{
    if (m_disposed)
        return;
    const qint64 now = m_clock.monotonicMs();
    SourceState &state = stateOf(tagged.sourceId);
    const QByteArray line = tagged.line.toUtf8();
    if (NmeaSentence::isAisSentence(line)) {
        // Published here because an AIS line may carry no own-ship data and so never reach fuse.
        // The line still goes on to the parsers below.
        state.aisAt = now;
        emitLive(now);
    }
    std::optional<OwnShipNavUpdate> update = m_gnss.parse(line);
    if (!update) {
        if (!NmeaSentence::isOwnShipVdo(line))
            return;
        const auto own = m_ais.parse(line, tagged.sourceId);
        // A report at exactly 0/0 is dropped whole, its heading and speed included.
        if (!own || (own->lat == 0 && own->lon == 0))
            return;
        OwnShipNavUpdate u;
        u.lat = own->lat;
        u.lon = own->lon;
        // Course over ground stands in when the report has no heading.
        u.heading = own->heading ? own->heading : own->cog;
        if (own->sog)
            u.speedMps = *own->sog * GnssPositionParser::kKnotsToMps;
        u.hasPosition = true;
        update = u;
    }
    // A listener of the live signals may have added a state meanwhile; look it up again.
    SourceState &s = stateOf(tagged.sourceId);
    // Each value has its own arrival time, so a line with only a speed leaves the age of the
    // position unchanged.
    if (update->hasPosition && update->lat && update->lon) {
        s.lat = update->lat;
        s.lon = update->lon;
        s.positionAt = now;
    }
    if (update->heading) {
        s.heading = update->heading;
        s.headingAt = now;
    }
    if (update->speedMps) {
        s.speedMps = update->speedMps;
        s.speedAt = now;
    }
    fuse();
}

void OwnShipPositionSource::ingestDevicePosition(const PositionFix &fix)
{
    if (m_disposed)
        return;
    const qint64 now = m_clock.monotonicMs();
    SourceState &s = stateOf(deviceId());
    s.lat = fix.latitude;
    s.lon = fix.longitude;
    s.positionAt = now;
    // A fix without a heading does not clear the previous one, which stays usable until it is more
    // than 8 s old.
    if (fix.heading >= 0) {
        s.heading = fix.heading;
        s.headingAt = now;
    }
    if (fix.speed >= 0) {
        s.speedMps = fix.speed;
        s.speedAt = now;
    }
    fuse();
}

// Returns the first candidate with a fresh value of this kind, or nothing. It only reads m_states,
// so asking about a silent source adds no entry.
std::optional<QString> OwnShipPositionSource::choose(Kind kind, const QStringList &order,
                                                     const QList<NmeaSourceConfig> &sources, qint64 now) const
{
    QStringList candidates;
    candidates.reserve(order.size() + 1);
    // The device is taken out wherever the user listed it and appended once at the end: device, A,
    // B becomes A, B, device.
    for (const QString &id : order)
        if (id != deviceId())
            candidates.append(id);
    candidates.append(deviceId());
    const NmeaDataKind dataKind = kind == Kind::position  ? NmeaDataKind::position
                                  : kind == Kind::heading ? NmeaDataKind::heading
                                                          : NmeaDataKind::speed;
    for (const QString &id : std::as_const(candidates)) {
        if (id != deviceId()) {
            const auto configured = std::find_if(sources.begin(), sources.end(),
                                                 [&](const NmeaSourceConfig &c) { return c.id == id; });
            // Only a configured source that does not provide this kind is skipped; an id without a
            // configuration is still judged by its data.
            if (configured != sources.end() && !configured->providesKind(dataKind))
                continue;
        }
        const auto it = m_states.constFind(id);
        if (it == m_states.constEnd())
            continue;
        const SourceState &s = *it;
        switch (kind) {
        case Kind::position:
            if (s.lat && s.lon && isFresh(s.positionAt, now))
                return id;
            break;
        case Kind::heading:
            if (s.heading && isFresh(s.headingAt, now))
                return id;
            break;
        case Kind::speed:
            if (s.speedMps && isFresh(s.speedAt, now))
                return id;
            break;
        }
    }
    return std::nullopt;
}

// Chooses the three sources independently, so position, heading and speed may come from different
// ones, then publishes live signals, active sources and the fix, in that order.
void OwnShipPositionSource::fuse()
{
    if (m_disposed)
        return;
    const NavFailoverMatrix matrix = m_matrix ? m_matrix() : NavFailoverMatrix{};
    const QList<NmeaSourceConfig> sources = m_sources ? m_sources() : QList<NmeaSourceConfig>{};
    const qint64 now = m_clock.monotonicMs();
    const auto positionId = choose(Kind::position, matrix.positionOrder, sources, now);
    const auto headingId = choose(Kind::heading, matrix.headingOrder, sources, now);
    const auto speedId = choose(Kind::speed, matrix.speedOrder, sources, now);
    emitLive(now);
    // Without a position no fix goes out, and a fresh heading or speed is not reported as active
    // either.
    if (!positionId) {
        if (!m_active.isEmpty()) {
            m_active = {};
            Q_EMIT activeSourcesChanged(m_active);
        }
        return;
    }
    const SourceState &p = m_states[*positionId];
    // Both values are present: choose required them, and a stored coordinate is overwritten but
    // never cleared.
    double lat = *p.lat;
    double lon = *p.lon;
    const std::optional<double> heading = headingId ? m_states[*headingId].heading : std::nullopt;
    const std::optional<double> speed = speedId ? m_states[*speedId].speedMps : std::nullopt;
    // The offset can't be turned into north and east without a heading, so the antenna's position
    // is then used as it is. Device fixes are not shifted.
    if (*positionId != deviceId() && heading) {
        const auto configured = std::find_if(sources.begin(), sources.end(),
                                             [&](const NmeaSourceConfig &c) { return c.id == *positionId; });
        if (configured != sources.end()
            && (configured->antennaOffsetSternMeters != 0 || configured->antennaOffsetStarboardMeters != 0)) {
            const LatLon corrected = antennaToCcrp(*heading, lat, lon, configured->antennaOffsetStarboardMeters,
                                                   configured->antennaOffsetSternMeters);
            lat = corrected.lat;
            lon = corrected.lon;
        }
    }
    m_active = ActiveNavSources{positionId, headingId, speedId};
    Q_EMIT activeSourcesChanged(m_active);
    // A listener may have called dispose, which closes the stream the fix would go to.
    if (m_disposed)
        return;
    PositionFix fix;
    fix.latitude = lat;
    fix.longitude = lon;
    // The fix carries the clock's now(), while ages are measured on the monotonic clock.
    fix.timestamp = m_clock.now();
    fix.heading = heading.value_or(-1);
    fix.speed = speed.value_or(0);
    m_positions.add(fix);
}

void OwnShipPositionSource::emitLive(qint64 now)
{
    SourceLiveMap live;
    for (auto it = m_states.constBegin(); it != m_states.constEnd(); ++it) {
        const SourceState &s = it.value();
        live.insert(it.key(), SourceLiveSignals{isFresh(s.positionAt, now), isFresh(s.headingAt, now),
                                                isFresh(s.speedAt, now), isFresh(s.aisAt, now)});
    }
    // Stored before the signal, so a listener that reads lastLiveBySource sees the same map.
    m_lastLive = live;
    if (!m_disposed)
        Q_EMIT liveBySourceChanged(m_lastLive);
}

bool OwnShipPositionSource::activeSourceWentStale(qint64 now) const
{
    // The member pointer selects which arrival time to test. A kind with no active source does not
    // count as stale, so a missing heading does not cause a fuse at every tick.
    const auto stale = [&](const std::optional<QString> &id, std::optional<qint64> SourceState::*at) {
        if (!id)
            return false;
        const auto it = m_states.constFind(*id);
        return it == m_states.constEnd() || !isFresh((*it).*at, now);
    };
    return stale(m_active.positionSourceId, &SourceState::positionAt)
           || stale(m_active.headingSourceId, &SourceState::headingAt)
           || stale(m_active.speedSourceId, &SourceState::speedAt);
}

// Live signals go out at each tick, but a fix only when an active value has expired. A value that
// arrived at 0 ms is still fresh at 8000 ms, and the next tick after that hands over.
void OwnShipPositionSource::tick()
{
    if (m_disposed)
        return;
    const qint64 now = m_clock.monotonicMs();
    emitLive(now);
    if (activeSourceWentStale(now))
        fuse();
}

}  // namespace qf
