// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QString>

namespace qf {

// One own-ship fix. Fused fixes carry 0 for both accuracies, the altitude and its accuracy,
// heading -1 and speed 0 when those are unknown, and mocked false.
struct PositionFix {
    double latitude = 0;          // degrees, north positive
    double longitude = 0;         // degrees, east positive
    QDateTime timestamp;          // when the fix was taken; only its distance to now matters
    double accuracy = 0;          // horizontal, metres
    double altitude = 0;          // metres
    double altitudeAccuracy = 0;  // metres
    double heading = -1;          // degrees true, 0 to 360; negative when there is none
    double headingAccuracy = 0;   // degrees
    double speed = 0;             // over ground, m/s; 0 or negative when there is none
    double speedAccuracy = 0;     // m/s
    bool mocked = false;          // the platform marked it as simulated

    bool operator==(const PositionFix &) const = default;
};

// The location permission as the application uses it. The order is significant.
enum class LocationAccess { denied, deniedForever, whileInUse, always };

QString toString(LocationAccess access);

}  // namespace qf
