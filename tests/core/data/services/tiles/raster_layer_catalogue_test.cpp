// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/tiles/raster_layer_catalogue.h"

#include "core/data/services/tiles/habitat_envelope.h"
#include "tests/support/test_util.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace qf;

// Checks the raster layer catalogue by comparing what it returns with literal expectations. The
// URL tests build a table from made-up hosts, look entries up by key, call the URL functions of
// each entry with a fixed time and compare the text. The lookup and range tests read the shared
// kRasterLayers table instead. One test changes the process time zone, so it has to put the old
// one back before it ends.
UpstreamHosts testHosts()
{
    // The fifteen values are positional and of one type, so a swapped pair would still compile.
    // Each host name is distinct, which makes a URL built from the wrong host show up in the
    // comparison.
    return {QStringLiteral("https://img.test"),   QStringLiteral("https://contour.test"), QStringLiteral("https://sst.test"),
            QStringLiteral("https://chl.test"),   QStringLiteral("https://east.test"),    QStringLiteral("https://west.test"),
            QStringLiteral("https://vis.test"),   QStringLiteral("https://ssh.test"),     QStringLiteral("https://mld.test"),
            QStringLiteral("https://rtofs.test"), QStringLiteral("https://sss.test"),     QStringLiteral("https://oxy.test"),
            QStringLiteral("https://cur.test"),   QStringLiteral("https://agg.test"),     QStringLiteral("https://dem.test")};
}

// Returns a reference into the list, so the caller must keep the table in a local variable while
// it uses the entry. The first match wins.
const RasterLayerSpec &spec(const QList<std::pair<QString, RasterLayerSpec>> &t, const QString &key)
{
    for (const auto &[k, s] : t)
        if (k == key)
            return s;
    // ADD_FAILURE does not stop the test, and the function must still return a reference, so a
    // missing key yields an empty static entry that outlives the call.
    ADD_FAILURE() << "no entry " << key.toStdString();
    static RasterLayerSpec none;
    return none;
}

const QString kProxy = QStringLiteral("http://127.0.0.1:5000/tiles");

TEST(RasterLayerCatalogue, SpecForPicksSourceEntriesAndFallsBack)
{
    // Adding or removing a layer means changing this count. The next check pins the order too:
    // "Productivity" comes first although "Chl" would sort before it, so the keys are not
    // alphabetical.
    EXPECT_EQ(kRasterLayers.keys().size(), 17);
    EXPECT_EQ(kRasterLayers.keys().first(), QStringLiteral("Productivity"));
    // A "layer::source" entry wins over the plain layer entry. Pointers are compared, so the
    // result must be the table's own entry and not an equal copy.
    EXPECT_EQ(specFor(QStringLiteral("SST"), QStringLiteral("GOES-WEST")), kRasterLayers.find(u"SST::GOES-WEST"));
    // This source has no entry of its own under SST, so the lookup falls back to the plain "SST"
    // entry, just as it does with no source at all.
    EXPECT_EQ(specFor(QStringLiteral("SST"), QStringLiteral("MODIS-A Night")), kRasterLayers.find(u"SST"));
    EXPECT_EQ(specFor(QStringLiteral("SST"), std::nullopt), kRasterLayers.find(u"SST"));
    // The two sources give different kinds, so "Aggregation" must resolve to another entry than
    // "bluefinTuna" does.
    EXPECT_EQ(specFor(QStringLiteral("Productivity"), QStringLiteral("Aggregation"))->kind, RasterLayerKind::gpuColorized);
    EXPECT_EQ(specFor(QStringLiteral("Productivity"), QStringLiteral("bluefinTuna"))->kind, RasterLayerKind::passThrough);
    // An unknown layer gives null, so a caller must test the pointer before using it.
    EXPECT_EQ(specFor(QStringLiteral("Wind"), std::nullopt), nullptr);
}

// Exact URLs, with numbers in the number-text form.
TEST(RasterLayerCatalogue, UrlTable)
{
    const auto t = buildRasterLayers(testHosts());
    // 09:00 UTC falls on 4 July in zones from UTC-9 to UTC+14. Day folders read 20260704 and
    // hourly ones 2026070409.
    const QDateTime d(QDate(2026, 7, 4), QTime(9, 0), Qt::UTC);
    struct Row {
        const char *name;
        QString got;
        const char *want;
    };
    // With no range given, the layer's own window fills maskMin and maskMax; ValueRange{60, 75}
    // becomes 60.0 and 75.0, so whole numbers keep a decimal. Inside url=, the imagery query has =
    // and & written as %3D and %26, otherwise its parts would be read as parameters of the proxy.
    // The productivity URL encodes its inner URLs fully and writes __Z__ for {z}, so filling in
    // the tile numbers changes the outer path alone. It also swaps the /tiles ending of kProxy for
    // /productivity.
    const Row rows[] = {
        {"SSH display, default window", spec(t, "Sea Surface Height").mapboxDisplayUrl(d, "DUACS", kProxy, {}, nullptr),
         "http://127.0.0.1:5000/tiles/{z}/{x}/{y}.png?url=https://ssh.test/20260704/data/{z}/{x}/{y}.png&colorize=sla&maskMin=-0.3&maskMax=0.3"},
        {"Chl imagery display", spec(t, "Chl").mapboxDisplayUrl(d, "MODIS-A", kProxy, {}, nullptr),
         "http://127.0.0.1:5000/tiles/{z}/{x}/{y}.png?url=https://img.test/prod/tiles/{z}/{x}/{y}?layer%3DMODIS_Aqua_L2_Chlorophyll_A%26date%3D2026-07-04%26format%3Dpng%26level%3D7&colorize=chl_log10&maskMin=0.001&maskMax=21.0"},
        {"GOES-East with a mask", spec(t, "SST::GOES-EAST").mapboxDisplayUrl(d, "GOES-EAST", kProxy, ValueRange{60, 75}, nullptr),
         "http://127.0.0.1:5000/tiles/{z}/{x}/{y}.png?url=https://east.test/2026070409/{z}/{x}/{y}.png&colorize=sst_uint16&maskMin=60.0&maskMax=75.0"},
        {"GOES-West label picks its host", spec(t, "SST::GOES-WEST").backendDataUrl(d, "GOES-EAST"),
         "https://west.test/2026070409/{z}/{x}/{y}.png"},
        {"SST imagery of a source", spec(t, "SST").backendDataUrl(d, "MODIS-A Night"),
         "https://img.test/prod/tiles/{z}/{x}/{y}?layer%3DMODIS_Aqua_L2_Sea_Surface_Temp_Night%26date%3D2026-07-04%26format%3Dpng%26level%3D7"},
        {"SST contours", (*spec(t, "SST").backendContourUrl)(d, "MODIS-A Night"),
         "https://contour.test/prod/tiles/{z}/{x}/{y}?layer%3DMODIS_Aqua_L2_Sea_Surface_Temp_Night%26time%3D2026-07-04"},
        {"unknown source gives an empty product", spec(t, "SST").backendDataUrl(d, "Nope"),
         "https://img.test/prod/tiles/{z}/{x}/{y}?layer%3D%26date%3D2026-07-04%26format%3Dpng%26level%3D7"},
        {"Currents RTOFS", spec(t, "Currents").backendDataUrl(d, "RTOFS"), "https://cur.test/rtofs/20260704/{z}/{x}/{y}.png"},
        {"Currents NEMO", spec(t, "Currents").backendDataUrl(d, "NEMO"), "https://cur.test/20260704/{z}/{x}/{y}.png"},
        {"SSS RTOFS", spec(t, "SSS").backendDataUrl(d, "RTOFS"), "https://rtofs.test/20260704/data/{z}/{x}/{y}.png"},
        {"SSS NEMO contours", (*spec(t, "SSS").backendContourUrl)(d, "NEMO"), "https://sss.test/20260704/contours/{z}/{x}/{y}.pbf"},
        {"daily composite", spec(t, "SST::NASA/JPL Composite").backendDataUrl(d, ""), "https://sst.test/20260704/data/{z}/{x}/{y}.png"},
        {"smoothed contours", (*spec(t, "SST::Smoothed").backendContourUrl)(d, ""), "https://sst.test/20260704/contours/{z}/{x}/{y}.pbf"},
        {"visibility display", spec(t, "Dive Visibility").backendDisplayUrl(d, ""), "https://vis.test/20260704/visual/{z}/{x}/{y}.png"},
        {"reticle URL", spec(t, "Mixed Layer Depth").reticleProxyUrl(d, "NEMO", kProxy),
         "http://127.0.0.1:5000/tiles/{z}/{x}/{y}.png?url=https://mld.test/20260704/data/{z}/{x}/{y}.png"},
        {"productivity display", spec(t, "Productivity").mapboxDisplayUrl(d, "bluefinTuna", kProxy, {}, nullptr),
         "http://127.0.0.1:5000/productivity/{z}/{x}/{y}.png?sst=https%3A%2F%2Fsst.test%2F20260704%2Fdata_smoothed%2F__Z__%2F__X__%2F__Y__.png"
         "&chl=https%3A%2F%2Fchl.test%2F20260704%2Fdata_smoothed%2F__Z__%2F__X__%2F__Y__.png"
         "&agg=https%3A%2F%2Fagg.test%2F20260704%2Fdata%2F__Z__%2F__X__%2F__Y__.png"
         "&dem=https%3A%2F%2Fdem.test%2Ftiles%2F__Z__%2F__X__%2F__Y__&fish=bluefinTuna"},
        {"wrap keeps the upstream unencoded", proxyWrapPbf(kProxy, QStringLiteral("https://h/a?b%3D1")),
         "http://127.0.0.1:5000/tiles/{z}/{x}/{y}.pbf?url=https://h/a?b%3D1"},
    };
    for (const auto &r : rows) {
        // All rows share one comparison line, so the trace is what names the failing row.
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.got, QString::fromUtf8(r.want));
    }
    // The contour function is optional, so code must check it before the dereference used in the
    // rows above. Two entries of the same layer can differ in this.
    EXPECT_FALSE(spec(t, "Chl::Smoothed").backendContourUrl.has_value());
    EXPECT_TRUE(spec(t, "Chl::ACRI-ST Composite").backendContourUrl.has_value());
}

TEST(RasterLayerCatalogue, ProductivityReadoutCarriesModeAfterFishThenHabitat)
{
    const auto t = buildRasterLayers(testHosts());
    const QDateTime d(QDate(2026, 7, 4), QTime(0, 0), Qt::LocalTime);
    HabitatEnvelope habitat;
    // The habitat is passed by address and must stay alive during the call.
    const QString url = (*spec(t, "Productivity").reticleUrlOverride)({d, QStringLiteral("mahiMahi"), kProxy, {}, &habitat, {}});
    const qsizetype fish = url.indexOf(QLatin1String("&fish=mahiMahi"));
    // Stops here if the parameter is absent, since the next line uses the position as an offset.
    ASSERT_GE(fish, 0);
    // The 29 characters are 14 for the fish, 10 for the mode and 5 for "&sstT", the start of the
    // first habitat parameter. Together with the check on the last parameter this fixes both ends
    // of the habitat list.
    EXPECT_EQ(url.mid(fish, 29), QStringLiteral("&fish=mahiMahi&mode=data&sstT"));
    EXPECT_TRUE(url.endsWith(habitat.toQueryParams().last()));
}

// At 23:30 local on a day that is already the next one in UTC, hourly folders name the UTC
// hour and daily folders the local calendar day.
TEST(RasterLayerCatalogue, GeostationaryHoursAreUtcDailyFoldersLocal)
{
    // qgetenv gives a null array for an unset variable and an empty one for a variable set to
    // nothing. The restore below relies on that difference.
    const QByteArray oldTz = qgetenv("TZ");
    qputenv("TZ", "America/New_York");
    // Makes the C library read TZ again; changing the variable alone may leave the old zone in
    // force.
    tzset();
    const auto t = buildRasterLayers(testHosts());
    // New York is at UTC-4 in July, so 23:30 on 4 July is 03:30 UTC on 5 July. The hourly folder
    // is therefore 2026070503 while the daily one stays 20260704.
    const QDateTime local(QDate(2026, 7, 4), QTime(23, 30), Qt::LocalTime);
    EXPECT_EQ(spec(t, "SST::GOES-EAST").backendDataUrl(local, ""), QStringLiteral("https://east.test/2026070503/{z}/{x}/{y}.png"));
    EXPECT_EQ(spec(t, "SSS").backendDataUrl(local, ""), QStringLiteral("https://sss.test/20260704/data/{z}/{x}/{y}.png"));
    // Later tests in the same process would otherwise run in New York time. The checks above do
    // not return early, so a failed one still reaches this point.
    if (oldTz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldTz);
    tzset();
}

TEST(RasterLayerCatalogue, ReadoutRanges)
{
    struct Row {
        const char *key;
        double min, max;
    };
    const Row rows[] = {{"SST", 32.0, 90.0}, {"Chl", 0.001, 21.0},  {"Chl::Smoothed", 0.001, 21.0},
                        {"Currents", 0.0, 5.0}, {"Mixed Layer Depth", 5.0, 1000.0}, {"SSS", 0.0, 50.0}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.key);
        const auto range = readoutRange(*kRasterLayers.find(QString::fromLatin1(r.key)));
        // Must be fatal, because the range is dereferenced on the next lines.
        ASSERT_TRUE(range);
        EXPECT_NEAR(range->min, r.min, 1e-9);
        EXPECT_NEAR(range->max, r.max, 1e-9);
    }
    // A layer can be in the table and still have no read-out range; the result is then empty, not
    // a default window.
    EXPECT_FALSE(readoutRange(*kRasterLayers.find(u"True")));
}

}  // namespace
