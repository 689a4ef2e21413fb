// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ui/map/desktop_map_html.h"

#include "tests/support/test_util.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// Checks the HTML page built for the desktop map against the page's own source files and a setting
// chosen to break it. pageFile reads those files from the source tree, and the first test searches
// the built page for their contents in a fixed order. The second puts script tags into a setting
// and counts what reaches the HTML unescaped. An unreadable file comes back as an empty string, so
// a caller has to check the size before it trusts a match.
QString pageFile(const char *name)
{
    QFile file(QStringLiteral(QF_SOURCE_DIR "/app/ui/map/page/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(DesktopMapHtml, AssemblesThePageInOrder)
{
    qf::MapVendorSettings settings = qf::MapVendorSettings::fromBuildSettings();
    // A fixed host makes the script and link addresses expected below independent of the build's
    // settings.
    settings.cdnHost = QStringLiteral("http://127.0.0.1:7/cdn");
    const QString proxy = QStringLiteral("http://127.0.0.1:40123/tiles");
    const QString html = qf::buildDesktopMapHtml(proxy, settings);

    // Built from the same proxy and settings as the page, so the boot line has to match character
    // for character.
    const QString boot = QLatin1String("window.__QUILLFIN_BOOT__ = ")
                         + qf::MapBasemapConfig::toBootJson(proxy, settings).toJsonString() + QLatin1String(";\n");
    // Each piece must be found after the one before it.
    const QStringList pieces = {
        QStringLiteral("<!DOCTYPE html>"),
        QStringLiteral("<meta charset=\"utf-8\">"),
        QStringLiteral("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">"),
        QStringLiteral("<script src=\"http://127.0.0.1:7/cdn/mapbox-gl-js/v3.26.0/mapbox-gl.js\"></script>"),
        QStringLiteral("<link href=\"http://127.0.0.1:7/cdn/mapbox-gl-js/v3.26.0/mapbox-gl.css\" rel=\"stylesheet\">"),
        QStringLiteral("<style>\n") + pageFile("chart_page.css") + QStringLiteral("</style>"),
        QStringLiteral("<div id=\"map\"></div>\n<canvas id=\"particles\"></canvas>\n<script>\n") + boot
            + QStringLiteral("(function () {\n"),
        pageFile("chart_page_map.js"),
        pageFile("chart_page_layers.js"),
        pageFile("chart_page_camera.js"),
        pageFile("chart_page_overlays.js"),
        pageFile("chart_page_particles.js"),
        pageFile("chart_page_events.js") + QStringLiteral("})();\n</script>\n</body>\n</html>\n"),
    };
    // End of the previous match. Searching from here enforces the order, since a piece that occurs
    // only earlier in the page is not found.
    qsizetype at = 0;
    for (const QString &piece : pieces) {
        SCOPED_TRACE(piece.left(60).toStdString());
        ASSERT_GT(piece.size(), 10);  // a page file that could not be read
        const qsizetype found = html.indexOf(piece, at);
        // indexOf gives -1 for a missing piece, which is below at even on the first pass, when at
        // is 0.
        ASSERT_GE(found, at);
        at = found + piece.size();
    }
    // The last piece must reach the very end of the page, so nothing may follow the closing html
    // tag.
    EXPECT_EQ(at, html.size());
    EXPECT_EQ(qf::desktopMapCss(), pageFile("chart_page.css"));
}

// A setting can never end the script element that carries the boot object.
TEST(DesktopMapHtml, BootObjectCannotCloseTheScript)
{
    qf::MapVendorSettings settings = qf::MapVendorSettings::fromBuildSettings();
    settings.styleUri = QStringLiteral("http://127.0.0.1:1/</script><script>alert(1)</script><!--");
    const QString html = qf::buildDesktopMapHtml(QStringLiteral("http://127.0.0.1:2/tiles"), settings);
    EXPECT_EQ(html.count(QLatin1String("</script>")), 2);  // the library's and the page script's
    EXPECT_FALSE(html.contains(QLatin1String("<!--")));
    EXPECT_TRUE(html.contains(QLatin1String(R"("styleUri":"http://127.0.0.1:1/\u003c/script>\u003cscript>alert(1)\u003c/script>\u003c!--")")));
}

}  // namespace
