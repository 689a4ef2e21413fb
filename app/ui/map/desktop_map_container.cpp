// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ui/map/desktop_map_container.h"

#include "app/ui/map/chart_key_focus.h"
#include "app/ui/map/chart_page_call.h"
#include "app/ui/map/chart_page_message.h"
#include "app/ui/map/desktop_map_html.h"
#include "app/ui/map/loopback_request_interceptor.h"
#include "core/data/services/app/settings_view_model.h"
#include "core/ui/map/view_models/map_view_model.h"
#include "core/utils/build_settings.h"
#include "core/utils/clock.h"
#include "core/utils/foreign_objects.h"
#include "core/utils/number_text.h"

#include <QApplication>
#include <QDebug>
#include <QFile>
#include <QFuture>
#include <QKeyEvent>
#include <QPromise>
#include <QTimer>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <QCoro/QCoroFuture>

#include <cmath>

namespace qf {

using namespace pagecall;

namespace {

// Hosts the chart as a web page inside a widget and carries traffic both ways. Map operations
// become JavaScript text that is wrapped to return errors as values and then run in the page; the
// page posts JSON that is parsed and handed to the view model. A page is loaded once a proxy URL
// is known and counts as ready only when it reports its style for that same URL; until then a
// cover hides it and operations sent to it are dropped. The keys that hold back repeated calls
// describe the current page, so each load clears them.
const QColor kNavy(0x00, 0x02, 0x1D);
// Gives the page a loopback origin, against which relative addresses in its HTML resolve.
const QString kBaseUrl = QStringLiteral("http://127.0.0.1/");

// Puts Qt's channel library ahead of the code that needs QWebChannel. The connect step tries again
// every 5 ms until both the library and the transport are there. Once connected, target is set
// before the queue is sent, so later messages go straight through.
QString shimScript()
{
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    const QString channelLibrary = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    // Messages posted before the channel connects are kept, in order, and sent once it does.
    return channelLibrary + QStringLiteral(R"JS(
;(function () {
  var queue = [];
  var target = null;
  window.quillfin = {
    postMessage: function (text) {
      text = String(text);
      if (target) target.postMessage(text);
      else queue.push(text);
    }
  };
  function connect() {
    if (typeof qt === 'undefined' || !qt.webChannelTransport || typeof QWebChannel === 'undefined') {
      setTimeout(connect, 5);
      return;
    }
    new QWebChannel(qt.webChannelTransport, function (channel) {
      target = channel.objects.quillfin;
      var pending = queue;
      queue = [];
      pending.forEach(function (text) { target.postMessage(text); });
    });
  }
  connect();
})();
)JS");
}

}  // namespace

// The page object the channel exposes as "quillfin": only postMessage.
class ChartPageChannel final : public QObject {
    Q_OBJECT
public:
    // As the container's child this object does not outlive it, so a plain pointer is enough.
    explicit ChartPageChannel(DesktopMapContainer *container) : QObject(container), m_container(container) {}

public Q_SLOTS:
    void postMessage(const QString &text) { m_container->onPageMessage(text); }

private:
    DesktopMapContainer *const m_container;
};

// Stays on the chart page: the one load the container asks for is let through, every other
// navigation and every new window is refused.
class ChartWebPage final : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

    void loadChart(const QString &html)
    {
        // Set before setHtml, because that load also passes through acceptNavigationRequest and
        // would be refused without it.
        m_loadExpected = true;
        setHtml(html, QUrl(kBaseUrl));
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        Q_UNUSED(url);
        Q_UNUSED(type);
        // The first main-frame request uses up the permit, so a later link or script navigation
        // fails the test. A subframe request is refused and leaves the permit for the main frame.
        if (isMainFrame && m_loadExpected) {
            m_loadExpected = false;
            return true;
        }
        return false;
    }

    QWebEnginePage *createWindow(WebWindowType) override { return nullptr; }

private:
    bool m_loadExpected = false;
};

// The page gets its script, channel and cover before the container registers as the map surface
// and schedules the first load. Both view models are held by reference and must outlive the
// container.
DesktopMapContainer::DesktopMapContainer(MapViewModel &mapViewModel, SettingsViewModel &settings,
                                         DesktopMapOptions options, QWidget *parent)
    : QWidget(parent), m_mapViewModel(mapViewModel), m_settings(settings), m_options(std::move(options)),
      m_clock(m_options.clock ? *m_options.clock : Clock::system())
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kNavy);
    setPalette(pal);
    setCursor(Qt::ArrowCursor);

    QWebEngineProfile *profile = m_options.profile ? m_options.profile : QWebEngineProfile::defaultProfile();
    // Done before the page is made on this profile, so the interceptor is in place for the page's
    // first request.
    if (build::kOffline)
        restrictToLoopback(profile);

    m_view = new QWebEngineView(this);
    // The container owns the view, the view owns the page and the page owns the channel, so
    // deleting the view takes all three.
    m_page = new ChartWebPage(profile, m_view);
    m_page->setBackgroundColor(kNavy);
    m_page->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    // Otherwise a page load could pull the keyboard focus into the chart, away from a text field
    // in use.
    m_page->settings()->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    QWebEngineScript shim;
    shim.setName(QStringLiteral("quillfin-channel"));
    // Document creation comes before the page's own scripts, and the main world is the one they
    // run in, so window.quillfin exists when they first post.
    shim.setInjectionPoint(QWebEngineScript::DocumentCreation);
    shim.setWorldId(QWebEngineScript::MainWorld);
    shim.setRunsOnSubFrames(false);
    shim.setSourceCode(shimScript());
    m_page->scripts().insert(shim);
    auto *channel = new QWebChannel(m_page);
    channel->registerObject(QStringLiteral("quillfin"), new ChartPageChannel(this));
    // Must name the same world as the shim, since the transport object is offered only in the
    // world given here.
    m_page->setWebChannel(channel, QWebEngineScript::MainWorld);
    m_view->setPage(m_page);
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    // Dropped files belong to the window (GPX import), never to the page.
    m_view->setAcceptDrops(false);
    m_view->installEventFilter(this);
    m_view->setCursor(Qt::ArrowCursor);

    // A render process that died takes the page's state with it: load the page afresh and let
    // the view model resend everything at its next style report.
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int code) {
                qDebug() << "chart page render process ended" << status << code << "- loading the page again";
                // Waits for the next turn of the event loop so that the page is not reloaded from
                // inside its own signal. Without a proxy URL no chart was loaded yet, and there is
                // nothing to bring back.
                QTimer::singleShot(0, this, [this] {
                    if (m_proxyUrl)
                        loadPage();
                });
            });

    // Shares its colour with the container and the page background, so nothing flashes while a
    // page loads.
    m_cover = new QWidget(this);
    m_cover->setObjectName(QStringLiteral("chartCover"));
    m_cover->setAutoFillBackground(true);
    m_cover->setPalette(pal);
    m_cover->raise();

    if (m_mapViewModel.surface() != this)
        m_mapViewModel.setSurface(this);
    connect(&m_mapViewModel, &MapViewModel::changed, this, &DesktopMapContainer::onViewModelChanged);
    connect(&m_settings, &SettingsViewModel::changed, this, &DesktopMapContainer::syncScaleUnit);
    // Watching the whole application catches a key press whichever widget it is sent to; handleKey
    // then sorts out those that are not for the chart.
    qApp->installEventFilter(this);
    // Picks up a proxy URL that was already known before the signal was connected.
    onViewModelChanged();
}

DesktopMapContainer::~DesktopMapContainer()
{
    qApp->removeEventFilter(this);
    // Another container may have registered since, for example when a new one is built before the
    // old one goes; its registration must stay.
    if (m_mapViewModel.surface() == this)
        m_mapViewModel.setSurface(nullptr);
    // The page goes first, so no message reaches a half-destroyed container.
    m_page->disconnect(this);
    delete m_view;
    m_view = nullptr;
    m_page = nullptr;
}

void DesktopMapContainer::restrictToLoopback(QWebEngineProfile *profile)
{
    static constexpr const char *kMark = "qfLoopbackOnly";
    // The mark keeps a profile shared by several containers from getting a second interceptor. The
    // interceptor is the profile's child and lives as long as the profile.
    if (!profile || profile->property(kMark).toBool())
        return;
    profile->setProperty(kMark, true);
    profile->setUrlRequestInterceptor(new LoopbackRequestInterceptor(profile));
}

MapContainer::Builder DesktopMapContainer::builder(DesktopMapOptions options)
{
    // The options are captured by copy, so the builder can be kept and called again for further
    // containers.
    return [options](const MapContainerContext &context, QWidget *parent) -> QWidget * {
        return new DesktopMapContainer(context.mapViewModel, context.settingsViewModel, options, parent);
    };
}

// Also false while the container itself is hidden, even if the page is not ready, because a widget
// is visible only along with its parents.
bool DesktopMapContainer::isCoverShown() const { return m_cover->isVisible(); }

void DesktopMapContainer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // No layout manages these two children, so both are fitted to the container by hand.
    m_view->setGeometry(rect());
    m_cover->setGeometry(rect());
}

// ---- Page lifecycle -------------------------------------------------------------------------

void DesktopMapContainer::onViewModelChanged()
{
    // After the current turn, like a rebuild after the frame; repeated changes load once.
    if (m_pageScheduled)
        return;
    m_pageScheduled = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the check, so a change signalled while it runs schedules another.
        m_pageScheduled = false;
        // Read only now, so the latest of several changes counts. An empty URL leaves the current
        // page in place.
        const QString url = m_mapViewModel.proxyBaseUrl();
        if (!url.isEmpty())
            ensurePage(url);
    });
}

void DesktopMapContainer::ensurePage(const QString &proxyUrl)
{
    // An unset m_proxyUrl equals no text, so the first URL leads to a load; later only a different
    // one does.
    if (m_proxyUrl == proxyUrl)
        return;
    m_proxyUrl = proxyUrl;
    loadPage();
}

void DesktopMapContainer::loadPage()
{
    // Every load starts the page from nothing, so every memory of what it was sent goes too.
    setPageReady(false);
    // With a key left over, setting the same raster again would return early and the new page
    // would stay without it.
    m_lastRasterKey.reset();
    m_lastContoursKey.reset();
    m_lastOverlaysKey.reset();
    m_lastCurrents.reset();
    // m_proxyUrl must be set here: ensurePage has just assigned it, and the restart after a dead
    // render process tests it.
    m_page->loadChart(buildDesktopMapHtml(*m_proxyUrl, m_options.vendor));
}

void DesktopMapContainer::setPageReady(bool ready)
{
    // This flag opens and closes the page calls. Calls made while it is false are not queued, so
    // whatever the page needs must be sent again once it is ready.
    m_pageReady = ready;
    m_cover->setVisible(!ready);
    if (!ready)
        m_cover->raise();
}

void DesktopMapContainer::onPageMessage(const QString &text)
{
    const std::optional<ChartPageMessage> message = parseChartPageMessage(text);
    if (!message)
        return;
    MapViewModel &vm = m_mapViewModel;
    struct Visitor {
        DesktopMapContainer &self;
        MapViewModel &vm;
        void operator()(const PageStyleLoaded &m) const
        {
            // A late report from an earlier page must not uncover the new one. If the URL changed
            // from A to B, a report that names A is ignored and the cover stays.
            if (!self.m_proxyUrl || m.proxy != *self.m_proxyUrl)
                return;
            // Has to come before restoreCamera, since call() drops statements while the page is
            // not ready.
            self.setPageReady(true);
            // A rebuilt page starts at the start globe: back to where the user was.
            if (const auto &c = self.m_lastCamera)
                self.call(guarded(QStringLiteral("restoreCamera"),
                                  {number(c->lng), number(c->lat), number(c->zoom), number(c->bearing),
                                   number(c->pitch)}));
            self.runReadyFlow();
        }
        void operator()(const PageCamera &m) const
        {
            // The first report of a new page is its start globe, not the user's view.
            if (self.m_pageReady)
                self.m_lastCamera = m;
            // Passed on even before the page is ready; only the remembered camera waits for that.
            vm.onDesktopCameraChanged(m.lng, m.lat, m.zoom, m.bearing, m.pitch, m.swLng, m.swLat, m.neLng, m.neLat,
                                      m.overLand);
        }
        void operator()(const PageHover &m) const { vm.onDesktopHover(m.x, m.y, m.lng, m.lat, m.overLand); }
        void operator()(const PageHoverEnd &) const { vm.onDesktopHoverEnded(); }
        void operator()(const PagePointerDown &) const
        {
            // A click on the chart takes the keys from a text field, so the arrows pan again.
            if (QWidget *focus = QApplication::focusWidget())
                focus->clearFocus();
        }
        void operator()(const PageClick &m) const { vm.handleMapTapAt(m.lng, m.lat); }
        void operator()(const PageLongPress &m) const { self.handleLongPress(m.lng, m.lat); }
        void operator()(const PageIdle &) const { vm.onDesktopMapIdle(); }
    };
    std::visit(Visitor{*this, vm}, *message);
}

// Lets the view model react to the fresh page, then sends the scale unit and the user location.
// The visitor does not await this task, so the container may be deleted while it is suspended; the
// QPointer is tested before any member is used again. A standard exception from the view model is
// logged and the last two steps still run.
QCoro::Task<void> DesktopMapContainer::runReadyFlow()
{
    QPointer<DesktopMapContainer> self(this);
    try {
        co_await m_mapViewModel.onDesktopMapReady();
    } catch (const std::exception &e) {
        qDebug() << "chart ready flow failed:" << e.what();
    }
    if (!self)
        co_return;
    syncScaleUnit();
    m_mapViewModel.flushUserLocation();
}

void DesktopMapContainer::syncScaleUnit()
{
    // A unit changed before the page is ready is not lost, as runReadyFlow calls this again and
    // reads the current setting.
    if (!m_pageReady)
        return;
    QString unit;
    switch (m_settings.distanceUnit()) {
    case DistanceUnit::kilometers: unit = QStringLiteral("metric"); break;
    case DistanceUnit::nauticalMiles: unit = QStringLiteral("nautical"); break;
    case DistanceUnit::miles: unit = QStringLiteral("imperial"); break;
    }
    call(guarded(QStringLiteral("setScaleUnit"), {json(unit)}));
}

void DesktopMapContainer::handleLongPress(double lng, double lat)
{
    const qint64 now = m_clock.monotonicMs();
    // Only an accepted press moves the stored time, so a steady run of presses still lets one
    // through per interval. The monotonic clock keeps changes of the system time out of the
    // comparison.
    if (m_lastLongPressAtMs && now - *m_lastLongPressAtMs < kLongPressDebounceMs)
        return;
    m_lastLongPressAtMs = now;
    m_mapViewModel.handleMapLongPressAt(lng, lat);
}

// ---- Keys and drops -------------------------------------------------------------------------

QF_SEES_FOREIGN_OBJECTS bool DesktopMapContainer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view && (event->type() == QEvent::ChildAdded || event->type() == QEvent::Polish)) {
        // The view's render widget comes later; it takes no drops either.
        for (QWidget *child : m_view->findChildren<QWidget *>())
            child->setAcceptDrops(false);
    }
    // Each key press is offered to the widget with the focus first, then up its parents; the
    // first offer decides.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType())
        return handleKey(static_cast<const QWidget &>(*watched), static_cast<const QKeyEvent &>(*event));
    return QWidget::eventFilter(watched, event);
}

bool DesktopMapContainer::handleKey(const QWidget &receiver, const QKeyEvent &event)
{
    // The filter sees keys from the whole application, so a hidden chart has to let them pass.
    if (!m_pageReady || !isVisible())
        return false;
    if (!chartTakesArrowKeys(*this, &receiver, QApplication::focusWidget()))
        return false;
    // Returning true makes the event filter swallow the key, so the focused widget does not get it
    // as well. Modifiers are not looked at: Shift+Left pans like Left.
    switch (event.key()) {
    case Qt::Key_Left: panByKeyboard(kKeyboardPanPixels, 0); return true;
    case Qt::Key_Right: panByKeyboard(-kKeyboardPanPixels, 0); return true;
    case Qt::Key_Up: panByKeyboard(0, kKeyboardPanPixels); return true;
    case Qt::Key_Down: panByKeyboard(0, -kKeyboardPanPixels); return true;
    default: return false;
    }
}

void DesktopMapContainer::panByKeyboard(double dx, double dy)
{
    if (m_pageReady)
        call(guarded(QStringLiteral("panByKeyboard"), {number(dx), number(dy)}));
}

// ---- Page calls -----------------------------------------------------------------------------

QCoro::Task<PageAnswer> DesktopMapContainer::evaluate(QString script)
{
    // The callback may never run (the page went first); the promise then ends unfinished and
    // the answer stays "gone".
    auto answer = std::make_shared<PageAnswer>();
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    const QFuture<void> done = promise->future();
    m_page->runJavaScript(script, QWebEngineScript::MainWorld, [answer, promise](const QVariant &result) {
        const QVariantMap map = result.toMap();
        answer->gone = false;
        // The catching wrappers answer with ok and either value or error. A result that is no map
        // converts to an empty one and leaves these fields at their defaults.
        if (map.contains(QStringLiteral("ok"))) {
            answer->ok = map.value(QStringLiteral("ok")).toBool();
            answer->value = map.value(QStringLiteral("value"));
            answer->error = map.value(QStringLiteral("error")).toString();
        }
        // Comes last because it lets the waiting coroutine go on, which then reads the answer.
        promise->finish();
    });
    co_await done;
    co_return *answer;
}

// Ends quietly when the page is not ready or has gone, and throws PageCallError when the statement
// threw in the page. A guarded call to a missing function is no error, a plain one is. The
// exception reaches only a caller that awaits the task.
QCoro::Task<void> DesktopMapContainer::call(QString statement)
{
    if (!m_pageReady)
        co_return;
    const PageAnswer answer = co_await evaluate(catchingStatement(statement));
    if (!answer.gone && !answer.ok)
        throw PageCallError(answer.error.toStdString());
}

QCoro::Task<void> DesktopMapContainer::flyTo(double lng, double lat, std::optional<double> zoom, int durationMs)
{
    // A missing zoom goes out as null: longitude 7, latitude 54, no zoom and 500 ms give the
    // arguments 7.0, 54.0, null, 500.
    return call(guarded(QStringLiteral("flyToLngLat"), {number(lng), number(lat), number(zoom), integer(durationMs)}));
}

QCoro::Task<void> DesktopMapContainer::setSourceData(QString sourceId, OrderedJson data)
{
    // No key is kept here, so equal data is sent again on each call, unlike rasters and contours.
    return call(guarded(QStringLiteral("setSourceData"), {json(sourceId), json(data)}));
}

QCoro::Task<void> DesktopMapContainer::fitBounds(int, double west, double south, double east, double north)
{
    // The unnamed first argument is ignored and the duration is fixed.
    static constexpr int kFitDurationMs = 800;
    return call(guarded(QStringLiteral("fitBounds"),
                        {number(west), number(south), number(east), number(north), integer(kFitDurationMs)}));
}

QCoro::Task<std::optional<QString>> DesktopMapContainer::queryRouteAt(double lng, double lat)
{
    if (!m_pageReady)
        co_return std::nullopt;
    // The false leaves off the semicolon, which would be a syntax error inside the parentheses
    // that catchingExpression adds.
    QString script = catchingExpression(guarded(QStringLiteral("queryRouteAtLngLat"), {number(lng), number(lat)}, false));
    const PageAnswer answer = co_await evaluate(std::move(script));
    if (!answer.ok)
        co_return std::nullopt;
    QString text = answer.value.toString();
    // Takes off the quotes of an answer that is itself JSON text, so "r12" with its quotes becomes
    // r12. A null answer turns into empty text and ends as none below.
    if (answer.value.typeId() == QMetaType::QString)
        text.remove(QLatin1Char('"'));
    text = text.trimmed();
    if (text.isEmpty() || text == QLatin1String("null"))
        co_return std::nullopt;
    co_return text;
}

QCoro::Task<void> DesktopMapContainer::hoverAtScreen(double x, double y)
{
    return call(guarded(QStringLiteral("hoverAtScreen"), {number(x), number(y)}));
}

QCoro::Task<void> DesktopMapContainer::setDataRaster(QString url, double maxZoom, bool replaceImmediately,
                                                     bool isTrueColor, bool isClarity)
{
    if (!m_pageReady)
        co_return;
    // A change of the URL or of the maximum zoom makes a new key and is sent; replaceImmediately
    // sends even an unchanged one.
    const QString key = url + QLatin1Char('|') + formatNumber(maxZoom);
    if (key == m_lastRasterKey && !replaceImmediately)
        co_return;
    // Stored before the await, so an equal call that arrives while this one is under way counts as
    // a repeat.
    m_lastRasterKey = key;
    QString statement = plain(QStringLiteral("setDataRaster"), {json(url), number(maxZoom), boolean(replaceImmediately),
                                                                boolean(isTrueColor), boolean(isClarity)});
    co_await call(std::move(statement));
}

QCoro::Task<void> DesktopMapContainer::setDataContours(std::optional<QString> url, std::optional<OrderedJson> filter)
{
    if (!m_pageReady)
        co_return;
    const OrderedJson urlJson = url ? OrderedJson(*url) : OrderedJson();
    const OrderedJson filterJson = filter.value_or(OrderedJson());
    const QString urlKey = QStringLiteral("url");
    const QString filterKey = QStringLiteral("filter");
    // Covers both parts, so a new filter on the same URL is sent. After a load the stored key is
    // unset, and even a call with neither part goes out once.
    const QString key = OrderedJson::object({{urlKey, urlJson}, {filterKey, filterJson}}).toJsonString();
    if (key == m_lastContoursKey)
        co_return;
    m_lastContoursKey = key;
    QString statement = plain(QStringLiteral("setDataContours"), {json(urlJson), json(filterJson)});
    co_await call(std::move(statement));
}

QCoro::Task<void> DesktopMapContainer::setCurrents(std::optional<QString> urlTemplate)
{
    // Compared inside: an empty outer value (nothing sent yet) must not equal a stop.
    if (!m_pageReady || (m_lastCurrents && *m_lastCurrents == urlTemplate))
        co_return;
    // Storing an empty template fills the outer optional and leaves the inner one empty, which
    // records that a stop was sent. On a new page the first stop therefore goes out as null and a
    // second one returns early.
    m_lastCurrents = urlTemplate;
    QString statement = guarded(QStringLiteral("setCurrents"), {json(urlTemplate ? OrderedJson(*urlTemplate) : OrderedJson())});
    co_await call(std::move(statement));
}

QCoro::Task<std::optional<double>> DesktopMapContainer::getZoom()
{
    if (!m_pageReady)
        co_return std::nullopt;
    QString script = catchingExpression(zoomQuery());
    const PageAnswer answer = co_await evaluate(std::move(script));
    if (!answer.ok)
        co_return std::nullopt;
    const QVariant &v = answer.value;
    // A JavaScript number may arrive as an integer or a floating type, so each is accepted.
    // Anything else is read as text; the null of a page without a map becomes empty text and fails
    // to parse.
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong)
        co_return v.toDouble();
    bool parsed = false;
    const double zoom = v.toString().trimmed().toDouble(&parsed);
    if (!parsed || !std::isfinite(zoom))
        co_return std::nullopt;
    co_return zoom;
}

QCoro::Task<void> DesktopMapContainer::setTerrain(bool enabled)
{
    return call(guarded(QStringLiteral("setTerrainEnabled"), {boolean(enabled)}));
}

QCoro::Task<void> DesktopMapContainer::setPitch(int, double pitch)
{
    static constexpr int kPitchDurationMs = 400;
    return call(guarded(QStringLiteral("setMapPitch"), {number(pitch), integer(kPitchDurationMs)}));
}

QCoro::Task<void> DesktopMapContainer::setUserLocation(std::optional<double> heading, double lng, double lat)
{
    // A heading the marker cannot show leaves it at its last rotation.
    if (heading && !(std::isfinite(*heading) && *heading >= 0))
        heading.reset();
    // A rejected heading such as -1 or NaN goes out as null, while 0 is kept.
    return call(guarded(QStringLiteral("setUserLocation"), {number(lng), number(lat), number(heading)}));
}

QCoro::Task<void> DesktopMapContainer::setPitchEnabled(bool enabled)
{
    return call(guarded(QStringLiteral("setPitchEnabled"), {boolean(enabled)}));
}

QCoro::Task<void> DesktopMapContainer::clearDataRaster()
{
    if (!m_pageReady || !m_lastRasterKey)
        co_return;
    // Without this, setting the same raster after a clear would count as a repeat and not be sent.
    m_lastRasterKey.reset();
    QString statement = plain(QStringLiteral("clearDataRaster"), {});
    co_await call(std::move(statement));
}

QCoro::Task<void> DesktopMapContainer::setOverlayContours(QList<OverlayContour> overlays)
{
    if (!m_pageReady)
        co_return;
    OrderedJson::Array items;
    for (const OverlayContour &o : overlays)
        items.push_back(o.toJson());
    // The serialized list is both the key and, being valid JavaScript already, the argument. Order
    // counts, so the same overlays in another order are sent again.
    const QString key = OrderedJson(std::move(items)).toJsonString();
    if (key == m_lastOverlaysKey)
        co_return;
    m_lastOverlaysKey = key;
    QString statement = plain(QStringLiteral("setOverlayContours"), {key});
    co_await call(std::move(statement));
}

}  // namespace qf

#include "desktop_map_container.moc"
