// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/sharing/gpx_exporter.h"

#include "core/data/models/map_annotation.h"
#include "core/data/services/sharing/gpx_importer.h"
#include "tests/support/test_util.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <functional>

namespace qf {
namespace {

// Checks what the exporter writes in three ways: against stored golden documents byte for byte, by
// reading it back through GpxImporter, and by handing it to xmllint and gpsbabel where these are
// installed. The sample waypoints, routes and track are shared constants, and kGoldens pairs each
// fixture with the call that should reproduce it, so the golden test and the gpsbabel test walk
// the same documents. The helper here builds the annotations for those samples, latitude first.
MapAnnotation point(double lat, double lng, const char *title)
{
    // The two orders differ: coordinateId takes latitude first while GeoJsonPoint holds longitude
    // first, so point(12, -70.5, ...) stores {-70.5, 12}. Both are plain doubles, so a swap would
    // still compile.
    return {MapAnnotation::coordinateId(lat, lng), QString::fromUtf8(title), GeoJsonPoint{lng, lat}};
}

// Titles carry markup characters, quotes and non-ASCII text; coordinates include a tiny value, a
// negative one near zero and one just short of 180, which are hard on number formatting.
const std::vector<MapAnnotation> kWaypoints{
    point(12, -70.5, "Reef & <Ledge>"),
    point(1e-7, 41.123456789, "Bob's \"spot\""),
    point(-0.000001, 179.99999999999997, "Ünïcode 鱼"),
};
// The same annotation opens and closes kRoute, so a repeated position has to survive as two
// points, giving three in all.
const MapAnnotation kStart = point(41.5, -70.25, "Start");
const std::vector<MapAnnotation> kRoute{kStart, point(41.75, -69.875, "Canyon & edge"), kStart};
// The second route begins where the first ends, and that shared position must not be merged: five
// points go in and five are expected back.
const std::vector<std::vector<MapAnnotation>> kRoutes{
    {point(40.1, -70.1, "Out 1"), point(40.2, -70.2, "Out 2")},
    {point(40.2, -70.2, "Out 2"), point(40.3, -70.3, "Back <3>"), point(40.4, -70.4, "Home")},
};
// An empty segment between two recorded ones, a short position and one with an extra number.
const RecordedTrack kTrack{{{-70.5, 41.25}, {-70.25, 41.5}}, {}, {{-70, 42}, {1}, {-70.00001, 42.00001, 5}}};

struct Golden {
    const char *fixture;
    std::function<QString()> write;
};

const Golden kGoldens[] = {
    {"gpx/waypoints.gpx", [] { return GpxExporter::generateWaypointsGpx(kWaypoints); }},
    {"gpx/route.gpx", [] { return GpxExporter::generateRouteGpx(kRoute); }},
    {"gpx/routes.gpx", [] { return GpxExporter::generateRoutesGpx(kRoutes); }},
    {"gpx/track.gpx", [] { return GpxExporter::generateTrackGpx(kTrack); }},
};

TEST(GpxExporterTest, WritesEachDocumentExactlyAsItsGolden)
{
    for (const Golden &golden : kGoldens) {
        SCOPED_TRACE(golden.fixture);
        const QByteArray expected = test::fixture(QString::fromUtf8(golden.fixture));
        ASSERT_FALSE(expected.isEmpty());
        const QByteArray written = golden.write().toUtf8();
        // Sizes are compared first because a one-byte difference is easier to see there than in
        // two long dumps.
        EXPECT_EQ(written.size(), expected.size());
        EXPECT_EQ(written, expected);
    }
}

TEST(GpxExporterTest, EmptyInputsGiveTheFrameOnly)
{
    const QString frame = GpxExporter::generateWaypointsGpx({});
    EXPECT_TRUE(frame.startsWith(QLatin1String("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" ")));
    EXPECT_TRUE(frame.endsWith(QLatin1String("gpx.xsd\">\n</gpx>\n")));
    EXPECT_EQ(GpxExporter::generateRoutesGpx({}), frame);
    // The closing tag and its line feed are 7 characters, so chopping 7 leaves the opening part of
    // the frame, to which the expected content is added.
    EXPECT_EQ(GpxExporter::generateRouteGpx({}), frame.chopped(7) + QLatin1String("  <rte>\n  </rte>\n</gpx>\n"));
    // Two segments without positions leave no trkseg behind, yet the track itself and its name are
    // still written.
    EXPECT_EQ(GpxExporter::generateTrackGpx({{}, {}}),
              frame.chopped(7) + QLatin1String("  <trk>\n    <name>Quillfin Track</name>\n  </trk>\n</gpx>\n"));
}

TEST(GpxExporterTest, EscapesTheFiveMarkupCharactersAndLeavesOutWhatXmlForbids)
{
    EXPECT_EQ(GpxExporter::escapeXml(QStringLiteral("a&b<c>d\"e'f")),
              QStringLiteral("a&amp;b&lt;c&gt;d&quot;e&apos;f"));
    // "&" goes first, so an entity already in a title is escaped once more, as text.
    EXPECT_EQ(GpxExporter::escapeXml(QStringLiteral("&lt;")), QStringLiteral("&amp;lt;"));
    EXPECT_EQ(GpxExporter::escapeXml(QStringLiteral("tab\there\r\n\U0001F41F")), QStringLiteral("tab\there\r\n\U0001F41F"));
    // The literal is split because a hex escape takes in all hex digits that follow: \x01b would
    // be the one character 0x1B. Of these, 0x01 and 0x1F are dropped, while XML 1.0 allows 0x7F
    // and it stays.
    QString forbidden = QStringLiteral("a\x01" "b\x1f" "\x7f c");
    // A high half followed by 0xFFFE forms no pair, so both are dropped, as is the lone low half
    // at the end.
    forbidden += QChar(0xD800);
    forbidden += QChar(0xFFFE);
    forbidden += QStringLiteral("d");
    forbidden += QChar(0xDC00);
    EXPECT_EQ(GpxExporter::escapeXml(forbidden), QStringLiteral("ab\x7f cd"));
}

// A title typed or pasted with control characters still gives a document every reader opens.
TEST(GpxExporterTest, ATitleWithControlCharactersGivesADocumentReadersAccept)
{
    QString title = QStringLiteral("Ledge");
    for (char16_t c = 0; c < 0x20; ++c)
        title += QChar(c);
    title += QChar(0xD83D);  // half of a pair
    title += QStringLiteral("end");
    const MapAnnotation typed{MapAnnotation::coordinateId(40, -70), title, {-70, 40}};
    const QString gpx = GpxExporter::generateRouteGpx({typed, point(41, -71, "y")});
    QString error;
    const auto read = GpxImporter::parse(gpx.toUtf8(), &error);
    ASSERT_TRUE(read) << error.toStdString();
    // Kept: tab and line ends, the lone carriage return read as a line feed as XML reads it.
    EXPECT_EQ(read->waypoints.value(0).name, QStringLiteral("Ledge\t\n\nend"));

    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    // The importer check has already run at this point; a missing tool marks the test as skipped
    // and does not fail it.
    if (xmllint.isEmpty())
        GTEST_SKIP() << "xmllint is not installed";
    const QString path = test::tempDir() + QStringLiteral("/controls.gpx");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(gpx.toUtf8());
    file.close();
    QProcess lint;
    lint.start(xmllint, {QStringLiteral("--noout"), path});
    ASSERT_TRUE(lint.waitForFinished(20000));
    EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();
}

TEST(GpxExporterTest, WhatIsWrittenReadsBackWithTheSamePositionsRoutesAndNames)
{
    // Each coordinate must be written with enough digits to read back as the same double: 0.1 +
    // 0.2 is 0.30000000000000004, and 5e-324 is the smallest positive double. Equality treats -0.0
    // and 0 as the same, so the sign of zero is not checked.
    const std::vector<MapAnnotation> awkward{
        point(0.1 + 0.2, -179.99999999999997, "Sum"),   point(-89.123456789012345, 1e-300, "Tiny"),
        point(33.333333333333336, -0.000001, "Thirds"), point(-0.0, 0, "Origin"),
        point(5e-324, 45, "Denormal"),
    };
    QString error;
    const auto points = GpxImporter::parse(GpxExporter::generateWaypointsGpx(awkward), &error);
    ASSERT_TRUE(points) << error.toStdString();
    ASSERT_EQ(points->waypoints.size(), qsizetype(awkward.size()));
    for (std::size_t i = 0; i < awkward.size(); ++i) {
        EXPECT_EQ(points->waypoints[i].latitude, awkward[i].lat()) << i;
        EXPECT_EQ(points->waypoints[i].longitude, awkward[i].lng()) << i;
        EXPECT_EQ(points->waypoints[i].name, awkward[i].title) << i;
    }
    EXPECT_TRUE(points->routes.isEmpty());

    const auto asWaypoints = [](const std::vector<MapAnnotation> &list) {
        QList<GpxWaypoint> out;
        for (const MapAnnotation &a : list)
            out.append({a.lat(), a.lng(), a.title});
        return out;
    };
    const auto route = GpxImporter::parse(GpxExporter::generateRouteGpx(kRoute), &error);
    ASSERT_TRUE(route) << error.toStdString();
    EXPECT_EQ(route->waypoints, asWaypoints(kRoute));
    // A route document lists its points twice, as waypoints and inside the route, so both lists
    // are expected to hold the same three annotations.
    EXPECT_EQ(route->routes, QList<QList<GpxWaypoint>>{asWaypoints(kRoute)});

    const auto routes = GpxImporter::parse(GpxExporter::generateRoutesGpx(kRoutes), &error);
    ASSERT_TRUE(routes) << error.toStdString();
    EXPECT_EQ(routes->waypoints, asWaypoints(kRoutes[0]) + asWaypoints(kRoutes[1]));
    EXPECT_EQ(routes->routes, (QList<QList<GpxWaypoint>>{asWaypoints(kRoutes[0]), asWaypoints(kRoutes[1])}));

    // Tracks are written but never read.
    const auto track = GpxImporter::parse(GpxExporter::generateTrackGpx(kTrack), &error);
    ASSERT_TRUE(track) << error.toStdString();
    EXPECT_TRUE(track->isEmpty());
}

TEST(GpxExporterTest, GpsbabelReadsEveryDocumentWeWrite)
{
    const QString gpsbabel = QStandardPaths::findExecutable(QStringLiteral("gpsbabel"));
    if (gpsbabel.isEmpty())
        GTEST_SKIP() << "gpsbabel is not installed";
    const QString dir = test::tempDir();
    for (const Golden &golden : kGoldens) {
        SCOPED_TRACE(golden.fixture);
        const QString in = dir + QStringLiteral("/in.gpx");
        const QString out = dir + QStringLiteral("/out.gpx");
        QFile file(in);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(golden.write().toUtf8());
        file.close();
        // The file names are reused for each golden, so a result left from the previous round
        // would hide a run that wrote nothing.
        QFile::remove(out);

        QProcess babel;
        babel.start(gpsbabel, {QStringLiteral("-i"), QStringLiteral("gpx"), QStringLiteral("-f"), in,
                               QStringLiteral("-o"), QStringLiteral("gpx"), QStringLiteral("-F"), out});
        ASSERT_TRUE(babel.waitForFinished(20000));
        const QByteArray messages = babel.readAllStandardError();
        EXPECT_EQ(babel.exitCode(), 0) << messages.toStdString();
        // Leaving off the first letter matches both Error and error.
        EXPECT_FALSE(messages.contains("rror")) << messages.toStdString();

        // What gpsbabel made of it has the same points.
        QFile result(out);
        ASSERT_TRUE(result.open(QIODevice::ReadOnly));
        const QString babelled = QString::fromUtf8(result.readAll());
        // The importer does not read tracks, so track points are counted in the text.
        EXPECT_EQ(babelled.count(QLatin1String("<trkpt ")), golden.write().count(QLatin1String("<trkpt ")));
        const auto ours = GpxImporter::parse(golden.write());
        const auto theirs = GpxImporter::parse(babelled);
        ASSERT_TRUE(ours && theirs);
        EXPECT_EQ(theirs->waypoints.size(), ours->waypoints.size());
        // The route counts must agree before the loop indexes both lists.
        ASSERT_EQ(theirs->routes.size(), ours->routes.size());
        for (qsizetype i = 0; i < ours->routes.size(); ++i)
            EXPECT_EQ(theirs->routes[i].size(), ours->routes[i].size());
    }
}

}  // namespace
}  // namespace qf
