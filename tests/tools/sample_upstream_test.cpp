// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/sample-upstream/sample_upstream_server.h"

#include "core/data/services/tiles/raster_layer_catalogue.h"
#include "core/data/services/tiles/rgba_image.h"
#include "core/data/services/tiles/tile_decoder.h"
#include "core/data/services/tiles/tile_registries.h"
#include "core/data/services/tiles/weather_service.h"
#include "core/utils/clock.h"
#include "core/utils/http_exchange.h"
#include "core/utils/ordered_json.h"
#include "tests/support/test_util.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <variant>

namespace {

using namespace qf;

// --- A reader for just enough of the protobuf wire format to check vector tiles. ---

struct ProtoField {
    int number = 0;
    // 0 is a varint, 1 eight fixed bytes, 2 a length followed by that many bytes. The reader
    // rejects the others.
    int wireType = 0;
    // Set for wire type 0 only.
    std::uint64_t varint = 0;
    QByteArray bytes;  // length-delimited, or the 8 bytes of a fixed64
};

// Splits one level of a message into its fields, in the order sent. A nested message stays as
// bytes and is read by a further call. Reading stops at the first malformed field, and the fields
// before it are returned.
std::vector<ProtoField> readProto(const QByteArray &data, bool *ok)
{
    std::vector<ProtoField> fields;
    qsizetype pos = 0;
    // Seven bits per byte, lowest first, with the top bit set while more follow: AC 02 is 44 + (2
    // << 7) = 300. Fails when the data ends early or ten bytes have not finished the number.
    const auto varint = [&](std::uint64_t &out) {
        out = 0;
        for (int shift = 0; pos < data.size() && shift < 64; shift += 7) {
            const auto byte = std::uint8_t(data[pos++]);
            out |= std::uint64_t(byte & 0x7F) << shift;
            if (!(byte & 0x80))
                return true;
        }
        return false;
    };
    *ok = true;
    while (pos < data.size()) {
        std::uint64_t key = 0;
        ProtoField f;
        if (!varint(key)) {
            *ok = false;
            break;
        }
        // The key holds the field number above three bits of wire type: 26 is field 3 of type 2.
        f.number = int(key >> 3);
        f.wireType = int(key & 7);
        std::uint64_t length = 0;
        if (f.wireType == 0) {
            *ok = varint(f.varint);
        } else if (f.wireType == 2 && varint(length) && pos + qsizetype(length) <= data.size()) {
            f.bytes = data.mid(pos, qsizetype(length));
            pos += qsizetype(length);
        } else if (f.wireType == 1 && pos + 8 <= data.size()) {
            // Kept as raw bytes, since only the caller knows whether they hold a double.
            f.bytes = data.mid(pos, 8);
            pos += 8;
        } else {
            *ok = false;
        }
        // The broken field is not added to the result.
        if (!*ok)
            break;
        fields.push_back(f);
    }
    return fields;
}

// A packed field is a bare run of varints without keys, as vector tiles use for tags and geometry.
// Each is cut to 32 bits, and one left unfinished at the end is not returned.
std::vector<std::uint32_t> packed(const QByteArray &bytes)
{
    std::vector<std::uint32_t> out;
    std::uint64_t v = 0;
    int shift = 0;
    for (char c : bytes) {
        v |= std::uint64_t(std::uint8_t(c) & 0x7F) << shift;
        shift += 7;
        if (!(std::uint8_t(c) & 0x80)) {
            out.push_back(std::uint32_t(v));
            v = 0;
            shift = 0;
        }
    }
    return out;
}

// One feature with its tag indices already replaced by names and values. Type 2 is a line and 3 a
// polygon.
struct MvtFeature {
    int type = 0;
    std::map<QByteArray, std::variant<double, QByteArray>> properties;
    std::vector<std::vector<std::pair<int, int>>> parts;  // lines or rings, in tile coordinates
};
struct MvtLayer {
    QByteArray name;
    // Number of coordinate units along one side of the tile.
    int extent = 0;
    std::vector<MvtFeature> features;
};

// Turns the command stream into points. A command holds its id in the low three bits and a repeat
// count above: 9 is one MoveTo, 18 is two LineTo. For example 9, 6, 8, 10, 3, 2 moves to (3, 4)
// and draws a line to (1, 5).
std::vector<std::vector<std::pair<int, int>>> decodeGeometry(const std::vector<std::uint32_t> &g, bool *ok)
{
    std::vector<std::vector<std::pair<int, int>>> parts;
    // Coordinates are steps from the previous point, and the cursor carries on from one part to
    // the next, so it is set to zero only here.
    int x = 0, y = 0;
    for (std::size_t i = 0; i < g.size();) {
        const std::uint32_t id = g[i] & 7, count = g[i] >> 3;
        ++i;
        // ClosePath has no parameters and adds no point, so a ring does not repeat its first
        // point.
        if (id == 7)
            continue;
        // Refuses an unknown command, parameters that run past the end, and a LineTo before any
        // MoveTo, for which parts.back() would have no element.
        if ((id != 1 && id != 2) || i + 2 * count > g.size() || (id == 2 && parts.empty())) {
            *ok = false;
            return parts;
        }
        if (id == 1)
            parts.emplace_back();
        for (std::uint32_t k = 0; k < count; ++k, i += 2) {
            // Zigzag coding puts the sign in the lowest bit: 4 is 2 and 3 is -2.
            x += int((g[i] >> 1) ^ -(g[i] & 1));
            y += int((g[i + 1] >> 1) ^ -(g[i + 1] & 1));
            parts.back().emplace_back(x, y);
        }
    }
    return parts;
}

// Reads layers, then their keys, values and features, then each feature's tags and geometry. The
// numbers compared below are the field numbers of the vector tile format.
std::vector<MvtLayer> readVectorTile(const QByteArray &tile, bool *ok)
{
    std::vector<MvtLayer> layers;
    for (const ProtoField &lf : readProto(tile, ok)) {
        if (lf.number != 3)
            continue;
        MvtLayer layer;
        std::vector<QByteArray> keys;
        std::vector<std::variant<double, QByteArray>> values;
        // Features wait here with their tags until the whole layer is read, because the keys and
        // values they point to may come after them.
        std::vector<std::pair<std::vector<std::uint32_t>, MvtFeature>> raw;
        for (const ProtoField &f : readProto(lf.bytes, ok)) {
            if (f.number == 1)
                layer.name = f.bytes;
            else if (f.number == 5)
                layer.extent = int(f.varint);
            else if (f.number == 3)
                keys.push_back(f.bytes);
            else if (f.number == 4) {
                for (const ProtoField &v : readProto(f.bytes, ok)) {
                    if (v.number == 1)
                        values.emplace_back(v.bytes);
                    else if (v.number == 3) {
                        double d = 0;
                        // The wire holds the double as eight little-endian bytes, so they can be
                        // copied as they are on a little-endian machine.
                        std::memcpy(&d, v.bytes.constData(), 8);
                        values.emplace_back(d);
                    }
                }
            } else if (f.number == 2) {
                MvtFeature feature;
                std::vector<std::uint32_t> tags;
                for (const ProtoField &ff : readProto(f.bytes, ok)) {
                    if (ff.number == 2)
                        tags = packed(ff.bytes);
                    else if (ff.number == 3)
                        feature.type = int(ff.varint);
                    else if (ff.number == 4)
                        feature.parts = decodeGeometry(packed(ff.bytes), ok);
                }
                raw.emplace_back(tags, feature);
            }
        }
        for (auto &[tags, feature] : raw) {
            // Tags alternate between an index into keys and one into values: 0, 2 sets keys[0] to
            // values[2]. Layers share these tables among their features, so an index has to be
            // checked against both.
            for (std::size_t i = 0; i + 1 < tags.size(); i += 2) {
                if (tags[i] >= keys.size() || tags[i + 1] >= values.size())
                    *ok = false;
                else
                    feature.properties[keys[tags[i]]] = values[tags[i + 1]];
            }
            layer.features.push_back(feature);
        }
        layers.push_back(layer);
    }
    return layers;
}

// --- The server under test, in process. ---

class SampleUpstreamTest : public ::testing::Test {
protected:
    // Runs once, before the first server is built. secret.txt lies beside dist and really exists,
    // so a 404 for it shows that the server refused it and not that there was nothing to find.
    static void SetUpTestSuite()
    {
        root = new QString(test::tempDir());
        // QFile does not create folders, so this has to come before the first write.
        QDir(*root).mkpath(QStringLiteral("dist"));
        writeFile(*root + QStringLiteral("/dist/mapbox-gl.js"), "// map library");
        writeFile(*root + QStringLiteral("/secret.txt"), "not for the page");
    }
    static void TearDownTestSuite()
    {
        delete root;
        root = nullptr;
    }
    // A failed ASSERT leaves only this helper, not the set-up that called it.
    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // Port 0 lets the system pick a free one, so origin() is of use only after this. Each test has
    // its own server, and its counters start afresh.
    void SetUp() override { ASSERT_TRUE(server.listen(0)); }

    // If the task gives no result, a default HttpResult comes back and the caller's checks decide.
    // The outer wait is the longer one, 70000 against 60000, so the exchange can end first.
    HttpResult get(const QString &target)
    {
        QNetworkRequest request(QUrl(server.origin() + target));
        auto result = test::runTask(httpExchange(nam, request, "GET", {}, Clock::system(), 60000), 70000);
        return result.value_or(HttpResult{});
    }
    // Header names do not depend on case. The first match counts, and an absent header gives an
    // empty value.
    QByteArray header(const HttpResult &r, const QByteArray &name)
    {
        for (const auto &[k, v] : r.headers)
            if (k.compare(name, Qt::CaseInsensitive) == 0)
                return v;
        return {};
    }
    // A picture that cannot be decoded becomes a default RgbaImage, so callers assert the width
    // before they read pixels.
    RgbaImage tile(const QString &target)
    {
        const HttpResult r = get(target);
        EXPECT_EQ(r.status, 200) << target.toStdString();
        EXPECT_EQ(header(r, "content-type"), "image/png");
        return decodeTilePng(r.body).value_or(RgbaImage{});
    }
    // Returns the layers even after a failed check, so callers assert that the layer they need is
    // there.
    std::vector<MvtLayer> vectorTile(const QString &target)
    {
        const HttpResult r = get(target);
        EXPECT_EQ(r.status, 200) << target.toStdString();
        EXPECT_EQ(header(r, "content-type"), "application/x-protobuf");
        bool ok = false;
        auto layers = readVectorTile(r.body, &ok);
        EXPECT_TRUE(ok) << "malformed vector tile " << target.toStdString();
        return layers;
    }

    // Must be set before a fixture is constructed: the server member calls options(), which
    // dereferences it.
    static inline QString *root = nullptr;
    static sample::SampleUpstreamServer::Options options()
    {
        sample::SampleUpstreamServer::Options o;
        o.distDir = *root + QStringLiteral("/dist");
        return o;
    }
    sample::SampleUpstreamServer server{options()};
    QNetworkAccessManager nam;
};

// Tile 2/1/1 spans 90 W to 0 and the equator to 66.5 N: ocean with coasts on both sides.
const QString kTile = QStringLiteral("/2/1/1.png");

TEST_F(SampleUpstreamTest, DataTilesDecodeThroughTheCatalogueWithinTheirRanges)
{
    struct Case {
        const char *target;
        const char *layer;
        const char *source;
        double lo, hi;
    };
    const Case cases[] = {
        {"/sst/20250615/data", "SST", "NASA/JPL Composite", 32, 90},
        {"/sst/20250615/data_smoothed", "SST", "Smoothed", 32, 90},
        {"/goes-east/2025061518", "SST", "GOES-EAST", 32, 90},
        {"/chl/20250615/data", "Chl", "ACRI-ST Composite", 0.001, 21},
        {"/ssh/20250615/data", "Sea Surface Height", "DUACS", -2, 2},
        {"/mld/20250615/data", "Mixed Layer Depth", "NEMO", 5, 999},
        {"/sss/20250615/data", "SSS", "NEMO", 28, 42},
        {"/sss-rtofs/20250615/data", "SSS", "RTOFS", 28, 42},
        {"/oxygen/20250615/data", "Dissolved Oxygen", "NEMO-PISCES", 150, 400},
        {"/aggregation/20250615/data", "Productivity", "Aggregation", 0, 1},
        {"/currents/20250615", "Currents", "NEMO", 0, 3},
        {"/currents/rtofs/20250615", "Currents", "RTOFS", 0, 3},
        {"/visibility/20250615/data", "Dive Visibility", "Kelvane Analysis", 0.5, 60},
    };
    // Land is where the bathymetry has no depth; every data tile must agree on it.
    const RgbaImage depth = tile(QStringLiteral("/bathymetry/2/1/1"));
    // isLand below reads pixels of this tile, so its size is settled first.
    ASSERT_EQ(depth.width, kTileSize);
    const auto isLand = [&depth](int x, int y) {
        const std::uint8_t *p = depth.pixel(x, y);
        // Three bytes form one number in tenths, offset by 10000, and the depth is 6000 less that.
        // 130000 gives 3000, a depth of 3000; 160000 gives 6000, a depth of 0, which counts as
        // land.
        return 6000 - ((p[0] * 65536 + p[1] * 256 + p[2]) * 0.1 - 10000) <= 0;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.target);
        // Looks up the layer by name and source as the catalogue lists them, so the sample tiles
        // are read by the catalogue's own decoder.
        const RasterLayerSpec *spec = specFor(QString::fromUtf8(c.layer), QString::fromUtf8(c.source));
        ASSERT_TRUE(spec);
        const RgbaImage image = tile(QString::fromUtf8(c.target) + kTile);
        ASSERT_EQ(image.width, kTileSize);
        int valued = 0, landMismatch = 0;
        double lo = INFINITY, hi = -INFINITY;
        for (int y = 0; y < kTileSize; ++y) {
            for (int x = 0; x < kTileSize; ++x) {
                const std::uint8_t *p = image.pixel(x, y);
                const auto result = spec->pointDecoder(p[0], p[1], p[2], p[3]);
                if (result) {
                    ++valued;
                    lo = std::min(lo, result->value);
                    hi = std::max(hi, result->value);
                }
                // Adds one when the two are equal: a value on land, or no value at sea.
                landMismatch += bool(result) == isLand(x, y);
            }
        }
        // The tile has sea and land, so more than a quarter of the pixels must carry a value and
        // at least one must not.
        EXPECT_GT(valued, kTileSize * kTileSize / 4);
        EXPECT_LT(valued, kTileSize * kTileSize);
        // The logarithmic layers come back through a power of ten: a rounding step of slack.
        EXPECT_GE(lo, c.lo - 1e-9 * std::abs(c.lo));
        EXPECT_LE(hi, c.hi + 1e-9 * std::abs(c.hi));
        // The spread must exceed a fiftieth of the allowed range: for 32 to 90 that is 1.16.
        EXPECT_GT(hi - lo, (c.hi - c.lo) / 50) << "a field, not a constant";
        // The geostationary disc ends inside this tile; everywhere else land and sea agree.
        if (std::string_view(c.source) != "GOES-EAST") {
            EXPECT_EQ(landMismatch, 0);
        }
    }
}

// Fetches coloured pictures and turns them back into data tiles with the layer's decoder, which
// succeeds only for colours it knows.
TEST_F(SampleUpstreamTest, ImageryIsColourMappedInThePalettesOfItsLayer)
{
    struct Case {
        const char *product;
        const char *decoder;
        double lo, hi;
    };
    const Case cases[] = {
        {"MODIS_Aqua_L2_Sea_Surface_Temp_Night", "sst_f", 32, 89.6},
        {"MUR_L4_Snapshot", "sst_f", 32, 89.6},
        {"OCI_PACE_Chlorophyll_a", "chl_log10", 0.001, 21},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.product);
        const TileDecoder *decoder = kTileDecoders.find(QString::fromUtf8(c.decoder));
        ASSERT_TRUE(decoder);
        const HttpResult r = get(QStringLiteral("/imagery/prod/tiles/2/1/1?layer=") + QString::fromUtf8(c.product)
                                 + QStringLiteral("&date=2025-06-15&format=png&level=7"));
        ASSERT_EQ(r.status, 200);
        const RgbaImage palette = decodeTilePng(r.body).value_or(RgbaImage{});
        // A failed transcode passes on empty bytes, which do not decode either, so the width check
        // below catches both failures.
        const RgbaImage data = decodeTilePng(decoder->transcode(r.body).value_or(QByteArray())).value_or(RgbaImage{});
        ASSERT_EQ(data.width, kTileSize);
        int opaque = 0, valued = 0;
        for (int y = 0; y < kTileSize; ++y) {
            for (int x = 0; x < kTileSize; ++x) {
                // Counted on the picture as served, before transcoding, to be compared with the
                // pixels that gave a value.
                opaque += palette.pixel(x, y)[3] == 255;
                const std::uint8_t *p = data.pixel(x, y);
                if (const auto v = decoder->decodePointValue(p[0], p[1], p[2], p[3])) {
                    ++valued;
                    // A tenth of a percent of slack: 32 becomes 31.968 and 89.6 becomes 89.6896.
                    // Scaling the bounds like this widens the range only because they are
                    // positive.
                    EXPECT_GE(*v, c.lo * 0.999);
                    EXPECT_LE(*v, c.hi * 1.001);
                }
            }
        }
        EXPECT_GT(valued, kTileSize * kTileSize / 5);
        EXPECT_EQ(valued, opaque) << "every colour drawn is a palette colour";
    }
    // True colour has no palette to read values from, so one opaque pixel is checked instead.
    const RgbaImage trueColour = tile(QStringLiteral(
        "/imagery/prod/tiles/2/1/1?layer=MODIS_Terra_CorrectedReflectance_TrueColor&date=2025-06-15&format=png&level=7"));
    ASSERT_EQ(trueColour.width, kTileSize);
    EXPECT_EQ(trueColour.pixel(100, 100)[3], 255);
    // An empty layer name must not fall back to some picture.
    EXPECT_EQ(get(QStringLiteral("/imagery/prod/tiles/2/1/1?layer=&date=2025-06-15")).status, 404);
}

TEST_F(SampleUpstreamTest, TerrainAndBathymetryDescribeOneCoastAndShelf)
{
    const RgbaImage terrain = tile(QStringLiteral("/terrain/tiles/2/1/1"));
    const RgbaImage bathymetry = tile(QStringLiteral("/bathymetry/2/1/1"));
    ASSERT_EQ(terrain.width, kTileSize);
    ASSERT_EQ(bathymetry.width, kTileSize);
    // Both start at sea level, so they record only what lies below and above it.
    double lowest = 0, highest = 0;
    int shelf = 0;
    for (int y = 0; y < kTileSize; ++y) {
        for (int x = 0; x < kTileSize; ++x) {
            const std::uint8_t *t = terrain.pixel(x, y);
            const std::uint8_t *b = bathymetry.pixel(x, y);
            // Terrain uses the same packing but gives height directly: 70000 is -3000, which
            // matches a depth of 3000 from 130000 in the other tile.
            const double height = (t[0] * 65536 + t[1] * 256 + t[2]) * 0.1 - 10000;
            const double depth = 6000 - ((b[0] * 65536 + b[1] * 256 + b[2]) * 0.1 - 10000);
            lowest = std::min(lowest, height);
            highest = std::max(highest, height);
            // Counts shallow water, so a coast that drops straight to the deep would fail at the
            // end.
            shelf += depth > 0 && depth < 200;
            // ASSERT ends the test at the first bad pixel; EXPECT could report the same fault for
            // every pixel of the tile.
            ASSERT_EQ(t[3], 255);
            ASSERT_EQ(b[3], 255);
            // At sea the two tiles must agree within 25.7. On land the bathymetry only has to show
            // no depth, since it does not carry the height.
            if (height < 0)
                ASSERT_NEAR(depth, -height, 25.7) << x << "," << y;
            else
                ASSERT_LE(depth, 0) << x << "," << y;
        }
    }
    EXPECT_LT(lowest, -3000);
    EXPECT_GT(highest, 300);
    EXPECT_GT(shelf, 100);
}

// Reads each kind of line tile with the reader above and checks shape, position and property of
// its features.
TEST_F(SampleUpstreamTest, VectorTilesCarryLinesWithTheirProperties)
{
    struct Case {
        const char *target;
        const char *layer;
        const char *property;
        double lo, hi;  // for numeric properties
    };
    // The bounds count for numbers only; the rows with a text property or none leave them at 0.
    const Case cases[] = {
        {"/sst/20250615/contours/2/1/1.pbf", "contours", "value", 32, 90},
        {"/sst/20250615/contours_snapshot/2/1/1.pbf", "contours", "value", 32, 90},
        {"/chl/20250615/contours/2/1/1.pbf", "contours", "value", 0.001, 21},
        {"/goes-west/2025061518/contours/2/0/1.pbf", "contours", "value", 32, 90},
        {"/contour-api/prod/tiles/2/1/1?layer=MODIS_Aqua_L2_Sea_Surface_Temp_Night&time=2025-06-15", "contours",
         "value", 32, 90},
        {"/ssh/20250615/contours/2/1/1.pbf", "contours", "value", -2, 2},
        {"/depth-contours/tiles/2/1/1.mvt", "contours", "value", 10, 5000},
        {"/vendor/v4/offline.eez/2/1/1.mvt?access_token=pk.test", "eez", "LINE_NAME", 0, 0},
        {"/style/land/2/1/1.mvt", "coastline", nullptr, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.target);
        const auto layers = vectorTile(QString::fromUtf8(c.target));
        // Searched by name, because a tile can hold several layers: the last case shares its tile
        // with the land polygons.
        const auto layer = std::find_if(layers.begin(), layers.end(),
                                        [&c](const MvtLayer &l) { return l.name == c.layer; });
        ASSERT_NE(layer, layers.end());
        EXPECT_EQ(layer->extent, 4096);
        ASSERT_GT(layer->features.size(), 3u);
        for (const MvtFeature &f : layer->features) {
            EXPECT_EQ(f.type, 2);
            ASSERT_EQ(f.parts.size(), 1u);
            EXPECT_GE(f.parts[0].size(), 2u);
            for (const auto &[x, y] : f.parts[0]) {
                // Lines may run past the tile by up to an eighth of its extent on each side: 4096
                // / 8 = 512, and 4096 + 512 = 4608.
                EXPECT_TRUE(x > -512 && x < 4608 && y > -512 && y < 4608) << x << "," << y;
            }
            // A null property marks lines that are checked for their shape alone.
            if (!c.property)
                continue;
            const auto it = f.properties.find(c.property);
            ASSERT_NE(it, f.properties.end());
            // Numbers must lie within the case's bounds, while text only has to be non-empty.
            if (const auto *v = std::get_if<double>(&it->second)) {
                EXPECT_GE(*v, c.lo);
                EXPECT_LE(*v, c.hi);
            } else {
                EXPECT_FALSE(std::get<QByteArray>(it->second).isEmpty());
            }
        }
    }
    const auto land = vectorTile(QStringLiteral("/style/land/2/1/1.mvt"));
    ASSERT_FALSE(land.empty());
    EXPECT_EQ(land[0].name, "land");
    ASSERT_EQ(land[0].features.size(), 1u);
    EXPECT_EQ(land[0].features[0].type, 3);
    // Land is a single polygon feature, so its separate rings are what shows that there is more
    // than one outline.
    EXPECT_GT(land[0].features[0].parts.size(), 10u);
    // The same tile as in the cases above, but without its access token.
    EXPECT_EQ(get(QStringLiteral("/vendor/v4/offline.eez/2/1/1.mvt")).status, 401);
}

TEST_F(SampleUpstreamTest, BaseStyleHasTheLandLayerAndOnlyLocalUrls)
{
    const HttpResult r = get(QStringLiteral("/style/base.json"));
    ASSERT_EQ(r.status, 200);
    // Lets a page from any origin fetch the style, as one served from another port has to.
    EXPECT_EQ(header(r, "access-control-allow-origin"), "*");
    const QJsonObject style = QJsonDocument::fromJson(r.body).object();
    EXPECT_EQ(style.value(QStringLiteral("version")).toInt(), 8);
    QStringList ids;
    for (const QJsonValue &layer : style.value(QStringLiteral("layers")).toArray())
        ids.append(layer.toObject().value(QStringLiteral("id")).toString());
    EXPECT_TRUE(ids.contains(QStringLiteral("country-boundaries")));
    EXPECT_TRUE(ids.contains(QStringLiteral("background")));
    // No URL of the style may lead anywhere but this server.
    QStringList urls{style.value(QStringLiteral("glyphs")).toString()};
    // A source without "tiles" gives an empty array and adds nothing. An absent "glyphs" entry, in
    // contrast, leaves an empty string that fails the prefix check.
    for (const QJsonValue &source : style.value(QStringLiteral("sources")).toObject())
        for (const QJsonValue &url : source.toObject().value(QStringLiteral("tiles")).toArray())
            urls.append(url.toString());
    // The slash after the origin matters: without it, port 8080 would also accept an address on
    // port 80801.
    for (const QString &url : urls)
        EXPECT_TRUE(url.startsWith(server.origin() + QLatin1Char('/'))) << url.toStdString();
    // Searches the whole text, so the scheme is also found in fields that the loop above does not
    // read.
    EXPECT_FALSE(r.body.contains("mapbox://"));

    // The space in the font name travels as %20 and must come back decoded in the answer.
    const HttpResult glyphs = get(QStringLiteral("/style/fonts/Open%20Sans%20Regular/0-255.pbf"));
    ASSERT_EQ(glyphs.status, 200);
    bool ok = false;
    const auto stacks = readProto(glyphs.body, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(stacks.size(), 1u);
    // The glyph file wraps one font stack, whose first two fields are its name and the range of
    // characters it covers.
    const auto stack = readProto(stacks[0].bytes, &ok);
    ASSERT_GE(stack.size(), 2u);
    EXPECT_EQ(stack[0].bytes, "Open Sans Regular");
    EXPECT_EQ(stack[1].bytes, "0-255");
}

TEST_F(SampleUpstreamTest, MapLibraryComesFromTheDistFolderAndNowhereElse)
{
    const HttpResult js = get(QStringLiteral("/cdn/mapbox-gl-js/v3.26.0/mapbox-gl.js"));
    EXPECT_EQ(js.status, 200);
    EXPECT_EQ(js.body, "// map library");
    EXPECT_TRUE(header(js, "content-type").startsWith("application/javascript"));
    // The first two try to reach secret.txt, one with an encoded slash and one with encoded dots.
    // The others are a file that is not there, another library version and a name that starts with
    // a dot.
    for (const char *target : {"/cdn/mapbox-gl-js/v3.26.0/..%2Fsecret.txt", "/cdn/mapbox-gl-js/v3.26.0/%2E%2E/secret.txt",
                               "/cdn/mapbox-gl-js/v3.26.0/missing.js", "/cdn/mapbox-gl-js/v2.0.0/mapbox-gl.js",
                               "/cdn/mapbox-gl-js/v3.26.0/.hidden"}) {
        SCOPED_TRACE(target);
        const HttpResult r = get(QString::fromUtf8(target));
        EXPECT_EQ(r.status, 404);
        // Looks at the body too, since a 404 status alone would not prove that the file's text
        // stayed out of the answer.
        EXPECT_FALSE(r.body.contains("not for the page"));
    }
}

TEST_F(SampleUpstreamTest, MarineWeatherServiceReadsTheSampleForecasts)
{
    const QString origin = server.origin();
    // All three addresses the service uses lead to the sample server.
    WeatherService service(Clock::system(), {origin + QStringLiteral("/weather"), origin + QStringLiteral("/zones"),
                                             origin + QStringLiteral("/forecasts")});
    const auto report = test::runTask(service.fetchMarineWeather(30.0, -45.0), 30000);
    // The first test is whether the task finished in time, the second whether the service found a
    // report.
    ASSERT_TRUE(report && *report);
    EXPECT_EQ((*report)->title, QStringLiteral("NOAA Marine Forecast"));
    EXPECT_FALSE((*report)->areaDescription.trimmed().isEmpty());
    EXPECT_EQ((*report)->periodNames.size(), 7);

    // The fallback path: the zone at the point, then its offshore text.
    const HttpResult zone = get(QStringLiteral(
        "/zones/static/rest/services/nws_reference_maps/nws_reference_map/MapServer/6/query?geometry=-45.0,30.0"
        "&geometryType=esriGeometryPoint&spatialRel=esriSpatialRelIntersects&inSR=4326&outFields=id,name&f=json"));
    ASSERT_EQ(zone.status, 200);
    // An empty feature list does not stop this chain: at(0) is then undefined and the id comes out
    // empty, which the size check below catches.
    const QJsonObject attributes = QJsonDocument::fromJson(zone.body)
                                       .object()[QStringLiteral("features")].toArray().at(0).toObject()
                                       [QStringLiteral("attributes")].toObject();
    const QString id = attributes[QStringLiteral("id")].toString().toLower();
    ASSERT_GE(id.size(), 2);
    // The first two letters of the zone id name the folder: an id abz123 would be read from
    // ab/abz123.txt.
    const HttpResult text = get(QStringLiteral("/forecasts/data/forecasts/marine/offshore/") + id.left(2)
                                + QLatin1Char('/') + id + QStringLiteral(".txt"));
    ASSERT_EQ(text.status, 200);
    const auto offshore = WeatherService::reportFromForecast(
        WeatherService::parseMarineForecast(QString::fromUtf8(text.body), attributes[QStringLiteral("name")].toString()),
        QStringLiteral("NOAA Marine Forecast"));
    ASSERT_TRUE(offshore);
    EXPECT_EQ(offshore->periodNames.size(), 7);
    // A valid zone under the wrong folder must not be found.
    EXPECT_EQ(get(QStringLiteral("/forecasts/data/forecasts/marine/offshore/xx/") + id + QStringLiteral(".txt")).status,
              404);
}

TEST_F(SampleUpstreamTest, EveryDateAnswersAndAnythingElseIsNotFound)
{
    // The availability probe counts a tile of more than 500 bytes as data, so today must have it.
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    // Zoom 0 is a single tile for the whole world, so it contains sea whatever the date.
    const QStringList dated{QStringLiteral("/sst/") + today + QStringLiteral("/data/0/0/0.png"),
                            QStringLiteral("/chl/19990101/data_smoothed/0/0/0.png"),
                            QStringLiteral("/goes-west/") + today + QStringLiteral("00/0/0/0.png")};
    for (const QString &target : dated) {
        SCOPED_TRACE(target.toStdString());
        const HttpResult r = get(target);
        EXPECT_EQ(r.status, 200);
        EXPECT_GT(r.body.size(), 500);
    }
    // In order: month 13 and day 40, a date of seven digits, column 2 at zoom 1 where only 0 and 1
    // exist, a wrong suffix, an unknown product, hour 24, too deep a zoom, a row that is no
    // number, and two unknown paths.
    for (const char *target : {"/sst/20251340/data/0/0/0.png", "/sst/2025061/data/0/0/0.png",
                               "/sst/20250615/data/1/2/0.png", "/sst/20250615/data/1/0/0.pbf",
                               "/sst/20250615/nonsense/0/0/0.png", "/goes-east/2025061524/0/0/0.png",
                               "/terrain/tiles/40/0/0", "/currents/20250615/0/0/x.png", "/nowhere", "/"}) {
        SCOPED_TRACE(target);
        EXPECT_EQ(get(QString::fromUtf8(target)).status, 404);
    }
    // The path is known here and only the latitude is unreadable, hence 400 and not 404.
    EXPECT_EQ(get(QStringLiteral("/weather/MapClick.php?lat=north&lon=1")).status, 400);
}

TEST_F(SampleUpstreamTest, CountsRequestsAndFailsOrDelaysThemOnRequest)
{
    server.setFailRate(0.5);
    QList<int> statuses;
    for (int i = 0; i < 4; ++i)
        statuses.append(get(QStringLiteral("/terrain/tiles/0/0/0")).status);
    // The failures follow a fixed pattern and not chance: at a rate of 0.5 every second request
    // fails, so the exact list can be compared.
    EXPECT_EQ(statuses, (QList<int>{200, 503, 200, 503}));
    // Switched off again, or the requests below could fail as well.
    server.setFailRate(0);

    server.setDelayMs(300);
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(get(QStringLiteral("/style/base.json")).status, 200);
    // Only a lower bound is checked, since a busy machine may add any amount to the delay.
    EXPECT_GE(timer.elapsed(), 300);
    server.setDelayMs(0);

    const HttpResult stats = get(QStringLiteral("/__stats"));
    ASSERT_EQ(stats.status, 200);
    const QJsonObject counts = QJsonDocument::fromJson(stats.body).object();
    // Four terrain requests and one for the style; the request for the statistics does not count
    // itself. Failed requests stay in the totals, so terrain shows 4 although two of them were
    // answered with 503.
    EXPECT_EQ(counts[QStringLiteral("requests")].toInt(), 5);
    EXPECT_EQ(counts[QStringLiteral("failed")].toInt(), 2);
    EXPECT_EQ(counts[QStringLiteral("roles")].toObject()[QStringLiteral("terrain")].toInt(), 4);
    EXPECT_EQ(server.stats().requests, 5);
}

// Writes to a plain socket, because QNetworkAccessManager would not send requests as broken as
// these.
TEST_F(SampleUpstreamTest, MalformedRequestsGetAnErrorNotACrash)
{
    struct Case {
        QByteArray request;
        QByteArray statusLine;
    };
    // A line that is no request, a method the server does not offer, a target without its leading
    // slash, and a header of 40000 bytes.
    const Case cases[] = {
        {"NONSENSE\r\n\r\n", "HTTP/1.1 400"},
        {"POST /style/base.json HTTP/1.1\r\nContent-Length: 2\r\n\r\nhi", "HTTP/1.1 405"},
        {"GET nowhere HTTP/1.1\r\n\r\n", "HTTP/1.1 400"},
        {"GET / HTTP/1.1\r\nX: " + QByteArray(40000, 'a') + "\r\n\r\n", "HTTP/1.1 431"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.request.left(40).toStdString());
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server.port());
        ASSERT_TRUE(test::waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
        socket.write(c.request);
        QByteArray answer;
        // The answer may arrive in pieces, so they are collected until the blank line that ends
        // the headers. If it never comes, the check below fails on what did arrive.
        test::waitUntil([&] {
            answer += socket.readAll();
            return answer.contains("\r\n\r\n");
        });
        EXPECT_TRUE(answer.startsWith(c.statusLine)) << answer.left(60).toStdString();
    }
    // Two requests on one connection are both answered, in order.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.port());
    ASSERT_TRUE(test::waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    // Both requests go out in one write, so the second may already be waiting in the server's
    // buffer while it answers the first.
    socket.write("GET /nowhere HTTP/1.1\r\n\r\nGET /style/base.json HTTP/1.1\r\n\r\n");
    QByteArray answer;
    test::waitUntil([&] {
        answer += socket.readAll();
        // Waits for two status lines and for part of the style itself, so the second answer's body
        // has begun to arrive as well.
        return answer.count("HTTP/1.1 ") == 2 && answer.contains("\"version\":8");
    });
    // The unknown path was asked for first, so its 404 must lead. The 200 after it shows that an
    // error does not close the connection.
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 404"));
    EXPECT_TRUE(answer.contains("HTTP/1.1 200"));
}

}  // namespace
