// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/location/own_location_service.h"

#include "core/utils/clock.h"

#include <QCoro/QCoroFuture>
#include <QDebug>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>

namespace qf {

namespace {

// Statute miles, so that the course line's length reads in miles.
constexpr double kCourseSphereRadius = 3958.8;

// Logs a failed platform call as "<what> error: <its message>".
void logFailure(const char *what, const std::exception_ptr &failure)
{
    // Stays as it is when the thrown object is not a std::exception. Rethrowing is how the message
    // behind an exception_ptr is reached.
    QString message = QStringLiteral("unknown");
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        message = QString::fromUtf8(e.what());
    } catch (...) {
    }
    qDebug().noquote() << QLatin1String(what) + QStringLiteral(" error: ") + message;
}

// A platform question that fails is logged under what and answered as denied.
QCoro::Task<LocationAccess> accessOrDenied(LocationPlatform &platform,
                                           QCoro::Task<LocationAccess> (LocationPlatform::*ask)(), const char *what)
{
    try {
        auto asking = (platform.*ask)();
        const LocationAccess access = co_await std::move(asking);
        co_return access;
    } catch (...) {
        logFailure(what, std::current_exception());
    }
    co_return LocationAccess::denied;
}

// The request itself. It touches nothing of the service, which may be gone before it ends.
QCoro::Task<bool> askPermission(LocationPlatform &platform)
{
    try {
        const bool enabled = co_await platform.isLocationServiceEnabled();
        if (!enabled)
            co_return false;
        LocationAccess access = co_await platform.checkPermission();
        // Only denied leads to a prompt. deniedForever skips it and gives false below; whileInUse
        // and always give true.
        if (access == LocationAccess::denied) {
            access = co_await platform.requestPermission();
            if (access == LocationAccess::denied)
                co_return false;
        }
        co_return access != LocationAccess::deniedForever;
    } catch (...) {
        logFailure("ensureLocationPermission", std::current_exception());
    }
    co_return false;
}

}  // namespace

OwnLocationService::OwnLocationService(LocationPlatform &platform, Clock &clock, QObject *parent)
    : QObject(parent), m_platform(platform), m_clock(clock)
{
}

OwnLocationService::~OwnLocationService() { dispose(); }

// QCoro moves from an lvalue given to co_return, so the member goes out as a copy.
std::optional<PositionFix> OwnLocationService::cachedFix() const { return m_lastPosition; }

bool OwnLocationService::isFresh(const PositionFix &fix) const
{
    // An unset time would otherwise read as zero seconds old for ever.
    if (!fix.timestamp.isValid())
        return false;
    // A fix 29 s old is fresh, one 30 s old is not. A timestamp ahead of the clock gives a
    // negative age and counts as fresh.
    return fix.timestamp.secsTo(m_clock.nowUtc()) < kFreshFixSeconds;
}

QCoro::Task<PositionStream> OwnLocationService::getPositionStream()
{
    // A refused permission leaves m_running false, so the next call tries again. The caller gets
    // the stream even then; it stays silent until something feeds it.
    if (!m_attached && !m_running) {
        QPointer<OwnLocationService> self(this);
        co_await startDeviceUpdates();
        if (!self)
            co_return PositionStream();
    }
    co_return m_ownFixes.stream();
}

QCoro::Task<std::optional<PositionFix>> OwnLocationService::getCurrentPosition()
{
    if (m_lastPosition && isFresh(*m_lastPosition))
        co_return cachedFix();
    // While another source provides position the platform is not asked, so the answer may be an
    // old fix or none.
    if (m_attached || m_suppressDeviceLocation)
        co_return cachedFix();

    QPointer<OwnLocationService> self(this);
    auto asking = permissionOrRefused();
    const bool allowed = co_await std::move(asking);
    if (!self)
        co_return std::nullopt;
    if (!allowed)
        co_return cachedFix();

    const int timeLimit = kCurrentFixTimeLimitMs;
    try {
        const PositionFix fix = co_await m_platform.getCurrentPosition(timeLimit);
        // The caller still gets its fix, but there is no member left to store it in.
        if (!self)
            co_return fix;
        m_lastPosition = fix;
        co_return fix;
    } catch (const LocationTimeoutError &) {
        qDebug().noquote() << "getCurrentPosition timed out, trying last known";
    } catch (...) {
        logFailure("getCurrentPosition", std::current_exception());
    }
    // Reached after a timeout or any other failure of the fresh request; both go on to the last
    // known fix.
    if (!self)
        co_return std::nullopt;

    try {
        const std::optional<PositionFix> known = co_await m_platform.getLastKnownPosition();
        if (!self)
            co_return known;
        if (known) {
            m_lastPosition = known;
            co_return known;
        }
    } catch (...) {
        logFailure("getLastKnownPosition", std::current_exception());
    }
    if (!self)
        co_return std::nullopt;
    co_return cachedFix();
}

QCoro::Task<bool> OwnLocationService::ensureLocationPermission()
{
    // True without asking the platform. startDeviceUpdates() tests the flag again after its wait,
    // so this answer does not open the system stream.
    if (m_suppressDeviceLocation)
        co_return true;
    QFuture<bool> shared;
    if (m_pendingPermission) {
        shared = m_pendingPermission->result;
    } else {
        // Shared, because the request may outlive the service and must still finish the future its
        // callers wait on.
        auto promise = std::make_shared<QPromise<bool>>();
        promise->start();
        shared = promise->future();
        const auto id = ++m_nextPermissionId;
        // The slot is filled before the request starts. A request that ended at once would
        // otherwise find nothing to clear, and its finished future would then be stored and answer
        // later callers.
        m_pendingPermission = PendingPermission{id, shared};
        // Started and left: it settles the shared future and clears the slot itself, possibly
        // before this line returns.
        runPermissionRequest(id, std::move(promise));
    }
    const bool allowed = co_await shared;
    co_return allowed;
}

QCoro::Task<bool> OwnLocationService::permissionOrRefused()
{
    try {
        const bool allowed = co_await ensureLocationPermission();
        co_return allowed;
    } catch (...) {
    }
    co_return false;
}

QCoro::Task<void> OwnLocationService::runPermissionRequest(std::uint64_t id, std::shared_ptr<QPromise<bool>> promise)
{
    QPointer<OwnLocationService> self(this);
    try {
        const bool allowed = co_await askPermission(m_platform);
        promise->addResult(allowed);
    } catch (...) {
        promise->setException(std::current_exception());
    }
    // Emptied before finish(), so a caller woken by it that asks again starts a new request
    // instead of reading this answer. The id makes sure that a request empties only its own slot.
    if (self && self->m_pendingPermission && self->m_pendingPermission->id == id)
        self->m_pendingPermission.reset();
    promise->finish();
}

QCoro::Task<LocationAccess> OwnLocationService::checkPermission()
{
    auto asking = accessOrDenied(m_platform, &LocationPlatform::checkPermission, "checkPermission");
    const LocationAccess access = co_await std::move(asking);
    co_return access;
}

QCoro::Task<LocationAccess> OwnLocationService::requestPermission()
{
    auto asking = accessOrDenied(m_platform, &LocationPlatform::requestPermission, "requestPermission");
    const LocationAccess access = co_await std::move(asking);
    co_return access;
}

QCoro::Task<void> OwnLocationService::startDeviceUpdates()
{
    if (m_disposed)
        co_return;
    if (m_suppressDeviceLocation) {
        co_await stopDeviceUpdates();
        co_return;
    }
    // With the stream already open the permission is not asked for again; such a call only reopens
    // it with the current settings.
    if (!m_running || !m_deviceSubscription) {
        QPointer<OwnLocationService> self(this);
        auto asking = permissionOrRefused();
        const bool allowed = co_await std::move(asking);
        // self comes first, since m_disposed is a member. A dispose() during the wait must not be
        // followed by a new stream.
        if (!self || m_disposed || !allowed)
            co_return;
        // An instrument may have taken over position while the permission was being asked.
        if (m_suppressDeviceLocation) {
            co_await stopDeviceUpdates();
            co_return;
        }
    }
    restartDeviceStream();
}

void OwnLocationService::restartDeviceStream()
{
    // Ended first, so that two system streams do not feed onDeviceFix() at once. Changed settings
    // need a new stream, as they are handed over only when it starts.
    m_deviceSubscription.cancel();
    LocationStreamSettings settings;
    settings.allowBackgroundUpdates = m_background;
    settings.showBackgroundIndicator = m_background;
    m_deviceSubscription = m_platform.startUpdates(
        settings, [this](const PositionFix &fix) { onDeviceFix(fix); },
        [](const QString &error) { qDebug().noquote() << QStringLiteral("Location stream error: ") + error; });
    m_running = true;
}

void OwnLocationService::onDeviceFix(const PositionFix &fix)
{
    m_deviceFixes.add(fix);
    if (m_attached)
        return;
    // Stored before it is published, so a listener that reads lastPosition() sees this fix.
    m_lastPosition = fix;
    m_ownFixes.add(fix);
}

QCoro::Task<void> OwnLocationService::stopDeviceUpdates()
{
    m_deviceSubscription.cancel();
    co_return;
}

QCoro::Task<bool> OwnLocationService::setBackgroundModeEnabled(bool enabled)
{
    if (enabled == m_background)
        co_return true;
    QPointer<OwnLocationService> self(this);
    if (enabled) {
        const LocationAccess access = co_await checkPermission();
        if (!self)
            co_return false;
        // Refused access leaves m_background and the running stream as they were. Switching off
        // skips this check.
        if (access != LocationAccess::always && access != LocationAccess::whileInUse)
            co_return false;
    }
    // Set before the restart, which reads it for both background settings.
    m_background = enabled;
    co_await startDeviceUpdates();
    co_return true;
}

void OwnLocationService::attachExternalSource(PositionStream source)
{
    if (m_disposed)
        return;
    // A second source replaces the first. With m_attached set, onDeviceFix() leaves m_lastPosition
    // and the own-fix stream alone, while an open system stream goes on feeding devicePositions().
    m_externalSubscription.cancel();
    m_attached = true;
    m_externalSubscription = source.listen(
        [this](const PositionFix &fix) {
            m_lastPosition = fix;
            m_ownFixes.add(fix);
        },
        [](const QString &error) {
            qDebug().noquote() << QStringLiteral("External location stream error: ") + error;
        });
    m_running = true;
}

double OwnLocationService::calculateBreadcrumbUpdateDelay(double speed)
{
    // Written as a negation so that NaN, which fails every comparison, ends here too.
    if (!(speed > 0))
        return 600;
    // 5 m/s gives 10 s; 100 m/s gives 0.5, raised to 1; 0.05 m/s gives 1000, cut to 600.
    return std::clamp(50.0 / speed, 1.0, 600.0);
}

std::optional<OwnLocationService::LngLat> OwnLocationService::computeCourseDestination(
    const std::optional<LngLat> &previous, const PositionFix &fix)
{
    const double v = fix.speed;
    double distance = 0;
    // At 2.5 the line is 2 * 1.25 * 9 = 22.5 miles; at 5 it would be 101.25 and is cut to 100.
    // Speeds of 0.5 or less, and NaN, keep 0 and give no line.
    if (v > 0.5)
        distance = std::clamp((v - 0.5) * (v * 0.5) * 9, 0.0, 100.0);
    if (distance == 0)
        return std::nullopt;

    constexpr double toRad = std::numbers::pi / 180.0;
    const double phi1 = fix.latitude * toRad;
    const double lambda1 = fix.longitude * toRad;
    const double theta = fix.heading * toRad;
    // The great-circle destination on a sphere, with angles in radians. 22.5 miles give 22.5 /
    // 3958.8 = 0.00568 rad, so with heading 0 the line ends about 0.33 degrees of latitude further
    // north.
    const double delta = distance / kCourseSphereRadius;
    const double phi2 = std::asin(std::sin(phi1) * std::cos(delta) + std::cos(phi1) * std::sin(delta) * std::cos(theta));
    const double lambda2 = lambda1 + std::atan2(std::sin(theta) * std::sin(delta) * std::cos(phi1),
                                                std::cos(delta) - std::sin(phi1) * std::sin(phi2));
    const LngLat next{lambda2 / toRad, phi2 / toRad};
    if (!previous)
        return next;
    // A previous longitude of 10.0 and a new one of 10.1 give 10.03: the end moves three tenths of
    // the way at each fix. After a fix too slow for a line, passing its empty result back in
    // starts the smoothing afresh.
    return LngLat{0.7 * (*previous)[0] + 0.3 * next[0], 0.7 * (*previous)[1] + 0.3 * next[1]};
}

void OwnLocationService::dispose()
{
    // A startDeviceUpdates() still waiting for permission reads this on resuming and opens no
    // stream, and attachExternalSource() does nothing from now on.
    m_disposed = true;
    m_externalSubscription.cancel();
    m_deviceSubscription.cancel();
    m_ownFixes.close();
    m_deviceFixes.close();
}

}  // namespace qf
