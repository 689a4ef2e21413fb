// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/sharing/gpx_importer.h"

#include "tests/support/test_util.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStringEncoder>

#include <gtest/gtest.h>

#include <ostream>

namespace qf {

// Drives GpxImporter with documents built in code and checks which waypoints and routes come out,
// or which words the error holds when a document is refused. Small builders wrap a body in a gpx
// root and make expected points, and tables of named cases run through a loop that puts the case
// name in the trace. Later tests cover size and depth limits, encodings and reading from disk. The
// printer stands outside the unnamed namespace, beside GpxWaypoint, because GoogleTest finds it by
// argument-dependent lookup and then shows readable points in failures.
void PrintTo(const GpxWaypoint &w, std::ostream *os)
{
    *os << '{' << w.latitude << ", " << w.longitude << ", \"" << w.name.toStdString() << "\"}";
}

namespace {

QString gpx(const QString &body)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">")
           + body + QStringLiteral("</gpx>");
}
QString gpx(const char *body) { return gpx(QString::fromUtf8(body)); }

GpxWaypoint wp(double lat, double lon, const char *name) { return {lat, lon, QString::fromUtf8(name)}; }

// One document that must be accepted, with the points it should give; an empty expected value
// means that it parses but holds nothing to import.
struct ReadCase {
    const char *what;
    QString text;
    GpxData expected;
};

TEST(GpxImporterTest, ReadsWaypointsAndRoutesAsDocumented)
{
    // A point without a usable name gets its position as text, with .0 added to whole numbers:
    // 12.5 and -70 give "12.5, -70.0", while 1e-7 stays "1e-7". Coordinates may have blanks around
    // them, a plus sign or an exponent, so -7.05E1 reads as -70.5.
    const ReadCase cases[] = {
        {"waypoints in order with trimmed names, entities and CDATA",
         gpx(R"(<wpt lat="40.1" lon="-70.1"><name>  Ledge
</name></wpt><wpt lat="-1" lon="2"><name>A &amp; B</name></wpt><wpt lat="3" lon="4"><name><![CDATA[<C>]]></name></wpt>)"),
         {{wp(40.1, -70.1, "Ledge"), wp(-1, 2, "A & B"), wp(3, 4, "<C>")}, {}}},
        {"no name, an empty name and a blank name fall back to the position",
         gpx(R"(<wpt lat="12.5" lon="-70"/><wpt lat="1e-7" lon="0"><name></name></wpt><wpt lat="-0.5" lon="180"><name> </name></wpt>)"),
         {{wp(12.5, -70, "12.5, -70.0"), wp(1e-7, 0, "1e-7, 0.0"), wp(-0.5, 180, "-0.5, 180.0")}, {}}},
        {"only the first direct name child counts, with the text of its children",
         gpx(R"(<wpt lat="1" lon="2"><extensions><name>deep</name></extensions><name>First <b>bold</b></name><name>Second</name></wpt>)"),
         {{wp(1, 2, "First bold")}, {}}},
        {"a wpt at any depth is read, a prefixed one is not",
         gpx(R"(<extensions><x:wrap xmlns:x="urn:x"><wpt lat="5" lon="6"><name>Nested</name></wpt></x:wrap></extensions>)"
             R"(<g:wpt xmlns:g="http://www.topografix.com/GPX/1/1" lat="7" lon="8"/>)"),
         {{wp(5, 6, "Nested")}, {}}},
        {"routes keep their points in order; a one-point route is dropped",
         gpx(R"(<rte><name>Out</name><rtept lat="1" lon="1"><name>A</name></rtept><rtept lat="2" lon="2"/></rte>)"
             R"(<rte><rtept lat="9" lon="9"/></rte><rte><rtept lat="3" lon="3"/><extensions><rtept lat="4" lon="4"/></extensions></rte>)"),
         {{}, {{wp(1, 1, "A"), wp(2, 2, "2.0, 2.0")}, {wp(3, 3, "3.0, 3.0"), wp(4, 4, "4.0, 4.0")}}}},
        {"tracks, metadata and a rtept outside any route are ignored, invalid or not",
         gpx(R"(<metadata><name>M</name></metadata><trk><trkseg><trkpt lat="1" lon="2"/></trkseg></trk><rtept lat="x"/>)"),
         {}},
        {"the root element is taken whatever its name",
         QStringLiteral(R"(<kml><wpt lat="1.5" lon="2.5"><name>Any root</name></wpt></kml>)"),
         {{wp(1.5, 2.5, "Any root")}, {}}},
        {"the root itself is not a waypoint", QStringLiteral(R"(<wpt lat="1" lon="2"><name>Root</name></wpt>)"), {}},
        {"signs, exponents and blanks in coordinates",
         gpx(R"(<wpt lat=" +41.25 " lon="-7.05E1"/><wpt lat=".5" lon="5."/>)"),
         {{wp(41.25, -70.5, "41.25, -70.5"), wp(0.5, 5, "0.5, 5.0")}, {}}},
    };
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.what);
        QString error;
        const auto data = GpxImporter::parse(c.text, &error);
        ASSERT_TRUE(data) << error.toStdString();
        EXPECT_EQ(data->waypoints, c.expected.waypoints);
        EXPECT_EQ(data->routes, c.expected.routes);
        EXPECT_EQ(data->isEmpty(), c.expected.isEmpty());
    }
}

TEST(GpxImporterTest, FailsWholeOnMalformedDocumentsAndPoints)
{
    // Some cases put a valid point ahead of the bad one, because a document must fail as a whole
    // and not return the points read so far. The chopped one ends in "</g", and 1e999 is beyond
    // the range of a double. errorPart need only occur somewhere in the message.
    const struct {
        const char *what;
        QString text;
        const char *errorPart;
    } cases[] = {
        {"empty text", QString(), "well-formed"},
        {"not XML", QStringLiteral("lat,lon\n1,2\n"), "well-formed"},
        {"truncated after a good point", gpx(R"(<wpt lat="1" lon="2"/>)").chopped(3), "well-formed"},
        {"mismatched tags", gpx(R"(<wpt lat="1" lon="2"></rte>)"), "well-formed"},
        {"two roots", gpx("") + QStringLiteral("<gpx/>"), "well-formed"},
        {"an undeclared entity", gpx(R"(<wpt lat="1" lon="2"><name>&nbsp;</name></wpt>)"), "well-formed"},
        {"missing lat", gpx(R"(<wpt lat="1" lon="2"/><wpt lon="2"/>)"), "\"lat\""},
        {"missing lon in a route", gpx(R"(<rte><rtept lat="1" lon="2"/><rtept lat="1"/></rte>)"), "\"lon\""},
        {"empty lat", gpx(R"(<wpt lat="" lon="2"/>)"), "\"lat\""},
        {"words", gpx(R"(<wpt lat="north" lon="2"/>)"), "\"lat\""},
        {"a comma decimal", gpx(R"(<wpt lat="41,5" lon="2"/>)"), "\"lat\""},
        {"trailing junk", gpx(R"(<wpt lat="41.5N" lon="2"/>)"), "\"lat\""},
        {"NaN", gpx(R"(<wpt lat="NaN" lon="2"/>)"), "\"lat\""},
        {"infinity", gpx(R"(<wpt lat="1" lon="inf"/>)"), "\"lon\""},
        {"overflow", gpx(R"(<wpt lat="1e999" lon="2"/>)"), "\"lat\""},
        {"hex", gpx(R"(<wpt lat="0x10" lon="2"/>)"), "\"lat\""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QString error;
        EXPECT_FALSE(GpxImporter::parse(c.text, &error));
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.errorPart))) << error.toStdString();
    }
}

TEST(GpxImporterTest, NestingThatWouldMultiplyTheInputFailsFastWhileLargeFilesRead)
{
    // This counts siblings, not levels: the large document below has 20000 waypoints side by side
    // and one route of 20000 points.
    const int depth = 20000;
    // Staying 10 levels under kMaxDepth leaves room for the gpx root and the innermost elements,
    // so the depth bound is not what refuses these documents.
    const int nesting = GpxImporter::kMaxDepth - 10;
    // Each of the n nested routes contains all n route points, so collecting them would give n * n
    // points from a text whose length grows with n; for n = 1000 that is a million.
    const QString routes = gpx((QStringLiteral("<rte>").repeated(nesting)
                                + QStringLiteral("<rtept lat=\"1\" lon=\"2\"/>").repeated(nesting)
                                + QStringLiteral("</rte>").repeated(nesting)));
    // A wpt and its name take two levels per repeat, hence nesting / 2. Each outer name takes in
    // the text of the names within it, so 4n characters would be copied n / 2 times, 2 * n * n in
    // all.
    const QString names = gpx((QStringLiteral("<wpt lat=\"1\" lon=\"2\"><name>").repeated(nesting / 2)
                               + QStringLiteral("x").repeated(4 * nesting)
                               + QStringLiteral("</name></wpt>").repeated(nesting / 2)));
    QElapsedTimer timer;
    timer.start();
    for (const QString &text : {routes, names}) {
        QString error;
        EXPECT_FALSE(GpxImporter::parse(text, &error));
        EXPECT_TRUE(error.contains(QLatin1String("more than it holds"))) << error.toStdString();
    }
    EXPECT_LT(timer.elapsed(), 10000);

    // A long route and many named waypoints are nowhere near the limit.
    const QString big = gpx((QStringLiteral("<wpt lat=\"1\" lon=\"2\"><name>A long waypoint name</name></wpt>").repeated(depth)
                             + QStringLiteral("<rte>") + QStringLiteral("<rtept lat=\"1\" lon=\"2\"/>").repeated(depth)
                             + QStringLiteral("</rte>")));
    QString error;
    const auto data = GpxImporter::parse(big, &error);
    ASSERT_TRUE(data) << error.toStdString();
    EXPECT_EQ(data->waypoints.size(), depth);
    ASSERT_EQ(data->routes.size(), 1);
    EXPECT_EQ(data->routes[0].size(), depth);
}

// Markup GPX never holds is refused before the reader spends time or memory on it.
TEST(GpxImporterTest, DocumentTypesHugeTagsAndDeepNestingAreRefusedUpFront)
{
    const QByteArray head = "<?xml version=\"1.0\"?>\n";
    // Expanded, the name would hold 1000 * 200000 = 200 million characters, from about 600
    // kilobytes of references.
    const QByteArray oneEntity = head + "<!DOCTYPE gpx [<!ENTITY e \"" + QByteArray(1000, 'x')
                                 + "\">]>\n<gpx><wpt lat=\"1\" lon=\"2\"><name>" + QByteArray("&e;").repeated(200000)
                                 + "</name></wpt></gpx>";
    // The attribute names all differ, a0 to a299999, so the tag is well-formed and its refusal
    // comes from the count alone.
    QByteArray attributes = head + "<gpx><wpt lat=\"1\" lon=\"2\"";
    for (int i = 0; i < 300000; ++i)
        attributes += " a" + QByteArray::number(i) + "=\"\"";
    attributes += "/></gpx>";
    const int deep = GpxImporter::kMaxDepth + 1;
    const struct {
        const char *what;
        QByteArray document;
        const char *errorPart;
    } cases[] = {
        {"an entity referenced 200,000 times", oneEntity, "document type"},
        {"a document type without entities", head + "<!DOCTYPE gpx>\n<gpx/>", "document type"},
        {"an entity declaration in a comment-looking place", head + "<gpx><!ENTITY x \"y\"></gpx>", "document type"},
        {"300,000 attributes", attributes, "more than 256 attributes"},
        {"257 attributes", head + "<gpx" + QByteArray(" a=\"\"").repeated(257) + "/>", "more than 256 attributes"},
        {"nesting past the bound", head + QByteArray("<x>").repeated(deep) + QByteArray("</x>").repeated(deep),
         "nested deeper"},
    };
    // The case with 257 attributes repeats one name, which XML forbids as well; the expected
    // message requires the count to be reported first.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QString error;
        EXPECT_FALSE(GpxImporter::parse(c.document, &error));
        EXPECT_TRUE(error.contains(QLatin1String(c.errorPart))) << error.toStdString();
    }

    // Markup characters inside comments, sections, instructions and values do not count.
    const QByteArray quiet = head + "<gpx a=\"=>\" b='=&lt;!DOCTYPE x>'><!-- <!DOCTYPE x> = = -->"
                             + "<?pi <!ENTITY x> ?><wpt lat=\"1\" lon=\"2\"><name><![CDATA[<!DOCTYPE =]]></name></wpt>"
                             + QByteArray("<e/>").repeated(1000) + QByteArray("<x>").repeated(deep - 2)
                             + QByteArray("</x>").repeated(deep - 2) + "</gpx>";
    QString error;
    // The nested x elements number deep - 2, which is kMaxDepth - 1, so with the gpx root the
    // nesting is exactly kMaxDepth and must still be accepted. The 1000 e elements close at once
    // and add no depth.
    const auto read = GpxImporter::parse(quiet, &error);
    ASSERT_TRUE(read) << error.toStdString();
    EXPECT_EQ(read->waypoints, QList<GpxWaypoint>{wp(1, 2, "<!DOCTYPE =")});
}

TEST(GpxImporterTest, TheDeclaredEncodingIsHonoured)
{
    // 0xE9 and 0xC5 are single Latin-1 bytes and not valid UTF-8 here, so the name comes out right
    // only if the declaration is followed.
    const QByteArray body = "<gpx><wpt lat=\"1\" lon=\"2\"><name>Caf\xe9 \xc5land</name></wpt></gpx>";
    const QString expected = QStringLiteral("Caf\u00e9 \u00c5land");
    QString error;
    const auto latin = GpxImporter::parse("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + body, &error);
    ASSERT_TRUE(latin) << error.toStdString();
    EXPECT_EQ(latin->waypoints.value(0).name, expected);

    const QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?><gpx><wpt lat=\"1\" lon=\"2\"><name>")
                         + expected + QStringLiteral("</name></wpt></gpx>");
    for (const auto encoding : {QStringConverter::Utf16LE, QStringConverter::Utf16BE}) {
        // The declaration says UTF-16 without a byte order, so the byte order mark tells the two
        // encodings apart.
        QStringEncoder encoder(encoding, QStringConverter::Flag::WriteBom);
        const auto utf16 = GpxImporter::parse(QByteArray(encoder.encode(text)), &error);
        ASSERT_TRUE(utf16) << error.toStdString();
        EXPECT_EQ(utf16->waypoints.value(0).name, expected);
    }
    // A UTF-16 document is screened as UTF-16 too.
    QStringEncoder encoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    // A plain byte search for the ASCII text would miss this, since in little-endian UTF-16 a zero
    // byte follows each of these characters.
    EXPECT_FALSE(GpxImporter::parse(QByteArray(encoder.encode(QStringLiteral("<!DOCTYPE gpx><gpx/>"))), &error));
    EXPECT_TRUE(error.contains(QLatin1String("document type"))) << error.toStdString();

    // Without a declaration the bytes are UTF-8.
    const auto utf8 = GpxImporter::parse(QString::fromLatin1(body).toUtf8(), &error);
    ASSERT_TRUE(utf8) << error.toStdString();
    EXPECT_EQ(utf8->waypoints.value(0).name, expected);
}

TEST(GpxImporterTest, FilesAreReadOffTheCallingThread)
{
    const QString path = test::tempDir() + QStringLiteral("/in.gpx");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The byte 0xE9 is written raw under a Latin-1 declaration, so decoding the file as UTF-8
    // before parsing would spoil the name.
    f.write("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><gpx><wpt lat=\"1\" lon=\"2\"><name>\xe9</name></wpt></gpx>");
    f.close();
    const auto read = test::runTask(GpxImporter::readFile(path));
    // Two levels can be empty: the outer one when the task gave no result, the inner one when
    // there is no data and error says why.
    ASSERT_TRUE(read && read->data) << (read ? read->error.toStdString() : "no result");
    EXPECT_EQ(read->data->waypoints, QList<GpxWaypoint>{wp(1, 2, "\u00e9")});

    const auto missing = test::runTask(GpxImporter::readFile(path + QStringLiteral(".gone")));
    ASSERT_TRUE(missing);
    // A file that cannot be opened still ends the task with a result, which has the reason in
    // error and no data.
    EXPECT_FALSE(missing->data);
    EXPECT_TRUE(missing->error.contains(QLatin1String("cannot open"))) << missing->error.toStdString();
}

TEST(GpxImporterTest, EntityExpansionIsBounded)
{
    // Entity a stands for 10 characters and each later one repeats its predecessor ten times, so b
    // is 100 and j, nine steps after a, would be 10,000,000,000 characters from a document of less
    // than a kilobyte.
    QString doc = QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE gpx [\n<!ENTITY a \"aaaaaaaaaa\">\n");
    for (char c = 'b'; c <= 'j'; ++c)
        doc += QStringLiteral("<!ENTITY ") + QLatin1Char(c) + QStringLiteral(" \"")
               + QString(QStringLiteral("&") + QLatin1Char(char(c - 1)) + QStringLiteral(";")).repeated(10) + QStringLiteral("\">\n");
    doc += QStringLiteral("]>\n<gpx><wpt lat=\"1\" lon=\"2\"><name>&j;</name></wpt></gpx>");
    QString error;
    EXPECT_FALSE(GpxImporter::parse(doc, &error));
    // Any message will do, since the refusal matters here and not which limit gave it.
    EXPECT_FALSE(error.isEmpty());
}

}  // namespace
}  // namespace qf
