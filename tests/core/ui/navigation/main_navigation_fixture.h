// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/services/app/settings_view_model.h"
#include "core/ui/navigation/main_navigation_state.h"
#include "core/utils/app_lifecycle.h"
#include "core/utils/key_value_store.h"
#include "tests/core/data/services/location/fake_location_platform.h"
#include "tests/support/fake_clock.h"

namespace qf::test {

// What the main navigation is built over in tests: an in-memory store and its settings, the tile
// server's port and in-flight count, a fake location platform and the lifecycle, on a fake clock.
struct MainNavigationParts {
    // The dependencies over these parts, with no sharing hooks.
    MainNavigationDeps deps() { return MainNavigationDeps{store, settings, port, inFlight, platform, lifecycle, clock}; }

    FakeClock clock;
    MemoryKeyValueStore store;
    SettingsViewModel settings{store, QStringLiteral("en_GB")};
    ValueNotifier<std::optional<int>> port;
    ValueNotifier<int> inFlight{0};
    FakeLocationPlatform platform{clock};
    AppLifecycle lifecycle;
};

}  // namespace qf::test
