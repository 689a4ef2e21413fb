// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/models/vessel_data.h"
#include "core/data/services/location/position_fix.h"
#include "core/ui/info/species_map_transition.h"
#include "core/utils/value_notifier.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace qf {

class AisViewModel;
class AnnotationViewModel;
class AppLifecycle;
class AppLocalizations;
class BreadcrumbDataService;
class Clock;
class DisclaimerViewModel;
class HeadsUpDisplayViewModel;
class InstrumentsViewModel;
class KeyValueStore;
class LocationPlatform;
class MapViewModel;
class OwnLocationService;
class PointDetailsViewModel;
class ReticleViewModel;
class RouteViewModel;
class SettingsViewModel;

// What the chart-level screen asks of team sharing and the account. Each may be empty while
// no sharing service exists; an empty one does nothing (canShare answers false).
struct SharingHooks {
    // Installs the sharing hooks on both view models; completes once they are bound.
    std::function<QCoro::Task<void>(AnnotationViewModel &, RouteViewModel &)> bind;
    std::function<QCoro::Task<void>()> sync;
    std::function<bool()> canShare;
    std::function<QCoro::Task<void>()> refreshEvents;
    std::function<QCoro::Task<void>()> applyRemoteMembershipChange;
};

// The AIS vessels the chart shows, and which of them is selected. Filled by the instruments'
// vessel table; empty while no instruments run.
class VesselFeed {
public:
    virtual ~VesselFeed();
    virtual QList<VesselData> vesselList() const = 0;
    virtual std::optional<std::int64_t> selectedMmsi() const = 0;
    virtual void selectVessel(std::int64_t mmsi) = 0;
    virtual void clearSelection() = 0;
    // Called on every change of the table or the selection, until the subscription ends.
    [[nodiscard]] virtual Subscription listen(std::function<void()> onChange) = 0;
};

// The parts the chart-level state is built on; every reference outlives the state.
struct MainNavigationDeps {
    KeyValueStore &store;
    SettingsViewModel &settings;  // the root's one instance
    ValueNotifier<std::optional<int>> &tileServerPort;
    ValueNotifier<int> &inFlightTileCount;
    LocationPlatform &locationPlatform;
    AppLifecycle &lifecycle;
    Clock &clock;
    SharingHooks sharing = {};
    // The catalogue the screen reads, or null; used for default point titles.
    std::function<const AppLocalizations *()> localizations = {};
    // The store once it can be used (first-launch disclaimer, range masks); empty: store at once.
    std::function<QCoro::Task<KeyValueStore *>()> storeReady = {};
    // Makes the instruments given the experimental-features question and the location service;
    // empty: the standard instruments on the store and the clock.
    std::function<std::unique_ptr<InstrumentsViewModel>(std::function<bool()>, OwnLocationService &)>
        makeInstruments = {};
};

// The chart-level state of the main screen: it creates and owns every view model and service
// that lives at the level of the chart, wires them to each other and to MapViewModel, and
// carries the own position, the track, the heads-up lines and the AIS vessels onto the chart.
// It also holds the screen's tab, veil and chart generation, which changed() reports.
//
// Everything it starts without awaiting checks after each wait that the state still exists.
// Destruction unregisters every listener first, disposes the location service and the vessel
// feed, then frees the rest in the reverse order of creation. Main thread only.
class MainNavigationState final : public QObject {
    Q_OBJECT
public:
    static constexpr double kUserZoom = 8.7;
    static constexpr int kUserZoomMs = 2500;
    static constexpr qint64 kResumeSyncIntervalMs = 30'000;
    static constexpr int kTabCount = 4;

    explicit MainNavigationState(MainNavigationDeps deps, QObject *parent = nullptr);
    ~MainNavigationState() override;

    // The objects this state provides to the screens below it.
    OwnLocationService &locationService() const { return *m_locationService; }
    AnnotationViewModel &annotationViewModel() const { return *m_annotationViewModel; }
    InstrumentsViewModel &instrumentsViewModel() const { return *m_instrumentsViewModel; }
    BreadcrumbDataService &breadcrumbService() const { return *m_breadcrumbService; }
    ReticleViewModel &reticleViewModel() const { return *m_reticleViewModel; }
    DisclaimerViewModel &disclaimerViewModel() const { return *m_disclaimerViewModel; }
    HeadsUpDisplayViewModel &hudViewModel() const { return *m_hudViewModel; }
    PointDetailsViewModel &pointDetailsViewModel() const { return *m_pointDetailsViewModel; }
    AisViewModel &aisViewModel() const { return *m_aisViewModel; }
    RouteViewModel &routeViewModel() const { return *m_routeViewModel; }
    MapViewModel &mapViewModel() const { return *m_mapViewModel; }
    SettingsViewModel &settings() const { return m_deps.settings; }
    ValueNotifier<int> &inFlightTileCount() const { return m_deps.inFlightTileCount; }
    VesselFeed *vesselFeed() const { return m_vessels.get(); }

    // Hands another vessel table to the chart from now on (the instruments' one at set-up).
    void setVesselFeed(std::unique_ptr<VesselFeed> feed);

    // Screen state.
    int selectedIndex() const { return m_selectedIndex; }
    void selectTab(int index);
    bool speciesTransitionActive() const { return m_speciesTransitionActive; }
    int mapGeneration() const { return m_mapGeneration; }

    // "Point #n" in the screen's language.
    QString defaultPointName(int n) const;

    // Reads, parses and applies one GPX file; failures become the debug line only.
    QCoro::Task<void> importGpxPath(QString path);
    QCoro::Task<void> handleSpeciesShowOnMap(SpeciesMapTransition transition);
    // The application came back to the foreground.
    void onResumed();

    // The heading the chart is given for a fix: none unless finite and not negative.
    static std::optional<double> chartHeading(const PositionFix &fix);

Q_SIGNALS:
    // The tab, the veil or the chart generation changed.
    void changed();

private:
    // Set-up steps and the handlers of the own position, track, heads-up and vessels.
    void assignOnce(bool &assigned);
    QCoro::Task<void> bindSharing();
    QCoro::Task<void> startLocationUpdates();
    void onPositionFix(const PositionFix &fix);
    void pushPosition(const PositionFix &fix);
    QCoro::Task<void> retryInitialZoom();
    QCoro::Task<bool> zoomToUserLocation();
    QCoro::Task<std::optional<PositionFix>> anyOwnPosition(const char *purpose);
    void handleBreadcrumbUpdate(const PositionFix &fix);
    QCoro::Task<void> initBreadcrumbs();
    void initializeBackgroundLocationMode();
    QCoro::Task<void> syncBackgroundMode();
    QCoro::Task<void> updateNavigationPath();
    void onHudChanged();
    void onAisVesselsChanged();
    QCoro::Task<void> onInitialView();
    QCoro::Task<void> onMapLayersReady();
    void onFeatureTap(const QString &layerId, const QString &featureId);
    QCoro::Task<void> sleep(qint64 ms);
    void setSpeciesTransitionActive(bool active);

    MainNavigationDeps m_deps;

    int m_selectedIndex = 0;
    bool m_speciesTransitionActive = false;
    int m_mapGeneration = 0;
    std::optional<std::array<double, 2>> m_courseEnd;
    bool m_pendingInitialZoom = false;
    std::optional<qint64> m_lastResumeSyncMs;  // monotonic

    // In creation order; destroyed in reverse.
    std::unique_ptr<OwnLocationService> m_locationService;
    std::unique_ptr<AnnotationViewModel> m_annotationViewModel;
    std::unique_ptr<InstrumentsViewModel> m_instrumentsViewModel;
    std::unique_ptr<BreadcrumbDataService> m_breadcrumbService;
    std::unique_ptr<ReticleViewModel> m_reticleViewModel;
    ValueNotifier<bool> m_disclaimerVisible{false};
    std::unique_ptr<DisclaimerViewModel> m_disclaimerViewModel;
    std::unique_ptr<HeadsUpDisplayViewModel> m_hudViewModel;
    std::unique_ptr<PointDetailsViewModel> m_pointDetailsViewModel;
    std::unique_ptr<RouteViewModel> m_routeViewModel;
    std::unique_ptr<AisViewModel> m_aisViewModel;
    std::unique_ptr<VesselFeed> m_vessels;
    std::unique_ptr<MapViewModel> m_mapViewModel;

    QList<QMetaObject::Connection> m_listeners;
    Subscription m_vesselListener;
    Subscription m_positionSubscription;
    bool m_tornDown = false;
};

}  // namespace qf
