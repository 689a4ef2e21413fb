// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/services/location/position_fix.h"
#include "core/utils/value_notifier.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace qf {

// A failure of the system location service. The message is what the debug log shows.
class LocationPlatformError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// No fix arrived within the time limit of a one-off request.
class LocationTimeoutError : public LocationPlatformError {
public:
    LocationTimeoutError() : LocationPlatformError("no position within the time limit") {}
};

// How the continuous stream of fixes runs. Best accuracy, every update, no time limit, no
// automatic pausing and the "other navigation" activity are always asked for; platforms without
// those notions ignore them.
struct LocationStreamSettings {
    double distanceFilterMeters = 0;
    bool pauseUpdatesAutomatically = false;
    // Updates continue while the application is in the background, and the system shows its
    // background-location indicator, exactly while this is set.
    bool allowBackgroundUpdates = false;
    bool showBackgroundIndicator = false;

    bool operator==(const LocationStreamSettings &) const = default;
};

// What the own location service needs of the system location service. Operations report
// failures by throwing LocationPlatformError (LocationTimeoutError for a request's time limit).
// Everything runs on the main thread.
class LocationPlatform {
public:
    virtual ~LocationPlatform();

    virtual QCoro::Task<bool> isLocationServiceEnabled() = 0;
    virtual QCoro::Task<LocationAccess> checkPermission() = 0;
    // Asks the user where the platform has a prompt; answers the resulting state.
    virtual QCoro::Task<LocationAccess> requestPermission() = 0;
    // One fresh fix, or LocationTimeoutError when none arrives within timeLimitMs.
    virtual QCoro::Task<PositionFix> getCurrentPosition(int timeLimitMs) = 0;
    // The most recent fix the platform still knows, or none.
    virtual QCoro::Task<std::optional<PositionFix>> getLastKnownPosition() = 0;
    // Starts the continuous stream; fixes and errors arrive on the callbacks until the
    // subscription ends it. An error does not end the stream.
    [[nodiscard]] virtual Subscription startUpdates(const LocationStreamSettings &settings,
                                                    std::function<void(const PositionFix &)> onFix,
                                                    std::function<void(const QString &)> onError) = 0;
};

}  // namespace qf
