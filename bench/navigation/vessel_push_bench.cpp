// SPDX-License-Identifier: GPL-3.0-or-later
// Main-thread cost of one AIS push: the vessel maps and tap targets of the whole table built,
// the "ais-source" GeoJSON made and handed to the surface, serialised as the chart page gets
// it. The target is at most 10 ms per push (the time per iteration) for 2,000 vessels.
#include "core/data/services/app/settings_view_model.h"
#include "core/data/services/app/telemetry_service.h"
#include "core/ui/map/view_models/disclaimer_view_model.h"
#include "core/ui/map/surface/map_surface.h"
#include "core/ui/map/view_models/map_view_model.h"
#include "core/ui/navigation/main_navigation_state.h"
#include "core/utils/app_lifecycle.h"
#include "core/utils/clock.h"
#include "core/utils/key_value_store.h"
#include "tests/core/data/services/location/fake_location_platform.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

using namespace qf;

// Serialises what it is given, as the chart page's call does; every other call is free.
class SerialisingSurface final : public MapSurface {
public:
    // Running total over every setSourceData() call; the benchmark takes the difference between
    // two readings.
    qsizetype bytes = 0;
    // The source's name is ignored, so data for any source is serialised and counted. Using the
    // size of the text keeps the serialising work, which is part of the cost being measured.
    QCoro::Task<void> setSourceData(QString, OrderedJson data) override
    {
        bytes += data.toJson().size();
        co_return;
    }
    QCoro::Task<void> flyTo(double, double, std::optional<double>, int) override { co_return; }
    QCoro::Task<void> fitBounds(int, double, double, double, double) override { co_return; }
    QCoro::Task<std::optional<QString>> queryRouteAt(double, double) override { co_return std::nullopt; }
    QCoro::Task<void> hoverAtScreen(double, double) override { co_return; }
    QCoro::Task<void> setDataRaster(QString, double, bool, bool, bool) override { co_return; }
    QCoro::Task<void> setDataContours(std::optional<QString>, std::optional<OrderedJson>) override { co_return; }
    QCoro::Task<void> setCurrents(std::optional<QString>) override { co_return; }
    // A fixed zoom keeps the conditions the same for each push and each run.
    QCoro::Task<std::optional<double>> getZoom() override { co_return 8.0; }
    QCoro::Task<void> setTerrain(bool) override { co_return; }
    QCoro::Task<void> setPitch(int, double) override { co_return; }
    QCoro::Task<void> setUserLocation(std::optional<double>, double, double) override { co_return; }
    QCoro::Task<void> setPitchEnabled(bool) override { co_return; }
    QCoro::Task<void> clearDataRaster() override { co_return; }
    QCoro::Task<void> setOverlayContours(QList<OverlayContour>) override { co_return; }
};

// A feed driven by hand: the benchmark fills vessels, and calling onChange stands for one push. It
// keeps a single listener, so a second listen() would replace the first.
class TableFeed final : public VesselFeed {
public:
    QList<VesselData> vessels;
    std::function<void()> onChange;
    QList<VesselData> vesselList() const override { return vessels; }
    std::optional<std::int64_t> selectedMmsi() const override
    {
        // With at least eight vessels the one at index 7 is selected, so a push also includes a
        // selected vessel.
        return vessels.size() > 7 ? std::optional<std::int64_t>(vessels[7].mmsi) : std::nullopt;
    }
    void selectVessel(std::int64_t) override {}
    void clearSelection() override {}
    Subscription listen(std::function<void()> l) override
    {
        onChange = std::move(l);
        return {};
    }
};

// The order of the setup matters: the table is filled before the feed is handed over, and the
// surface is attached before the map is reported ready. All of it stays outside the timed loop.
void BM_AisPush(benchmark::State &state)
{
    const int count = int(state.range(0));
    MemoryKeyValueStore store;
    SettingsViewModel settings(store, QStringLiteral("en_GB"));
    ValueNotifier<std::optional<int>> port;
    ValueNotifier<int> inFlight{0};
    test::FakeLocationPlatform location(Clock::system());
    location.serviceOn = false;  // so nothing is ever started or asked
    location.access = LocationAccess::denied;
    AppLifecycle lifecycle;
    MainNavigationState nav({store, settings, port, inFlight, location, lifecycle, Clock::system()});
    auto feed = std::make_unique<TableFeed>();
    // Ownership moves to nav below; this plain pointer keeps the feed within reach and is valid as
    // long as nav holds it.
    TableFeed *table = feed.get();
    for (int i = 0; i < count; ++i) {
        VesselData v;
        v.mmsi = 200000000 + i;
        // Spreads the vessels over latitudes -60 to 59.9 and longitudes -170 to 169.9. Vessel 1300
        // lies at -50, -40. The pair repeats after 20,400 vessels, so 2,000 vessels all have
        // different positions.
        v.lat = -60 + (i % 1200) * 0.1;
        v.lon = -170 + (i % 3400) * 0.1;
        v.cog = (i * 7) % 360;
        v.sog = (i % 30) * 0.5;
        // Every third vessel has no heading, and below every second one has no name, so the cases
        // with missing values are part of the cost.
        if (i % 3)
            v.heading = (i * 11) % 360;
        if (i % 2)
            v.name = QStringLiteral("VESSEL %1").arg(i);
        table->vessels.append(v);
    }
    nav.setVesselFeed(std::move(feed));
    SerialisingSurface surface;
    nav.mapViewModel().setSurface(&surface);
    startDetached(nav.mapViewModel().onDesktopMapReady());
    // The ready call was started without being awaited; these rounds let work it queued run before
    // the bytes are first read.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    const qsizetype before = surface.bytes;
    // The push is a direct call and no events are processed inside the loop, so the time covers
    // what the listener does before it returns. Reading the targets includes them in the cost.
    for (auto _ : state) {
        table->onChange();
        benchmark::DoNotOptimize(nav.mapViewModel().featureTargets().size());
    }
    // The average per push; what was sent during the setup is taken off through before.
    state.counters["bytes/push"] = double(surface.bytes - before) / double(state.iterations());
    // The surface is declared after nav and so destroyed before it; detaching it keeps nav from
    // holding a dangling pointer.
    nav.mapViewModel().setSurface(nullptr);
}
// 2,000 vessels is the size the target is set for; 25,000 shows how the cost grows with the table.
BENCHMARK(BM_AisPush)->Arg(2000)->Arg(25000)->Unit(benchmark::kMillisecond);

}  // namespace

// Written out instead of using BENCHMARK_MAIN because the benchmark processes Qt events, which
// needs an application object first.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
