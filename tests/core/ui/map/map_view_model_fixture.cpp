// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/core/ui/map/map_view_model_fixture.h"

#include "core/utils/number_text.h"
#include "tests/support/test_util.h"

#include <QCoreApplication>

namespace qf::test {

namespace {

// Wires a MapViewModel to stand-alone parts and gathers what it does in one log, the recording
// surface's. args() supplies callbacks that do nothing; create() swaps in ones that write to the
// log and builds the view model, ready() binds the surface and reports the map ready, and settle()
// drives posted work and the fake clock. The helper coroutines are free functions taking their
// strings by value, because a coroutine keeps its parameters across a suspension but not the
// captures of a lambda that is gone.
QCoro::Task<std::optional<QDateTime>> answerProbe(RecordingMapSurface *log, AsyncGate *gate,
                                                  std::optional<QDateTime> answer, QString type,
                                                  std::optional<QString> source)
{
    // Logged before the wait, so a probe held back by a closed gate already shows in the log. A
    // missing source reads as none, as in probe(SST, none).
    log->log << QStringLiteral("probe(%1, %2)").arg(type, source.value_or(QStringLiteral("none")));
    co_await gate->wait();
    co_return answer;
}

QCoro::Task<void> logged(RecordingMapSurface *log, QString line)
{
    log->log << line;
    co_return;
}

ReticleSamplers loggingReadouts(RecordingMapSurface *log)
{
    return {[log](QString url, QString, std::optional<QString>, double lng, double lat, double) {
                // The sampler receives longitude first, but the line puts latitude first.
                log->log << QStringLiteral("readout value %1,%2 %3").arg(formatNumber(lat), formatNumber(lng), url);
                return []() -> QCoro::Task<std::optional<DataPointResult>> { co_return std::nullopt; }();
            },
            [log](QString, double, double, double) {
                return []() -> QCoro::Task<std::optional<double>> { co_return std::nullopt; }();
            }};
}

QCoro::Task<void> done() { co_return; }
QCoro::Task<std::optional<QDateTime>> noDate() { co_return std::nullopt; }

}  // namespace

QStringList matching(const QStringList &log, const QString &prefix)
{
    QStringList out;
    for (const QString &line : log) {
        if (line.startsWith(prefix))
            out << line;
    }
    return out;
}

// reticle is declared before surface, so at this point just the surface's address is taken; the
// log may be written to once all the parts are constructed.
MapViewModelParts::MapViewModelParts() : reticle(loggingReadouts(&surface), clock) {}

MapViewModelParts::MapViewModelParts(ReticleSamplers samplers) : reticle(std::move(samplers), clock) {}

MapViewModelArgs MapViewModelParts::args()
{
    // Designated initialisers have to follow the order in which the struct declares its fields, so
    // a new argument must be slotted in at its place.
    return MapViewModelArgs{
        .annotationViewModel = points,
        .disclaimerVisible = disclaimerVisible,
        .defaultPointName = [](int n) { return QStringLiteral("Point %1").arg(n); },
        .inFlightNotifier = inFlight,
        .onFeatureTap = {},
        .onInitialView = [] { return done(); },
        .onMapReady = [] { return done(); },
        .onMapTap = [] {},
        .onSettingsChanged = [] {},
        .portNotifier = port,
        .reticleViewModel = reticle,
        .routeViewModel = routes,
        .settingsViewModel = settings,
        .rangeMaskStore = RangeMaskViewModel::readyStore(store),
        .lifecycle = lifecycle,
        .clock = clock,
        .findMostRecentAvailable = [](DatePickerConfig, QString, std::optional<QString>) { return noDate(); },
    };
}

MapViewModelFixture::~MapViewModelFixture()
{
    // Lets guarded moves and settling timers finish, so no coroutine is left suspended.
    settle();
    // probeGate belongs to this class and would be destroyed before the base's vm. Resetting vm
    // here lets it go while the gate and the other parts still exist.
    vm.reset();
}

MapViewModel &MapViewModelFixture::create()
{
    MapViewModelArgs a = args();
    a.onFeatureTap = [this](const QString &layer, const QString &id) {
        surface.log << QStringLiteral("onFeatureTap(%1, %2)").arg(layer, id);
    };
    a.onInitialView = [this] { return logged(&surface, QStringLiteral("onInitialView()")); };
    a.onMapReady = [this] { return logged(&surface, QStringLiteral("onMapReady()")); };
    a.onMapTap = [this] { surface.log << QStringLiteral("onMapTap()"); };
    a.onSettingsChanged = [this] { surface.log << QStringLiteral("onSettingsChanged()"); };
    a.findMostRecentAvailable = [this](DatePickerConfig, QString type, std::optional<QString> source) {
        // probeAnswer is copied when the probe starts, so tests set it before the call that
        // triggers the probe; a later change does not reach a probe already waiting.
        return answerProbe(&surface, &probeGate, probeAnswer, std::move(type), std::move(source));
    };
    vm = std::make_unique<MapViewModel>(std::move(a));
    return *vm;
}

void MapViewModelFixture::ready()
{
    vm->setSurface(&surface);
    // Not waited for: the recording surface answers at once, and guarded moves wait on the clock.
    vm->onDesktopMapReady();
    QCoreApplication::processEvents();
}

void MapViewModelFixture::settle()
{
    // Posted work runs first because it may start timers, which the advance can then fire.
    QCoreApplication::processEvents();
    clock.advance(10'000);
}

void MapViewModelFixture::camera(double lng, double lat, double zoom, double pitch)
{
    // The bounds reach one degree to either side of the centre whatever the zoom: longitude 10 and
    // latitude 50 give 9, 49, 11, 51.
    vm->onDesktopCameraChanged(lng, lat, zoom, 0, pitch, lng - 1, lat - 1, lng + 1, lat + 1, false);
}

MapAnnotation MapViewModelFixture::point(double lat, double lng, const QString &title)
{
    AnnotationViewModel::PointRequest request;
    request.title = title;
    // Callers give latitude first, while the annotation model takes longitude first.
    return points.getOrCreateAnnotationAtPoint({lng, lat}, request).value();
}

MapRoute MapViewModelFixture::route(std::initializer_list<std::pair<double, double>> latLngs)
{
    std::vector<MapAnnotation> ps;
    for (const auto &[lat, lng] : latLngs)
        ps.push_back(point(lat, lng));
    return routes.importRoute(ps).value();
}

}  // namespace qf::test
