// SPDX-License-Identifier: GPL-3.0-or-later
// tools/nmea-decode: its output, and a field-by-field comparison with gpsd's gpsdecode on the
// same corpus. The differences allowed are named in the corpus itself ("# gpsd-only",
// "# gpsd-only-field", "# ours-only" lines) or follow from a rule checked here.
#include "tests/support/test_util.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

namespace {

// Feeds NMEA sentences to the decoder executable and checks the JSON lines it prints, first
// against literal text, then against gpsdecode's reading of the corpus. The bytes a child process
// prints are parsed into one object per line, and the comparison walks both lists together. AIS
// reports are paired in order by MMSI through a cursor that moves only forward; GNSS values are
// looked up anywhere in our list. Allowed differences are loaded from the corpus at construction,
// so they are known before the comparison starts, and those met on the way are printed at the end.
const QString kCorpus = QStringLiteral(QF_FIXTURES_DIR "/nmea/corpus.nmea");

// Standard input comes from inputFile when one is named, and input is then ignored. A timeout or a
// non-zero exit fails the test, but whatever was printed is still returned.
QByteArray run(const QString &program, const QStringList &args, const QString &inputFile, const QByteArray &input = {})
{
    QProcess p;
    // QProcess takes the redirection only if it is set before start().
    if (!inputFile.isEmpty())
        p.setStandardInputFile(inputFile);
    p.start(program, args);
    if (inputFile.isEmpty()) {
        p.write(input);
        // Gives the child its end of file; a program that reads until then would otherwise wait
        // until the timeout.
        p.closeWriteChannel();
    }
    EXPECT_TRUE(p.waitForFinished(60000)) << program.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

// Empty pieces are skipped, among them the one after the final line feed. A line that is not an
// object fails the test and still adds an empty object, so later lines are parsed as well.
QList<QJsonObject> objects(const QByteArray &lines)
{
    QList<QJsonObject> out;
    for (const QByteArray &line : lines.split('\n')) {
        if (line.isEmpty())
            continue;
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
        EXPECT_TRUE(doc.isObject()) << line.toStdString() << ": " << error.errorString().toStdString();
        out.append(doc.object());
    }
    return out;
}

QString decoder()
{
    return QStringLiteral(NMEA_DECODE_EXE);
}

TEST(NmeaDecodeTool, WritesOneObjectPerDecodedLine)
{
    // Mixes both line endings, an empty line, a sentence that yields no object (GSA) and a message
    // split over two sentences.
    const QByteArray input = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n"
                             "$GPVTG,,T,,M,5.0,N,9.3,K\n"
                             "$HEHDT,274.5,T\n"
                             "$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*39\n"
                             "\n"
                             "!AIVDM,1,1,,B,177KQJ5000G?tO`K>RA1wUbN0TKH,0*5C\n"
                             "!AIVDM,1,1,,A,H42O55i18tMET00000000000000,2*6D\n"
                             "!AIVDM,2,1,1,A,55?MbV02;H;s<HtKR20EHE:0@T4@Dn2222222216L961O5Gf0NSQEp6ClRp8,0*1C\n"
                             "!AIVDM,2,2,1,A,88888888880,2*25";  // no final line feed
    const QList<QByteArray> lines = run(decoder(), {}, {}, input).split('\n');
    // Six objects, each ended by a line feed, split into seven pieces of which the last is empty.
    // The two halves of the split message give one object.
    ASSERT_EQ(lines.size(), 7);
    // 4807.038 is 48 degrees and 7.038 minutes: 48 + 7.038 / 60 = 48.1173. The speed is 22.4 knots
    // x 0.514444 = 11.5235456 m/s.
    EXPECT_EQ(lines[0], R"({"kind":"gnss","type":"RMC","lat":48.1173,"lon":11.516666666666667,"heading":84.4,"speedMps":11.5235456})");
    // The speed follows the knots field, 5.0 x 0.514444 = 2.57222; the 9.3 km/h beside it would
    // give 2.58333. Empty course fields leave the heading out.
    EXPECT_EQ(lines[1], R"({"kind":"gnss","type":"VTG","speedMps":2.57222})");
    EXPECT_EQ(lines[2], R"({"kind":"gnss","type":"HDT","heading":274.5})");
    EXPECT_EQ(lines[3], R"({"kind":"ais","mmsi":477553000,"lat":47.58283333333333,"lon":-122.34583333333333,)"
                        R"("cog":51.0,"sog":0.0,"heading":181.0,"navStatus":5,"rateOfTurn":0.0})");
    EXPECT_EQ(lines[4], R"({"kind":"ais","mmsi":271041815,"name":"PROGUY","lat":0.0,"lon":0.0})");
    // The message carries month, day, hour and minute but no year, so the pattern leaves the
    // year's last two digits open.
    EXPECT_TRUE(QString::fromLatin1(lines[5]).contains(QRegularExpression(
        QStringLiteral(R"re(^\{"kind":"ais","mmsi":351759000,"name":"EVER DIADEM","lat":0.0,"lon":0.0,"shipType":70,)re"
                       R"re("callSign":"3FOF8","destination":"NEW YORK","draught":12.2,"length":295.0,"beam":32.0,)re"
                       R"re("imo":9134270,"eta":"20\d\d-05-15T14:00:00Z"\}$)re"))))
        << lines[5].toStdString();
    EXPECT_EQ(lines[6], "");
}

// The comparison with gpsd's decoder.
class GpsdComparison {
public:
    // A note reads "# kind mmsi reason" and is stored under its kind, then its MMSI. A second note
    // of the same kind for the same MMSI replaces the first.
    GpsdComparison()
    {
        QFile corpus(kCorpus);
        EXPECT_TRUE(corpus.open(QIODevice::ReadOnly));
        const QRegularExpression note(QStringLiteral(R"(^# (gpsd-only|gpsd-only-field|ours-only) (\d+) (.*)$)"));
        for (const QByteArray &line : corpus.readAll().split('\n')) {
            const auto m = note.match(QString::fromLatin1(line));
            if (m.hasMatch())
                m_notes[m.captured(1)].insert(m.captured(2).toLongLong(), m.captured(3));
        }
    }

    void compare(const QList<QJsonObject> &ours, const QList<QJsonObject> &gpsd)
    {
        QList<QJsonObject> ais, gnss;
        for (const QJsonObject &o : ours)
            (o[u"kind"] == QStringLiteral("ais") ? ais : gnss).append(o);
        // Index of our first AIS report not yet accounted for. It never goes back, so both
        // decoders must report in the order of the corpus.
        qsizetype i = 0;
        for (const QJsonObject &g : gpsd) {
            if (g[u"class"] == QStringLiteral("AIS"))
                i = compareAis(g, ais, i);
            else
                compareGnss(g, gnss);
        }
        // What remains after gpsd's last report must be excused by the corpus too.
        for (; i < ais.size(); ++i)
            expectOursOnly(ais[i]);
        // Without a minimum, two empty outputs would agree and the test would pass.
        EXPECT_GT(m_paired, 300);
    }

    void report() const
    {
        std::cout << "paired reports: " << m_paired << "\nallowed differences:\n";
        for (const QString &d : m_differences)
            std::cout << "  " << d.toStdString() << '\n';
    }

private:
    // Pairs one gpsd report with our next report of the same MMSI and returns the index to
    // continue from.
    qsizetype compareAis(const QJsonObject &g, const QList<QJsonObject> &ais, qsizetype i)
    {
        const int type = g[u"type"].toInt();
        const qint64 mmsi = qint64(g[u"mmsi"].toDouble());
        // Tested before the search, so a station noted as gpsd-only uses up none of our reports.
        if (m_notes[QStringLiteral("gpsd-only")].contains(mmsi)) {
            note(QStringLiteral("gpsd only, %1: %2").arg(mmsi).arg(m_notes[QStringLiteral("gpsd-only")][mmsi]));
            return i;
        }
        qsizetype match = i;
        while (match < ais.size() && qint64(ais[match][u"mmsi"].toDouble()) != mmsi)
            ++match;
        if (match == ais.size()) {
            ADD_FAILURE() << "gpsd decoded a report we did not: " << QJsonDocument(g).toJson(QJsonDocument::Compact).toStdString();
            return i;
        }
        // The reports passed over have no partner at gpsd, so each needs an "ours-only" note.
        for (; i < match; ++i)
            expectOursOnly(ais[i]);
        SCOPED_TRACE(QJsonDocument(g).toJson(QJsonDocument::Compact).toStdString());
        ++m_paired;
        switch (type) {
        case 1:
        case 2:
        case 3:
        case 18:
            comparePosition(g, ais[i], type != 18);
            return i + 1;
        case 5:
            compareStatic(g, ais[i]);
            return i + 1;
        case 24:
            // gpsd reports parts A and B together once B arrives; we report each part.
            if (ais[i].contains(u"name")) {
                EXPECT_EQ(ais[i][u"name"].toString(), g[u"shipname"].toString());
                ++i;
            }
            // Part B is taken only if it comes next, has the same MMSI and carries no name;
            // otherwise the cursor would swallow another report.
            if (i < ais.size() && qint64(ais[i][u"mmsi"].toDouble()) == mmsi && !ais[i].contains(u"name")) {
                compareClassBPartB(g, ais[i], mmsi);
                ++i;
            }
            return i;
        default:
            ADD_FAILURE() << "we decoded a type gpsd calls " << type;
            return i + 1;
        }
    }

    void comparePosition(const QJsonObject &g, const QJsonObject &o, bool classA)
    {
        // gpsd gives positions in 1/600000 degree: 28549700 / 600000 = 47.5828333.
        EXPECT_NEAR(o[u"lat"].toDouble(), g[u"lat"].toDouble() / 600000, 1e-9);
        EXPECT_NEAR(o[u"lon"].toDouble(), g[u"lon"].toDouble() / 600000, 1e-9);
        // 1023, 3600 and 511 are the AIS codes for "not available". Speed and course are sent in
        // tenths, so a course of 510 becomes 51.0.
        expectScaled(o, u"sog", g[u"speed"].toInt(), 1023, 10);
        expectScaled(o, u"cog", g[u"course"].toInt(), 3600, 10);
        expectScaled(o, u"heading", g[u"heading"].toInt(), 511, 1);
        if (!classA) {
            EXPECT_FALSE(o.contains(u"navStatus") || o.contains(u"rateOfTurn"));
            return;
        }
        expectScaled(o, u"navStatus", g[u"status"].toInt(), 15, 1);
        const int turn = g[u"turn"].toInt();
        // These codes carry no measured rate: -128 means no information, and 127 and -127 give
        // only the direction of a turn.
        if (turn == 127 || turn == -127 || turn == -128) {
            EXPECT_FALSE(o.contains(u"rateOfTurn"));
        } else {
            // AIS sends 4.733 times the square root of the rate, so decoding squares and then
            // restores the sign: 20 gives about 17.86 and -20 about -17.86.
            const double root = std::abs(turn) / 4.733;
            EXPECT_NEAR(o[u"rateOfTurn"].toDouble(NAN), turn < 0 ? -root * root : root * root, 1e-9);
        }
    }

    void compareStatic(const QJsonObject &g, const QJsonObject &o)
    {
        expectScaled(o, u"imo", g[u"imo"].toInt(), 0, 1);
        expectText(o, u"callSign", g[u"callsign"]);
        expectText(o, u"name", g[u"shipname"]);
        expectText(o, u"destination", g[u"destination"]);
        expectScaled(o, u"shipType", g[u"shiptype"].toInt(), 0, 1);
        expectScaled(o, u"draught", g[u"draught"].toInt(), 0, 10);
        expectDimensions(g, o);
        // gpsd writes the ETA fields as sent ("MM-DDTHH:MMZ", unavailable values included).
        const QString eta = g[u"eta"].toString();
        // In "05-15T14:00Z" the pairs start at 0, 3, 6 and 9. Our text has a year in front, so its
        // 11 characters from position 5 are compared with gpsd's first 11.
        const int month = eta.mid(0, 2).toInt(), day = eta.mid(3, 2).toInt();
        const int hour = eta.mid(6, 2).toInt(), minute = eta.mid(9, 2).toInt();
        if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59)
            EXPECT_FALSE(o.contains(u"eta"));
        else
            EXPECT_EQ(o[u"eta"].toString().mid(5, 11), eta.left(11)) << eta.toStdString();
        // Static data has no motion fields, and its position stays at the zero placeholder.
        EXPECT_FALSE(o.contains(u"sog") || o.contains(u"navStatus"));
        EXPECT_EQ(o[u"lat"].toDouble(), 0.0);
    }

    void compareClassBPartB(const QJsonObject &g, const QJsonObject &o, qint64 mmsi)
    {
        expectScaled(o, u"shipType", g[u"shiptype"].toInt(), 0, 1);
        expectText(o, u"callSign", g[u"callsign"]);
        // For an auxiliary craft the bits of the dimensions hold the mother ship's MMSI, so there
        // are no dimensions to compare. The corpus must name the station.
        if (g.contains(u"mothership_mmsi")) {
            EXPECT_TRUE(m_notes[QStringLiteral("gpsd-only-field")].contains(mmsi));
            note(QStringLiteral("field, %1: %2").arg(mmsi).arg(m_notes[QStringLiteral("gpsd-only-field")][mmsi]));
            return;
        }
        expectDimensions(g, o);
    }

    // Distances from the antenna are added up: 200 to the bow and 95 to the stern give a length of
    // 295. A sum of 0 means not available.
    void expectDimensions(const QJsonObject &g, const QJsonObject &o)
    {
        expectScaled(o, u"length", g[u"to_bow"].toInt() + g[u"to_stern"].toInt(), 0, 1);
        expectScaled(o, u"beam", g[u"to_port"].toInt() + g[u"to_starboard"].toInt(), 0, 1);
    }

    // A raw value equal to the unavailable code requires the key to be absent, not zero. Otherwise
    // the field must equal raw / divisor, as 122 / 10 = 12.2 for a draught.
    static void expectScaled(const QJsonObject &o, QStringView key, int raw, int unavailable, double divisor)
    {
        SCOPED_TRACE(key.toString().toStdString());
        if (raw == unavailable) {
            EXPECT_FALSE(o.contains(key));
        } else {
            EXPECT_TRUE(o.contains(key));
            EXPECT_DOUBLE_EQ(o[key].toDouble(NAN), raw / divisor);
        }
    }

    // A text that is blank after trimming must be left out of our object altogether.
    static void expectText(const QJsonObject &o, QStringView key, const QJsonValue &gpsd)
    {
        SCOPED_TRACE(key.toString().toStdString());
        const QString text = gpsd.toString().trimmed();
        if (text.isEmpty())
            EXPECT_FALSE(o.contains(key));
        else
            EXPECT_EQ(o[key].toString(), text);
    }

    // gpsd reports a fix per cycle of sentences; each of its positions and headings must be one
    // we decoded, except what the corpus names as ours to reject.
    void compareGnss(const QJsonObject &g, const QList<QJsonObject> &gnss)
    {
        SCOPED_TRACE(QJsonDocument(g).toJson(QJsonDocument::Compact).toStdString());
        // True as well when gpsd's object lacks the key, so there is nothing to match. The NAN
        // default keeps an object of ours without the field from passing as 0.
        auto found = [&](QStringView key, double v, QStringView ourKey) {
            return std::any_of(gnss.begin(), gnss.end(), [&](const QJsonObject &o) {
                return std::abs(o[ourKey].toDouble(NAN) - v) < 1e-6;
            }) || !g.contains(key);
        };
        if (g[u"class"] == QStringLiteral("TPV")) {
            const double lon = g[u"lon"].toDouble();
            if (!found(u"lon", lon, u"lon")) {
                note(QStringLiteral("gpsd only, position %1,%2: longitude text \"255.804\" read as 2°55.804' by "
                                    "gpsd, rejected as unpadded here")
                         .arg(g[u"lat"].toDouble())
                         .arg(lon));
                // Excuses this one longitude and no other: 2 + 55.804 / 60 = 2.930067, west and
                // therefore negative.
                EXPECT_NEAR(lon, -(2 + 55.804 / 60), 1e-6);
                return;
            }
            EXPECT_TRUE(found(u"lat", g[u"lat"].toDouble(), u"lat"));
            ++m_paired;
        } else if (g[u"class"] == QStringLiteral("ATT")) {
            // Classes other than TPV and ATT are passed over and not counted.
            EXPECT_TRUE(found(u"heading", g[u"heading"].toDouble(), u"heading"));
            ++m_paired;
        }
    }

    void expectOursOnly(const QJsonObject &o)
    {
        const qint64 mmsi = qint64(o[u"mmsi"].toDouble());
        const auto &only = m_notes[QStringLiteral("ours-only")];
        EXPECT_TRUE(only.contains(mmsi)) << "only we decoded "
                                         << QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
        note(QStringLiteral("ours only, %1: %2").arg(mmsi).arg(only.value(mmsi)));
    }

    // A station that reports many times is listed once, at its first appearance.
    void note(const QString &difference)
    {
        if (!m_differences.contains(difference))
            m_differences.append(difference);
    }

    // Kind of note, then MMSI, then the reason given in the corpus.
    QHash<QString, QHash<qint64, QString>> m_notes;
    QStringList m_differences;
    int m_paired = 0;
};

TEST(NmeaDecodeTool, AgreesWithGpsdecode)
{
    const QString gpsdecode = QStandardPaths::findExecutable(QStringLiteral("gpsdecode"));
    if (gpsdecode.isEmpty())
        GTEST_SKIP() << "gpsdecode is not on PATH";
    const auto ours = objects(run(decoder(), {}, kCorpus));
    // -j asks for JSON and -u for unscaled AIS values, the raw integers that the divisors and
    // unavailable codes above expect.
    const auto gpsd = objects(run(gpsdecode, {QStringLiteral("-u"), QStringLiteral("-j")}, kCorpus));
    GpsdComparison comparison;
    comparison.compare(ours, gpsd);
    comparison.report();
}

}  // namespace
