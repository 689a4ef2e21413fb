// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ui/info/desktop_species_preview.h"

#include "app/ui/map/desktop_map_container.h"
#include "core/utils/build_settings.h"
#include "core/utils/number_text.h"
#include "core/utils/ordered_json.h"

#include <QShowEvent>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace qf {

namespace {

// Shows a small, non-interactive map by generating an HTML page and loading it into a web view
// that exists only while needed. New parameters and show events both lead to load(), which
// compares a key of the parameters with that of the page already loaded and skips equal ones.
// Hiding the widget deletes the view and clears the key, so the next show builds the page again.
// The generated script sets up the base style first, then lays the two raster layers over it.
const QColor kDeepNavy(0x00, 0x02, 0x1D);
constexpr auto kLibraryPath = "/mapbox-gl-js/v3.26.0/";

// A JSON string that no "</script>" inside it can end early.
QString jsString(const QString &text)
{
    return OrderedJson(text).toJsonString().replace(QLatin1Char('<'), QLatin1String("\\u003c"));
}

}  // namespace

DesktopSpeciesPreview::DesktopSpeciesPreview(QWidget *parent, QWebEngineProfile *profile, MapVendorSettings vendor)
    : SpeciesPreviewMapView(parent),
      m_profile(profile ? profile : QWebEngineProfile::defaultProfile()),
      m_vendor(std::move(vendor))
{
    setObjectName(QStringLiteral("desktopSpeciesPreview"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The widget paints the page's own background colour, so no differently coloured area shows
    // before the view exists.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kDeepNavy);
    setPalette(pal);
    // Applied to the profile, before any page is created on it.
    if (build::kOffline)
        DesktopMapContainer::restrictToLoopback(m_profile);
}

// Deletes the view, and the page it owns, while this object is still whole instead of leaving it
// to the base destructor. Deleting null does nothing.
DesktopSpeciesPreview::~DesktopSpeciesPreview() { delete m_view.data(); }

QString DesktopSpeciesPreview::keyOf(const SpeciesPreviewMapParams &p)
{
    // Latitude 54.5, longitude 10.25 and zoom 6 begin the key as "54.5|10.25|6|". The vendor
    // settings are left out because they are fixed at construction.
    return QStringList{formatNumber(p.latitude), formatNumber(p.longitude), formatNumber(p.zoom), p.bathymetryTileUrl,
                       p.productivityTileUrl}
        .join(QLatin1Char('|'));
}

void DesktopSpeciesPreview::setParams(const SpeciesPreviewMapParams &params)
{
    // Kept even while hidden; the next show event loads them.
    m_params = params;
    if (isVisible())
        load();
}

void DesktopSpeciesPreview::showEvent(QShowEvent *event)
{
    SpeciesPreviewMapView::showEvent(event);
    // After the first frame, so a guide that opens many cards at once draws before it loads.
    if (m_loadQueued)
        return;
    // Showing, hiding and showing again before the timer fires queues one load, not two.
    m_loadQueued = true;
    QPointer<DesktopSpeciesPreview> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        // Cleared before the visibility test, so a card closed in the meantime can queue a load
        // when it is shown again.
        self->m_loadQueued = false;
        if (self->isVisible())
            self->load();
    });
}

void DesktopSpeciesPreview::hideEvent(QHideEvent *event)
{
    SpeciesPreviewMapView::hideEvent(event);
    // Spontaneous hides (a minimised window) keep the page; a closed card gives its context back.
    if (!event->spontaneous())
        release();
}

void DesktopSpeciesPreview::resizeEvent(QResizeEvent *event)
{
    SpeciesPreviewMapView::resizeEvent(event);
    // No layout manages the view, so it has to follow the widget's size by hand.
    if (m_view)
        m_view->setGeometry(rect());
}

void DesktopSpeciesPreview::load()
{
    if (!m_params)
        return;
    const QString key = keyOf(*m_params);
    // Also ends the load after a restored window, whose page was kept. A real key holds four
    // separators and so never equals the empty key of a released preview.
    if (key == m_loadedKey)
        return;
    if (!m_view) {
        m_view = new QWebEngineView(this);
        // The view is the page's parent, so deleting the view frees the page too.
        auto *page = new QWebEnginePage(m_profile, m_view);
        // Covers the time before the page paints its own background.
        page->setBackgroundColor(kDeepNavy);
        page->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        page->settings()->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
        m_view->setPage(page);
        m_view->setContextMenuPolicy(Qt::NoContextMenu);
        m_view->setAcceptDrops(false);
        m_view->setFocusPolicy(Qt::NoFocus);
        m_view->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_view->setGeometry(rect());
        m_view->show();
    }
    // Recorded before the asynchronous load, so the same parameters arriving meanwhile do not
    // start it again.
    m_loadedKey = key;
    ++m_loadCount;
    m_view->setHtml(buildHtml(*m_params, m_vendor));
}

void DesktopSpeciesPreview::release()
{
    if (!m_view)
        return;
    // The guarded pointer becomes null with this, which makes the next load() create a new view.
    delete m_view.data();
    // Without this, showing the card again with the same parameters would match the old key and
    // leave it blank.
    m_loadedKey.clear();
}

QString DesktopSpeciesPreview::buildHtml(const SpeciesPreviewMapParams &p, const MapVendorSettings &vendor)
{
    const QString library = vendor.cdnHost + QLatin1String(kLibraryPath);
    QString html = QStringLiteral(
        "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">\n");
    html += QStringLiteral("<script src=\"") + library + QStringLiteral("mapbox-gl.js\"></script>\n");
    html += QStringLiteral("<link href=\"") + library + QStringLiteral("mapbox-gl.css\" rel=\"stylesheet\">\n");
    html += QStringLiteral(
        "<style>\n"
        "html, body, #map { margin: 0; padding: 0; width: 100%; height: 100%; background: #00021D; "
        "pointer-events: none; }\n"
        ".mapboxgl-ctrl-logo, .mapboxgl-ctrl-attrib { display: none !important; }\n"
        "</style>\n</head>\n<body>\n<div id=\"map\"></div>\n<script>\n");
    html += QStringLiteral("mapboxgl.accessToken = ") + jsString(vendor.token) + QStringLiteral(";\n");
    // The map library takes longitude first, the reverse of keyOf: latitude 54.5 and longitude
    // 10.25 give center [10.25, 54.5].
    html += QStringLiteral("var map = new mapboxgl.Map({container: 'map', style: ") + jsString(vendor.styleUri)
            + QStringLiteral(", center: [") + formatNumber(p.longitude) + QStringLiteral(", ")
            + formatNumber(p.latitude) + QStringLiteral("], zoom: ") + formatNumber(p.zoom)
            + QStringLiteral(", interactive: false, attributionControl: false, fadeDuration: 0});\n");
    // Layers can be added only once the style has loaded, hence the handler. Existing background
    // layers are recoloured; a style without one gets a new one beneath its first layer, or as the
    // sole layer when the style is empty.
    html += QStringLiteral(
        "map.on('load', function () {\n"
        "  var layers = map.getStyle().layers || [];\n"
        "  var backgrounds = layers.filter(function (l) { return l.type === 'background'; });\n"
        "  backgrounds.forEach(function (l) {\n"
        "    map.setPaintProperty(l.id, 'background-color', '#00021D');\n"
        "    map.setPaintProperty(l.id, 'background-opacity', 1);\n"
        "  });\n"
        "  if (backgrounds.length === 0) {\n"
        "    map.addLayer({id: 'background', type: 'background',\n"
        "                  paint: {'background-color': '#00021D', 'background-opacity': 1}},\n"
        "                 layers.length ? layers[0].id : undefined);\n"
        "  }\n");
    html += QStringLiteral("  map.addSource('bathymetry-source', {type: 'raster', tiles: [")
            + jsString(p.bathymetryTileUrl) + QStringLiteral("], tileSize: 256, maxzoom: 14});\n");
    // Placed below the country boundaries so that they stay visible; a style without that layer
    // gets it on top.
    html += QStringLiteral(
        "  map.addLayer({id: 'bathymetry-layer', type: 'raster', source: 'bathymetry-source'},\n"
        "               map.getLayer('country-boundaries') ? 'country-boundaries' : undefined);\n");
    // Added last and with no layer named to go beneath, so it is drawn over everything else.
    // Beyond tile level 9 the library enlarges level 9 tiles instead of requesting finer ones.
    html += QStringLiteral("  map.addSource('preview', {type: 'raster', tiles: [") + jsString(p.productivityTileUrl)
            + QStringLiteral("], tileSize: 256, maxzoom: 9});\n");
    html += QStringLiteral(
        "  map.addLayer({id: 'preview-layer', type: 'raster', source: 'preview'});\n"
        "});\n</script>\n</body>\n</html>\n");
    return html;
}

SpeciesPreviewMapBuilder DesktopSpeciesPreview::builder(QWebEngineProfile *profile)
{
    // The lambda keeps the bare profile pointer, so a given profile must outlive the builder and
    // its previews. Each preview belongs to the parent it is given.
    return [profile](QWidget *parent) -> SpeciesPreviewMapView * { return new DesktopSpeciesPreview(parent, profile); };
}

}  // namespace qf
