// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/app_export.h"
#include "core/ui/map/surface/map_basemap_config.h"
#include "core/ui/map/map_container.h"
#include "app/ui/map/chart_page_message.h"
#include "core/ui/map/surface/map_surface.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <optional>
#include <stdexcept>

class QWebEngineProfile;
class QWebEngineView;

namespace qf {

class Clock;
class ChartWebPage;
class MapViewModel;
class SettingsViewModel;

struct DesktopMapOptions {
    MapVendorSettings vendor = MapVendorSettings::fromBuildSettings();
    // None: the default profile. Not owned; must outlive the container.
    QWebEngineProfile *profile = nullptr;
    // None: the system clock. Times the long-press debounce.
    Clock *clock = nullptr;
};

// What a page evaluation gave: a value, a thrown error, or nothing because the page went away.
struct PageAnswer {
    bool gone = true;  // the page went away before it answered
    bool ok = false;
    QVariant value;
    QString error;
};

// Thrown by a void operation whose page call threw in the page.
class PageCallError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The chart as an embedded web page: the MapSurface of the desktop. Each operation is one call
// of a named page function; raster, contour, overlay and currents calls that repeat the last
// one are dropped. The page's messages go to the MapViewModel; until the page reports its
// style loaded, a navy cover hides it and every operation does nothing. The page is built for
// the view model's tile-proxy URL and loaded again whenever that URL changes or the page's
// render process dies; the new page goes back to the camera the old one last reported. The
// arrow keys pan the chart while it, or nothing else that uses them, has the focus.
//
// Binds itself as the view model's surface for its lifetime; owns neither view model.
class QF_APP_EXPORT DesktopMapContainer final : public QWidget, public MapSurface {
    Q_OBJECT
public:
    static constexpr int kLongPressDebounceMs = 400;
    static constexpr int kKeyboardPanPixels = 100;

    DesktopMapContainer(MapViewModel &mapViewModel, SettingsViewModel &settings, DesktopMapOptions options = {},
                        QWidget *parent = nullptr);
    ~DesktopMapContainer() override;

    // Lets the profile's web views reach only loopback (and data:, qrc:, blob:, about:) URLs.
    // Idempotent; the filter belongs to the profile.
    static void restrictToLoopback(QWebEngineProfile *profile);

    // The hook start-up sets as MapContainer::desktopMapBuilder.
    static MapContainer::Builder builder(DesktopMapOptions options = {});

    QWebEngineView *webView() const { return m_view; }
    bool isPageReady() const { return m_pageReady; }
    bool isCoverShown() const;
    const std::optional<QString> &proxyUrl() const { return m_proxyUrl; }

    // MapSurface
    QCoro::Task<void> flyTo(double lng, double lat, std::optional<double> zoom, int durationMs) override;
    QCoro::Task<void> setSourceData(QString sourceId, OrderedJson data) override;
    QCoro::Task<void> fitBounds(int durationMs, double west, double south, double east, double north) override;
    QCoro::Task<std::optional<QString>> queryRouteAt(double lng, double lat) override;
    QCoro::Task<void> hoverAtScreen(double x, double y) override;
    QCoro::Task<void> setDataRaster(QString url, double maxZoom, bool replaceImmediately, bool isTrueColor,
                                    bool isClarity) override;
    QCoro::Task<void> setDataContours(std::optional<QString> url, std::optional<OrderedJson> filter) override;
    QCoro::Task<void> setCurrents(std::optional<QString> urlTemplate) override;
    QCoro::Task<std::optional<double>> getZoom() override;
    QCoro::Task<void> setTerrain(bool enabled) override;
    QCoro::Task<void> setPitch(int durationMs, double pitch) override;
    QCoro::Task<void> setUserLocation(std::optional<double> heading, double lng, double lat) override;
    QCoro::Task<void> setPitchEnabled(bool enabled) override;
    QCoro::Task<void> clearDataRaster() override;
    QCoro::Task<void> setOverlayContours(QList<OverlayContour> overlays) override;

    // The page messages, as the channel delivers them. Malformed ones are dropped.
    void onPageMessage(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void onViewModelChanged();
    void ensurePage(const QString &proxyUrl);
    void loadPage();
    void setPageReady(bool ready);
    QCoro::Task<void> runReadyFlow();
    void syncScaleUnit();
    void handleLongPress(double lng, double lat);
    bool handleKey(const QWidget &receiver, const QKeyEvent &event);
    void panByKeyboard(double dx, double dy);

    // Void operations: nothing while the page is not ready; a thrown page error is rethrown.
    QCoro::Task<void> call(QString statement);
    QCoro::Task<PageAnswer> evaluate(QString script);

    MapViewModel &m_mapViewModel;
    SettingsViewModel &m_settings;
    const DesktopMapOptions m_options;
    Clock &m_clock;

    QWebEngineView *m_view = nullptr;  // child
    ChartWebPage *m_page = nullptr;    // owned by the view
    QWidget *m_cover = nullptr;        // child

    std::optional<QString> m_proxyUrl;
    bool m_pageReady = false;
    bool m_pageScheduled = false;
    std::optional<QString> m_lastRasterKey;
    std::optional<QString> m_lastContoursKey;
    std::optional<QString> m_lastOverlaysKey;
    // Outer none: nothing sent since the page load, so the first call goes out whatever it is.
    std::optional<std::optional<QString>> m_lastCurrents;
    std::optional<qint64> m_lastLongPressAtMs;
    // The user's last view, kept across page loads.
    std::optional<PageCamera> m_lastCamera;
};

}  // namespace qf
