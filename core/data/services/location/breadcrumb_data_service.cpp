// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/location/breadcrumb_data_service.h"

#include "core/data/services/location/breadcrumb_codec.h"
#include "core/data/services/location/position_fix.h"
#include "core/utils/clock.h"
#include "core/utils/key_value_store.h"

#include <QCoro/QCoroFuture>
#include <QDebug>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent>

#include <chrono>
#include <cmath>

namespace qf {

namespace {

// Turns accepted position fixes into a segmented track and keeps its text in a key-value store. An
// accepted fix is appended, the track pruned and a throttled save asked for, which encodes a copy
// on a one-thread pool and then writes the text from the service's own thread. load() and clear()
// share two guards with that path. m_loading holds saves back and collects new points until the
// stored text is decoded, and m_generation lets work begun before a clear() see that its result is
// out of date.
constexpr auto kPersistInterval = std::chrono::milliseconds(5000);
constexpr qint64 kLongPauseSeconds = 600;
constexpr double kMaxAccuracyMeters = 200;

// One thread, so saves finish in the order they started and an older track never lands last.
QThreadPool &trackPool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;  // lives as long as the process, like the service
        p->setMaxThreadCount(1);
        return p;
    }();
    return *pool;
}

void debugLine(const char *prefix, const QString &error)
{
    qDebug().noquote() << QLatin1String(prefix) + error;
}

}  // namespace

const QString BreadcrumbDataService::kStorageKey = QStringLiteral("render_breadcrumbs");

BreadcrumbDataService::BreadcrumbDataService(KeyValueStore &store, Clock &clock, QObject *parent)
    : QObject(parent), m_store(store), m_clock(clock), m_persistThrottle(kPersistInterval, clock)
{
}

bool BreadcrumbDataService::tryAddPoint(const PositionFix &fix, double minInterval)
{
    if (fix.accuracy > kMaxAccuracyMeters)
        return false;
    // A position that cannot be stored must not reach the track.
    if (!std::isfinite(fix.latitude) || !std::isfinite(fix.longitude))
        return false;
    const qint64 nowMs = m_clock.nowEpochMs();
    if (!m_lastPointEpochMs) {
        // The 1 marks the clock as primed and is no real time: measured from it the next fix comes
        // decades later, so that fix passes the interval test and opens a new segment.
        m_lastPointEpochMs = 1;
        return false;
    }
    // Whole seconds, compared strictly: with minInterval 5, a gap of 5999 ms counts as 5 and is
    // refused, while 6000 ms passes. The negated test also refuses a NaN interval.
    const qint64 seconds = (nowMs - *m_lastPointEpochMs) / 1000;
    if (!(double(seconds) > minInterval))
        return false;

    TrackPosition point{fix.longitude, fix.latitude};
    // With minInterval 5, a gap of 51 s starts a new segment and 50 s does not; from minInterval
    // 60 upwards the fixed 600 s limit decides.
    const bool newSegment = m_segments.empty() || seconds > kLongPauseSeconds || double(seconds) > 10 * minInterval;
    if (newSegment)
        m_segments.push_back({point});
    else
        m_segments.back().push_back(point);
    // load() will replace m_segments, so the point is kept in both lists. The first one here opens
    // a segment even when it continues one, since back() needs an element.
    if (m_loading) {
        if (newSegment || m_recordedDuringLoad.empty())
            m_recordedDuringLoad.push_back({point});
        else
            m_recordedDuringLoad.back().push_back(point);
    }
    pruneOldPoints();
    m_lastPointEpochMs = nowMs;
    persist();
    return true;
}

void BreadcrumbDataService::pruneOldPoints()
{
    qsizetype count = 0;
    for (const TrackSegment &segment : m_segments)
        count += qsizetype(segment.size());
    // Each round drops one point or one empty segment. With 8003 points and 2 in the first
    // segment, both go, then the empty segment, then one point of the next. A segment emptied by
    // the last removal stays until a later prune.
    while (count > kMaxPoints && !m_segments.empty()) {
        TrackSegment &first = m_segments.front();
        if (!first.empty()) {
            first.erase(first.begin());
            --count;
        } else {
            m_segments.erase(m_segments.begin());
        }
    }
}

void BreadcrumbDataService::persist()
{
    // A save now would overwrite the stored track before the load has read it back.
    if (m_loading) {
        m_saveAfterLoad = true;
        return;
    }
    m_persistThrottle.run([this] {
        RecordedTrack copy = m_segments;
        save(std::move(copy), m_generation);
    });
}

QCoro::Task<void> BreadcrumbDataService::save(RecordedTrack copy, std::uint64_t generation)
{
    QPointer<BreadcrumbDataService> self(this);
    QFuture<QString> encoding =
        QtConcurrent::run(&trackPool(), [copy = std::move(copy)] { return encodeBreadcrumbs(copy); });
    const QString text = co_await encoding;
    // The service may be gone, or clear() may have run, while the text was encoded. self is tested
    // first, as m_generation is a member.
    if (!self || generation != m_generation)
        co_return;
    if (!m_store.setString(kStorageKey, text))
        debugLine("Error saving breadcrumbs: ", QStringLiteral("the store refused the write"));
}

QCoro::Task<void> BreadcrumbDataService::load()
{
    QPointer<BreadcrumbDataService> self(this);
    const std::uint64_t generation = m_generation;
    // One empty segment is the result when nothing is stored or the text cannot be decoded.
    RecordedTrack loaded{TrackSegment{}};
    const std::optional<KeyValueStore::Value> stored = m_store.value(kStorageKey);
    if (stored) {
        if (const QString *text = std::get_if<QString>(&*stored)) {
            m_loading = true;
            m_recordedDuringLoad.clear();
            struct Decoded {
                std::optional<RecordedTrack> track;
                QString error;
            };
            QFuture<Decoded> decoding = QtConcurrent::run(&trackPool(), [text = *text] {
                Decoded d;
                d.track = decodeBreadcrumbs(text, &d.error);
                return d;
            });
            Decoded decoded = co_await decoding;
            if (!self)
                co_return;
            m_loading = false;
            if (decoded.track)
                loaded = std::move(*decoded.track);
            if (!decoded.error.isEmpty())
                debugLine("Error loading breadcrumbs: ", decoded.error);
        } else {
            debugLine("Error loading breadcrumbs: ", QStringLiteral("the stored track is not text"));
        }
    }
    // A clear() during the load stands; the stored track it removed must not come back.
    if (generation == m_generation) {
        for (TrackSegment &segment : m_recordedDuringLoad)
            loaded.push_back(std::move(segment));
        m_segments = std::move(loaded);
        pruneOldPoints();
    }
    m_recordedDuringLoad.clear();
    // This needs m_loading to be false already; otherwise persist() would only set the flag again.
    if (m_saveAfterLoad) {
        m_saveAfterLoad = false;
        persist();
    }
}

QCoro::Task<void> BreadcrumbDataService::clear()
{
    m_segments = RecordedTrack{TrackSegment{}};
    m_recordedDuringLoad.clear();
    m_saveAfterLoad = false;
    m_lastPointEpochMs.reset();
    // Saves and loads in progress compare the number they started with to this one and drop their
    // result.
    ++m_generation;
    if (!m_store.remove(kStorageKey))
        debugLine("Error clearing breadcrumbs: ", QStringLiteral("the store refused the removal"));
    co_return;
}

QCoro::Task<double> BreadcrumbDataService::calculateTotalLength() const
{
    if (m_segments.empty())
        co_return 0.0;
    RecordedTrack copy = m_segments;
    QFuture<double> measuring =
        QtConcurrent::run(&trackPool(), [copy = std::move(copy)] { return breadcrumbsLength(copy); });
    // No member is used after this wait, so the service need not still exist.
    const double metres = co_await measuring;
    co_return metres;
}

}  // namespace qf
