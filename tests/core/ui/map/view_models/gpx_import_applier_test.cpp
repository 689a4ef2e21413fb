// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/view_models/gpx_import_applier.h"

#include "core/data/models/gpx_data.h"
#include "tests/core/ui/map/map_view_model_fixture.h"
#include "tests/support/test_util.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QXmlStreamReader>

namespace qf {
namespace {

// Just enough GPX reading for these tests: waypoints and route points with their names.
GpxData readGpx(const QByteArray &xml)
{
    GpxData data;
    QXmlStreamReader r(xml);
    // Holds the point being read, from its start tag to its end tag. A name met while it is empty,
    // such as the route's own name directly inside rte, is passed over.
    std::optional<GpxWaypoint> current;
    bool inRoute = false;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            if (r.name() == u"rte") {
                inRoute = true;
                // The list is added at the start tag, so routes.last() exists by the time the
                // first rtept closes. A route without points stays as an empty list.
                data.routes.append(QList<GpxWaypoint>());
            } else if (r.name() == u"wpt" || r.name() == u"rtept") {
                current = GpxWaypoint{r.attributes().value(QLatin1String("lat")).toDouble(),
                                      r.attributes().value(QLatin1String("lon")).toDouble(), {}};
            } else if (r.name() == u"name" && current) {
                // Reading the text also consumes the closing name tag, so the end-element branch
                // below never meets it.
                current->name = r.readElementText();
            }
        } else if (r.isEndElement()) {
            if (r.name() == u"rte") {
                inRoute = false;
            } else if ((r.name() == u"wpt" || r.name() == u"rtept") && current) {
                (inRoute ? data.routes.last() : data.waypoints).append(*current);
                current.reset();
            }
        }
    }
    // atEnd() also turns true on malformed XML, so the loop ends either way. This check tells a
    // broken document from a finished one; whatever was read up to then is still returned.
    EXPECT_FALSE(r.hasError()) << r.errorString().toStdString();
    return data;
}

// The document as gpsbabel writes it, from a hand-written GPX passed through it.
QByteArray throughGpsbabel(const QByteArray &gpx)
{
    const QString dir = test::tempDir();
    QFile in(dir + QStringLiteral("/in.gpx"));
    EXPECT_TRUE(in.open(QIODevice::WriteOnly));
    in.write(gpx);
    // Closing flushes Qt's buffer to disk; without it the other process could find the document
    // cut short.
    in.close();
    const QString out = dir + QStringLiteral("/out.gpx");
    QProcess babel;
    // The arguments go as a list and not through a shell, so a temporary path with spaces in it
    // stays one argument.
    babel.start(QStringLiteral("gpsbabel"), {QStringLiteral("-i"), QStringLiteral("gpx"), QStringLiteral("-f"), in.fileName(),
                                             QStringLiteral("-o"), QStringLiteral("gpx"), QStringLiteral("-F"), out});
    // These checks do not stop the function. If the program fails or times out, the result may be
    // empty, and the ASSERT on the sizes in the calling test ends it there.
    EXPECT_TRUE(babel.waitForFinished(20000));
    EXPECT_EQ(babel.exitCode(), 0) << babel.readAllStandardError().toStdString();
    QFile written(out);
    EXPECT_TRUE(written.open(QIODevice::ReadOnly));
    return written.readAll();
}

GpxWaypoint wp(double lat, double lng, const char *name) { return {lat, lng, QString::fromUtf8(name)}; }

// The view model exists and has its port, but the chart is not ready when a test body begins. Each
// test calls ready() itself, because an import made before that has to keep its camera move
// waiting.
class GpxImportApplierTest : public test::MapViewModelFixture {
protected:
    void SetUp() override
    {
        create();
        port.setValue(40123);
    }
    void apply(const GpxData &data)
    {
        GpxImportApplier::apply(points, data, *vm, routes);
        // Runs the work left for the next turn of the event loop, so the assertions see the
        // import's finished state.
        QCoreApplication::processEvents();
    }
    QStringList moves() const
    {
        // Keeps only the calls that move the camera or start the initial view, in their order. The
        // log is not emptied, so the list covers the whole test so far.
        QStringList out;
        for (const QString &line : surface.log) {
            if (line.startsWith(QLatin1String("flyTo")) || line.startsWith(QLatin1String("fitBounds"))
                || line == QLatin1String("onInitialView()"))
                out << line;
        }
        return out;
    }
};

TEST_F(GpxImportApplierTest, AFileWrittenByGpsbabelGivesItsPointsTwoRoutesAndOneFit)
{
    // Checked before the helper runs, since a missing program would fail the expectations in there
    // instead of skipping the test.
    if (QStandardPaths::findExecutable(QStringLiteral("gpsbabel")).isEmpty())
        GTEST_SKIP() << "gpsbabel is not installed";
    const QByteArray gpx = throughGpsbabel(R"(<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="test" xmlns="http://www.topografix.com/GPX/1/1">
<wpt lat="40.1" lon="-70.1"><name>Ledge</name></wpt>
<wpt lat="40.2" lon="-70.2"><name>Canyon</name></wpt>
<wpt lat="40.3" lon="-70.3"><name>Wreck</name></wpt>
<rte><name>Out</name><rtept lat="40.1" lon="-70.1"><name>Ledge</name></rtept><rtept lat="40.5" lon="-70.5"><name>Turn</name></rtept></rte>
<rte><name>Back</name><rtept lat="40.5" lon="-70.5"><name>Turn</name></rtept><rtept lat="41.0" lon="-71.0"><name>Home</name></rtept><rtept lat="41.2" lon="-71.4"><name>Dock</name></rtept></rte>
</gpx>)");
    const GpxData data = readGpx(gpx);
    ASSERT_EQ(data.waypoints.size(), 3);
    ASSERT_EQ(data.routes.size(), 2);

    apply(data);
    // The file holds 3 waypoints and 2 + 3 route points, 8 in all, but Ledge and Turn each occur
    // twice. Points at the same position share an id made of the coordinates at three decimals, so
    // 6 remain.
    EXPECT_EQ(points.annotations().ids(), (QStringList{"40.100, -70.100", "40.200, -70.200", "40.300, -70.300",
                                                       "40.500, -70.500", "41.000, -71.000", "41.200, -71.400"}));
    ASSERT_EQ(routes.routes().size(), 2);
    EXPECT_EQ(routes.routes().values().back().waypointIds,
              (QStringList{"40.500, -70.500", "41.000, -71.000", "41.200, -71.400"}));
    // The last route is the selected one, and the fit below covers that route alone: longitudes
    // -71.4 to -70.5 and latitudes 40.5 to 41.2, given as west, south, east, north.
    EXPECT_EQ(routes.selectedRoute()->id, routes.routes().values().back().id);
    EXPECT_FALSE(points.isSheetVisible());

    ready();
    EXPECT_EQ(moves(), QStringList{QStringLiteral("fitBounds(800, -71.4, 40.5, -70.5, 41.2)")})
        << "the fit replaces the initial zoom to the own position";
    // One push of the points however many the import made.
    EXPECT_EQ(surface.count(QStringLiteral("setSourceData(annotation-source")), 1);
}

TEST_F(GpxImportApplierTest, WithoutRoutesTheLastWaypointIsShown)
{
    // 40.2001, -70.2001 rounds to the id 40.200, -70.200 of this point, so one stored and three
    // imported points make three, and the user's title survives.
    const MapAnnotation kept = point(40.2, -70.2, QStringLiteral("Mine"));
    apply({{wp(40.1, -70.1, "Ledge"), wp(40.2001, -70.2001, "Canyon"), wp(40.3, -70.3, "Wreck")}, {}});
    EXPECT_EQ(points.annotations().size(), 3);
    EXPECT_EQ(points.annotations().find(kept.id)->title, QStringLiteral("Mine")) << "same 3-decimal id: kept";
    EXPECT_EQ(points.selectedAnnotation()->title, QStringLiteral("Wreck"));
    EXPECT_TRUE(points.isSheetVisible());
    ready();
    // The flight to a single point has to wait for the clock after ready, unlike the fit of a
    // route, which is in the log at once.
    clock.advance(100);
    EXPECT_EQ(moves(), QStringList{QStringLiteral("flyTo(-70.3, 40.3, 10.0, 2000)")});
}

TEST_F(GpxImportApplierTest, ARouteCountsOnlyWhenOneWasMade)
{
    // One route point makes no route, so the choice falls back to the last waypoint: Ledge is
    // shown, not Lonely.
    apply({{wp(40.1, -70.1, "Ledge")}, {{wp(41, -71, "Lonely")}}});
    EXPECT_TRUE(routes.routes().isEmpty());
    EXPECT_EQ(points.selectedAnnotation()->title, QStringLiteral("Ledge"));
    ready();
    clock.advance(100);
    EXPECT_EQ(moves(), QStringList{QStringLiteral("flyTo(-70.1, 40.1, 10.0, 2000)")});
}

TEST_F(GpxImportApplierTest, WithNothingToShowTheInitialViewStays)
{
    // The lone route point is still stored as a point, but with neither a route nor a waypoint
    // there is no target to replace the initial view.
    apply({{}, {{wp(41, -71, "Lonely")}}});
    EXPECT_EQ(points.annotations().size(), 1);
    ready();
    EXPECT_EQ(moves(), QStringList{QStringLiteral("onInitialView()")});
}

TEST_F(GpxImportApplierTest, OnlyTheLastImportBeforeReadyMovesTheChart)
{
    // All three imports come before ready. The second fit replaces the first, and the empty third
    // import leaves the waiting one alone, so a single fit over 10 to 11 remains.
    apply({{}, {{wp(12, 12, "C"), wp(13, 13, "D")}}});
    apply({{}, {{wp(10, 10, "A"), wp(11, 11, "B")}}});
    apply({});
    ready();
    EXPECT_EQ(moves(), QStringList{QStringLiteral("fitBounds(800, 10.0, 10.0, 11.0, 11.0)")});
    settle();
    apply({{}, {{wp(20, 20, "E"), wp(21, 21, "F")}}});
    EXPECT_EQ(moves().last(), QStringLiteral("fitBounds(800, 20.0, 20.0, 21.0, 21.0)")) << "ready: at once";
}

}  // namespace
}  // namespace qf
