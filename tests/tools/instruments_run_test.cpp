// SPDX-License-Identifier: GPL-3.0-or-later
// tools/instruments-run over a TCP feed, a UDP feed and a pseudo-terminal serial port at once.
#include "tests/core/data/services/instruments/loopback_ports.h"
#include "tests/core/data/services/instruments/nmea_test_lines.h"
#include "tests/support/test_util.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

using qf::test::withChecksum;

// Runs the instruments tool as a child process against live local feeds and reads the JSON lines
// it prints. The test plays all the devices: it sends a position over TCP, a ship report over UDP
// and a heading through a pseudo-terminal pair, then waits for output that joins them. The feeds
// must exist before the tool starts, because their ports and the serial path go into its source
// file. A second test gives it a damaged source file and expects a refusal.
QString writeFile(const QString &dir, const char *name, const QByteArray &text)
{
    const QString path = dir + QLatin1Char('/') + QLatin1String(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    return path;
}

TEST(InstrumentsRunTool, RunsTcpUdpAndSerialSourcesTogether)
{
    const QString socat = QStandardPaths::findExecutable(QStringLiteral("socat"));
    if (socat.isEmpty())
        GTEST_SKIP() << "socat is not installed";
    const QString dir = qf::test::tempDir();
    const QString ours = dir + QStringLiteral("/ttyUSB-compass");
    const QString theirs = dir + QStringLiteral("/ttyUSB-peer");
    QProcess pair;
    // Joins two pseudo-terminals, so bytes written to one come out of the other: the tool opens
    // "ours" as its serial port and the test writes to "theirs". The links appear some time after
    // the process starts, hence the wait below.
    pair.start(socat, {QStringLiteral("pty,raw,echo=0,link=") + ours, QStringLiteral("pty,raw,echo=0,link=") + theirs});
    ASSERT_TRUE(qf::test::waitUntil([&] { return QFile::exists(ours) && QFile::exists(theirs); }));

    QTcpServer gnss;
    // Without a port number the system picks a free one, which is known only once listening has
    // begun.
    ASSERT_TRUE(gnss.listen(QHostAddress::LocalHost));
    const int udpPort = qf::test::freeUdpPort();

    const QByteArray sources = QStringLiteral(
        R"([{"id":"gnss","transport":"tcp","host":"127.0.0.1","port":%1,"provides":["position","speed"]},)"
        R"({"id":"ais","transport":"udp","port":%2,"provides":["ais"]},)"
        R"({"id":"compass","transport":"serial","serialPort":"%3","baudRate":4800,"provides":["heading"]}])")
                                   .arg(gnss.serverPort())
                                   .arg(udpPort)
                                   .arg(ours)
                                   .toUtf8();
    QProcess run;
    run.start(QStringLiteral(INSTRUMENTS_RUN_EXE), {writeFile(dir, "sources.json", sources)});
    ASSERT_TRUE(run.waitForStarted());

    const QByteArray rmc = withChecksum("$GPRMC,120000,A,4807.038,N,01131.000,E,5.0,90.0,150626,,") + "\r\n";
    const QByteArray hdt = withChecksum("$HEHDT,274.5,T") + "\r\n";
    qf::test::ClassAFields f;
    f.mmsi = 244000042;
    const QByteArray vdm = qf::test::aisLine(qf::test::classABits(f)) + "\r\n";
    // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process.
    const int peer = ::open(theirs.toLocal8Bit().constData(), O_WRONLY | O_NOCTTY);
    ASSERT_GE(peer, 0);
    QList<QTcpSocket *> connections;
    QUdpSocket sender;
    QTimer feed;
    // Sends everything again on each tick, because the tool connects and opens its ports at its
    // own pace and a datagram sent before it listens is lost. New TCP connections are picked up
    // here too.
    QObject::connect(&feed, &QTimer::timeout, &gnss, [&] {
        while (gnss.hasPendingConnections())
            connections.append(gnss.nextPendingConnection());
        for (QTcpSocket *s : std::as_const(connections))
            s->write(rmc);
        sender.writeDatagram(vdm, QHostAddress::LocalHost, quint16(udpPort));
        // A failed ASSERT leaves only this lambda, not the test; the failure is still recorded.
        ASSERT_EQ(::write(peer, hdt.constData(), size_t(hdt.size())), hdt.size());
    });
    feed.start(50);

    QList<QJsonObject> out;
    // Takes whole lines only, so a half-written one waits for the next call. A line that is not a
    // JSON object becomes an empty object, which matches none of the kinds looked for.
    const auto read = [&] {
        while (run.canReadLine())
            out.append(QJsonDocument::fromJson(run.readLine()).object());
    };
    // Fixes without the compass heading may be printed first, so a fix alone is not enough.
    const auto fused = [&] {
        read();
        return std::any_of(out.begin(), out.end(), [](const QJsonObject &o) {
            return o[u"kind"] == QStringLiteral("fix") && o[u"headingSource"] == QStringLiteral("compass");
        });
    };
    ASSERT_TRUE(qf::test::waitUntil(fused, 10000));
    // Counts over all the output so far and wants exactly three, the number of sources. A fourth
    // "connected" line would make this wait run out.
    ASSERT_TRUE(qf::test::waitUntil([&] {
        read();
        return std::count_if(out.begin(), out.end(), [](const QJsonObject &o) {
                   return o[u"kind"] == QStringLiteral("link") && o[u"state"] == QStringLiteral("connected");
               }) == 3;
    }));
    feed.stop();
    // Asks the tool to stop; it has to end by itself with status 0. The read after it collects
    // what was printed while stopping, since the last line is checked below.
    run.terminate();
    ASSERT_TRUE(run.waitForFinished(10000));
    read();
    EXPECT_EQ(run.exitCode(), 0);
    ::close(peer);
    pair.terminate();
    pair.waitForFinished();

    // Cannot come back empty-handed: the wait above found such a fix, and out only grows.
    const auto fix = std::find_if(out.begin(), out.end(), [](const QJsonObject &o) {
        return o[u"kind"] == QStringLiteral("fix") && o[u"headingSource"] == QStringLiteral("compass");
    });
    // NMEA writes latitude as degrees and minutes: 4807.038 is 48 + 7.038 / 60 = 48.1173.
    EXPECT_NEAR((*fix)[u"lat"].toDouble(), 48.1173, 1e-9);
    EXPECT_EQ((*fix)[u"heading"].toDouble(), 274.5);
    EXPECT_EQ((*fix)[u"position"].toString(), QStringLiteral("gnss"));
    EXPECT_EQ((*fix)[u"speedSource"].toString(), QStringLiteral("gnss"));
    ASSERT_FALSE(out.isEmpty());
    const QJsonObject last = out.last();
    ASSERT_EQ(last[u"kind"].toString(), QStringLiteral("vessels"));
    const QJsonArray vessels = last[u"vessels"].toArray();
    // The same ship was reported on every tick, yet it must be listed once.
    ASSERT_EQ(vessels.size(), 1);
    EXPECT_EQ(vessels[0][u"mmsi"].toInteger(), 244000042);
    EXPECT_EQ(vessels[0][u"kind"].toString(), QStringLiteral("ais"));
}

TEST(InstrumentsRunTool, RefusesADamagedSourceFile)
{
    QProcess run;
    run.start(QStringLiteral(INSTRUMENTS_RUN_EXE), {writeFile(qf::test::tempDir(), "bad.json", "{not json")});
    ASSERT_TRUE(run.waitForFinished(10000));
    EXPECT_EQ(run.exitCode(), 2);
    EXPECT_TRUE(run.readAllStandardError().contains("not a readable list"));
}

}  // namespace
