// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/services/location/location_platform.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <memory>

class QGeoPositionInfo;
class QGeoPositionInfoSource;

namespace qf {

// The system location service through Qt Positioning. Qt 6.4 has no permission prompt on this
// platform: a source that reports an access error counts as refused for good, any other as
// allowed while in use, and asking answers the same state. Background updates need nothing on
// the desktop, so the stream settings change no behaviour here.
class QtLocationPlatform final : public LocationPlatform {
public:
    // An empty name uses the system's default source; a plugin name ("nmea") with its
    // parameters picks that plugin instead.
    explicit QtLocationPlatform(QString sourceName = {}, QVariantMap parameters = {});
    ~QtLocationPlatform() override;

    QCoro::Task<bool> isLocationServiceEnabled() override;
    QCoro::Task<LocationAccess> checkPermission() override;
    QCoro::Task<LocationAccess> requestPermission() override;
    QCoro::Task<PositionFix> getCurrentPosition(int timeLimitMs) override;
    QCoro::Task<std::optional<PositionFix>> getLastKnownPosition() override;
    Subscription startUpdates(const LocationStreamSettings &settings, std::function<void(const PositionFix &)> onFix,
                              std::function<void(const QString &)> onError) override;

    // A fix from Qt's record; none when its coordinate or time is not valid. Missing values read
    // as the fix's "none" values (heading -1, the rest 0).
    static std::optional<PositionFix> fromGeoPositionInfo(const QGeoPositionInfo &info);

private:
    QGeoPositionInfoSource *createSource();
    // The source for one-off requests and permission reads, made on first use.
    QGeoPositionInfoSource *querySource();
    void remember(const PositionFix &fix);

    const QString m_sourceName;
    const QVariantMap m_parameters;
    // Parent of every source, so that sources released with deleteLater never outlive us.
    std::unique_ptr<QObject> m_root;
    QPointer<QGeoPositionInfoSource> m_query;
    bool m_queryTried = false;
    std::optional<PositionFix> m_lastSeen;
};

}  // namespace qf
