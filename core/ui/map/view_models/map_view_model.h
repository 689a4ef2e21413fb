// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/content/date_picker_config.h"
#include "core/data/models/map_route.h"
#include "core/data/services/tiles/data_point_result.h"
#include "core/data/services/tiles/habitat_envelope.h"
#include "core/ui/map/surface/map_style_helper.h"
#include "core/ui/map/surface/native_map_controller.h"
#include "core/utils/rate_limiter.h"
#include "core/utils/value_notifier.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace qf {

class AnnotationViewModel;
class AppLifecycle;
class Clock;
class DataAvailabilityService;
class KeyValueStore;
class MapSurface;
class MapboxMapSurface;
class ParticleCameraState;
class RangeMaskViewModel;
class ReticleViewModel;
class RouteViewModel;
class SettingsViewModel;
struct RasterLayerSpec;

// A tappable feature that no GeoJSON hit test covers (the AIS vessels). Degrees.
struct MapFeatureTarget {
    QString id;
    QString layerId;
    double lat = 0;
    double lng = 0;
    friend bool operator==(const MapFeatureTarget &, const MapFeatureTarget &) = default;
};

enum class OpenMapPanel { datePicker, layerPicker, rangeMaskPicker };
QString toString(OpenMapPanel panel);  // "_OpenMapPanel.datePicker", ...

using AsyncAction = std::function<QCoro::Task<void>()>;
// (date window, data type, source) -> the newest date with data, or none.
using AvailabilityProbe =
    std::function<QCoro::Task<std::optional<QDateTime>>(DatePickerConfig, QString, std::optional<QString>)>;

// What MapViewModel is built from. The view models, notifiers, lifecycle and clock are not
// owned and must outlive it.
struct MapViewModelArgs {
    AnnotationViewModel &annotationViewModel;
    // Whether the first-launch disclaimer shows; the initial view waits while it does.
    ValueNotifier<bool> &disclaimerVisible;
    std::function<QString(int)> defaultPointName;
    ValueNotifier<int> &inFlightNotifier;
    std::function<void(const QString &layerId, const QString &featureId)> onFeatureTap;
    AsyncAction onInitialView;
    AsyncAction onMapReady;
    std::function<void()> onMapTap;
    std::function<void()> onSettingsChanged;
    ValueNotifier<std::optional<int>> &portNotifier;
    ReticleViewModel &reticleViewModel;
    RouteViewModel &routeViewModel;
    SettingsViewModel &settingsViewModel;
    // The store of range masks and habitat windows, once it can be used.
    std::function<QCoro::Task<KeyValueStore *>()> rangeMaskStore;
    AppLifecycle &lifecycle;
    Clock &clock;
    // Empty: a DataAvailabilityService on the proxy port, owned by the view model.
    AvailabilityProbe findMostRecentAvailable = {};
};

// The state and logic behind the chart: which data layer, source, date, overlays and range mask
// it shows, and what the chart page reports (ready, camera, hover, taps, idle). Drives the bound
// MapSurface, keeps the date inside the window that has data and hands the current view to the
// read-out. Emits changed() after every visible change; camera frames notify only when the pitch
// moved by more than 0.5 degree (frame consumers follow particleCamera()). Main thread only.
//
// Owns its RangeMaskViewModel, ParticleCameraState and availability probe; everything else it
// is handed stays its owner's.
class MapViewModel final : public QObject {
    Q_OBJECT
public:
    explicit MapViewModel(MapViewModelArgs args, QObject *parent = nullptr);
    ~MapViewModel() override;

    // The data types the layer picker never offers.
    static QStringList hiddenDataTypes();

    // State.
    const std::optional<QString> &selectedDataType() const { return m_selectedDataType; }
    const std::optional<QString> &selectedInstrument() const { return m_selectedInstrument; }
    const QDateTime &selectedDate() const { return m_selectedDate; }
    // Data type -> source of every active layer (the primary one and the overlays), in order.
    const QList<QPair<QString, QString>> &activeLayers() const { return m_activeLayers; }
    int dateVersion() const { return m_dateVersion; }
    const QString &proxyBaseUrl() const { return m_proxyBaseUrl; }
    double pitch() const { return m_pitch; }
    bool isMapReady() const { return m_isMapReady; }
    bool isCurrentsActive() const;
    DatePickerConfig datePickerConfig() const;
    bool isDatePickerOpen() const { return m_openPanel == OpenMapPanel::datePicker; }
    bool isLayerPickerOpen() const { return m_openPanel == OpenMapPanel::layerPicker; }
    bool isRangeMaskPickerOpen() const { return m_openPanel == OpenMapPanel::rangeMaskPicker; }
    int inFlightTileCount() const;
    const std::optional<QString> &reticleDataUrl() const { return m_reticleDataUrl; }

    // The range mask, as the pickers read it.
    bool rangeMaskEnabled() const;
    std::optional<double> rangeMaskMin() const;
    std::optional<double> rangeMaskMax() const;
    bool isDivergentRange() const;
    bool isLogarithmicRange() const;
    bool canUseRangeMask() const;
    ValueRange getRangeMaskBoundsForDataType() const;
    ValueRange getDefaultRangeForDataType() const;
    bool isProductivityHabitat() const;

    // Collaborators.
    // The clock the date window is read with; the date picker reads the same one.
    Clock &clock() const { return m_clock; }
    MapSurface *surface() const { return m_surface; }
    // Set by the surface when it binds, cleared (nullptr) before it goes away.
    void setSurface(MapSurface *surface) { m_surface = surface; }
    ParticleCameraState &particleCamera() const { return *m_particleCamera; }
    RangeMaskViewModel &rangeMaskViewModel() const { return *m_rangeMask; }
    AnnotationViewModel &annotationViewModel() const { return m_annotations; }
    ReticleViewModel &reticleViewModel() const { return m_reticle; }
    RouteViewModel &routeViewModel() const { return m_routes; }
    const QList<MapFeatureTarget> &featureTargets() const { return m_featureTargets; }
    void setFeatureTargets(QList<MapFeatureTarget> targets) { m_featureTargets = std::move(targets); }

    // Layers, dates and panels.
    void setLayer(std::optional<QString> dataType, std::optional<QString> instrument);
    void setDate(const QDateTime &date);
    void toggleOverlayInstrument(const QString &dataType, const QString &instrument);
    // Latitude first; the sources the layer picker offers for a data type at the own position.
    QStringList instrumentsForDataType(const QString &dataType, std::optional<double> latitude,
                                       std::optional<double> longitude) const;
    void setRangeMask(double min, double max);
    void setProductivityHabitat(const HabitatEnvelope &habitat);
    void resetProductivityHabitat();
    void toggleDatePickerDrawer();
    void toggleLayerPickerDrawer();
    void toggleRangeMaskPicker();
    void closeRangeMaskPicker();
    void didChangeAppLifecycleState(Qt::ApplicationState state);

    // Chart page reports.
    QCoro::Task<void> onDesktopMapReady();
    void onDesktopCameraChanged(double lng, double lat, double zoom, double bearing, double pitch, double swLng,
                                double swLat, double neLng, double neLat, bool overLand);
    void onDesktopHover(double x, double y, double lng, double lat, bool overLand);
    void onDesktopHoverEnded();
    void onDesktopMapIdle();
    void onDesktopOverlayHover(QPointF offset);
    QCoro::Task<void> handleMapTapAt(double lng, double lat);
    QCoro::Task<void> handleMapLongPressAt(double lng, double lat);

    // Camera. Guarded moves count as programmatic until they have settled.
    QCoro::Task<void> zoomToLngLat(double lng, double lat, double zoom, int durationMs = 2000);
    QCoro::Task<void> panToLngLat(double lng, double lat, int durationMs = 1000);
    QCoro::Task<void> zoomToRoute(MapRoute route);
    void finishRouteAndZoom();
    // Latitude first.
    void handleDeepLink(const QString &title, double lat, double lng);
    // Runs now when the initial view is done, else once the chart is ready in its place.
    void runWhenMapReady(AsyncAction action);
    QCoro::Task<void> waitUntilMapReady();
    void prepareSpeciesMapRemount();
    void markInitialZoomDone();
    void deferInitialZoom();
    void toggle3DMode();

    // GeoJSON pushes; dropped until the chart is ready.
    QCoro::Task<void> pushBreadcrumbs(const std::optional<TrackSegments> &segments);
    QCoro::Task<void> pushCourseLine(const std::optional<std::vector<LngLat>> &points);
    QCoro::Task<void> pushNavigationLine(const std::optional<OrderedJson> &feature);
    QCoro::Task<void> pushAisVessels(const OrderedJson::Array &vessels, std::optional<std::int64_t> selectedMmsi);
    void onUserLocationUpdated(std::optional<double> heading, double lng, double lat);
    void flushUserLocation();

    // Native map view reports (platforms with a native map SDK). The controller must stay
    // alive until onMapDisposed.
    void onMapCreated(NativeMapController &controller, const NativeWindowMetrics &metrics);
    void onMapDisposed(NativeMapController &controller);
    void onStyleLoaded();
    void onCameraChangeListener(const NativeCamera &state);
    void onMapIdle();
    QCoro::Task<void> handleMapTap(double lng, double lat);
    QCoro::Task<void> handleMapLongPress(double lng, double lat);
    void didChangeMetrics(const NativeWindowMetrics &metrics);
    NativeMapController *mapController() const { return m_mapController; }

Q_SIGNALS:
    void changed();

private:
    enum PendingPush : unsigned { pushPoints = 1, pushRoutes = 2, pushBuilderLine = 4 };

    void onPortChanged();
    void onRangeMaskChanged();
    QCoro::Task<void> refreshAvailability(bool userInitiated = false);
    void snapSelectedDate();
    void clampSelectedDate();
    // Every layer change of one event-loop turn becomes one update, run at the next turn.
    void requestMapLayerUpdate(bool replaceRasterImmediately = false);
    QCoro::Task<void> updateMapLayers(bool replaceRasterImmediately = false);
    QCoro::Task<void> applyDataLayers(MapSurface *surface, bool replaceRasterImmediately);
    QCoro::Task<void> ensureTerrainForLayer(MapSurface *surface);
    std::optional<QString> reticleDataUrlFor(const RasterLayerSpec &spec, const QString &source) const;
    std::optional<QString> contourUrlFor(const QString &dataType, const QString &source) const;
    void syncReticleDataUrl();
    void updateCurrentsParticleSource();
    std::optional<QString> activeSourceOf(const QString &dataType) const;
    void setActiveLayer(const QString &dataType, const QString &source);
    void animatePitchTo(double target);

    QString demUrlTemplate() const;
    void triggerReticleUpdate();
    void applyCameraInteractionSideEffects(double lat, double lng);
    bool shouldNotifyLiveMeasurementUi();
    void onMapBecameIdle();
    void onTileCountChanged();
    QCoro::Task<void> tryInitialViewAnimations();
    void beginProgrammaticMove();
    void endProgrammaticMove();
    // Drops the pending ready action and ends the move held for it.
    void abandonInitialView();
    QCoro::Task<void> flyToGuarded(double lng, double lat, std::optional<double> zoom, int durationMs);
    QCoro::Task<void> guardedMove(std::function<QCoro::Task<void>()> move, qint64 settleMs);
    // Clears the route selection and notifies, then the surface's zoom (the camera's last one when
    // the surface does not answer); none when the view model went meanwhile.
    QCoro::Task<std::optional<double>> deselectAndReadZoom(MapSurface *surface);
    std::optional<MapFeatureTarget> nearestFeatureTarget(double lng, double lat, double zoom) const;

    void onAnnotationsChanged();
    void onRoutesChanged();
    void updateRouteLayers();
    void schedulePush(unsigned what);
    void flushPendingPushes();
    void updateBuilderLine();
    QCoro::Task<void> flushBuilderLineUpdates();
    QCoro::Task<void> pushSourceData(QString sourceId, OrderedJson data);
    QCoro::Task<void> pushWhenReady(QString sourceId, OrderedJson data);
    QCoro::Task<void> sleep(qint64 ms);

    bool nativeMapReady() const { return m_mapController && m_isMapReady; }
    void attemptInitMap();
    QCoro::Task<void> initMap();
    QCoro::Task<void> updateAllSourceUrls();
    QCoro::Task<void> applyReportLayerVisibility();
    QCoro::Task<void> updateMapOrnamentSettings();
    QCoro::Task<void> readNativeCamera();
    void setProxyBaseUrlFromPort();
    void selectDefaultLayerIfNone();
    void restartInitialViewUnlessRemounted();

    AnnotationViewModel &m_annotations;
    ValueNotifier<bool> &m_disclaimerVisible;
    const std::function<QString(int)> m_defaultPointName;
    ValueNotifier<int> &m_inFlight;
    const std::function<void(const QString &, const QString &)> m_onFeatureTap;
    const AsyncAction m_onInitialView;
    const AsyncAction m_onMapReady;
    const std::function<void()> m_onMapTap;
    const std::function<void()> m_onSettingsChanged;
    ValueNotifier<std::optional<int>> &m_port;
    ReticleViewModel &m_reticle;
    RouteViewModel &m_routes;
    SettingsViewModel &m_settings;
    Clock &m_clock;

    std::unique_ptr<RangeMaskViewModel> m_rangeMask;
    std::unique_ptr<ParticleCameraState> m_particleCamera;
    std::unique_ptr<DataAvailabilityService> m_availabilityService;
    AvailabilityProbe m_findMostRecentAvailable;
    QList<MapFeatureTarget> m_featureTargets;

    std::optional<QString> m_selectedDataType;
    std::optional<QString> m_selectedInstrument;
    QDateTime m_selectedDate;
    QList<QPair<QString, QString>> m_activeLayers;
    std::optional<QDateTime> m_latestAvailableDate;
    bool m_awaitingFirstAvailability = true;
    int m_dateVersion = 0;
    std::optional<OpenMapPanel> m_openPanel;
    QString m_proxyBaseUrl;
    std::optional<QString> m_reticleDataUrl;
    MapSurface *m_surface = nullptr;
    bool m_isMapReady = false;
    double m_pitch = 0;
    bool m_pitchAnimating = false;
    std::uint64_t m_pitchGeneration = 0;

    std::optional<double> m_cameraLng, m_cameraLat, m_cameraZoom;
    bool m_cameraOverLand = false;
    bool m_isHovering = false;
    std::optional<double> m_hoverLng, m_hoverLat;
    bool m_hoverOverLand = false;
    std::optional<double> m_userLng, m_userLat, m_userHeading;
    bool m_initialZoomDone = false;
    AsyncAction m_pendingMapReadyAction;
    // A programmatic move is held for the initial view (or the pending action) until it runs
    // or is abandoned.
    bool m_initialViewMoveHeld = false;
    int m_programmaticMoveDepth = 0;
    bool m_mapIdle = false;
    bool m_remountPending = false;
    bool m_builderLineFlushing = false;
    bool m_builderLineDirty = false;
    unsigned m_pendingPushes = 0;
    bool m_layerUpdatePosted = false;
    bool m_layerUpdateReplaces = false;
    bool m_pushFlushPosted = false;
    std::optional<qint64> m_lastLiveMeasurementNotifyMs;

    // The native map path only.
    NativeMapController *m_mapController = nullptr;
    std::unique_ptr<MapboxMapSurface> m_nativeSurface;
    NativeWindowMetrics m_windowMetrics;
    bool m_styleLoaded = false;
    bool m_initInFlight = false;
    RateLimiter m_cameraRateLimiter;

    Subscription m_disclaimerSubscription;
    Subscription m_portSubscription;
    Subscription m_inFlightSubscription;
};

}  // namespace qf
