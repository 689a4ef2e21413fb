// SPDX-License-Identifier: GPL-3.0-or-later
// What the chart page sends and asks for that the app must keep within bounds.
#include "app/ui/map/chart_page_message.h"
#include "app/ui/map/desktop_map_html.h"

#include <gtest/gtest.h>

namespace qf {
namespace {

// Finite but absurd numbers would reach integer casts in the read-outs.
TEST(ChartPageMessageBounds, RefusesNumbersOutOfRange)
{
    const QString camera = QStringLiteral(R"({"type": "camera", "lng": %1, "lat": %2, "zoom": %3, "bearing": %4,)"
                                          R"( "pitch": %5, "swLng": %6, "swLat": -10, "neLng": 20, "neLat": 10})");
    const QString hover = QStringLiteral(R"({"type": "hover", "x": %1, "y": %2, "lng": %3, "lat": %4})");
    const QString click = QStringLiteral(R"({"type": "%1", "lng": %2, "lat": %3})");
    struct Case {
        QString text;
        bool accepted;
    };
    const Case cases[] = {
        {camera.arg("10", "5", "3", "45", "30", "-190"), true},
        {camera.arg("-720", "90", "0", "-360", "0", "720"), true},
        {camera.arg("1e308", "5", "3", "0", "0", "-10"), false},
        {camera.arg("10", "1e308", "3", "0", "0", "-10"), false},
        {camera.arg("10", "-90.5", "3", "0", "0", "-10"), false},
        {camera.arg("10", "5", "1e308", "0", "0", "-10"), false},
        {camera.arg("10", "5", "-1", "0", "0", "-10"), false},
        {camera.arg("10", "5", "3", "1e999", "0", "-10"), false},
        {camera.arg("10", "5", "3", "0", "-1e300", "-10"), false},
        {camera.arg("10", "5", "3", "0", "0", "-1e308"), false},
        {hover.arg("400", "-300", "10", "5"), true},
        {hover.arg("1e308", "300", "10", "5"), false},
        {hover.arg("400", "-1e308", "10", "5"), false},
        {hover.arg("400", "300", "1e999", "5"), false},
        {hover.arg("400", "300", "10", "-1e308"), false},
        {click.arg("click", "179.5", "-89"), true},
        {click.arg("click", "1e308", "0"), false},
        {click.arg("longPress", "0", "1e308"), false},
        {click.arg("longPress", "0", "-1e999"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(parseChartPageMessage(c.text).has_value(), c.accepted);
    }
}

// An icon of the page's own, so the engine never asks a local server on port 80 for one.
TEST(ChartPageHtml, CarriesAnInlineIcon)
{
    const QString html =
        buildDesktopMapHtml(QStringLiteral("http://127.0.0.1:2/tiles"), MapVendorSettings::fromBuildSettings());
    const qsizetype head = html.indexOf(QLatin1String("</head>"));
    const qsizetype icon = html.indexOf(QLatin1String("<link rel=\"icon\" href=\"data:,\">"));
    EXPECT_GE(icon, 0);
    EXPECT_LT(icon, head);
}

}  // namespace
}  // namespace qf
