// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/services/location/position_fix.h"

namespace qf::test {

// A fix at (lat, lng) degrees; speed in m/s, heading in degrees true, negative for none.
inline PositionFix fixAt(double lat, double lng, double speed = 0, double heading = -1)
{
    PositionFix f;
    f.latitude = lat;
    f.longitude = lng;
    f.speed = speed;
    f.heading = heading;
    return f;
}

}  // namespace qf::test
