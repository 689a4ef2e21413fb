// SPDX-License-Identifier: GPL-3.0-or-later
// The map view model's handlers of a native map view: creation, style loading, the one
// initialisation, camera frames, gestures, ornaments and proxy restarts.
#include "core/ui/map/view_models/map_view_model.h"

#include "core/data/services/app/settings_view_model.h"
#include "core/ui/map/surface/map_basemap_config.h"
#include "core/ui/map/surface/mapbox_map_surface.h"
#include "core/ui/map/surface/native_base_map.h"
#include "core/ui/map/surface/particle_camera_state.h"
#include "core/ui/map/view_models/range_mask_view_model.h"
#include "core/ui/map/view_models/reticle_view_model.h"

#include <QDebug>
#include <QPointer>

namespace qf {

namespace {

// Brings a native map from creation to a working chart and keeps the view model in step with its
// camera. Creation and style loading both lead to attemptInitMap, which starts initMap only once a
// controller and a loaded style are both present, one run at a time. m_mapController,
// m_styleLoaded, m_isMapReady and m_initInFlight carry that state between the handlers. The
// coroutines suspend on native calls, during which the map can be disposed or replaced, so they
// hold the view model in a QPointer. Camera frames feed the particle camera directly, while pitch
// and visible bounds are read back at a limited rate.
constexpr qint64 kInitialViewDelayMs = 5000;

// One numbering of data raster generations for every native map of the process.
NativeDataLayerState &processDataLayerState()
{
    static NativeDataLayerState state;
    return state;
}

QString yesNo(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

}  // namespace

void MapViewModel::setProxyBaseUrlFromPort()
{
    // Without a port the previous base URL stays in place. With port 8080 the base ends in
    // ":8080/tiles", and the particle camera is given the same string.
    if (const auto port = m_port.value()) {
        m_proxyBaseUrl = QStringLiteral("http://127.0.0.1:") + QString::number(*port) + QStringLiteral("/tiles");
        m_particleCamera->setProxyBaseUrl(m_proxyBaseUrl);
    }
}

void MapViewModel::onMapCreated(NativeMapController &controller, const NativeWindowMetrics &metrics)
{
    m_mapController = &controller;
    // Must come before the surface is built, because the boot JSON passed to it is made from
    // m_proxyBaseUrl.
    setProxyBaseUrlFromPort();
    m_nativeSurface = std::make_unique<MapboxMapSurface>(controller, processDataLayerState(), m_clock,
                                                         MapBasemapConfig::toBootJson(m_proxyBaseUrl));
    m_surface = m_nativeSurface.get();
    // Readiness belongs to one map. Left true, m_styleLoaded would make onStyleLoaded ignore the
    // new map's report, and m_isMapReady would make attemptInitMap skip its setup.
    m_isMapReady = false;
    m_styleLoaded = false;
    restartInitialViewUnlessRemounted();
    m_windowMetrics = metrics;
    updateMapOrnamentSettings();
    attemptInitMap();
}

void MapViewModel::onMapDisposed(NativeMapController &controller)
{
    // A late dispose of an earlier controller must not tear down the map that has replaced it.
    if (m_mapController != &controller)
        return;
    m_reticle.forgetNativeMap(controller);
    // Compared while the native surface still exists, so that m_surface never points at a
    // destroyed object. A surface bound through setSurface is left alone.
    if (m_surface == m_nativeSurface.get())
        m_surface = nullptr;
    m_nativeSurface.reset();
    m_mapController = nullptr;
    m_isMapReady = false;
    m_styleLoaded = false;
}

void MapViewModel::onStyleLoaded()
{
    // Repeated style reports for the same map are dropped; onMapCreated and onMapDisposed arm this
    // again.
    if (m_styleLoaded)
        return;
    m_styleLoaded = true;
    attemptInitMap();
}

void MapViewModel::attemptInitMap()
{
    if (!m_mapController || !m_styleLoaded || m_isMapReady) {
        qDebug().noquote() << QStringLiteral("Waiting for init... Controller: ") + yesNo(m_mapController != nullptr)
                                  + QStringLiteral(", StyleLoaded: ") + yesNo(m_styleLoaded);
        return;
    }
    if (m_initInFlight) {
        qDebug().noquote() << QStringLiteral("Init already in flight, skipping duplicate _attemptInitMap.");
        return;
    }
    qDebug().noquote() << QStringLiteral("Controller and Style ready. Initializing Map...");
    m_initInFlight = true;
    // The coroutine takes the view model as a parameter, not as a capture: parameters are copied
    // into the coroutine frame, whereas captures live in the temporary lambda, which is gone after
    // the first suspension.
    [](QPointer<MapViewModel> self) -> QCoro::Task<void> {
        try {
            co_await self->initMap();
        } catch (...) {
            // Without this reset a failed setup would block later attempts, since attemptInitMap
            // returns while the flag is set.
            if (self)
                self->m_initInFlight = false;
            throw;
        }
        if (!self)
            co_return;
        self->m_initInFlight = false;
        // A map made while an earlier one was being set up was skipped: its turn now.
        if (self->m_mapController && self->m_styleLoaded && !self->m_isMapReady)
            self->attemptInitMap();
    }(this);
}

QCoro::Task<void> MapViewModel::initMap()
{
    NativeMapController *controller = m_mapController;
    if (!controller)
        co_return;
    QPointer<MapViewModel> self(this);
    setProxyBaseUrlFromPort();
    const QString base = m_proxyBaseUrl;
    const OrderedJson boot = MapBasemapConfig::toBootJson(base);
    co_await NativeBaseMap::setupBaseMap(*controller, base, boot, m_windowMetrics.devicePixelRatio);
    // The controller is compared as well as the view model: if the map was disposed or replaced
    // during the await, the old pointer may dangle and the state now belongs to another map.
    if (!self || m_mapController != controller)
        co_return;

    selectDefaultLayerIfNone();
    syncReticleDataUrl();
    // Set before the steps below because updateAllSourceUrls and applyReportLayerVisibility return
    // at once while nativeMapReady() is false.
    m_isMapReady = true;

    // Seeds the particle camera with the current view, so it has a position and bounds before the
    // first camera frame arrives.
    const NativeCamera camera = co_await controller->cameraState();
    if (!self || m_mapController != controller)
        co_return;
    m_particleCamera->update(camera.bearing.value_or(0), camera.lat.value_or(0), camera.lng.value_or(0),
                             camera.pitch.value_or(0), camera.zoom.value_or(0));
    const NativeBounds bounds = co_await controller->coordinateBoundsForCamera(camera);
    if (!self || m_mapController != controller)
        co_return;
    m_particleCamera->updateBounds(bounds.north, bounds.east, bounds.south, bounds.west);

    co_await updateAllSourceUrls();
    if (!self)
        co_return;
    onAnnotationsChanged();
    updateRouteLayers();
    co_await applyReportLayerVisibility();
    if (!self)
        co_return;
    // Not awaited, so the ready callback below does not wait for the availability lookup.
    refreshAvailability();
    // The callback is optional, and calling an empty std::function would throw.
    if (m_onMapReady)
        co_await m_onMapReady();
    if (!self)
        co_return;
    co_await sleep(kInitialViewDelayMs);
    if (self)
        tryInitialViewAnimations();
}

QCoro::Task<void> MapViewModel::updateAllSourceUrls()
{
    // The chart page is loaded afresh for a new port instead; this is the native map's way.
    if (!nativeMapReady())
        co_return;
    QPointer<MapViewModel> self(this);
    // Local copies live in the coroutine frame, so a port change during the await cannot alter the
    // values being applied.
    const QString base = m_proxyBaseUrl;
    const OrderedJson boot = MapBasemapConfig::toBootJson(base);
    co_await NativeBaseMap::updateProxyBaseUrl(*m_mapController, base, boot);
    if (self)
        co_await updateMapLayers();
}

QCoro::Task<void> MapViewModel::applyReportLayerVisibility()
{
    if (!nativeMapReady())
        co_return;
    // The setting says hidden and the call wants visible, hence the negation.
    co_await NativeBaseMap::setReportLayersVisible(*m_mapController, !m_settings.communityReportsHidden());
}

QCoro::Task<void> MapViewModel::updateMapOrnamentSettings()
{
    NativeMapController *controller = m_mapController;
    // Checks only for a controller, not for readiness, because onMapCreated calls this before the
    // map has been initialised.
    if (!controller)
        co_return;
    QPointer<MapViewModel> self(this);
    const NativeOrnaments ornaments = NativeBaseMap::ornamentsFor(m_windowMetrics, m_settings.distanceUnit());
    co_await controller->setOrnaments(ornaments);
    if (!self || m_mapController != controller)
        co_return;
    co_await controller->setZoomBounds(MapBasemapConfig::mapMinZoom, MapBasemapConfig::mapMaxZoom);
}

void MapViewModel::didChangeMetrics(const NativeWindowMetrics &metrics)
{
    // Stored even when the map is not ready: initMap takes the device pixel ratio from here.
    m_windowMetrics = metrics;
    if (nativeMapReady())
        updateMapOrnamentSettings();
}

void MapViewModel::onCameraChangeListener(const NativeCamera &state)
{
    m_mapIdle = false;
    if (!m_mapController)
        return;
    // A frame may omit values; a missing latitude, longitude or zoom keeps the last one known to
    // the particle camera.
    const double lat = state.lat.value_or(m_particleCamera->lat());
    const double lng = state.lng.value_or(m_particleCamera->lng());
    const double zoom = state.zoom.value_or(m_particleCamera->zoom());
    m_cameraLat = lat;
    m_cameraLng = lng;
    m_cameraZoom = zoom;
    m_particleCamera->update(state.bearing.value_or(0), lat, lng, state.pitch.value_or(0), zoom);
    applyCameraInteractionSideEffects(lat, lng);
    // During a pitch animation no read-back is started from here, so passing angles are not
    // written to m_pitch by it.
    if (!m_pitchAnimating) {
        m_cameraRateLimiter.run([this] { readNativeCamera(); });
        // Every frame: the read-out keeps the last one of a burst for when its interval ends.
        triggerReticleUpdate();
    }
}

QCoro::Task<void> MapViewModel::readNativeCamera()
{
    NativeMapController *controller = m_mapController;
    if (!controller)
        co_return;
    QPointer<MapViewModel> self(this);
    const NativeCamera camera = co_await controller->cameraState();
    if (!self || m_mapController != controller)
        co_return;
    m_pitch = camera.pitch.value_or(m_pitch);
    const NativeBounds bounds = co_await controller->coordinateBoundsForCamera(camera);
    if (!self || m_mapController != controller)
        co_return;
    // The bounds are stored before the signal, so listeners find pitch and bounds from the same
    // camera reading.
    m_particleCamera->updateBounds(bounds.north, bounds.east, bounds.south, bounds.west);
    Q_EMIT changed();
}

void MapViewModel::onMapIdle() { onMapBecameIdle(); }

// No long-press debounce here: the SDK reports one long press per gesture.
QCoro::Task<void> MapViewModel::handleMapTap(double lng, double lat) { co_await handleMapTapAt(lng, lat); }

QCoro::Task<void> MapViewModel::handleMapLongPress(double lng, double lat) { co_await handleMapLongPressAt(lng, lat); }

}  // namespace qf
