// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/services/tiles/data_point_result.h"
#include "core/utils/rate_limiter.h"
#include "core/utils/value_notifier.h"

#include <QObject>
#include <QPointF>
#include <QString>

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>

namespace qf {

class Clock;
class ClockTimer;
class NativeMapController;
class DataPointValueService;
class DepthPointValueService;

// One sample of the read-out under the reticle or the pointer. Immutable.
struct ReticleState {
    std::optional<double> depth;  // metres, positive down
    std::optional<double> value;  // in the layer's own unit
    std::optional<QString> dataType;
    std::optional<QString> instrument;
    DataPointRangeStatus rangeStatus = DataPointRangeStatus::inRange;
    std::optional<double> displayValue;  // the end of the layer's range the value reached
    std::optional<double> latitude;
    std::optional<double> longitude;
    bool visible = false;

    static ReticleState empty() { return {}; }
    ReticleState copyWith(bool newVisible) const
    {
        ReticleState s = *this;
        s.visible = newVisible;
        return s;
    }
    friend bool operator==(const ReticleState &, const ReticleState &) = default;
};

void PrintTo(const ReticleState &s, std::ostream *os);

// How the read-out samples a point; the defaults are the proxy read-out services. A failed
// request may throw; it then counts as no value.
struct ReticleSamplers {
    std::function<QCoro::Task<std::optional<DataPointResult>>(QString urlTemplate, QString dataType,
                                                              std::optional<QString> instrument, double lng,
                                                              double lat, double zoom)>
        valueAtPoint;
    std::function<QCoro::Task<std::optional<double>>(QString urlTemplate, double lng, double lat, double zoom)>
        depthAtPoint;
};

// Samples the data value and the depth at the chart centre or the pointer and publishes them as
// one ReticleState; emits changed() whenever the state or its visibility changes. At most one
// sample starts per 100 ms; the last position of a burst is sampled once the interval has
// passed, and a sample that completes after a newer one has been published is dropped, so the
// read-out always ends on the point the reticle is at.
class ReticleViewModel final : public QObject {
    Q_OBJECT
public:
    explicit ReticleViewModel(Clock &clock, QObject *parent = nullptr);
    ReticleViewModel(ReticleSamplers samplers, Clock &clock, QObject *parent = nullptr);
    ~ReticleViewModel() override;

    const ReticleState &state() const { return m_state; }
    // The pointer's offset over the chart in logical pixels; the crosshairs are drawn there.
    ValueNotifier<std::optional<QPointF>> cursorPosition;

    bool isEditingCoordinate() const { return m_editingCoordinate; }
    // While a coordinate field of the read-out has the focus, sampling pauses and samples still
    // on their way are dropped: the read-out keeps the values the user is typing over.
    void setEditingCoordinate(bool editing);
    // The same while the pointer is over the read-out's column (on its way to a field).
    void setPointerOverReadout(bool over);
    bool isPointerOverReadout() const { return m_pointerOverReadout; }
    // A coordinate the user typed: the read-out samples there, and keeps sampling there when the
    // camera or the layer changes, until releaseTypedCoordinate() (the pointer moved over the chart).
    void showTypedCoordinate(double lat, double lng);
    void releaseTypedCoordinate();
    bool holdsTypedCoordinate() const { return m_typed.has_value(); }

    // Latitude first. dataUrl: the layer's read-out tile template through the proxy, or none.
    void onCameraMoveAt(std::optional<QString> dataType, std::optional<QString> instrument,
                        std::optional<QString> dataUrl, QString demUrlTemplate, bool overLand, double lat,
                        double lng, double zoom);
    // The same for a native map view: the sample reads the map's camera centre and zoom, and
    // whether the "country-boundaries" layer is drawn at the centre's pixel, when it runs. Goes
    // on while a coordinate field is edited. The map must stay alive until forgetNativeMap.
    void onCameraMove(std::optional<QString> dataType, std::optional<QString> instrument, NativeMapController &map,
                      std::optional<QString> dataUrl, QString demUrlTemplate);
    // Drops a sample still waiting to read that map.
    void forgetNativeMap(const NativeMapController &map);

Q_SIGNALS:
    void changed();

private:
    struct Request {
        std::optional<QString> dataType;
        std::optional<QString> instrument;
        std::optional<QString> dataUrl;
        QString demUrlTemplate;
        bool overLand = false;
        double lat = 0;
        double lng = 0;
        double zoom = 0;
        NativeMapController *nativeMap = nullptr;  // set: the position is read from it
    };

    bool isPaused() const { return m_editingCoordinate || m_pointerOverReadout; }
    void pause();
    void show();

    void submit(Request request);
    void runTrailing();
    QCoro::Task<void> updateAt(Request request, std::uint64_t sequence);
    void publish(ReticleState state, std::uint64_t sequence);

    Clock &m_clock;
    std::unique_ptr<DataPointValueService> m_valueService;
    std::unique_ptr<DepthPointValueService> m_depthService;
    ReticleSamplers m_samplers;
    RateLimiter m_limiter;
    std::unique_ptr<ClockTimer> m_trailingTimer;
    std::optional<Request> m_trailing;
    qint64 m_lastStartMs = 0;
    std::uint64_t m_nextSequence = 1;
    std::uint64_t m_publishedSequence = 0;
    ReticleState m_state;
    bool m_editingCoordinate = false;
    bool m_pointerOverReadout = false;
    std::optional<Request> m_lastRequest;  // the layer and zoom the last move asked for
    std::optional<std::pair<double, double>> m_typed;  // lat, lng
};

}  // namespace qf
