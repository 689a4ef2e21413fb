// SPDX-License-Identifier: GPL-3.0-or-later
// Runs tiletool on generated tiles and reads its outputs back with node, a reader that shares
// no code with ours.

#include "tests/core/data/services/tiles/test_png.h"
#include "tests/support/test_util.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPoint>
#include <QProcess>

#include <gtest/gtest.h>

namespace qf {
namespace {

using Px = std::array<std::uint8_t, 4>;

// The directory is made on the first call and then shared by every test in the process. Equal
// names therefore mean the same file, which is why tests remove an output before they expect a new
// one.
QString path(const QString &name)
{
    static const QString dir = test::tempDir();
    return QDir(dir).filePath(name);
}

// Opening for writing empties an existing file, so a name can be used again for the next case. The
// full path comes back, ready to be an argument.
QString save(const QString &name, const QByteArray &bytes)
{
    QFile f(path(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return f.fileName();
}

// Gives the exit code, or -1 when the tool crashed, so that a crash cannot pass for one of the
// statuses the tests expect. errors, when given, receives the standard error text.
int tiletool(const QStringList &args, QString *errors = nullptr)
{
    QProcess p;
    p.start(QStringLiteral(QF_TILETOOL), args);
    EXPECT_TRUE(p.waitForFinished(30000));
    if (errors)
        *errors = QString::fromUtf8(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Pixels of a PNG file as node reads them.
std::vector<Px> nodePixels(const QString &file, const QList<QPoint> &points, int side = 256)
{
    // The script takes the file and then one "x,y" argument for each point, so QPoint(10, 5)
    // becomes "10,5".
    QStringList args{QStringLiteral(QF_PNG_PIXELS_JS), file};
    for (const QPoint &p : points)
        args << QStringLiteral("%1,%2").arg(p.x()).arg(p.y());
    QProcess node;
    node.start(QStringLiteral(QF_NODE), args);
    EXPECT_TRUE(node.waitForFinished(30000));
    EXPECT_EQ(node.exitCode(), 0) << node.readAllStandardError().toStdString();
    const QJsonObject doc = QJsonDocument::fromJson(node.readAllStandardOutput()).object();
    // Output that is not JSON parses to an empty object whose width reads as 0, so it fails here
    // as well as in the caller's comparison.
    EXPECT_EQ(doc.value("width").toInt(), side);
    EXPECT_EQ(doc.value("height").toInt(), side);
    std::vector<Px> out;
    for (const QJsonValue &v : doc.value("pixels").toArray()) {
        const QJsonArray a = v.toArray();
        out.push_back({std::uint8_t(a[0].toInt()), std::uint8_t(a[1].toInt()), std::uint8_t(a[2].toInt()),
                       std::uint8_t(a[3].toInt())});
    }
    return out;
}

// Skips each test of the fixture when the build found no node program, since the pixel checks
// depend on it.
class TiletoolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QStringLiteral(QF_NODE).isEmpty() || QStringLiteral(QF_NODE).endsWith("NOTFOUND"))
            GTEST_SKIP() << "node is not installed";
    }
};

// A tile whose columns 0..n-1 (in bands of 64 pixels) hold the given pixels.
QByteArray bands(const std::vector<Px> &columns)
{
    // In a 256-pixel tile x / 64 runs from 0 to 3, so x = 138 takes entry 2. The remainder lets a
    // shorter list repeat: a single pixel fills the whole tile.
    return test::tilePng([&](int x, int) { return columns[std::size_t(x / 64) % columns.size()]; });
}

TEST_F(TiletoolTest, OutputsReadBackWithTheExpectedValues)
{
    // One probe for each band of 64 columns: 10, 74, 138 and 202 fall in bands 0, 1, 2 and 3. Band
    // i must show entry i of expected.
    const QList<QPoint> probes{{10, 5}, {74, 100}, {138, 200}, {202, 255}};
    const struct {
        const char *name;
        QStringList args;  // the operation and its arguments before IN and OUT
        std::vector<Px> source;
        // In the temperature case the same colour stands in bands 1 and 3, but alpha 249 in place
        // of 255 makes the last one empty. In the currents case the components -4 and 4 give a
        // speed of about 5.66, above the window of 0 to 2.
        std::vector<Px> expected;
    } cases[] = {
        {"temperature palette to codes", {"transcode", "sst_f"},
         {{43, 0, 26, 255}, {45, 156, 233, 255}, {107, 2, 0, 255}, {45, 156, 233, 249}},
         {{0, 0, 0, 255}, {124, 120, 0, 255}, {254, 59, 0, 255}, {0, 0, 0, 0}}},
        {"chlorophyll palette to codes", {"transcode", "chl_log10"},
         {{147, 0, 108, 255}, {0, 149, 255, 255}, {105, 0, 0, 255}, {255, 255, 255, 255}},
         {{0, 0, 0, 255}, {118, 117, 0, 255}, {255, 255, 0, 255}, {0, 0, 0, 0}}},
        {"currents by speed", {"colorize", "currents_speed", "0", "2"},
         {{0, 0, 0, 0}, {60, 0, 0, 0}, {124, 0, 124, 0}, {196, 0, 68, 0}},  // 0, 1, inf, -4 and 4 m/s
         {{0, 0, 0, 0}, {97, 201, 96, 255}, {68, 1, 84, 255}, {253, 231, 37, 255}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString in = save("in.png", bands(c.source));
        const QString out = path("out.png");
        // Without this a run that wrote nothing could pass on the output of the case before.
        QFile::remove(out);
        ASSERT_EQ(tiletool(c.args + QStringList{in, out}), 0);
        EXPECT_EQ(nodePixels(out, probes), c.expected);
    }
}

TEST_F(TiletoolTest, ProductivityDataTile)
{
    // Mahi at 26.0 °C, 0.1 mg/m³ and aggregation 0.7 scores 1; without aggregation 0.648.
    const QString sst = save("sst.png", bands({{206, 145, 0, 255}}));     // raw 52881
    // The raw value is red * 256 + green: 118 * 256 + 117 = 30325.
    const QString chl = save("chl.png", bands({{118, 117, 0, 255}}));     // raw 30325
    // The left half holds 179 * 256 + 51 = 45875, which is 0.7 of 65535; the right half holds 0.
    // One output tile thus shows the score with and without aggregation.
    const QString agg = save("agg.png", test::tilePng([](int x, int) {
        return x < 128 ? Px{179, 51, 0, 255} : Px{0, 0, 0, 255};          // 0.7 and 0
    }));
    const QString out = path("productivity.png");
    ASSERT_EQ(tiletool({"productivity", "mahi", "3", "1", "3", "data", sst, chl, agg, out}), 0);
    // The score is spread over 0 to 65535 in the same two bytes: 165 * 256 + 227 = 42467, and
    // 42467 / 65535 is 0.648.
    EXPECT_EQ(nodePixels(out, {{10, 10}, {200, 10}}),
              (std::vector<Px>{{255, 255, 0, 255}, {165, 227, 0, 255}}));

    // The southern bluefin has no range in the far north: no tile, nothing written.
    QFile::remove(out);
    QString errors;
    // Row 1 at zoom 3 lies north of row 3 used above. Status 3 stands for a run that yields no
    // tile, apart from the statuses for bad arguments.
    EXPECT_EQ(tiletool({"productivity", "bluefinSouthern", "3", "1", "1", "data", sst, chl, agg, out}, &errors), 3);
    EXPECT_FALSE(QFile::exists(out));
    EXPECT_TRUE(errors.contains("no tile"));
}

TEST_F(TiletoolTest, TerrainLeavesACleanTileByteIdentical)
{
    // Blue runs from 160 to 249, so it fits its byte, and no pixel lies below 1, 134, 160, the
    // value that the deep tile further down is raised to.
    const QByteArray clean = test::tilePng([](int x, int y) { return Px{1, 134, std::uint8_t(160 + (x ^ y) % 90), 255}; });
    const QString in = save("terrain.png", clean);
    const QString out = path("terrain-out.png");
    ASSERT_EQ(tiletool({"terrain", in, out}), 0);
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The bytes are compared, not the pixels: encoding the same picture again could give another
    // file.
    EXPECT_EQ(f.readAll(), clean);

    const QString deep = save("deep.png", test::solidTilePng(0, 200, 7, 255));
    ASSERT_EQ(tiletool({"terrain", deep, out}), 0);
    EXPECT_EQ(nodePixels(out, {{3, 3}}), (std::vector<Px>{{1, 134, 160, 255}}));
}

TEST_F(TiletoolTest, DerivedTilesKeepTheSourceSize)
{
    // A 512-pixel host: every derived tile comes out at the source's size.
    RgbaImage big = RgbaImage::transparent(512, 512);
    // The left half holds a value that terrain keeps, the right half one that it raises, so one
    // image covers both outcomes.
    for (int y = 0; y < 512; ++y) {
        for (int x = 0; x < 512; ++x) {
            const Px px = x < 256 ? Px{45, 156, 233, 255} : Px{0, 200, 7, 255};
            std::copy(px.begin(), px.end(), big.pixel(x, y));
        }
    }
    const QString in = save("big.png", *encodePng(big));
    const QString out = path("big-out.png");
    // Row or column 500 exists only in the large image, so these probes would miss a result cut
    // down to 256 pixels. An empty expected list leaves just the size to be checked.
    const struct {
        const char *name;
        QStringList args;
        QList<QPoint> probes;
        std::vector<Px> expected;
    } cases[] = {
        {"transcode", {"transcode", "sst_f"}, {{10, 500}}, {{124, 120, 0, 255}}},
        {"terrain", {"terrain"}, {{10, 500}, {500, 10}}, {{45, 156, 233, 255}, {1, 134, 160, 255}}},
        {"colorize", {"colorize", "sst_f", "32", "90"}, {{10, 500}}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(out);
        ASSERT_EQ(tiletool(c.args + QStringList{in, out}), 0);
        QFile written(out);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        const auto image = decodePng(written.readAll());
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, 512);
        EXPECT_EQ(image->height, 512);
        if (!c.expected.empty()) {  // colour tiles may be RGB, which the node reader does not take
            EXPECT_EQ(nodePixels(out, c.probes, 512), c.expected);
        }
    }
}

TEST_F(TiletoolTest, BadInputGivesAClearErrorAndExitStatus)
{
    const QByteArray good = test::solidTilePng(43, 0, 26, 255);
    const QString truncated = save("truncated.png", good.left(good.size() / 2));
    // The header claims 2^60 pixels with only 64 bytes of data behind it. The tool has to turn
    // this down with an ordinary status, not die trying to hold the picture.
    const QString huge = save("huge.png", test::writePng({1u << 30, 1u << 30, 6, 8, QByteArray(64, '\0'), {}, {}}));
    const QString fine = save("fine.png", good);
    // No case may create this file, so its absence is checked after each one without removing it
    // in between.
    const QString out = path("never.png");
    // Status 3 means that no tile came out, 1 an argument or file that cannot be used, and 2 a
    // command line of the wrong shape. Fish names are case-sensitive, so "Mahi" is unknown, and at
    // zoom 3 the columns run from 0 to 7, so 8 is outside.
    const struct {
        const char *name;
        QStringList args;
        int status;
        const char *message;
    } cases[] = {
        {"truncated PNG", {"transcode", "sst_f", truncated, out}, 3, "no tile"},
        {"huge dimensions", {"terrain", huge, out}, 3, "no tile"},
        {"unknown decoder", {"transcode", "sss", fine, out}, 1, "unknown decoder \"sss\""},
        {"unknown colouriser", {"colorize", "nope", "0", "1", fine, out}, 1, "unknown colouriser"},
        {"bad window", {"colorize", "sss", "zero", "1", fine, out}, 1, "not a number"},
        {"missing file", {"terrain", path("absent.png"), out}, 1, "cannot read"},
        {"unknown fish", {"productivity", "Mahi", "3", "1", "3", "data", fine, fine, fine, out}, 1, "unknown fish"},
        {"tile outside its zoom", {"productivity", "mahi", "3", "8", "3", "data", fine, fine, fine, out}, 1, "no tile 3/8/3"},
        {"too few arguments", {"transcode", "sst_f", fine}, 2, "usage"},
        {"unknown operation", {"explode"}, 2, "usage"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString errors;
        EXPECT_EQ(tiletool(c.args, &errors), c.status);
        EXPECT_TRUE(errors.contains(QLatin1String(c.message))) << errors.toStdString();
        EXPECT_FALSE(QFile::exists(out));
    }
}

}  // namespace
}  // namespace qf
