// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/location/qt_location_platform.h"

#include <QCoro/QCoroFuture>
#include <QGeoPositionInfo>
#include <QGeoPositionInfoSource>
#include <QPromise>
#include <QTimer>

#include <cmath>

namespace qf {

namespace {

// Turns Qt Positioning sources into fixes, permission answers and update streams. One query
// source, made on first use, serves permission reads, one-off requests and the last known
// position, while each update stream gets a source of its own; all are children of the root
// object. Records from both kinds go through the same conversion, and usable updates are
// remembered, so a last known position can come from a request or a stream. A one-off request
// bridges signals to a coroutine with a promise that the first usable fix, error or timer settles.
QString errorText(QGeoPositionInfoSource::Error error)
{
    switch (error) {
    case QGeoPositionInfoSource::AccessError:
        return QStringLiteral("access to the location service was refused");
    case QGeoPositionInfoSource::ClosedError:
        return QStringLiteral("the location service was closed");
    case QGeoPositionInfoSource::UnknownSourceError:
        return QStringLiteral("the location service failed");
    case QGeoPositionInfoSource::UpdateTimeoutError:
        return QStringLiteral("no position within the time limit");
    case QGeoPositionInfoSource::NoError:
        break;
    }
    return QStringLiteral("no error");
}

double attribute(const QGeoPositionInfo &info, QGeoPositionInfo::Attribute a, double none)
{
    if (!info.hasAttribute(a))
        return none;
    const double v = info.attribute(a);
    // An attribute can be present and still hold NaN, which would make a fix unequal to itself.
    // Such a value becomes the same "none" value as a missing one, for example -1 for the heading.
    return std::isfinite(v) ? v : none;
}

// Settles a one-off request exactly once, from whichever of fix, error or guard comes first.
struct PendingFix {
    QPromise<PositionFix> promise;
    bool settled = false;
    QMetaObject::Connection onFix;
    QMetaObject::Connection onError;
    std::unique_ptr<QTimer> guard;

    void settle(std::optional<PositionFix> fix, std::exception_ptr error)
    {
        // A fix, an error and the guard can all arrive for one request, but the promise may be
        // finished only once, so later arrivals end here.
        if (settled)
            return;
        settled = true;
        QObject::disconnect(onFix);
        QObject::disconnect(onError);
        if (guard)
            guard->stop();
        // Callers pass either a fix, or no fix together with an exception to rethrow at the
        // waiting coroutine.
        if (fix)
            promise.addResult(*fix);
        else
            promise.setException(error);
        promise.finish();
    }
};

}  // namespace

QtLocationPlatform::QtLocationPlatform(QString sourceName, QVariantMap parameters)
    : m_sourceName(std::move(sourceName)), m_parameters(std::move(parameters)), m_root(std::make_unique<QObject>())
{
}

QtLocationPlatform::~QtLocationPlatform()
{
    // Sources go first: their handlers point back at this object.
    m_root.reset();
}

std::optional<PositionFix> QtLocationPlatform::fromGeoPositionInfo(const QGeoPositionInfo &info)
{
    const QGeoCoordinate c = info.coordinate();
    if (!info.isValid() || !c.isValid())
        return std::nullopt;
    PositionFix fix;
    fix.latitude = c.latitude();
    fix.longitude = c.longitude();
    fix.timestamp = info.timestamp().toUTC();
    // A coordinate without height has NaN as its altitude in Qt, while a fix uses 0 for that.
    fix.altitude = std::isfinite(c.altitude()) ? c.altitude() : 0;
    fix.accuracy = attribute(info, QGeoPositionInfo::HorizontalAccuracy, 0);
    fix.altitudeAccuracy = attribute(info, QGeoPositionInfo::VerticalAccuracy, 0);
    fix.heading = attribute(info, QGeoPositionInfo::Direction, -1);
    fix.headingAccuracy = attribute(info, QGeoPositionInfo::DirectionAccuracy, 0);
    fix.speed = attribute(info, QGeoPositionInfo::GroundSpeed, 0);
    fix.speedAccuracy = 0;
    fix.mocked = false;
    return fix;
}

QGeoPositionInfoSource *QtLocationPlatform::createSource()
{
    QGeoPositionInfoSource *source = m_sourceName.isEmpty()
                                         ? QGeoPositionInfoSource::createDefaultSource(m_parameters, m_root.get())
                                         : QGeoPositionInfoSource::createSource(m_sourceName, m_parameters, m_root.get());
    // Either factory gives null when no suitable source can be made, and callers must check for
    // it.
    if (source)
        source->setPreferredPositioningMethods(QGeoPositionInfoSource::AllPositioningMethods);
    return source;
}

QGeoPositionInfoSource *QtLocationPlatform::querySource()
{
    // Creation is tried once. After a failure the flag stays set, so later calls return null
    // without loading plugins again.
    if (!m_query && !m_queryTried) {
        m_queryTried = true;
        m_query = createSource();
    }
    return m_query;
}

void QtLocationPlatform::remember(const PositionFix &fix)
{
    // Requests and streams use different sources, so records can arrive out of order. With
    // 12:00:05 held, a fix from 12:00:03 is ignored, while another from 12:00:05 replaces it.
    if (!m_lastSeen || m_lastSeen->timestamp <= fix.timestamp)
        m_lastSeen = fix;
}

QCoro::Task<bool> QtLocationPlatform::isLocationServiceEnabled()
{
    QGeoPositionInfoSource *source = querySource();
    if (!source)
        co_return false;
    const auto error = source->error();
    // A timeout or an unknown failure still counts as enabled, because neither says that the
    // service is off.
    co_return error != QGeoPositionInfoSource::AccessError && error != QGeoPositionInfoSource::ClosedError;
}

QCoro::Task<LocationAccess> QtLocationPlatform::checkPermission()
{
    QGeoPositionInfoSource *source = querySource();
    if (!source)
        throw LocationPlatformError("no location source on this system");
    co_return source->error() == QGeoPositionInfoSource::AccessError ? LocationAccess::deniedForever
                                                                     : LocationAccess::whileInUse;
}

QCoro::Task<LocationAccess> QtLocationPlatform::requestPermission()
{
    // Nothing to ask on this platform: the answer is the current state.
    const LocationAccess access = co_await checkPermission();
    co_return access;
}

QCoro::Task<PositionFix> QtLocationPlatform::getCurrentPosition(int timeLimitMs)
{
    QGeoPositionInfoSource *source = querySource();
    if (!source)
        throw LocationPlatformError("no location source on this system");

    // The coroutine holds this across the wait and the handlers keep weak pointers, so a signal
    // after the request has ended finds nothing to settle. A strong pointer in the guard's handler
    // would form a cycle, since the guard belongs to this object.
    auto pending = std::make_shared<PendingFix>();
    pending->promise.start();
    std::weak_ptr<PendingFix> weak = pending;
    // Overlapping requests connect to the same query source, so one usable update can settle
    // several of them.
    pending->onFix = QObject::connect(source, &QGeoPositionInfoSource::positionUpdated, source,
                                      [this, weak](const QGeoPositionInfo &info) {
                                          const auto p = weak.lock();
                                          const auto fix = fromGeoPositionInfo(info);
                                          if (!p || !fix)
                                              return;  // an unusable record: keep waiting
                                          remember(*fix);
                                          p->settle(fix, {});
                                      });
    pending->onError = QObject::connect(source, &QGeoPositionInfoSource::errorOccurred, source,
                                        [weak](QGeoPositionInfoSource::Error error) {
                                            const auto p = weak.lock();
                                            if (!p)
                                                return;
                                            // A timeout gets its own exception type, so callers
                                            // can tell a missing position from a broken service.
                                            if (error == QGeoPositionInfoSource::UpdateTimeoutError)
                                                p->settle(std::nullopt, std::make_exception_ptr(LocationTimeoutError()));
                                            else
                                                p->settle(std::nullopt, std::make_exception_ptr(LocationPlatformError(
                                                                            errorText(error).toStdString())));
                                        });
    // Some plugins never answer a request they cannot serve; the limit holds regardless.
    pending->guard = std::make_unique<QTimer>();
    pending->guard->setSingleShot(true);
    QObject::connect(pending->guard.get(), &QTimer::timeout, source, [weak] {
        if (const auto p = weak.lock())
            p->settle(std::nullopt, std::make_exception_ptr(LocationTimeoutError()));
    });
    // Destroying the platform deletes the source, and without this the waiting caller would hear
    // of it only when the guard ran out. The guard is the context, so the connection ends with the
    // request.
    QObject::connect(source, &QObject::destroyed, pending->guard.get(), [weak] {
        if (const auto p = weak.lock())
            p->settle(std::nullopt, std::make_exception_ptr(LocationPlatformError("the location service was closed")));
    });
    // The extra second lets the source report its own timeout first: with a limit of 5000 ms the
    // guard fires at 6000 ms.
    pending->guard->start(timeLimitMs + 1000);
    // Asked last, so that an answer emitted from within this call already finds its handlers
    // connected.
    source->requestUpdate(timeLimitMs);

    QFuture<PositionFix> future = pending->promise.future();
    // Nothing after this wait may touch a member, because the destruction of the platform is one
    // of the events that end it.
    const PositionFix fix = co_await future;
    co_return fix;
}

QCoro::Task<std::optional<PositionFix>> QtLocationPlatform::getLastKnownPosition()
{
    std::optional<PositionFix> known = m_lastSeen;
    if (QGeoPositionInfoSource *source = querySource()) {
        // The source's record wins only when it is strictly newer; on equal times the remembered
        // fix stays. Without a source the remembered fix is the whole answer, and it may be none.
        if (const auto fix = fromGeoPositionInfo(source->lastKnownPosition()); fix && (!known || known->timestamp < fix->timestamp))
            known = fix;
    }
    co_return known;
}

Subscription QtLocationPlatform::startUpdates(const LocationStreamSettings &, std::function<void(const PositionFix &)> onFix,
                                              std::function<void(const QString &)> onError)
{
    // Each subscription has its own source, so ending one leaves other streams and one-off
    // requests running.
    QPointer<QGeoPositionInfoSource> source = createSource();
    if (!source) {
        // This error is reported before the function returns, so the caller's handler must be
        // ready before it has a subscription.
        if (onError)
            onError(QStringLiteral("no location source on this system"));
        return {};
    }
    source->setUpdateInterval(0);
    QObject::connect(source, &QGeoPositionInfoSource::positionUpdated, source,
                     [this, onFix = std::move(onFix)](const QGeoPositionInfo &info) {
                         const auto fix = fromGeoPositionInfo(info);
                         if (!fix)
                             return;
                         // Remembered before it is handed on, so a listener that asks for the last
                         // known position already gets this fix or a newer one.
                         remember(*fix);
                         if (onFix)
                             onFix(*fix);
                     });
    // An error is passed on without stopping the source; the stream stays up until the
    // subscription ends it.
    QObject::connect(source, &QGeoPositionInfoSource::errorOccurred, source,
                     [onError = std::move(onError)](QGeoPositionInfoSource::Error error) {
                         if (onError)
                             onError(errorText(error));
                     });
    source->startUpdates();
    return Subscription([source] {
        // The pointer is null once the platform has deleted its sources, so a subscription may be
        // ended after that.
        if (!source)
            return;
        source->stopUpdates();
        // Deletion waits for the event loop, so the handlers are cut off here; otherwise the
        // listener could still be called in between.
        source->disconnect();
        // The plugin may be inside its own signal right now.
        source->deleteLater();
    });
}

}  // namespace qf
