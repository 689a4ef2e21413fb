// SPDX-License-Identifier: GPL-3.0-or-later
// tools/gpx-tool: what it prints for the documents we write and read, and how it refuses.
#include "tests/support/test_util.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// Runs the GPX command-line tool as a child process and checks its exit status and both output
// streams. Input is written to files in scratch folders, the tool is started on them, and what it
// prints is compared with golden files or expected text. Good input must give status 0; refused
// input must give a message on standard error and nothing on standard output.
struct ToolRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

ToolRun gpxTool(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(GPX_TOOL_EXE), args);
    // EXPECT, not ASSERT: a fatal check returns without a value, which a function returning
    // ToolRun cannot do.
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

// Takes a new folder on each call, so equal names in different tests cannot collide. The file is
// closed when f goes out of scope, so its bytes are on disk before the caller starts the tool.
QString writeFile(const QString &name, const QByteArray &bytes)
{
    const QString path = qf::test::tempDir() + QLatin1Char('/') + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

QByteArray fixture(const char *name)
{
    QFile f(QStringLiteral(QF_FIXTURES_DIR "/gpx/") + QString::fromUtf8(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

TEST(GpxToolTest, WritesTheGoldenDocumentsAndReadsThemBack)
{
    // The last point repeats the first, and "&" has to be escaped in XML, so the golden file
    // covers both a closed route and a title with a special character.
    const QString route = writeFile(
        QStringLiteral("route.json"),
        R"([{"title":"Start","lat":41.5,"lon":-70.25},{"title":"Canyon & edge","lat":41.75,"lon":-69.875},)"
        R"({"title":"Start","lat":41.5,"lon":-70.25}])");
    const ToolRun written = gpxTool({QStringLiteral("write"), QStringLiteral("route"), route});
    ASSERT_EQ(written.exitCode, 0) << written.err.toStdString();
    EXPECT_EQ(written.out, fixture("route.gpx"));

    // Besides good points, the segments hold an empty list, a point with one number and a point
    // with three. The golden file settles what becomes of each.
    const QString track = writeFile(QStringLiteral("track.json"),
                                    "[[[-70.5,41.25],[-70.25,41.5]],[],[[-70,42],[1],[-70.00001,42.00001,5]]]");
    const ToolRun trackRun = gpxTool({QStringLiteral("write"), QStringLiteral("track"), track});
    ASSERT_EQ(trackRun.exitCode, 0) << trackRun.err.toStdString();
    EXPECT_EQ(trackRun.out, fixture("track.gpx"));

    // The second route is empty. Reading the written file back gives one route, so an empty route
    // does not survive the round trip.
    const QString routes = writeFile(QStringLiteral("routes.json"),
                                     R"([[{"title":"A","lat":1,"lon":2},{"title":"B","lat":3,"lon":4}],[]])");
    const ToolRun routesRun = gpxTool({QStringLiteral("write"), QStringLiteral("routes"), routes});
    ASSERT_EQ(routesRun.exitCode, 0) << routesRun.err.toStdString();
    const ToolRun read = gpxTool({QStringLiteral("read"), writeFile(QStringLiteral("routes.gpx"), routesRun.out)});
    ASSERT_EQ(read.exitCode, 0) << read.err.toStdString();
    // A and B come back twice, as waypoints and as points of the route. The comparison is byte for
    // byte: key order, "1.0" for the input 1 and the closing newline all count.
    EXPECT_EQ(read.out, R"({"waypoints":[{"lat":1.0,"lon":2.0,"name":"A"},{"lat":3.0,"lon":4.0,"name":"B"}],)"
                        R"("routes":[[{"lat":1.0,"lon":2.0,"name":"A"},{"lat":3.0,"lon":4.0,"name":"B"}]]})"
                        "\n");
}

TEST(GpxToolTest, RefusalsGoToStandardErrorWithStatusOne)
{
    // The input files are written while this table is being filled, before the first run of the
    // tool.
    const struct {
        const char *what;
        QStringList args;
        const char *errorPart;
    } cases[] = {
        {"a missing file", {QStringLiteral("read"), QStringLiteral("/nonexistent/x.gpx")}, "cannot open"},
        {"an entity declaration",
         {QStringLiteral("read"), writeFile(QStringLiteral("e.gpx"), "<!DOCTYPE gpx [<!ENTITY e \"x\">]><gpx>&e;</gpx>")},
         "document type"},
        {"a point without lon",
         {QStringLiteral("read"), writeFile(QStringLiteral("p.gpx"), "<gpx><wpt lat=\"1\"/></gpx>")},
         "\"lon\""},
        {"points that are not JSON",
         {QStringLiteral("write"), QStringLiteral("waypoints"), writeFile(QStringLiteral("bad.json"), "[{")},
         "not JSON"},
        {"a point without a title",
         {QStringLiteral("write"), QStringLiteral("route"), writeFile(QStringLiteral("nt.json"), R"([{"lat":1,"lon":2}])")},
         "\"title\""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const ToolRun r = gpxTool(c.args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_TRUE(r.err.contains(c.errorPart)) << r.err.toStdString();
    }
    // An unknown kind of document is a usage error with status 2, apart from the status 1 for bad
    // content. No x.json is written for it.
    EXPECT_EQ(gpxTool({QStringLiteral("write"), QStringLiteral("trail"), QStringLiteral("x.json")}).exitCode, 2);
}

}  // namespace
