// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/view_models/map_view_model.h"

#include "core/data/content/app_constants.h"
#include "core/data/services/app/settings_view_model.h"
#include "core/data/services/tiles/data_availability_service.h"
#include "core/data/services/tiles/raster_layer_catalogue.h"
#include "core/data/services/tiles/tile_registries.h"
#include "core/data/services/tiles/uint16_tile_colorizer.h"
#include "core/ui/map/view_models/annotation_view_model.h"
#include "core/ui/map/surface/map_surface.h"
#include "core/ui/map/surface/mapbox_map_surface.h"
#include "core/ui/map/surface/particle_camera_state.h"
#include "core/ui/map/view_models/range_mask_view_model.h"
#include "core/ui/map/view_models/reticle_view_model.h"
#include "core/ui/map/view_models/route_view_model.h"
#include "core/utils/app_lifecycle.h"
#include "core/utils/clock.h"

#include <QCoro/QCoroSignal>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace qf {

namespace {

// Connects the chart surface with the selected layer, date, marked points and routes. Changes to
// layer, date or range are gathered by requestMapLayerUpdate and sent by updateMapLayers; point
// and route changes are gathered by schedulePush. The page reports readiness, camera, hover and
// idleness back, which drives the reticle, route measuring and the one initial view. Moves made by
// the program are counted so that they are not taken for the user's. Coroutines check after an
// await that the view model, and where it matters the surface, is still the same.
const QString kCurrents = QStringLiteral("Currents");
const QString kDefaultDataType = QStringLiteral("SST");
const QString kDefaultSource = QStringLiteral("NASA/JPL Composite");
constexpr qint64 kDayMs = 24LL * 3600 * 1000;
// Seven hours, 25,200,000 ms: how far snapSelectedDate steps back from the present for layers with
// steps shorter than a day.
constexpr qint64 kHourlySnapBackMs = 7LL * 3600 * 1000;
constexpr int kPitchDurationMs = 400;
// Has to exceed kPitchDurationMs, so that camera reports from the end of the tilt are still
// ignored; the margin is 100 ms.
constexpr int kPitchSettleMs = 500;
constexpr double kPitched = 75;

// 150 / zoom^4 degrees: the snap radius of taps, long presses and marked points.
double snapRadius(double zoom) { return 150 / std::pow(zoom, 4); }

// Tells applyDataLayers whether contours outside the chosen range should stay. An unknown
// colouring id gives a null pointer, both casts then fail and the answer is false.
bool saturatesOutOfRange(const RasterLayerSpec &spec)
{
    if (spec.kind == RasterLayerKind::passThrough)
        return false;
    const TileColorizer *c = kTileColorizers.find(spec.colouringId);
    if (const auto *u = dynamic_cast<const Uint16TileColorizer *>(c))
        return u->saturatedOutOfRange();
    return dynamic_cast<const CurrentVelocityTileColorizer *>(c) != nullptr;
}

// Builds a Mapbox filter expression with both ends included: for 10 to 20 it is ["all", [">=",
// ["get", "value"], 10], ["<=", ["get", "value"], 20]], so contours at exactly 10 and 20 stay.
OrderedJson rangeFilter(const ValueRange &r)
{
    const auto value = [] { return OrderedJson::array({QStringLiteral("get"), QStringLiteral("value")}); };
    return OrderedJson::array({QStringLiteral("all"), OrderedJson::array({QStringLiteral(">="), value(), r.min}),
                               OrderedJson::array({QStringLiteral("<="), value(), r.max})});
}

// "Dive Visibility" becomes "dive-visibility".
QString overlayId(const QString &dataType) { return dataType.toLower().replace(QLatin1Char(' '), QLatin1Char('-')); }

// Keeps a detached action's callable alive for as long as its coroutine runs.
QCoro::Task<void> runDetached(AsyncAction action) { co_await action(); }

}  // namespace

QString toString(OpenMapPanel panel)
{
    switch (panel) {
    case OpenMapPanel::datePicker:
        return QStringLiteral("_OpenMapPanel.datePicker");
    case OpenMapPanel::layerPicker:
        return QStringLiteral("_OpenMapPanel.layerPicker");
    case OpenMapPanel::rangeMaskPicker:
        return QStringLiteral("_OpenMapPanel.rangeMaskPicker");
    }
    return {};
}

QStringList MapViewModel::hiddenDataTypes() { return {QStringLiteral("Dive Visibility")}; }

MapViewModel::MapViewModel(MapViewModelArgs args, QObject *parent)
    : QObject(parent), m_annotations(args.annotationViewModel), m_disclaimerVisible(args.disclaimerVisible),
      m_defaultPointName(std::move(args.defaultPointName)), m_inFlight(args.inFlightNotifier),
      m_onFeatureTap(std::move(args.onFeatureTap)), m_onInitialView(std::move(args.onInitialView)),
      m_onMapReady(std::move(args.onMapReady)), m_onMapTap(std::move(args.onMapTap)),
      m_onSettingsChanged(std::move(args.onSettingsChanged)), m_port(args.portNotifier),
      m_reticle(args.reticleViewModel), m_routes(args.routeViewModel), m_settings(args.settingsViewModel),
      m_clock(args.clock),
      m_rangeMask(std::make_unique<RangeMaskViewModel>(std::move(args.rangeMaskStore), args.clock)),
      m_particleCamera(std::make_unique<ParticleCameraState>()),
      m_findMostRecentAvailable(std::move(args.findMostRecentAvailable)),
      m_cameraRateLimiter(std::chrono::milliseconds(100), args.clock)
{
    // No layer is chosen yet, so this is the end of the range for an empty type and source; the
    // first availability answer may replace it.
    m_selectedDate = datePickerConfig().rangeEnd(m_clock);

    // The built-in service is created only when the caller passed no lookup. Its port is read on
    // each call, so a proxy that restarts on another port is followed.
    if (!m_findMostRecentAvailable) {
        m_availabilityService = std::make_unique<DataAvailabilityService>(
            [port = &m_port] { return port->value(); }, m_clock);
        m_findMostRecentAvailable = [s = m_availabilityService.get()](DatePickerConfig config, QString type,
                                                                      std::optional<QString> source) {
            return s->findMostRecentAvailable(std::move(config), std::move(type), std::move(source));
        };
    }

    connect(&m_annotations, &AnnotationViewModel::changed, this, &MapViewModel::onAnnotationsChanged);
    connect(&m_routes, &RouteViewModel::changed, this, &MapViewModel::onRoutesChanged);
    connect(&m_settings, &SettingsViewModel::changed, this, [this] {
        if (m_onSettingsChanged)
            m_onSettingsChanged();
        if (nativeMapReady()) {
            updateMapOrnamentSettings();
            applyReportLayerVisibility();
        }
    });
    m_disclaimerSubscription = m_disclaimerVisible.addListener([this](const bool &) { tryInitialViewAnimations(); });
    connect(m_rangeMask.get(), &RangeMaskViewModel::changed, this, &MapViewModel::onRangeMaskChanged);
    m_portSubscription = m_port.addListener([this](const std::optional<int> &) { onPortChanged(); });
    // A listener hears later changes only, so a port that is already known is taken up here.
    onPortChanged();
    m_inFlightSubscription = m_inFlight.addListener([this](const int &) { onTileCountChanged(); });

    // The camera events of the first load are not the user's.
    beginProgrammaticMove();
    // Records that one program move is being held open. tryInitialViewAnimations takes it over, or
    // abandonInitialView releases it, so the count stays balanced.
    m_initialViewMoveHeld = true;

    connect(&args.lifecycle, &AppLifecycle::stateChanged, this, &MapViewModel::didChangeAppLifecycleState);
}

// Listeners go with their subscriptions and connections; the view models handed in stay intact.
MapViewModel::~MapViewModel() = default;

// ---- State -------------------------------------------------------------------------------

bool MapViewModel::isCurrentsActive() const { return activeSourceOf(kCurrents).has_value(); }

DatePickerConfig MapViewModel::datePickerConfig() const
{
    const DatePickerConfig config = AppConstants::dateConfigFor(m_selectedDataType.value_or(QString()),
                                                                m_selectedInstrument.value_or(QString()));
    // A found date replaces the configured end of the range, so snapping and clamping never go
    // past the newest data known to exist.
    return m_latestAvailableDate ? config.withRangeEnd(*m_latestAvailableDate) : config;
}

int MapViewModel::inFlightTileCount() const { return m_inFlight.value(); }
bool MapViewModel::rangeMaskEnabled() const { return m_rangeMask->enabled(); }
std::optional<double> MapViewModel::rangeMaskMin() const { return m_rangeMask->min(); }
std::optional<double> MapViewModel::rangeMaskMax() const { return m_rangeMask->max(); }
bool MapViewModel::isDivergentRange() const { return m_rangeMask->isDivergent(); }
bool MapViewModel::isLogarithmicRange() const { return m_rangeMask->isLogarithmic(); }
bool MapViewModel::canUseRangeMask() const { return m_rangeMask->canUse(); }
ValueRange MapViewModel::getRangeMaskBoundsForDataType() const { return m_rangeMask->bounds(); }
ValueRange MapViewModel::getDefaultRangeForDataType() const { return m_rangeMask->defaultRange(); }
bool MapViewModel::isProductivityHabitat() const { return m_rangeMask->isProductivityHabitat(); }

std::optional<QString> MapViewModel::activeSourceOf(const QString &dataType) const
{
    for (const auto &[type, source] : m_activeLayers) {
        if (type == dataType)
            return source;
    }
    return std::nullopt;
}

// Holds one source per data type. Replacing in place keeps the layer's position in the list, and
// so its order among the overlay contours.
void MapViewModel::setActiveLayer(const QString &dataType, const QString &source)
{
    for (auto &entry : m_activeLayers) {
        if (entry.first == dataType) {
            entry.second = source;
            return;
        }
    }
    m_activeLayers.append({dataType, source});
}

// ---- Layers, dates and panels ------------------------------------------------------------

void MapViewModel::onPortChanged()
{
    // Tile URLs contain the port, so the base URL is renewed before the source URLs are rebuilt.
    // When the port is lost the old URLs stay and listeners are merely told.
    if (m_port.value()) {
        setProxyBaseUrlFromPort();
        refreshAvailability();
        updateAllSourceUrls();
    }
    Q_EMIT changed();
}

void MapViewModel::onRangeMaskChanged()
{
    // Before the map is ready nothing needs sending: onDesktopMapReady applies all layers itself.
    if (m_isMapReady)
        requestMapLayerUpdate();
    Q_EMIT changed();
}

void MapViewModel::setLayer(std::optional<QString> dataType, std::optional<QString> instrument)
{
    // A source means nothing without its data type, so it is dropped before the comparison;
    // clearing twice is then recognised as no change.
    if (!dataType)
        instrument.reset();
    if (dataType == m_selectedDataType && instrument == m_selectedInstrument)
        return;
    const bool typeChanged = dataType != m_selectedDataType;
    m_selectedDataType = dataType;
    m_selectedInstrument = instrument;

    // Overlays never survive a layer change.
    m_activeLayers.clear();
    // The main layer is listed among the active ones too; applyDataLayers draws its contours only
    // while it is there.
    if (dataType && instrument)
        m_activeLayers.append({*dataType, *instrument});

    if (typeChanged)
        m_rangeMask->setDataLayer(dataType, instrument);
    else if (instrument)
        m_rangeMask->setInstrument(*instrument);

    // That date belonged to the previous layer. Left in place it would limit the range used by the
    // two calls below.
    m_latestAvailableDate.reset();
    snapSelectedDate();
    clampSelectedDate();
    // The range mask's own notification above asks too; both become one update.
    requestMapLayerUpdate(true);
    Q_EMIT changed();
    if (dataType)
        refreshAvailability(true);
}

void MapViewModel::snapSelectedDate()
{
    const DatePickerConfig config = datePickerConfig();
    // Layers with steps of a day or more keep the selected date. Shorter steps restart from seven
    // hours before now: at 15:20 the slot nearest to 08:20 is chosen.
    const QDateTime base = config.step().count() >= kDayMs ? m_selectedDate
                                                           : m_clock.now().addMSecs(-kHourlySnapBackMs);
    m_selectedDate = config.slotAt(config.indexOfNearest(base, m_clock), m_clock);
}

void MapViewModel::clampSelectedDate()
{
    // Reads the configuration again on each call, so a newest date that has just arrived takes
    // effect. A date inside the range is left untouched.
    const DatePickerConfig config = datePickerConfig();
    const QDateTime start = config.rangeStart(m_clock);
    const QDateTime end = config.rangeEnd(m_clock);
    if (m_selectedDate < start)
        m_selectedDate = start;
    else if (m_selectedDate > end)
        m_selectedDate = end;
}

void MapViewModel::setDate(const QDateTime &date)
{
    if (date == m_selectedDate)
        return;
    // Stored as given, neither snapped nor clamped; a later refreshAvailability may still pull it
    // into the range.
    m_selectedDate = date;
    requestMapLayerUpdate();
    Q_EMIT changed();
}

void MapViewModel::toggleOverlayInstrument(const QString &dataType, const QString &instrument)
{
    // Choosing the active source again switches the type off, another source replaces it. For the
    // main layer's own type only the contours go, as the raster follows the selected source.
    if (activeSourceOf(dataType) == instrument)
        m_activeLayers.removeIf([&](const auto &entry) { return entry.first == dataType; });
    else
        setActiveLayer(dataType, instrument);
    requestMapLayerUpdate();
    Q_EMIT changed();
}

QStringList MapViewModel::instrumentsForDataType(const QString &dataType, std::optional<double> latitude,
                                                 std::optional<double> longitude) const
{
    const DataLayer *layer = AppConstants::dataLayer(dataType);
    if (!layer)
        return {};
    QStringList sources = layer->sourceLabels();
    // The smoothed variants of these two types are offered only while the experimental features
    // are on.
    if (!m_annotations.experimentalFeaturesEnabled()
        && (dataType == QLatin1String("SST") || dataType == QLatin1String("Chl")))
        sources.removeAll(QStringLiteral("Smoothed"));
    // Geostationary sources that do not cover the position are hidden unless the user wants them
    // all. A position of exactly 0, 0 is treated as not known, so nothing is filtered then.
    if (!m_settings.displayGeoOutsideRange() && latitude && longitude && !(*latitude == 0 && *longitude == 0)) {
        sources.removeIf([&](const QString &s) {
            return AppConstants::isGeostationary(s) && !AppConstants::isInGoesRange(s, *longitude, *latitude);
        });
    }
    return sources;
}

void MapViewModel::setRangeMask(double min, double max) { m_rangeMask->setRange(min, max); }
void MapViewModel::setProductivityHabitat(const HabitatEnvelope &habitat) { m_rangeMask->setHabitat(habitat); }
void MapViewModel::resetProductivityHabitat() { m_rangeMask->resetHabitat(); }

void MapViewModel::toggleDatePickerDrawer()
{
    // One variable holds the open panel, so opening this one closes another and two can never be
    // open together.
    m_openPanel = isDatePickerOpen() ? std::nullopt : std::optional(OpenMapPanel::datePicker);
    Q_EMIT changed();
}

void MapViewModel::toggleLayerPickerDrawer()
{
    m_openPanel = isLayerPickerOpen() ? std::nullopt : std::optional(OpenMapPanel::layerPicker);
    Q_EMIT changed();
}

void MapViewModel::toggleRangeMaskPicker()
{
    m_openPanel = isRangeMaskPickerOpen() ? std::nullopt : std::optional(OpenMapPanel::rangeMaskPicker);
    Q_EMIT changed();
}

void MapViewModel::closeRangeMaskPicker()
{
    // Leaves a different open panel alone, which a plain reset would close.
    if (!isRangeMaskPickerOpen())
        return;
    m_openPanel.reset();
    Q_EMIT changed();
}

void MapViewModel::didChangeAppLifecycleState(Qt::ApplicationState state)
{
    // New data may have been published while the application was in the background.
    if (state == Qt::ApplicationActive)
        refreshAvailability();
}

QCoro::Task<void> MapViewModel::refreshAvailability(bool userInitiated)
{
    // Dropped before the search, so the configured range applies until an answer comes, and for
    // good if none does.
    m_latestAvailableDate.reset();
    if (!m_selectedDataType || !m_selectedInstrument)
        co_return;
    const QString type = *m_selectedDataType;
    const QString source = *m_selectedInstrument;
    QPointer<MapViewModel> self(this);
    // Arguments as named values: temporaries inside a co_await expression are miscompiled by g++ 12.
    const DatePickerConfig config = AppConstants::dateConfigFor(type, source);
    const std::optional<QString> sourceArg = source;
    const std::optional<QDateTime> found = co_await m_findMostRecentAvailable(config, type, sourceArg);
    // The user may have chosen another layer during the search; this answer would then put the
    // wrong end on its range.
    if (!self || m_selectedDataType != type || m_selectedInstrument != source)
        co_return;
    m_latestAvailableDate = found;
    // The first date found in a session moves the selection to the newest data. Later answers only
    // limit it, so a date the user picked survives a refresh.
    if (m_awaitingFirstAvailability && found) {
        m_awaitingFirstAvailability = false;
        m_selectedDate = *found;
    }
    // Read after the jump above, so that only a correction by clamping counts. A correction after
    // a user's layer choice raises the date version; one from a background refresh does not.
    const QDateTime before = m_selectedDate;
    clampSelectedDate();
    if (userInitiated && m_selectedDate != before)
        ++m_dateVersion;
    requestMapLayerUpdate();
    Q_EMIT changed();
}

// ---- Applying layers to the surface ------------------------------------------------------

void MapViewModel::requestMapLayerUpdate(bool replaceRasterImmediately)
{
    // The flag is sticky: if one of several requests in a turn wants an immediate replacement, the
    // combined update does it.
    m_layerUpdateReplaces = m_layerUpdateReplaces || replaceRasterImmediately;
    if (m_layerUpdatePosted)
        return;
    m_layerUpdatePosted = true;
    QTimer::singleShot(0, this, [this] {
        // A direct call to updateMapLayers in the meantime has served the request and cleared the
        // flag, so this one is skipped.
        if (m_layerUpdatePosted)
            updateMapLayers();
    });
}

QCoro::Task<void> MapViewModel::updateMapLayers(bool replaceRasterImmediately)
{
    // Runs for every request made so far, so one still posted has nothing left to do.
    replaceRasterImmediately = replaceRasterImmediately || std::exchange(m_layerUpdateReplaces, false);
    m_layerUpdatePosted = false;
    QPointer<MapViewModel> self(this);
    // The surface this run works for. Comparing against it after each await stops the run from
    // going on with a surface that has been replaced.
    MapSurface *const surface = m_surface;
    // A surface that went away (or was replaced) mid-run gets everything again when it is ready.
    const auto stillBound = [&] { return self && m_surface == surface; };
    if (!surface) {
        // Without a surface there is nothing to draw, but the reticle can still sample, so its URL
        // must match the selection.
        syncReticleDataUrl();
    } else {
        co_await applyDataLayers(surface, replaceRasterImmediately);
        if (!stillBound())
            co_return;
    }
    // Must come before currentsUrl() is read below, or the surface would get the address for the
    // previous date or source.
    updateCurrentsParticleSource();
    if (surface) {
        std::optional<QString> currents;
        if (isCurrentsActive())
            currents = m_particleCamera->currentsUrl();
        co_await surface->setCurrents(currents);
        if (!stillBound())
            co_return;
        co_await ensureTerrainForLayer(surface);
        if (!stillBound())
            co_return;
    }
    triggerReticleUpdate();
    Q_EMIT changed();
}

QCoro::Task<void> MapViewModel::applyDataLayers(MapSurface *surface, bool replaceRasterImmediately)
{
    QPointer<MapViewModel> self(this);
    const std::optional<QString> base = m_proxyBaseUrl.isEmpty() ? std::nullopt : std::optional(m_proxyBaseUrl);
    const std::optional<QString> type = m_selectedDataType;
    const std::optional<QString> source = m_selectedInstrument;
    const QDateTime date = m_selectedDate;

    // Stays null without a proxy address, type or source. The raster is then cleared rather than
    // left showing a layer that is no longer selected.
    const RasterLayerSpec *spec = base && type && source ? specFor(*type, source) : nullptr;
    if (!spec) {
        m_reticleDataUrl.reset();
        co_await surface->clearDataRaster();
    } else {
        const std::optional<HabitatEnvelope> habitat =
            m_rangeMask->isProductivityHabitat() ? m_rangeMask->habitat() : std::nullopt;
        const QString display = spec->mapboxDisplayUrl(date, *source, *base, m_rangeMask->activeRange(),
                                                       habitat ? &*habitat : nullptr);
        const bool passThrough = spec->kind == RasterLayerKind::passThrough;
        co_await surface->setDataRaster(display, spec->rasterMaxZoom, replaceRasterImmediately,
                                        passThrough && spec->isTrueColor, passThrough && spec->isClarity);
        if (!self)
            co_return;
        // Set once the surface has taken the raster, so the reticle does not switch to the new
        // layer's data ahead of the chart.
        m_reticleDataUrl = reticleDataUrlFor(*spec, *source);
    }
    if (!self || m_surface != surface)
        co_return;

    std::optional<QString> contourUrl;
    std::optional<OrderedJson> filter;
    // The contours can be switched off through toggleOverlayInstrument while the raster stays. An
    // empty URL is then passed on, so that contours drawn before are not left behind.
    if (base && type && source && activeSourceOf(*type) == *source) {
        contourUrl = contourUrlFor(*type, *source);
        const auto range = m_rangeMask->activeRange();
        // A colouring that saturates still paints values beyond the range, so the contours there
        // are kept to match it.
        if (range && !(spec && saturatesOutOfRange(*spec)))
            filter = rangeFilter(*range);
    }
    co_await surface->setDataContours(contourUrl, filter);
    if (!self || m_surface != surface)
        co_return;

    QList<OverlayContour> overlays;
    if (base) {
        for (const auto &[overlayType, overlaySource] : m_activeLayers) {
            // Currents are drawn as particles, and the main layer's contours were sent above;
            // either would otherwise be drawn twice.
            if (overlayType == kCurrents || (overlayType == type && overlaySource == source))
                continue;
            if (auto url = contourUrlFor(overlayType, overlaySource))
                overlays.append({overlayId(overlayType), *url});
        }
    }
    // Sent even when empty, so that overlays switched off since the last run disappear.
    co_await surface->setOverlayContours(overlays);
}

// Gives the address from which the reticle reads values, which can differ from what the chart
// displays. Layers coloured on the CPU carry the colouring id as a decode parameter, those
// coloured on the GPU use the proxied PNG as it is, and pass-through layers use their own override
// or the spec's reticle address.
std::optional<QString> MapViewModel::reticleDataUrlFor(const RasterLayerSpec &spec, const QString &source) const
{
    const QString upstream = spec.backendDataUrl(m_selectedDate, source);
    switch (spec.kind) {
    case RasterLayerKind::cpuColorized:
        return proxyWrapPng(m_proxyBaseUrl, upstream) + QStringLiteral("&decode=") + spec.colouringId;
    case RasterLayerKind::gpuColorized:
        return proxyWrapPng(m_proxyBaseUrl, upstream);
    case RasterLayerKind::passThrough:
        break;
    }
    if (spec.reticleUrlOverride) {
        const auto habitat = m_rangeMask->activeHabitat();
        UrlOverrideArgs args;
        args.date = m_selectedDate;
        args.instrument = source;
        args.proxyBaseUrl = m_proxyBaseUrl;
        // Points into the local above, so it is valid only during the call below and must not be
        // kept by the override.
        args.habitat = habitat ? &*habitat : nullptr;
        return (*spec.reticleUrlOverride)(args);
    }
    return spec.reticleProxyUrl(m_selectedDate, source, m_proxyBaseUrl);
}

std::optional<QString> MapViewModel::contourUrlFor(const QString &dataType, const QString &source) const
{
    const RasterLayerSpec *spec = specFor(dataType, source);
    if (!spec || !spec->backendContourUrl)
        return std::nullopt;
    const QString upstream = (*spec->backendContourUrl)(m_selectedDate, source);
    // A layer may have a contour builder and still none for this date or source; an empty address
    // must not be wrapped into a proxy request that looks valid.
    if (upstream.isEmpty())
        return std::nullopt;
    // The GPU-coloured layers' contours come straight from their own service.
    if (spec->kind == RasterLayerKind::gpuColorized)
        return upstream;
    return proxyWrapPbf(m_proxyBaseUrl, upstream);
}

void MapViewModel::syncReticleDataUrl()
{
    const RasterLayerSpec *spec = m_selectedDataType && m_selectedInstrument && !m_proxyBaseUrl.isEmpty()
        ? specFor(*m_selectedDataType, m_selectedInstrument)
        : nullptr;
    // Reset when no layer can be resolved, so the reticle does not go on sampling the previous
    // one.
    m_reticleDataUrl = spec ? reticleDataUrlFor(*spec, *m_selectedInstrument) : std::nullopt;
}

void MapViewModel::updateCurrentsParticleSource()
{
    const auto source = activeSourceOf(kCurrents);
    m_particleCamera->setCurrentsUrl(source ? std::optional(currentsVelocityBackendUrl(m_selectedDate, *source))
                                            : std::nullopt);
}

// Currents are shown on a flat chart: terrain and tilting go off while they are active and come
// back when they are not. A chart already tilted by more than one degree is also laid flat.
QCoro::Task<void> MapViewModel::ensureTerrainForLayer(MapSurface *surface)
{
    QPointer<MapViewModel> self(this);
    const bool currents = isCurrentsActive();
    co_await surface->setTerrain(!currents);
    if (!self || m_surface != surface)
        co_return;
    co_await surface->setPitchEnabled(!currents);
    if (!self || m_surface != surface || !currents || m_pitch <= 1)
        co_return;
    // Called before the surface starts to tilt, so the camera reports of the animation do not
    // overwrite the target pitch.
    animatePitchTo(0);
    co_await surface->setPitch(kPitchDurationMs, 0);
}

// A pitch change made by the program: camera pitches are ignored until it has settled.
void MapViewModel::animatePitchTo(double target)
{
    m_pitchAnimating = true;
    m_pitch = target;
    Q_EMIT changed();
    // Numbers the changes so that only the last one ends the settling. With two toggles 200 ms
    // apart, the first timer fires at 500 ms and finds a newer number; the second ends it at 700
    // ms.
    const std::uint64_t generation = ++m_pitchGeneration;
    // The lambda captures nothing and takes its values as parameters, because parameters are
    // copied into the coroutine frame while captures would die with the temporary lambda at the
    // first suspension.
    [](QPointer<MapViewModel> self, std::uint64_t generation) -> QCoro::Task<void> {
        co_await self->sleep(kPitchSettleMs);
        // Only the latest change ends the settling.
        if (!self || self->m_pitchGeneration != generation)
            co_return;
        self->m_pitchAnimating = false;
        self->triggerReticleUpdate();
    }(this, generation);
}

void MapViewModel::toggle3DMode()
{
    // Currents need the flat chart that ensureTerrainForLayer sets up, so tilting is refused while
    // they are active.
    if (isCurrentsActive() || !m_surface)
        return;
    const double target = m_pitch > 1 ? 0 : kPitched;
    animatePitchTo(target);
    m_surface->setPitch(kPitchDurationMs, target);
}

QCoro::Task<void> MapViewModel::sleep(qint64 ms)
{
    // The timer belongs to the coroutine frame and no member is used after the wait, so the view
    // model may go meanwhile. Callers have to check their own guard afterwards.
    auto timer = m_clock.createTimer();
    timer->setSingleShot(true);
    timer->start(ms);
    co_await qCoro(timer.get(), &ClockTimer::timeout);
}

// ---- Chart page reports ------------------------------------------------------------------

// A chart rebuilt for the species hand-over keeps the camera it was given.
void MapViewModel::restartInitialViewUnlessRemounted()
{
    if (m_remountPending) {
        m_remountPending = false;
        // Counts the initial view as done for the rebuilt chart, then drops a pending action and
        // gives back its held move.
        m_initialZoomDone = true;
        abandonInitialView();
    } else {
        m_initialZoomDone = false;
    }
}

void MapViewModel::selectDefaultLayerIfNone()
{
    // The two halves are filled separately, so a choice made before the chart was ready is kept.
    if (!m_selectedDataType)
        m_selectedDataType = kDefaultDataType;
    if (!m_selectedInstrument)
        m_selectedInstrument = kDefaultSource;
    setActiveLayer(*m_selectedDataType, *m_selectedInstrument);
    m_rangeMask->setDataLayer(m_selectedDataType, m_selectedInstrument);
}

QCoro::Task<void> MapViewModel::onDesktopMapReady()
{
    QPointer<MapViewModel> self(this);
    setProxyBaseUrlFromPort();
    m_styleLoaded = true;
    selectDefaultLayerIfNone();
    // Setting the layer notifies listeners synchronously, and one of them may have destroyed this
    // object.
    if (!self)
        co_return;
    syncReticleDataUrl();
    updateCurrentsParticleSource();

    // Set before the pushes below, which do nothing while the map is not ready.
    m_isMapReady = true;
    // A page rebuilt for a new proxy port or a dead renderer keeps the user's view: the initial
    // view runs once per session.
    if (m_remountPending)
        restartInitialViewUnlessRemounted();
    m_mapIdle = true;

    // Sends the points and routes afresh, as a new page has none and changes made before it was
    // ready were not pushed.
    onAnnotationsChanged();
    updateRouteLayers();
    co_await updateMapLayers();
    if (!self)
        co_return;
    if (m_onMapReady)
        co_await m_onMapReady();
    if (!self)
        co_return;
    // Started after the layers and the ready hook, so its answer leads to a second update instead
    // of delaying the first display.
    refreshAvailability();
    tryInitialViewAnimations();
    triggerReticleUpdate();
}

void MapViewModel::onDesktopCameraChanged(double lng, double lat, double zoom, double bearing, double pitch,
                                          double swLng, double swLat, double neLng, double neLat, bool overLand)
{
    m_cameraLng = lng;
    m_cameraLat = lat;
    m_cameraZoom = zoom;
    m_cameraOverLand = overLand;
    // A moving camera is not idle; the tile counter cannot start the initial view until the page
    // reports rest again.
    m_mapIdle = false;
    m_particleCamera->update(bearing, lat, lng, pitch, zoom);
    m_particleCamera->updateBounds(neLat, neLng, swLat, swLng);
    applyCameraInteractionSideEffects(lat, lng);
    // During a tilt made by the program the reports pass through intermediate angles, while
    // m_pitch already holds the target.
    if (!m_pitchAnimating) {
        const bool moved = std::abs(pitch - m_pitch) > 0.5;
        m_pitch = pitch;
        // Steps of half a degree or less are stored without a notification, which spares listeners
        // a refresh on camera reports that barely tilt.
        if (moved)
            Q_EMIT changed();
    }
    // While the pointer is over the chart the reticle follows it, so a camera move must not pull
    // the sample to the centre.
    if (!m_isHovering)
        triggerReticleUpdate();
}

void MapViewModel::applyCameraInteractionSideEffects(double lat, double lng)
{
    // A pan by the user closes the route details; the program's own moves do not.
    if (m_programmaticMoveDepth < 1 && m_routes.isDetailsVisible())
        m_routes.clearSelection();
    if (m_routes.buildMode() != BuildMode::none) {
        // While hovering, the measurement ends at the pointer and onDesktopHover supplies that
        // position instead.
        if (!m_isHovering)
            m_routes.onCameraMove(shouldNotifyLiveMeasurementUi(), lat, lng);
        updateBuilderLine();
    }
}

// Limits live measurement notifications to one in 100 ms, shared by camera and hover: calls at 0,
// 60 and 100 ms give true, false and true. The route still gets each position; only the
// notification is held back. The monotonic clock keeps this right when the system time is changed.
bool MapViewModel::shouldNotifyLiveMeasurementUi()
{
    const qint64 now = m_clock.monotonicMs();
    if (m_lastLiveMeasurementNotifyMs && now - *m_lastLiveMeasurementNotifyMs < 100)
        return false;
    m_lastLiveMeasurementNotifyMs = now;
    return true;
}

void MapViewModel::onDesktopHover(double x, double y, double lng, double lat, bool overLand)
{
    m_isHovering = true;
    m_hoverLng = lng;
    m_hoverLat = lat;
    m_hoverOverLand = overLand;
    m_reticle.cursorPosition.setValue(QPointF(x, y));
    if (m_routes.buildMode() != BuildMode::none) {
        m_routes.onCameraMove(shouldNotifyLiveMeasurementUi(), lat, lng);
        updateBuilderLine();
    }
    // The sample needs a zoom, which is unknown until the first camera report.
    if (m_cameraZoom)
        m_reticle.onCameraMoveAt(m_selectedDataType, m_selectedInstrument, m_reticleDataUrl, demUrlTemplate(),
                                 overLand, lat, lng, *m_cameraZoom);
}

void MapViewModel::onDesktopHoverEnded()
{
    if (!m_isHovering)
        return;
    m_isHovering = false;
    // Cleared so that an old pointer position cannot be mistaken for a current one; the next
    // reticle update uses the camera centre again.
    m_hoverLng.reset();
    m_hoverLat.reset();
    m_hoverOverLand = false;
}

void MapViewModel::onDesktopOverlayHover(QPointF offset)
{
    m_reticle.cursorPosition.setValue(offset);
    if (m_surface)
        m_surface->hoverAtScreen(offset.x(), offset.y());
}

QString MapViewModel::demUrlTemplate() const
{
    return m_proxyBaseUrl + QStringLiteral("/{z}/{x}/{y}.png?url=") + MapStyleHelper::terrainTileTemplate();
}

void MapViewModel::triggerReticleUpdate()
{
    // A native map is asked for its centre and the land under it when the sample runs.
    if (m_mapController && !m_isHovering) {
        // A controller may exist before its map can be asked, so nothing is sampled until then.
        // The return keeps a native map from falling through to the camera reports below.
        if (m_isMapReady)
            m_reticle.onCameraMove(m_selectedDataType, m_selectedInstrument, *m_mapController, m_reticleDataUrl,
                                   demUrlTemplate());
        return;
    }
    if (!m_cameraZoom)
        return;
    // Position and land flag are both taken from the pointer or both from the centre, never mixed.
    const auto lat = m_isHovering ? m_hoverLat : m_cameraLat;
    const auto lng = m_isHovering ? m_hoverLng : m_cameraLng;
    const bool overLand = m_isHovering ? m_hoverOverLand : m_cameraOverLand;
    if (lat && lng)
        m_reticle.onCameraMoveAt(m_selectedDataType, m_selectedInstrument, m_reticleDataUrl, demUrlTemplate(),
                                 overLand, *lat, *lng, *m_cameraZoom);
}

void MapViewModel::onDesktopMapIdle() { onMapBecameIdle(); }

void MapViewModel::onMapBecameIdle()
{
    // Idleness and the last tile can come in either order; onTileCountChanged covers the case
    // where the tiles finish later.
    m_mapIdle = true;
    if (inFlightTileCount() == 0)
        tryInitialViewAnimations();
}

void MapViewModel::onTileCountChanged()
{
    if (m_mapIdle && inFlightTileCount() == 0)
        tryInitialViewAnimations();
}

QCoro::Task<void> MapViewModel::tryInitialViewAnimations()
{
    // Called from several events, so it checks again for itself. While the disclaimer shows it
    // does nothing, and the listener on the disclaimer's visibility calls it once more.
    if (!m_isMapReady || m_initialZoomDone || m_disclaimerVisible.value())
        co_return;
    // Set before the first await, so that another event arriving during the animation cannot start
    // it a second time.
    m_initialZoomDone = true;
    // A local of this frame, so the callable outlives its own coroutine.
    const AsyncAction action = m_pendingMapReadyAction ? std::exchange(m_pendingMapReadyAction, {}) : m_onInitialView;
    // Takes over the move held since construction or since runWhenMapReady, or begins one if none
    // is held. Either way exactly one move is open here, to be ended once below.
    if (!std::exchange(m_initialViewMoveHeld, false))
        beginProgrammaticMove();
    QPointer<MapViewModel> self(this);
    try {
        if (action)
            co_await action();
    } catch (...) {
        if (self)
            endProgrammaticMove();
        // The count is put right first and the failure still reaches the caller; otherwise later
        // pans by the user would keep counting as the program's.
        throw;
    }
    if (self)
        endProgrammaticMove();
}

void MapViewModel::beginProgrammaticMove() { ++m_programmaticMoveDepth; }

void MapViewModel::endProgrammaticMove()
{
    // An end without a matching begin is ignored, so the count cannot go below zero.
    if (m_programmaticMoveDepth == 0)
        return;
    if (--m_programmaticMoveDepth > 0)
        return;
    // Runs when the outermost move ends: a route being built is measured once more from where the
    // camera came to rest.
    if (m_routes.buildMode() != BuildMode::none && m_cameraLat && m_cameraLng) {
        m_routes.onCameraMove(false, *m_cameraLat, *m_cameraLng);
        updateBuilderLine();
    }
}

void MapViewModel::abandonInitialView()
{
    m_pendingMapReadyAction = {};
    // Only a move that is actually held is given back, so calling this twice does no harm to the
    // count.
    if (std::exchange(m_initialViewMoveHeld, false))
        endProgrammaticMove();
}

// ---- Camera ------------------------------------------------------------------------------

QCoro::Task<void> MapViewModel::flyToGuarded(double lng, double lat, std::optional<double> zoom, int durationMs)
{
    MapSurface *const surface = m_surface;
    if (!surface)
        co_return;
    std::function<QCoro::Task<void>()> fly = [=] { return surface->flyTo(lng, lat, zoom, durationMs); };
    // The extra 200 ms cover camera reports that arrive late; without them the tail of the flight
    // would look like a pan by the user and close the route details.
    co_await guardedMove(std::move(fly), durationMs + 200);
}

// Counts as the program's move from before the call until settleMs after it has answered; a
// failure ends it at once and goes on to the caller.
QCoro::Task<void> MapViewModel::guardedMove(std::function<QCoro::Task<void>()> move, qint64 settleMs)
{
    // The callable is a by-value parameter and so lives in this frame until the move has answered,
    // even when the caller does not wait.
    QPointer<MapViewModel> self(this);
    beginProgrammaticMove();
    try {
        co_await move();
    } catch (...) {
        if (self)
            endProgrammaticMove();
        throw;
    }
    if (!self)
        co_return;
    co_await sleep(settleMs);
    if (self)
        endProgrammaticMove();
}

QCoro::Task<void> MapViewModel::zoomToLngLat(double lng, double lat, double zoom, int durationMs)
{
    return flyToGuarded(lng, lat, zoom, durationMs);
}

QCoro::Task<void> MapViewModel::panToLngLat(double lng, double lat, int durationMs)
{
    return flyToGuarded(lng, lat, std::nullopt, durationMs);
}

QCoro::Task<void> MapViewModel::zoomToRoute(MapRoute route)
{
    MapSurface *const surface = m_surface;
    if (!surface)
        co_return;
    // Seeded by the first waypoint found: longitudes 10 and -5 give west 10, then -5, and east 10
    // throughout.
    std::optional<double> west, east, south, north;
    for (const QString &id : route.waypointIds) {
        const MapAnnotation *p = m_annotations.annotations().find(id);
        // Waypoints whose point no longer exists are skipped. If none is left there is no box and
        // the camera stays where it is.
        if (!p)
            continue;
        west = std::min(west.value_or(p->lng()), p->lng());
        east = std::max(east.value_or(p->lng()), p->lng());
        south = std::min(south.value_or(p->lat()), p->lat());
        north = std::max(north.value_or(p->lat()), p->lat());
    }
    if (!west)
        co_return;
    const ValueRange lngs{*west, *east}, lats{*south, *north};
    std::function<QCoro::Task<void>()> fit = [=] {
        return surface->fitBounds(800, lngs.min, lats.min, lngs.max, lats.max);
    };
    // The settling time is the 800 ms of the flight plus the same 200 ms margin that flyToGuarded
    // uses.
    co_await guardedMove(std::move(fit), 1000);
}

void MapViewModel::finishRouteAndZoom()
{
    // Read before finishRoute, which may end the active route. If no route is selected afterwards,
    // the chart at least moves to that one waypoint.
    std::optional<QString> single;
    if (const auto active = m_routes.activeRoute(); active && active->waypointIds.size() == 1)
        single = active->waypointIds.front();
    m_routes.finishRoute();
    if (const auto selected = m_routes.selectedRoute()) {
        zoomToRoute(*selected);
        return;
    }
    if (single) {
        if (const MapAnnotation *p = m_annotations.annotations().find(*single))
            panToLngLat(p->lng(), p->lat(), 400);
    }
}

void MapViewModel::handleDeepLink(const QString &title, double lat, double lng)
{
    AnnotationViewModel::PointRequest request;
    // No zoom is given, so the link does not snap to a neighbour. A point already stored at the
    // position keeps its own title.
    request.title = title;
    const auto point = m_annotations.getOrCreateAnnotationAtPoint({lng, lat}, request);
    if (!point)
        return;
    m_annotations.selectAndShowSheet(*point);
    QPointer<MapViewModel> self(this);
    // The outer lambda carries the values until the map is ready and hands them to the inner
    // coroutine as parameters, so they outlast the stored action. The chart then flies to zoom 10
    // in two seconds.
    runWhenMapReady([self, lng, lat] {
        return [](QPointer<MapViewModel> self, double lng, double lat) -> QCoro::Task<void> {
            co_await self->sleep(100);
            if (self)
                co_await self->zoomToLngLat(lng, lat, 10, 2000);
        }(self, lng, lat);
    });
}

void MapViewModel::runWhenMapReady(AsyncAction action)
{
    // Once the initial view is over nothing would pick up a pending action, so it starts at once.
    if (m_initialZoomDone) {
        runDetached(std::move(action));
        return;
    }
    // Replaces an earlier pending action and this start's initial view.
    m_pendingMapReadyAction = std::move(action);
    // Begins a move only if none is held; replacing one pending action by another must not raise
    // the count twice.
    if (!std::exchange(m_initialViewMoveHeld, true))
        beginProgrammaticMove();
}

QCoro::Task<void> MapViewModel::waitUntilMapReady()
{
    QPointer<MapViewModel> self(this);
    // Polls every 40 ms for at most eight seconds. It returns in the same way on success and on
    // timeout, so callers must check for themselves whether the map is ready.
    const qint64 deadline = m_clock.monotonicMs() + 8000;
    while (self && !(m_isMapReady && m_surface) && m_clock.monotonicMs() < deadline)
        co_await sleep(40);
}

void MapViewModel::prepareSpeciesMapRemount()
{
    // Dropping the surface also stops layer updates that are suspended on it, as they compare it
    // after each await.
    m_surface = nullptr;
    m_isMapReady = false;
    abandonInitialView();
    m_remountPending = true;
    // Nothing may start the initial view between now and the rebuilt chart; m_remountPending then
    // tells onDesktopMapReady to keep it that way.
    m_initialZoomDone = true;
}

void MapViewModel::markInitialZoomDone()
{
    m_initialZoomDone = true;
    abandonInitialView();
}

// Lets a later idle or tile event run the initial view.
void MapViewModel::deferInitialZoom() { m_initialZoomDone = false; }

// The chart's zoom, else the last reported one, else the camera snapshot's.
QCoro::Task<std::optional<double>> MapViewModel::deselectAndReadZoom(MapSurface *surface)
{
    QPointer<MapViewModel> self(this);
    m_routes.clearSelection();
    Q_EMIT changed();
    const std::optional<double> reported = co_await surface->getZoom();
    // None therefore means that the view model has gone, not that the zoom is unknown; callers
    // just stop.
    if (!self)
        co_return std::nullopt;
    co_return reported ? *reported : m_cameraZoom.value_or(m_particleCamera->zoom());
}

std::optional<MapFeatureTarget> MapViewModel::nearestFeatureTarget(double lng, double lat, double zoom) const
{
    // The same rule as for marked points: nothing below zoom 3, then the nearest target strictly
    // inside the snap radius, the earlier one on a tie.
    if (zoom < 3 || m_featureTargets.isEmpty())
        return std::nullopt;
    const double radius = snapRadius(zoom);
    std::optional<MapFeatureTarget> best;
    double bestDistance = radius;
    for (const MapFeatureTarget &t : m_featureTargets) {
        const double d = std::hypot(lng - t.lng, lat - t.lat);
        if (d < bestDistance) {
            best = t;
            bestDistance = d;
        }
    }
    return best;
}

QCoro::Task<void> MapViewModel::handleMapTapAt(double lng, double lat)
{
    MapSurface *const surface = m_surface;
    if (!surface)
        co_return;
    // While a route is being built a tap finishes it and does nothing else, so it cannot select a
    // point by accident.
    if (m_routes.buildMode() != BuildMode::none) {
        finishRouteAndZoom();
        co_return;
    }
    QPointer<MapViewModel> self(this);
    // Needs no notification of its own, since deselectAndReadZoom emits changed() before it first
    // suspends.
    m_openPanel.reset();
    const std::optional<double> readZoom = co_await deselectAndReadZoom(surface);
    if (!readZoom)
        co_return;
    const double zoom = *readZoom;

    // The order decides what a tap on overlapping things means: a marked point first, then a
    // route, then a feature of another layer.
    if (const auto point = m_annotations.findNearestAnnotation({lng, lat}, zoom)) {
        if (m_onMapTap)
            m_onMapTap();
        m_annotations.selectAndShowSheet(*point);
        const MapAnnotation hit = *point;
        // Zooms in to at least 6 but never out: from zoom 4 it goes to 6, from zoom 9 it stays at
        // 9.
        co_await zoomToLngLat(hit.lng(), hit.lat(), std::max(zoom, 6.0), 500);
        co_return;
    }
    if (m_annotations.selectedAnnotation() || m_annotations.isSheetVisible())
        m_annotations.dismissSheetAnimated();

    // Read again rather than reusing the local, as the surface may have been replaced while the
    // zoom was being read.
    if (m_surface) {
        const std::optional<QString> routeId = co_await m_surface->queryRouteAt(lng, lat);
        if (!self)
            co_return;
        if (const MapRoute *route = routeId ? m_routes.routes().find(*routeId) : nullptr) {
            // A copy, because the hook and the selection below could change the route table that
            // the pointer refers into.
            const MapRoute tapped = *route;
            if (m_onMapTap)
                m_onMapTap();
            m_routes.selectRouteAndShowDetails(tapped);
            zoomToRoute(tapped);
            co_return;
        }
    }

    const auto target = nearestFeatureTarget(lng, lat, zoom);
    if (m_onMapTap)
        m_onMapTap();
    // The tap hook above has run even if nothing was hit, so a tap on open water is reported too.
    if (target) {
        if (m_onFeatureTap)
            m_onFeatureTap(target->layerId, target->id);
        co_await zoomToLngLat(target->lng, target->lat, std::max(zoom, 6.0), 500);
    }
}

QCoro::Task<void> MapViewModel::handleMapLongPressAt(double lng, double lat)
{
    MapSurface *const surface = m_surface;
    if (!surface)
        co_return;
    const BuildMode mode = m_routes.buildMode();
    // In these three modes a long press adds a waypoint. In the others it goes on below and marks
    // a point.
    if (mode == BuildMode::newRoute || mode == BuildMode::extendFront || mode == BuildMode::extendBack) {
        m_routes.addWaypointAtCoordinates(lng, lat);
        co_await panToLngLat(lng, lat, 1000);
        co_return;
    }
    // Only the layer picker closes here; the date and range panels stay open, unlike after a tap.
    if (isLayerPickerOpen())
        m_openPanel.reset();
    const std::optional<double> readZoom = co_await deselectAndReadZoom(surface);
    if (!readZoom)
        co_return;
    const double zoom = *readZoom;
    AnnotationViewModel::PointRequest request;
    // With four points present the name is built for number 5. It is used only if a new point is
    // really made.
    if (m_defaultPointName)
        request.defaultTitle = m_defaultPointName(m_annotations.nextPointNumber());
    // Giving the zoom turns snapping on, so a long press close to a marked point opens that point
    // instead of adding one beside it.
    request.zoom = zoom;
    const auto point = m_annotations.getOrCreateAnnotationAtPoint({lng, lat}, request);
    if (!point)
        co_return;
    m_annotations.selectAndShowSheet(*point);
    co_await zoomToLngLat(point->lng(), point->lat(), std::max(zoom, 6.0), 500);
}

// ---- GeoJSON pushes ----------------------------------------------------------------------

QCoro::Task<void> MapViewModel::pushSourceData(QString sourceId, OrderedJson data)
{
    if (m_surface)
        co_await m_surface->setSourceData(std::move(sourceId), std::move(data));
}

QCoro::Task<void> MapViewModel::pushWhenReady(QString sourceId, OrderedJson data)
{
    // Data for a map that is not ready is dropped, not queued; whoever owns it has to push again
    // later.
    if (m_isMapReady && m_surface)
        co_await pushSourceData(std::move(sourceId), std::move(data));
}

QCoro::Task<void> MapViewModel::pushBreadcrumbs(const std::optional<TrackSegments> &segments)
{
    return pushWhenReady(QStringLiteral("breadcrumb-source"), MapStyleHelper::breadcrumbGeoJson(segments));
}

QCoro::Task<void> MapViewModel::pushCourseLine(const std::optional<std::vector<LngLat>> &points)
{
    return pushWhenReady(QStringLiteral("course-source"), MapStyleHelper::courseLineGeoJson(points));
}

QCoro::Task<void> MapViewModel::pushNavigationLine(const std::optional<OrderedJson> &feature)
{
    return pushWhenReady(QStringLiteral("navigation-source"), MapStyleHelper::navigationLineGeoJson(feature));
}

QCoro::Task<void> MapViewModel::pushAisVessels(const OrderedJson::Array &vessels, std::optional<std::int64_t> selectedMmsi)
{
    return pushWhenReady(QStringLiteral("ais-source"), MapStyleHelper::aisGeoJson(vessels, selectedMmsi));
}

void MapViewModel::onAnnotationsChanged()
{
    if (m_isMapReady && m_surface)
        schedulePush(pushPoints);
    // Routes refer to points by id, so a moved or removed point can change their lines as well.
    updateRouteLayers();
    Q_EMIT changed();
}

void MapViewModel::updateRouteLayers()
{
    if (m_isMapReady && m_surface)
        schedulePush(pushRoutes | pushBuilderLine);
}

void MapViewModel::onRoutesChanged()
{
    if (!m_isMapReady || !m_surface)
        return;
    // While building with a remembered position, a change is a camera-driven measurement.
    if (!m_routes.activeRoute() || !m_routes.hasRememberedCenter()) {
        // Passes false so that this measurement does not ask for a live notification.
        if (m_routes.buildMode() != BuildMode::none && m_cameraLat && m_cameraLng)
            m_routes.onCameraMove(false, *m_cameraLat, *m_cameraLng);
        updateRouteLayers();
    }
    Q_EMIT changed();
}

// Every change of one event-loop turn goes out as one push per source, built at the end of
// the turn: an import of many points pushes them once.
void MapViewModel::schedulePush(unsigned what)
{
    // One bit per source, so repeated requests merge while different sources keep their own push.
    m_pendingPushes |= what;
    if (std::exchange(m_pushFlushPosted, true))
        return;
    QMetaObject::invokeMethod(this, &MapViewModel::flushPendingPushes, Qt::QueuedConnection);
}

void MapViewModel::flushPendingPushes()
{
    // Cleared before any work, so a change caused by the pushes themselves posts a new flush
    // instead of being lost.
    m_pushFlushPosted = false;
    const unsigned what = std::exchange(m_pendingPushes, 0u);
    // The requests taken above are dropped here without loss: onDesktopMapReady asks for points,
    // routes and the builder line again.
    if (!m_isMapReady || !m_surface)
        return;
    if (what & pushPoints) {
        // Read now and not when the push was requested, so the chart marks the selection as it
        // stands at the end of the turn.
        const auto selected = m_annotations.selectedAnnotation();
        pushSourceData(QStringLiteral("annotation-source"),
                       MapStyleHelper::annotationGeoJson(m_annotations.annotations(),
                                                         selected ? std::optional(selected->id) : std::nullopt));
    }
    if (what & pushRoutes)
        pushSourceData(QStringLiteral("route-source"), m_routes.buildRoutesGeoJson());
    if (what & pushBuilderLine)
        updateBuilderLine();
}

void MapViewModel::updateBuilderLine()
{
    if (!m_isMapReady || !m_surface)
        return;
    if (m_builderLineFlushing) {
        // A push is under way and its loop looks at this flag when it returns.
        m_builderLineDirty = true;
        return;
    }
    flushBuilderLineUpdates();
}

// At most one builder-line push is in flight; updates meanwhile collapse into one more push.
QCoro::Task<void> MapViewModel::flushBuilderLineUpdates()
{
    QPointer<MapViewModel> self(this);
    m_builderLineFlushing = true;
    do {
        // Cleared before the line is built, so an update arriving during the push sets it again.
        // Five updates within one push lead to a single further push, carrying the newest line.
        m_builderLineDirty = false;
        if (!m_isMapReady || !m_surface)
            break;
        // Without a line an empty collection is sent, which removes the previous one from the
        // chart.
        const OrderedJson line = m_routes.buildBuilderLineGeoJson().value_or(MapStyleHelper::emptyFeatureCollection());
        const QString sourceId = QStringLiteral("route-builder-source");
        try {
            co_await m_surface->setSourceData(sourceId, line);
        } catch (...) {
            // A lost builder-line frame is redrawn by the next move.
        }
        // Must precede the loop condition, which reads a member.
        if (!self)
            co_return;
    } while (m_builderLineDirty);
    // Also reached after the break above; if it stayed true, later updates would only mark the
    // line dirty and never send it.
    m_builderLineFlushing = false;
}

void MapViewModel::onUserLocationUpdated(std::optional<double> heading, double lng, double lat)
{
    // Remembered even without a surface, so that flushUserLocation can send the last position once
    // there is one.
    m_userHeading = heading;
    m_userLng = lng;
    m_userLat = lat;
    if (m_surface)
        m_surface->setUserLocation(heading, lng, lat);
}

void MapViewModel::flushUserLocation()
{
    // Does nothing until a position has been reported. The heading may be missing and is passed on
    // as it is.
    if (m_userLng && m_userLat && m_surface)
        m_surface->setUserLocation(m_userHeading, *m_userLng, *m_userLat);
}

}  // namespace qf
