// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ui/map/desktop_map_html.h"

#include <QFile>

namespace qf {
namespace {

constexpr auto kLibraryPath = "/mapbox-gl-js/v3.26.0/";

// Script parts in page order; they share the one function they are wrapped in.
constexpr const char *kScriptParts[] = {
    "chart_page_map.js",      "chart_page_layers.js",    "chart_page_camera.js",
    "chart_page_overlays.js", "chart_page_particles.js", "chart_page_events.js",
};

QString pageResource(const char *name)
{
    QFile file(QLatin1String(":/qf/chart_page/") + QLatin1String(name));
    const bool opened = file.open(QIODevice::ReadOnly);
    Q_ASSERT(opened);
    return opened ? QString::fromUtf8(file.readAll()) : QString();
}

// The JSON text stays the same value, but no "</script>" or "<!--" in a setting can end the
// script element early.
QString scriptSafeJson(const OrderedJson &value)
{
    return value.toJsonString().replace(QLatin1Char('<'), QLatin1String("\\u003c"));
}

}  // namespace

QString desktopMapCss()
{
    return pageResource("chart_page.css");
}

QString buildDesktopMapHtml(const QString &proxy, const MapVendorSettings &settings)
{
    const QString library = settings.cdnHost + QLatin1String(kLibraryPath);
    QString html = QLatin1String(
                       "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">\n"
                       // Without an icon of its own the engine asks port 80 of loopback for one.
                       "<link rel=\"icon\" href=\"data:,\">\n"
                       "<script src=\"")
                   + library + QLatin1String("mapbox-gl.js\"></script>\n<link href=\"") + library
                   + QLatin1String("mapbox-gl.css\" rel=\"stylesheet\">\n<style>\n");
    html += desktopMapCss();
    html += QLatin1String("</style>\n</head>\n<body>\n<div id=\"map\"></div>\n<canvas id=\"particles\"></canvas>\n"
                          "<script>\nwindow.__QUILLFIN_BOOT__ = ")
            + scriptSafeJson(MapBasemapConfig::toBootJson(proxy, settings))
            + QLatin1String(";\n(function () {\n");
    for (const char *part : kScriptParts)
        html += pageResource(part);
    html += QLatin1String("})();\n</script>\n</body>\n</html>\n");
    return html;
}

}  // namespace qf
