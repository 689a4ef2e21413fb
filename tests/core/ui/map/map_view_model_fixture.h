// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/services/app/settings_view_model.h"
#include "core/ui/map/view_models/annotation_view_model.h"
#include "core/ui/map/view_models/map_view_model.h"
#include "core/ui/map/view_models/range_mask_view_model.h"
#include "core/ui/map/view_models/reticle_view_model.h"
#include "core/ui/map/view_models/route_view_model.h"
#include "core/utils/app_lifecycle.h"
#include "core/utils/key_value_store.h"
#include "tests/core/ui/map/recording_map_surface.h"
#include "tests/support/fake_clock.h"

#include <gtest/gtest.h>

#include <memory>

namespace qf::test {

// The lines of a call log that start with prefix, in order.
QStringList matching(const QStringList &log, const QString &prefix);

// What a MapViewModel is built over in tests: the real point, route and reticle view models (in
// memory), the notifiers, the lifecycle and a recording surface, on a fake clock.
struct MapViewModelParts {
    // Read-outs that write their requests into the surface's log and answer nothing.
    MapViewModelParts();
    explicit MapViewModelParts(ReticleSamplers samplers);

    // The view model's arguments over these parts, with callbacks that do nothing and a probe
    // that finds no date; a test replaces those it watches.
    MapViewModelArgs args();

    FakeClock clock;
    MemoryKeyValueStore store;
    SettingsViewModel settings{store, QStringLiteral("en_GB")};
    AnnotationViewModel points{store};
    RouteViewModel routes{points, [](int n) { return QStringLiteral("Point %1").arg(n); }, settings, store, clock};
    ReticleViewModel reticle;
    ValueNotifier<bool> disclaimerVisible{false};
    ValueNotifier<int> inFlight{0};
    ValueNotifier<std::optional<int>> port;
    AppLifecycle lifecycle;
    RecordingMapSurface surface;
    std::unique_ptr<MapViewModel> vm;
};

// A MapViewModel over the parts above. The callbacks, the availability probe and the read-outs
// write into the surface's log too, so one log shows the order of everything the view model did.
class MapViewModelFixture : public ::testing::Test, protected MapViewModelParts {
protected:
    MapViewModelFixture() = default;
    ~MapViewModelFixture() override;

    MapViewModel &create();
    // Binds the surface and lets the page report its style loaded; then the next turn's pushes.
    void ready();
    void settle();  // runs posted work and every pending timer
    void camera(double lng, double lat, double zoom, double pitch = 0);
    MapAnnotation point(double lat, double lng, const QString &title = QStringLiteral("P"));
    MapRoute route(std::initializer_list<std::pair<double, double>> latLngs);

    std::optional<QDateTime> probeAnswer;
    // While closed, availability probes wait for it (with the answer set when it opens).
    AsyncGate probeGate;
};

}  // namespace qf::test
