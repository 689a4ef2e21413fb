// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/services/location/location_platform.h"
#include "core/data/services/location/position_stream.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QPromise>
#include <QObject>

#include <array>
#include <optional>

namespace qf {

class Clock;

// The one place the application takes its own position from. Relays own-ship fixes to its
// subscribers, keeps the last one, answers one-off requests, and runs the system location
// stream (with its permission and background mode) while no instrument provides position.
//
// Once an external source (the instruments' fused fixes) is attached, the own-fix stream and
// lastPosition() follow it alone; the system stream's fixes then only reach devicePositions().
// No operation fails towards its caller: platform failures become debug lines and fallbacks.
class OwnLocationService : public QObject {
    Q_OBJECT
public:
    // A GeoJSON position: [longitude, latitude] in degrees.
    using LngLat = std::array<double, 2>;

    static constexpr int kFreshFixSeconds = 30;
    static constexpr int kCurrentFixTimeLimitMs = 5000;

    // Nothing starts until asked. The platform and the clock outlive the service.
    OwnLocationService(LocationPlatform &platform, Clock &clock, QObject *parent = nullptr);
    ~OwnLocationService() override;

    // The most recent fix handed out or cached; none before the first.
    const std::optional<PositionFix> &lastPosition() const { return m_lastPosition; }

    // Set by the instruments while an enabled source with a valid endpoint provides position;
    // the service then neither runs the system stream nor asks for permission.
    bool suppressDeviceLocation() const { return m_suppressDeviceLocation; }
    void setSuppressDeviceLocation(bool suppress) { m_suppressDeviceLocation = suppress; }

    bool backgroundModeEnabled() const { return m_background; }
    // Whether the system location stream is open right now.
    bool deviceUpdatesActive() const { return static_cast<bool>(m_deviceSubscription); }

    // Starts the system stream first when nothing feeds the service yet.
    QCoro::Task<PositionStream> getPositionStream();
    // Every fix of the system stream, whether or not an external source is attached.
    PositionStream devicePositions() const { return m_deviceFixes.stream(); }

    // A fix less than 30 s old, else (without an external source) a fresh platform fix with a
    // 5 s limit, then the platform's last known one, then the cached one. Publishes nothing.
    QCoro::Task<std::optional<PositionFix>> getCurrentPosition();

    // Whether location may be used now. Concurrent callers share one request and one prompt.
    QCoro::Task<bool> ensureLocationPermission();
    // The platform's state, or denied when reading or asking fails.
    QCoro::Task<LocationAccess> checkPermission();
    QCoro::Task<LocationAccess> requestPermission();

    QCoro::Task<void> startDeviceUpdates();
    QCoro::Task<void> stopDeviceUpdates();
    // Whether the requested mode is now in force. Switching on needs whileInUse or always.
    QCoro::Task<bool> setBackgroundModeEnabled(bool enabled);

    // From now on the own-fix stream and lastPosition() follow this stream. There is no detaching.
    void attachExternalSource(PositionStream source);

    // Minimum seconds between two recorded track points at a speed in m/s: 50 / speed within
    // [1, 600]; 600 for 0, negative and NaN speeds.
    static double calculateBreadcrumbUpdateDelay(double speed);
    // End of the projected course line for a new fix, smoothed with the previous end (the value
    // this returned for the previous fix); none when the fix is too slow for a line. Distances in
    // statute miles; the fix's heading is used as the bearing as it stands.
    static std::optional<LngLat> computeCourseDestination(const std::optional<LngLat> &previous,
                                                          const PositionFix &fix);

    // Ends both subscriptions and closes both streams. Also done on destruction.
    void dispose();

private:
    struct PendingPermission {
        std::uint64_t id = 0;
        QFuture<bool> result;
    };

    // ensureLocationPermission, with a failure read as refused.
    QCoro::Task<bool> permissionOrRefused();
    QCoro::Task<void> runPermissionRequest(std::uint64_t id, std::shared_ptr<QPromise<bool>> promise);
    void restartDeviceStream();
    void onDeviceFix(const PositionFix &fix);
    bool isFresh(const PositionFix &fix) const;
    std::optional<PositionFix> cachedFix() const;

    LocationPlatform &m_platform;
    Clock &m_clock;
    std::optional<PositionFix> m_lastPosition;
    bool m_suppressDeviceLocation = false;
    bool m_background = false;
    bool m_running = false;
    bool m_attached = false;
    bool m_disposed = false;
    Subscription m_deviceSubscription;
    Subscription m_externalSubscription;
    std::optional<PendingPermission> m_pendingPermission;
    std::uint64_t m_nextPermissionId = 0;
    PositionBroadcast m_ownFixes;
    PositionBroadcast m_deviceFixes;
};

}  // namespace qf
