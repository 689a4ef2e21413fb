// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/surface/map_basemap_config.h"

#include "core/utils/build_settings.h"
#include "tests/support/test_util.h"

#include <gtest/gtest.h>

namespace {

// Checks the boot object twice: with fixed settings against stored text, byte for byte, and with
// the default settings field by field against the build constants. The fixed settings keep the
// stored text independent of how the program was built, so a change to one that reaches the boot
// object needs the fixture changed too.
qf::MapVendorSettings testSettings()
{
    qf::MapVendorSettings s;
    s.cdnHost = QStringLiteral("http://127.0.0.1:9/cdn");
    s.token = QStringLiteral("pk.eyJ1IjoidGVzdCJ9.test-token_value");
    s.styleUri = QStringLiteral("mapbox://styles/maker/base");
    s.bathymetryHost = QStringLiteral("https://bathy.example.test");
    s.depthContourHost = QStringLiteral("https://contours.example.test");
    s.terrainHost = QStringLiteral("https://dem.example.test");
    s.apiHost = QStringLiteral("https://api.example.test");
    s.eezTileset = QStringLiteral("maker.eez");
    return s;
}

// Key order, whole doubles with ".0", integer padding and every table, against the stored text.
TEST(MapBasemapConfig, BootObjectMatchesGolden)
{
    // Trimming drops the newline a text file may end with, which the generated JSON does not have.
    const QByteArray golden = qf::test::fixture(QStringLiteral("chart_page/boot.json")).trimmed();
    ASSERT_FALSE(golden.isEmpty());
    EXPECT_EQ(qf::MapBasemapConfig::toBootJson(QStringLiteral("http://127.0.0.1:40123/tiles"), testSettings()).toJson(),
              golden);
}

TEST(MapBasemapConfig, BuildSettingsFeedTheBootObject)
{
    const QString proxy = QStringLiteral("http://127.0.0.1:5/tiles");
    // With no settings argument the build constants are used. The expected values come from the
    // same constants, so the test holds for any build configuration.
    const qf::OrderedJson boot = qf::MapBasemapConfig::toBootJson(proxy);
    const QString token = QString::fromUtf8(qf::build::kMapAccessToken);
    EXPECT_EQ(boot[u"proxy"].toString(), proxy);
    EXPECT_EQ(boot[u"token"].toString(), token);
    EXPECT_EQ(boot[u"styleUri"].toString(), QString::fromUtf8(qf::build::kMapStyleUri));
    // The {z}, {x} and {y} markers stay unfilled in the address, and the token is the same one the
    // boot object carries on its own.
    EXPECT_EQ(boot[u"eezBackend"].toString(),
              QString::fromUtf8(qf::build::kMapApiHost) + QLatin1String("/v4/")
                  + QString::fromUtf8(qf::build::kMapEezTileset) + QLatin1String("/{z}/{x}/{y}.mvt?access_token=")
                  + token);
}

}  // namespace
