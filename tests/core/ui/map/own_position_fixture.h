// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/services/location/own_location_service.h"
#include "core/ui/map/view_models/heads_up_display_view_model.h"
#include "tests/core/data/services/location/fake_location_platform.h"
#include "tests/core/ui/map/map_view_model_fixture.h"
#include "tests/core/data/services/location/position_fixes.h"

#include <QCoreApplication>

namespace qf::test {

// The chart's view models with a real own location service over a fake platform, and the
// heads-up display's view model over both, on the fixture's fake clock.
class OwnPositionFixture : public MapViewModelFixture {
protected:
    static PositionFix fix(double lat, double lng, double speed = 0, double heading = -1)
    {
        return fixAt(lat, lng, speed, heading);
    }
    // Lets posted work and fix deliveries run, without moving the clock.
    static void deliver()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    void emitFix(const PositionFix &f)
    {
        platform.emitFix(f);
        deliver();
    }

    FakeLocationPlatform platform{clock};
    OwnLocationService location{platform, clock};
    HeadsUpDisplayViewModel hud{points, location, clock};
};

}  // namespace qf::test
