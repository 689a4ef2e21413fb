// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/navigation/main_navigation_state.h"

#include "core/data/services/app/settings_view_model.h"
#include "core/data/services/app/telemetry_service.h"
#include "core/data/services/instruments/instruments_view_model.h"
#include "core/data/services/location/breadcrumb_data_service.h"
#include "core/data/services/location/location_platform.h"
#include "core/data/services/location/own_location_service.h"
#include "core/data/services/sharing/gpx_importer.h"
#include "core/l10n/app_localizations.h"
#include "core/ui/map/view_models/annotation_view_model.h"
#include "core/ui/map/view_models/disclaimer_view_model.h"
#include "core/ui/map/view_models/gpx_import_applier.h"
#include "core/ui/map/surface/great_circle_feature.h"
#include "core/ui/map/view_models/heads_up_display_view_model.h"
#include "core/ui/map/surface/map_surface.h"
#include "core/ui/map/view_models/map_view_model.h"
#include "core/ui/map/surface/particle_camera_state.h"
#include "core/ui/map/view_models/reticle_view_model.h"
#include "core/ui/map/view_models/route_view_model.h"
#include "core/ui/map/view_models/ais_view_model.h"
#include "core/ui/map/view_models/point_details_view_model.h"
#include "core/ui/navigation/vessel_map_builder.h"
#include "core/utils/app_lifecycle.h"
#include "core/utils/clock.h"

#include <QDebug>
#include <QFile>
#include <QPointer>
#include <QStringDecoder>

#include <QCoro/QCoroSignal>

#include <cmath>

namespace qf {

VesselFeed::~VesselFeed() = default;

namespace {

QCoro::Task<void> nothing() { co_return; }

// The AIS view model as the chart's vessel feed; the view model stays the state's.
class AisViewModelFeed final : public VesselFeed {
public:
    explicit AisViewModelFeed(AisViewModel &ais) : m_ais(ais) {}
    QList<VesselData> vesselList() const override { return m_ais.vesselList(); }
    std::optional<std::int64_t> selectedMmsi() const override { return m_ais.selectedMmsi(); }
    void selectVessel(std::int64_t mmsi) override { m_ais.selectVessel(mmsi); }
    void clearSelection() override { m_ais.clearSelection(); }
    Subscription listen(std::function<void()> onChange) override
    {
        // The view model is sender and context alike, so the connection ends with it at the
        // latest; the subscription can end it earlier. Every call adds a connection of its own and
        // replaces none.
        const auto c = QObject::connect(&m_ais, &AisViewModel::changed, &m_ais, std::move(onChange));
        return Subscription([c] { QObject::disconnect(c); });
    }

private:
    AisViewModel &m_ais;
};

}  // namespace

MainNavigationState::MainNavigationState(MainNavigationDeps deps, QObject *parent)
    : QObject(parent), m_deps(std::move(deps))
{
    if (!m_deps.storeReady) {
        // The default hands back the store without waiting. The lambda holds the store's address
        // and not this, since it is passed on to other objects below.
        KeyValueStore *store = &m_deps.store;
        m_deps.storeReady = [store]() -> QCoro::Task<KeyValueStore *> { co_return store; };
    }
    // 1. The return to the foreground.
    m_listeners << connect(&m_deps.lifecycle, &AppLifecycle::resumed, this, &MainNavigationState::onResumed);
    // 2-12. The chart-level objects, each made once, in this order.
    m_locationService = std::make_unique<OwnLocationService>(m_deps.locationPlatform, m_deps.clock);
    m_annotationViewModel = std::make_unique<AnnotationViewModel>(m_deps.store);
    AnnotationViewModel *points = m_annotationViewModel.get();
    auto experimental = [points] { return points->experimentalFeaturesEnabled(); };
    if (m_deps.makeInstruments)
        m_instrumentsViewModel = m_deps.makeInstruments(experimental, *m_locationService);
    else
        m_instrumentsViewModel =
            std::make_unique<InstrumentsViewModel>(experimental, *m_locationService, m_deps.store, m_deps.clock);
    // From now on the fused instrument fixes are the own position's only source.
    m_locationService->attachExternalSource(m_instrumentsViewModel->positions());
    m_breadcrumbService = std::make_unique<BreadcrumbDataService>(m_deps.store, m_deps.clock);
    m_reticleViewModel = std::make_unique<ReticleViewModel>(m_deps.clock);
    m_disclaimerViewModel = std::make_unique<DisclaimerViewModel>(m_deps.storeReady);
    m_disclaimerViewModel->feedVisibility(m_disclaimerVisible);
    m_hudViewModel = std::make_unique<HeadsUpDisplayViewModel>(*m_annotationViewModel, *m_locationService, m_deps.clock);
    m_pointDetailsViewModel = std::make_unique<PointDetailsViewModel>();
    OwnLocationService *location = m_locationService.get();
    m_pointDetailsViewModel->getPositionStream = [location] { return location->getPositionStream(); };
    m_pointDetailsViewModel->getCurrentPosition = [location] { return location->getCurrentPosition(); };
    m_pointDetailsViewModel->settingsViewModel = &m_deps.settings;
    auto pointName = [this](int n) { return defaultPointName(n); };
    m_routeViewModel =
        std::make_unique<RouteViewModel>(*m_annotationViewModel, pointName, m_deps.settings, m_deps.store, m_deps.clock);
    m_aisViewModel = std::make_unique<AisViewModel>(m_instrumentsViewModel->aisService(), m_deps.clock);
    m_vessels = std::make_unique<AisViewModelFeed>(*m_aisViewModel);
    m_mapViewModel = std::make_unique<MapViewModel>(MapViewModelArgs{
        *m_annotationViewModel,
        m_disclaimerVisible,
        pointName,
        m_deps.inFlightTileCount,
        [this](const QString &layerId, const QString &featureId) { onFeatureTap(layerId, featureId); },
        [this] { return onInitialView(); },
        [this] { return onMapLayersReady(); },
        [this] {
            // The feed may be absent: setVesselFeed() accepts null, and the destructor drops the
            // feed before the map view model.
            if (m_vessels)
                m_vessels->clearSelection();
        },
        [this] { startDetached(m_mapViewModel->pushBreadcrumbs(toTrackSegments(m_breadcrumbService->segments()))); },
        m_deps.tileServerPort,
        *m_reticleViewModel,
        *m_routeViewModel,
        m_deps.settings,
        m_deps.storeReady,
        m_deps.lifecycle,
        m_deps.clock,
    });
    // 13. The heads-up, vessel and marked-point listeners.
    m_listeners << connect(m_hudViewModel.get(), &HeadsUpDisplayViewModel::changed, this,
                           &MainNavigationState::onHudChanged);
    m_vesselListener = m_vessels->listen([this] { onAisVesselsChanged(); });
    m_listeners << connect(m_annotationViewModel.get(), &AnnotationViewModel::changed, this,
                           [this] { startDetached(updateNavigationPath()); });
    // 14. Team sharing.
    startDetached(bindSharing());
    // 15 is the screen's: the open-file intake calls importGpxPath.
    // 16-18.
    initializeBackgroundLocationMode();
    startDetached(initBreadcrumbs());
    startDetached(startLocationUpdates());
}

MainNavigationState::~MainNavigationState()
{
    // Set before anything is torn down: a QPointer to this object stays non-null until the QObject
    // base is destroyed, so a task resuming during this destructor would pass its self check.
    // startLocationUpdates() and updateNavigationPath() test this flag as well.
    m_tornDown = true;
    for (const auto &c : std::as_const(m_listeners))
        disconnect(c);
    m_listeners.clear();
    m_vesselListener.cancel();
    m_positionSubscription.cancel();
    m_locationService->dispose();
    m_hudViewModel->dispose();
    // Dependants go first: the feed refers to the AIS view model, which was built on the AIS
    // service of the instruments view model.
    m_vessels.reset();
    m_aisViewModel->dispose();
    m_aisViewModel.reset();
    m_instrumentsViewModel.reset();
    // The rest goes in reverse order of creation with the members; the map view model first,
    // so nothing it calls back into is gone before it.
    m_mapViewModel.reset();
}

void MainNavigationState::setVesselFeed(std::unique_ptr<VesselFeed> feed)
{
    // The old feed's subscription is ended while that feed still exists; the assignment below
    // destroys it.
    m_vesselListener.cancel();
    m_vessels = std::move(feed);
    if (m_vessels)
        m_vesselListener = m_vessels->listen([this] { onAisVesselsChanged(); });
    // Redraws at once instead of waiting for the new feed's first change; with a null feed this
    // pushes an empty vessel list.
    onAisVesselsChanged();
}

QString MainNavigationState::defaultPointName(int n) const
{
    if (m_deps.localizations)
        if (const AppLocalizations *texts = m_deps.localizations())
            return texts->pointDefaultName(n);
    return QStringLiteral("Point #") + QString::number(n);
}

void MainNavigationState::selectTab(int index)
{
    index = std::clamp(index, 0, kTabCount - 1);
    if (index == m_selectedIndex)
        return;
    m_selectedIndex = index;
    Q_EMIT changed();
}

void MainNavigationState::setSpeciesTransitionActive(bool active)
{
    if (active == m_speciesTransitionActive)
        return;
    m_speciesTransitionActive = active;
    Q_EMIT changed();
}

std::optional<double> MainNavigationState::chartHeading(const PositionFix &fix)
{
    // Negative, NaN and infinite values count as no heading, while 0, due north, is a real one: -1
    // gives an empty result, 0 gives 0.
    if (std::isfinite(fix.heading) && fix.heading >= 0)
        return fix.heading;
    return std::nullopt;
}

QCoro::Task<void> MainNavigationState::sleep(qint64 ms)
{
    // The timer lives in the coroutine frame, which keeps it until the wait is over. No member is
    // touched after that, so callers test their own pointer to the state before going on.
    auto timer = m_deps.clock.createTimer();
    timer->setSingleShot(true);
    timer->start(ms);
    co_await qCoro(timer.get(), &ClockTimer::timeout);
}

// ---- Sharing -----------------------------------------------------------------------------

QCoro::Task<void> MainNavigationState::bindSharing()
{
    QPointer<MainNavigationState> self(this);
    if (!m_deps.sharing.bind)
        co_return;
    co_await m_deps.sharing.bind(*m_annotationViewModel, *m_routeViewModel);
    // The first sync waits for the binding to finish. self is tested first, because m_deps can't
    // be read once the state is gone.
    if (!self || !m_deps.sharing.sync)
        co_return;
    startDetached(m_deps.sharing.sync());
}

void MainNavigationState::onResumed()
{
    const SharingHooks &s = m_deps.sharing;
    // These two run on every return to the foreground; the interval below holds back the sync
    // alone.
    startDetached(s.refreshEvents ? s.refreshEvents() : nothing());
    startDetached(s.applyRemoteMembershipChange ? s.applyRemoteMembershipChange() : nothing());
    const qint64 now = m_deps.clock.monotonicMs();
    // The first return passes because no time is stored yet. The clock is monotonic, so setting
    // the wall clock neither blocks nor hastens a sync.
    if (m_lastResumeSyncMs && now - *m_lastResumeSyncMs < kResumeSyncIntervalMs)
        return;
    m_lastResumeSyncMs = now;
    if (s.canShare && s.canShare() && s.sync)
        startDetached(s.sync());
}

// ---- Own position ------------------------------------------------------------------------

QCoro::Task<std::optional<PositionFix>> MainNavigationState::anyOwnPosition(const char *purpose)
{
    QPointer<MainNavigationState> self(this);
    // Three sources are tried in turn: the service's last position, a current fix, then the
    // platform's last known one. An empty result means that none of them had a position or that
    // the state went away during a wait.
    if (const auto &last = m_locationService->lastPosition())
        co_return last;
    std::optional<PositionFix> fix = co_await m_locationService->getCurrentPosition();
    if (!self)
        co_return std::nullopt;
    if (fix)
        co_return fix;
    LocationPlatform &platform = m_deps.locationPlatform;
    // A failed query counts as no position; the reason is logged when the caller gave a purpose,
    // and a null purpose keeps it quiet.
    try {
        fix = co_await platform.getLastKnownPosition();
    } catch (const std::exception &e) {
        if (purpose)
            qDebug().noquote() << QStringLiteral("Last known position query failed (%1): %2")
                                          .arg(QString::fromLatin1(purpose), QString::fromUtf8(e.what()));
        fix.reset();
    }
    co_return self ? fix : std::nullopt;
}

QCoro::Task<void> MainNavigationState::startLocationUpdates()
{
    QPointer<MainNavigationState> self(this);
    PositionStream stream = co_await m_locationService->getPositionStream();
    if (!self || m_tornDown)
        co_return;
    // Listening starts before the first position is asked for, so a fix arriving during that wait
    // isn't lost. The plain this is enough here, as the destructor cancels the subscription.
    m_positionSubscription = stream.listen([this](const PositionFix &fix) { onPositionFix(fix); });
    const std::optional<PositionFix> first = co_await anyOwnPosition("map puck");
    if (!self)
        co_return;
    if (!first)
        qDebug().noquote() << QStringLiteral("📍 No user location available for map puck");
    else
        pushPosition(*first);
}

void MainNavigationState::onPositionFix(const PositionFix &fix)
{
    pushPosition(fix);
    // The lines are kept up while the heads-up display is on; onHudChanged() clears them when it
    // goes off.
    if (m_hudViewModel->isEnabled()) {
        startDetached(updateNavigationPath());
        // Without a heading there is no course to project.
        if (!chartHeading(fix))
            m_courseEnd.reset();
        else
            m_courseEnd = OwnLocationService::computeCourseDestination(m_courseEnd, fix);
        // An empty course end, whether for lack of a heading or because none was computed, pushes
        // an empty line. Otherwise the line has two points, longitude first in both.
        if (!m_courseEnd)
            startDetached(m_mapViewModel->pushCourseLine(std::nullopt));
        else
            startDetached(m_mapViewModel->pushCourseLine(
                std::vector<LngLat>{{(*m_courseEnd)[0], (*m_courseEnd)[1]}, {fix.longitude, fix.latitude}}));
    }
    handleBreadcrumbUpdate(fix);
}

void MainNavigationState::pushPosition(const PositionFix &fix)
{
    m_mapViewModel->onUserLocationUpdated(chartHeading(fix), fix.longitude, fix.latitude);
    if (m_pendingInitialZoom) {
        // Cleared before the retry starts: more fixes can arrive while it waits, and they would
        // otherwise start further flights. retryInitialZoom() sets the flag again if it fails.
        m_pendingInitialZoom = false;
        startDetached(retryInitialZoom());
    }
}

QCoro::Task<void> MainNavigationState::retryInitialZoom()
{
    QPointer<MainNavigationState> self(this);
    const bool zoomed = co_await zoomToUserLocation();
    if (!self)
        co_return;
    if (zoomed)
        m_mapViewModel->markInitialZoomDone();
    else
        m_pendingInitialZoom = true;
}

QCoro::Task<bool> MainNavigationState::zoomToUserLocation()
{
    QPointer<MainNavigationState> self(this);
    std::optional<double> zoom;
    if (MapSurface *surface = m_mapViewModel->surface())
        zoom = co_await surface->getZoom();
    if (!self)
        co_return false;
    if (!zoom)
        zoom = m_mapViewModel->particleCamera().zoom();
    // Never zoom out to reach the own position.
    const double target = (std::isfinite(*zoom) && *zoom > kUserZoom) ? *zoom : kUserZoom;
    const std::optional<PositionFix> fix = co_await anyOwnPosition(nullptr);
    if (!self)
        co_return false;
    if (!fix) {
        qDebug().noquote() << QStringLiteral("Unable to zoom to user location: No position available.");
        co_return false;
    }
    m_mapViewModel->onUserLocationUpdated(chartHeading(*fix), fix->longitude, fix->latitude);
    co_await m_mapViewModel->zoomToLngLat(fix->longitude, fix->latitude, target, kUserZoomMs);
    co_return true;
}

QCoro::Task<void> MainNavigationState::onInitialView()
{
    QPointer<MainNavigationState> self(this);
    // With an annotation selected the camera stays where it is, and no zoom is put off for later.
    if (m_annotationViewModel->selectedAnnotation())
        co_return;
    const bool zoomed = co_await zoomToUserLocation();
    if (!self || zoomed)
        co_return;
    // No position yet: the flag makes pushPosition() try again at the next fix.
    m_pendingInitialZoom = true;
    m_mapViewModel->deferInitialZoom();
}

// ---- Track -------------------------------------------------------------------------------

void MainNavigationState::handleBreadcrumbUpdate(const PositionFix &fix)
{
    // The speed of the fix sets the interval; tryAddPoint() decides whether the point is taken,
    // and the whole track is pushed again when it is.
    const double interval = OwnLocationService::calculateBreadcrumbUpdateDelay(fix.speed);
    if (m_breadcrumbService->tryAddPoint(fix, interval))
        startDetached(m_mapViewModel->pushBreadcrumbs(toTrackSegments(m_breadcrumbService->segments())));
}

QCoro::Task<void> MainNavigationState::initBreadcrumbs()
{
    QPointer<MainNavigationState> self(this);
    co_await m_breadcrumbService->load();
    if (!self)
        co_return;
    co_await m_mapViewModel->pushBreadcrumbs(toTrackSegments(m_breadcrumbService->segments()));
}

QCoro::Task<void> MainNavigationState::onMapLayersReady()
{
    QPointer<MainNavigationState> self(this);
    // The stored track and the chart layers can become ready in either order. initBreadcrumbs()
    // pushes after the load and this after the layers, so the later of the two has both at hand.
    co_await m_mapViewModel->pushBreadcrumbs(toTrackSegments(m_breadcrumbService->segments()));
    // Vessel changes before the map was ready were passed over by onAisVesselsChanged(), so it is
    // run once more here.
    if (self)
        onAisVesselsChanged();
}

// ---- Background mode ---------------------------------------------------------------------

void MainNavigationState::initializeBackgroundLocationMode()
{
    if (m_deps.settings.backgroundLocationEnabled()) {
        startDetached(syncBackgroundMode());
        return;
    }
    // The stored settings finish loading after set-up: look once more at their next change.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(&m_deps.settings, &SettingsViewModel::changed, this, [this, connection] {
        disconnect(*connection);
        if (m_deps.settings.backgroundLocationEnabled())
            startDetached(syncBackgroundMode());
    });
    m_listeners << *connection;
}

QCoro::Task<void> MainNavigationState::syncBackgroundMode()
{
    QPointer<MainNavigationState> self(this);
    const bool on = co_await m_locationService->setBackgroundModeEnabled(true);
    // A refusal is written back to the settings, so they don't claim a mode that isn't running.
    if (self && !on)
        m_deps.settings.setBackgroundLocationEnabled(false);
}

// ---- Heads-up lines ----------------------------------------------------------------------

QCoro::Task<void> MainNavigationState::updateNavigationPath()
{
    QPointer<MainNavigationState> self(this);
    if (m_tornDown || !m_mapViewModel->isMapReady())
        co_return;
    const std::optional<MapAnnotation> &selected = m_annotationViewModel->selectedAnnotation();
    // Without the display or a selected point an empty value is pushed, which leaves no line on
    // the chart.
    if (!m_hudViewModel->isEnabled() || !selected) {
        co_await m_mapViewModel->pushNavigationLine(std::nullopt);
        co_return;
    }
    // Copied before the wait below: selected is a reference into the view model, and the selection
    // may change or vanish meanwhile.
    const double pointLat = selected->lat();
    const double pointLng = selected->lng();
    const std::optional<PositionFix> own = co_await anyOwnPosition(nullptr);
    // Tested again because the display may have been turned off or the point deselected during the
    // wait; without this an old line could reappear after it was cleared.
    if (!self || !own || !m_hudViewModel->isEnabled() || !m_annotationViewModel->selectedAnnotation())
        co_return;
    co_await m_mapViewModel->pushNavigationLine(
        generateGreatCircleFeature(pointLat, pointLng, own->latitude, own->longitude));
}

void MainNavigationState::onHudChanged()
{
    if (m_hudViewModel->isEnabled()) {
        startDetached(updateNavigationPath());
        return;
    }
    m_courseEnd.reset();
    startDetached(m_mapViewModel->pushCourseLine(std::nullopt));
    startDetached(m_mapViewModel->pushNavigationLine(std::nullopt));
    m_annotationViewModel->clearSelection();
}

// ---- Vessels -----------------------------------------------------------------------------

void MainNavigationState::onAisVesselsChanged()
{
    // The map view model is null early in the constructor and late in the destructor, and a chart
    // that isn't ready is left alone. Skipped updates are made good by onMapLayersReady().
    if (!m_mapViewModel || !m_mapViewModel->isMapReady())
        return;
    // One copy of the list feeds the drawn vessels, the selection and the feature targets, so the
    // three describe the same moment.
    const QList<VesselData> vessels = m_vessels ? m_vessels->vesselList() : QList<VesselData>{};
    VesselChartData data = buildVesselChartData(vessels);
    const auto selected = selectedVesselMmsi(vessels, m_vessels ? m_vessels->selectedMmsi() : std::nullopt);
    startDetached(m_mapViewModel->pushAisVessels(data.vessels, selected));
    m_mapViewModel->setFeatureTargets(std::move(data.targets));
}

void MainNavigationState::onFeatureTap(const QString &layerId, const QString &featureId)
{
    if (layerId != QLatin1String(kAisLayerId) || !m_vessels)
        return;
    bool ok = false;
    // Feature ids of this layer are MMSI numbers in text form: "123456789" selects that vessel,
    // and text that isn't a whole number is ignored.
    const qint64 mmsi = featureId.toLongLong(&ok);
    if (ok)
        m_vessels->selectVessel(mmsi);
}

// ---- GPX import --------------------------------------------------------------------------

QCoro::Task<void> MainNavigationState::importGpxPath(QString path)
{
    QPointer<MainNavigationState> self(this);
    // Read and parsed off the main thread from the file's bytes, so a large file never holds the
    // window and its declared encoding is honoured.
    const GpxImporter::FileResult read = co_await GpxImporter::readFile(path);
    // A failed read has no data and is logged, while an empty result ends quietly below. Either
    // way the open tab stays as it was.
    if (!read.data) {
        qDebug().noquote() << QStringLiteral("GPX import failed: ") + read.error;
        co_return;
    }
    if (!self || read.data->isEmpty())
        co_return;
    // The task is started detached, so no caller would see an exception; it is caught and logged
    // here.
    try {
        selectTab(0);
        GpxImportApplier::apply(*m_annotationViewModel, *read.data, *m_mapViewModel, *m_routeViewModel);
    } catch (const std::exception &e) {
        qDebug().noquote() << QStringLiteral("GPX import failed: ") + QString::fromUtf8(e.what());
    }
}

// ---- Species hand-off --------------------------------------------------------------------

QCoro::Task<void> MainNavigationState::handleSpeciesShowOnMap(SpeciesMapTransition transition)
{
    QPointer<MainNavigationState> self(this);
    m_mapViewModel->setLayer(QStringLiteral("Productivity"), fishIdName(transition.fishId));
    // Must come before changed(): the screen answers that signal by rebuilding the chart for the
    // new generation.
    m_mapViewModel->prepareSpeciesMapRemount();
    // Set directly and not through setSpeciesTransitionActive(), so that one signal announces both
    // the veil and the rebuilt chart.
    m_speciesTransitionActive = true;
    ++m_mapGeneration;
    Q_EMIT changed();
    // Gives the screen's veil time to close: its fade-in takes 160 ms, so after 170 ms it is at
    // full strength when the tab switches.
    co_await sleep(170);
    if (!self)
        co_return;
    selectTab(0);
    co_await m_mapViewModel->waitUntilMapReady();
    if (!self)
        co_return;
    // Both coordinates are needed to move the camera; without them the hand-off just shows the
    // layer.
    if (transition.lat && transition.lon) {
        // The page reads a duration of 0 as its default flight; 1 ms places the camera at once.
        co_await m_mapViewModel->zoomToLngLat(*transition.lon, *transition.lat, 0, 1);
        if (!self)
            co_return;
        co_await sleep(90);
        if (!self)
            co_return;
        // Not awaited: the flight is given 2200 ms, while the veil is told to lift about 60 ms
        // after it began, so the approach can be seen.
        startDetached(m_mapViewModel->zoomToLngLat(*transition.lon, *transition.lat, kUserZoom, 2200));
    }
    co_await sleep(60);
    if (self)
        setSpeciesTransitionActive(false);
}

}  // namespace qf
