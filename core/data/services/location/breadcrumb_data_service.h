// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/models/recorded_track.h"
#include "core/utils/rate_limiter.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>

namespace qf {

class Clock;
class KeyValueStore;
struct PositionFix;

// The own ship's recorded track, kept across launches under "render_breadcrumbs" as JSON
// [[[lon, lat], ...], ...] with every number rounded to 5 decimals. A segment is a run of
// points without a long pause. At most kMaxPoints points in all; the oldest go first.
// Encoding, decoding and measuring run on a background thread on a copy of the track; the
// store is written at most once per 5 s. No operation fails towards its caller: storage and
// decoding failures become debug lines and an empty track.
class BreadcrumbDataService : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype kMaxPoints = 8000;
    static const QString kStorageKey;

    BreadcrumbDataService(KeyValueStore &store, Clock &clock, QObject *parent = nullptr);

    // Empty until load() completes.
    const RecordedTrack &segments() const { return m_segments; }

    // Replaces the track with the stored one. Points accepted while it runs stay after it.
    QCoro::Task<void> load();
    // Offers one fix; minInterval is the least whole seconds between two points. The first
    // fix after start or clear() only primes the clock. Answers whether the point was recorded.
    bool tryAddPoint(const PositionFix &fix, double minInterval);
    // Forgets the track in memory and in the store. A save still encoding is not written.
    QCoro::Task<void> clear();
    // Metres along each segment, segments not joined; points of fewer than two numbers skipped.
    QCoro::Task<double> calculateTotalLength() const;

private:
    void pruneOldPoints();
    void persist();
    QCoro::Task<void> save(RecordedTrack copy, std::uint64_t generation);

    KeyValueStore &m_store;
    Clock &m_clock;
    RecordedTrack m_segments;
    std::optional<qint64> m_lastPointEpochMs;
    RateLimiter m_persistThrottle;
    // Bumped by clear(), so a save encoded before it does not bring the old track back.
    std::uint64_t m_generation = 0;
    // Points accepted since the running load() read the store.
    RecordedTrack m_recordedDuringLoad;
    bool m_loading = false;
    bool m_saveAfterLoad = false;
};

}  // namespace qf
