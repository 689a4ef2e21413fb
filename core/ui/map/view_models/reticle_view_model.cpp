// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/view_models/reticle_view_model.h"

#include "core/data/services/tiles/data_point_value_service.h"
#include "core/ui/map/surface/native_map_controller.h"
#include "core/utils/clock.h"

#include <QPointer>

namespace qf {

namespace {

// Samples the sea depth and layer value under the reticle and publishes them together as one
// state. Camera moves pass through a rate limiter; a move it refuses is kept as the single
// trailing request, which a timer submits when the interval ends. Sampling is a coroutine, so
// results may arrive out of order: each sample carries a sequence number, and publishing drops
// numbers below the last one accepted. Pausing and typing a coordinate raise that threshold to
// discard samples still under way.
constexpr std::chrono::milliseconds kSampleInterval{100};

void printOptional(std::ostream *os, const char *name, const std::optional<double> &v)
{
    *os << name << '=';
    if (v)
        *os << *v;
    else
        *os << "none";
    *os << ' ';
}

}  // namespace

// GoogleTest finds this function by the type of its argument, so it has to stay in the namespace
// of ReticleState.
void PrintTo(const ReticleState &s, std::ostream *os)
{
    *os << "ReticleState{";
    printOptional(os, "depth", s.depth);
    printOptional(os, "value", s.value);
    *os << "type=" << s.dataType.value_or(QStringLiteral("none")).toStdString() << ' '
        << "source=" << s.instrument.value_or(QStringLiteral("none")).toStdString() << ' '
        << toString(s.rangeStatus).toStdString() << ' ';
    printOptional(os, "display", s.displayValue);
    printOptional(os, "lat", s.latitude);
    printOptional(os, "lng", s.longitude);
    *os << "visible=" << s.visible << '}';
}

ReticleViewModel::ReticleViewModel(Clock &clock, QObject *parent)
    : ReticleViewModel(ReticleSamplers{}, clock, parent)
{
}

ReticleViewModel::ReticleViewModel(ReticleSamplers samplers, Clock &clock, QObject *parent)
    : QObject(parent), m_clock(clock), m_samplers(std::move(samplers)), m_limiter(kSampleInterval, clock),
      m_trailingTimer(clock.createTimer())
{
    // A service is created only for a sampler the caller left empty. The lambda keeps a raw
    // pointer, and the member owns the service, so the sampler must not be called once that member
    // is destroyed.
    if (!m_samplers.valueAtPoint) {
        m_valueService = std::make_unique<DataPointValueService>(clock);
        m_samplers.valueAtPoint = [s = m_valueService.get()](QString url, QString type, std::optional<QString> source,
                                                             double lng, double lat, double zoom) {
            return s->valueAtPoint(std::move(url), std::move(type), std::move(source), lng, lat, zoom);
        };
    }
    if (!m_samplers.depthAtPoint) {
        m_depthService = std::make_unique<DepthPointValueService>(clock);
        m_samplers.depthAtPoint = [s = m_depthService.get()](QString url, double lng, double lat, double zoom) {
            return s->depthAtPoint(std::move(url), lng, lat, zoom);
        };
    }
    m_trailingTimer->setSingleShot(true);
    connect(m_trailingTimer.get(), &ClockTimer::timeout, this, &ReticleViewModel::runTrailing);
}

ReticleViewModel::~ReticleViewModel() = default;

void ReticleViewModel::setEditingCoordinate(bool editing)
{
    m_editingCoordinate = editing;
    // A native sample waiting to run does not look at the fields (the native read-out never does).
    if (editing && !(m_trailing && m_trailing->nativeMap))
        pause();
}

void ReticleViewModel::setPointerOverReadout(bool over)
{
    m_pointerOverReadout = over;
    if (over)
        pause();
}

// Raising the threshold to the next unused number rejects what is under way but not what follows.
// If samples 6 and 7 are running and 8 is next, both are dropped, while the sample started after
// the pause gets 8 and is accepted.
void ReticleViewModel::pause()
{
    m_trailing.reset();
    m_trailingTimer->stop();
    // Samples already on their way would overwrite what the user is looking at.
    m_publishedSequence = m_nextSequence;
}

void ReticleViewModel::showTypedCoordinate(double lat, double lng)
{
    // Kept until releaseTypedCoordinate(); meanwhile onCameraMoveAt() uses it in place of the
    // camera's position.
    m_typed = std::pair(lat, lng);
    // The coordinates are known at once; the values under them follow with the sample.
    m_state.latitude = lat;
    m_state.longitude = lng;
    Q_EMIT changed();
    // Before the first camera move there are no layer, URLs or zoom to sample with. The typed
    // position is then picked up by the next onCameraMoveAt().
    if (!m_lastRequest)
        return;
    Request r = *m_lastRequest;
    r.lat = lat;
    r.lng = lng;
    m_publishedSequence = m_nextSequence;
    m_trailing.reset();
    m_trailingTimer->stop();
    // This sample bypasses the limiter and also runs while paused. Recording its start makes the
    // delay of a later trailing sample count from here.
    m_lastStartMs = m_clock.monotonicMs();
    updateAt(std::move(r), m_nextSequence++);
}

void ReticleViewModel::releaseTypedCoordinate() { m_typed.reset(); }

void ReticleViewModel::onCameraMoveAt(std::optional<QString> dataType, std::optional<QString> instrument,
                                      std::optional<QString> dataUrl, QString demUrlTemplate, bool overLand,
                                      double lat, double lng, double zoom)
{
    if (m_typed) {
        lat = m_typed->first;
        lng = m_typed->second;
    }
    // Stored before the pause check, so a coordinate typed while paused is sampled with the latest
    // layer and zoom. It takes copies because the arguments are moved from further down.
    m_lastRequest = Request{dataType, instrument, dataUrl, demUrlTemplate, overLand, lat, lng, zoom};
    if (isPaused())
        return;
    show();
    submit({std::move(dataType), std::move(instrument), std::move(dataUrl), std::move(demUrlTemplate), overLand, lat,
            lng, zoom});
}

void ReticleViewModel::onCameraMove(std::optional<QString> dataType, std::optional<QString> instrument,
                                    NativeMapController &map, std::optional<QString> dataUrl, QString demUrlTemplate)
{
    show();
    // Position, zoom and the land flag are not known yet; updateAt() asks the map for them when
    // the sample runs.
    Request request{std::move(dataType), std::move(instrument), std::move(dataUrl), std::move(demUrlTemplate)};
    request.nativeMap = &map;
    submit(std::move(request));
}

void ReticleViewModel::forgetNativeMap(const NativeMapController &map)
{
    // The waiting request holds a raw pointer to the map, so it has to be dropped before the map
    // goes away. Requests for another map stay.
    if (m_trailing && m_trailing->nativeMap == &map) {
        m_trailing.reset();
        m_trailingTimer->stop();
    }
}

void ReticleViewModel::show()
{
    if (!m_state.visible) {
        m_state = m_state.copyWith(true);
        Q_EMIT changed();
    }
}

void ReticleViewModel::submit(Request request)
{
    bool started = false;
    // Relies on the limiter calling the lambda before run() returns or not at all, as it captures
    // locals by reference and the flag is read right after.
    m_limiter.run([&] {
        started = true;
        m_lastStartMs = m_clock.monotonicMs();
        m_trailing.reset();
        m_trailingTimer->stop();
        updateAt(request, m_nextSequence++);
    });
    if (started)
        return;
    // Dropped inside the interval: keep the latest position for one sample when it ends.
    m_trailing = std::move(request);
    // A running timer is left alone, so steady movement cannot keep postponing the sample. With a
    // start at 1000 ms, a move at 1030 arms it for 70 ms, and one at 1060 only replaces the
    // request.
    if (!m_trailingTimer->isActive()) {
        const qint64 left = kSampleInterval.count() - (m_clock.monotonicMs() - m_lastStartMs);
        m_trailingTimer->start(std::max<qint64>(0, left));
    }
}

void ReticleViewModel::runTrailing()
{
    // While paused, only a request that reads its position from a native map may still run.
    if (!m_trailing || (isPaused() && !m_trailing->nativeMap))
        return;
    Request request = std::move(*m_trailing);
    m_trailing.reset();
    // Goes through the limiter again: should the timer fire a little early, the request is refused
    // and simply waits as the trailing one once more.
    submit(std::move(request));
}

QCoro::Task<void> ReticleViewModel::updateAt(Request r, std::uint64_t sequence)
{
    // Becomes null when the view model is destroyed during a wait, so it is tested after each
    // co_await before a member is used.
    QPointer<ReticleViewModel> self(this);
    if (NativeMapController *map = r.nativeMap) {
        // The map answers each call while it lives; one it refuses leaves the read-out as it was.
        try {
            const NativeCamera camera = co_await map->cameraState();
            if (!self)
                co_return;
            // These fields are optional in the camera's answer; a missing one is sampled as 0.
            r.lat = camera.lat.value_or(0);
            r.lng = camera.lng.value_or(0);
            r.zoom = camera.zoom.value_or(0);
            const QPointF pixel = co_await map->pixelForCoordinate(r.lng, r.lat);
            if (!self)
                co_return;
            // A named list: temporaries inside a co_await expression are miscompiled by g++ 12.
            const QStringList layers{QStringLiteral("country-boundaries")};
            const QList<OrderedJson> land = co_await map->queryRenderedFeatureProperties(pixel, layers);
            if (!self)
                co_return;
            // Any feature of the boundary layer under the reticle's pixel counts as land.
            r.overLand = !land.isEmpty();
        } catch (const std::exception &) {
            co_return;
        }
    }
    std::optional<double> depth;
    if (!r.overLand) {
        try {
            // A failed depth lookup costs only the depth; the layer value is still sampled and
            // published.
            depth = co_await m_samplers.depthAtPoint(r.demUrlTemplate, r.lng, r.lat, r.zoom);
        } catch (const std::exception &) {
            depth.reset();
        }
        if (!self)
            co_return;
    }

    ReticleState next;
    next.depth = depth;
    next.latitude = r.lat;
    next.longitude = r.lng;
    next.visible = true;
    // This layer has no value to sample, so the state goes out with depth and position but without
    // a data type.
    if (r.dataType == QLatin1String("True")) {
        publish(next, sequence);
        co_return;
    }
    next.dataType = r.dataType;
    next.instrument = r.instrument;
    // Over land the layer is still named, but its value stays empty and the sampler is not called.
    if (r.overLand) {
        publish(next, sequence);
        co_return;
    }
    std::optional<DataPointResult> result;
    if (r.dataUrl && r.dataType) {
        try {
            result = co_await m_samplers.valueAtPoint(*r.dataUrl, *r.dataType, r.instrument, r.lng, r.lat, r.zoom);
        } catch (const std::exception &) {
            result.reset();
        }
        if (!self)
            co_return;
    }
    if (result) {
        next.value = result->value;
        next.rangeStatus = result->status;
        next.displayValue = result->bound;
    }
    publish(next, sequence);
}

void ReticleViewModel::publish(ReticleState state, std::uint64_t sequence)
{
    // Equal numbers pass, which the first sample after a pause depends on. If sample 7 has been
    // published, a late sample 5 is dropped.
    if (sequence < m_publishedSequence)
        return;
    m_publishedSequence = sequence;
    m_state = std::move(state);
    Q_EMIT changed();
}

}  // namespace qf
