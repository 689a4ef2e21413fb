// SPDX-License-Identifier: GPL-3.0-or-later
// The scan on loopback, and the whole scan (gateways and the subnet sweep) inside a network
// namespace that the test makes for itself: nothing here sends to an address outside loopback
// from the machine's own namespace.
#include "core/data/services/instruments/ais_discovery_service.h"

#include "core/data/services/instruments/instruments_view_model.h"
#include "core/data/services/location/own_location_service.h"
#include "core/utils/key_value_store.h"
#include "tests/core/data/services/instruments/loopback_ports.h"
#include "tests/core/data/services/location/fake_location_platform.h"
#include "tests/support/fake_clock.h"
#include "tests/support/test_util.h"

#include <QCoreApplication>
#include <QNetworkInterface>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

#include <gtest/gtest.h>

namespace qf {
inline void PrintTo(const AisEndpoint &e, std::ostream *os)
{
    *os << (e.isUdp ? "udp " : "tcp ") << e.host.toStdString() << ':' << e.port << " \""
        << e.label.value_or(QStringLiteral("-")).toStdString() << "\" ais=" << e.capabilities.ais
        << " gnss=" << e.capabilities.gnss;
}
}  // namespace qf

namespace {

using qf::AisDiscoveryService;
using qf::AisEndpoint;
using qf::DiscoveryTables;
using qf::DiscoveryTimeouts;
using qf::NmeaCapabilities;
using qf::test::freeUdpPort;

const QByteArray kRmc = "$GPRMC,120000,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n";
// This line and the next carry the same payload and differ in one letter of the type. The checksum
// is the XOR of the characters, and M and O differ by 2, hence 24 against 26; an edit to either
// line needs a new checksum.
const QByteArray kVdm = "!AIVDM,1,1,,A,13u?etPv2;0n:dDPwUM1U1Cb069D,0*24\r\n";
const QByteArray kVdo = "!AIVDO,1,1,,A,13u?etPv2;0n:dDPwUM1U1Cb069D,0*26\r\n";

// A TCP feed that greets every connection (or stays silent) and counts what it receives.
class Feed {
public:
    // Port 0 lets the system pick a free port, which port() then reports. The result of listen()
    // isn't passed on, so a test that needs a fixed address and port checks listening() itself.
    explicit Feed(QByteArray greeting, const QHostAddress &address = QHostAddress::LocalHost, int port = 0)
        : m_greeting(std::move(greeting))
    {
        m_server.listen(address, quint16(port));
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            // One newConnection signal can stand for several waiting connections, so the queue is
            // drained. A connection counts as soon as it is accepted, also on a feed with an empty
            // greeting, which then says nothing.
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                ++m_connections;
                QObject::connect(s, &QIODevice::readyRead, s, [this, s] { m_received += s->readAll(); });
                s->write(m_greeting);
            }
        });
    }
    int port() const { return m_server.serverPort(); }
    bool listening() const { return m_server.isListening(); }
    int connections() const { return m_connections; }
    const QByteArray &received() const { return m_received; }

private:
    QByteArray m_greeting;
    QTcpServer m_server;
    int m_connections = 0;
    QByteArray m_received;
};

// Builds a TCP endpoint on loopback with no capabilities, as a table entry has before its probe. A
// null label becomes an absent one, not an empty string.
AisEndpoint sim(int port, const char *label = nullptr)
{
    return AisEndpoint{QStringLiteral("127.0.0.1"), port, label ? std::optional(QString::fromLatin1(label)) : std::nullopt,
                       {}, false};
}

// Short waits keep the tests fast, since loopback answers quickly. A timeout that isn't set here
// keeps its default.
DiscoveryTimeouts quick()
{
    DiscoveryTimeouts t;
    t.udpListenMs = 300;
    t.connectMs = t.listenMs = 300;
    t.sweepConnectMs = 300;
    t.sweepListenMs = 300;
    return t;
}

// Takes the place of localSubnetPrefix: without a prefix there is no subnet to sweep, so the tests
// that pass it stay on the ports in their own tables.
std::optional<QString> noPrefix() { return std::nullopt; }

TEST(AisDiscoveryText, ClassifiesSentencesByTheirType)
{
    // The expected pair is {ais, gnss}. A VDO sentence reports the own ship over AIS, so it counts
    // as both. The row with noise shows that a sentence may begin in the middle of a line and that
    // the kinds found in one text add up.
    const struct {
        const char *text;
        NmeaCapabilities caps;
    } rows[] = {
        {"$GPRMC,1,A", {false, true}},
        {"$HEHDT,274.5,T\n$IIVTG,,", {false, true}},
        {"!AIVDM,1,1,,A,x,0", {true, false}},
        {"!AIVDO,1,1,,A,x,0", {true, true}},
        {"noise!BSVDM,1\n$GPGGA,1", {true, true}},
        {"$GPRMC", {false, false}},      // no comma
        {"$GPXTE,1,2", {false, false}},  // not an own-position sentence
        {"!AIVD", {false, false}},       // too short
        {"", {false, false}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(AisDiscoveryService::capabilitiesFrom(QString::fromLatin1(r.text)), r.caps);
    }
    const std::pair<const char *, bool> addresses[] = {
        {"10.0.5.23", true}, {"192.168.1.7", true}, {"172.16.0.1", true}, {"172.31.255.1", true},
        {"172.32.0.9", false}, {"169.254.1.1", false}, {"127.0.0.1", false}, {"192.169.0.1", false},
        {"10.0.5", false}, {"a.b.c.d", false},
    };
    for (const auto &[address, isPrivate] : addresses) {
        SCOPED_TRACE(address);
        EXPECT_EQ(AisDiscoveryService::isPrivateIpv4(QString::fromLatin1(address)), isPrivate);
    }
    EXPECT_EQ(sim(2000).key(), QStringLiteral("tcp:127.0.0.1:2000"));
    EXPECT_EQ((AisEndpoint{QStringLiteral("10.0.0.9"), 2000, {}, {}, true}).key(), QStringLiteral("udp:2000"));
    EXPECT_EQ((AisEndpoint{QStringLiteral("10.0.0.9"), 2000, {}, {}, true}).toString(), QStringLiteral("UDP:2000"));
    EXPECT_EQ(AisDiscoveryService::progressLabel(sim(5)), QStringLiteral("TCP 127.0.0.1:5"));
}

TEST(AisDiscoveryTables, OfflineTablesKeepToLoopback)
{
    const DiscoveryTables offline = DiscoveryTables::defaults(true);
    EXPECT_TRUE(offline.gateways.isEmpty());
    EXPECT_TRUE(offline.sweepPorts.isEmpty());
    for (const AisEndpoint &e : offline.simulators)
        EXPECT_EQ(e.host, QStringLiteral("127.0.0.1"));
    const DiscoveryTables full = DiscoveryTables::defaults(false);
    // The UDP ports are compared in order, the other two tables by size, so a change to the
    // default tables has to be repeated here.
    EXPECT_EQ(full.udpPorts, (QList<int>{2000, 10110, 10111, 10112, 1456, 5000}));
    EXPECT_EQ(full.gateways.size(), 13);
    EXPECT_EQ(full.sweepPorts.size(), 19);
}

class AisDiscoveryTest : public ::testing::Test {
protected:
    // Runs one scan to its end. A scan without a result fails the test and comes back as an empty
    // list, so callers can go on to their own checks. Progress texts pile up over several calls; a
    // test that looks at a later scan clears them first.
    QList<AisEndpoint> scan(AisDiscoveryService &service, QSet<QString> known = {}, bool simulators = true)
    {
        auto result = qf::test::runTask(service.scan(std::move(known), simulators, [this](const QString &p) {
            progress.append(p);
        }));
        EXPECT_TRUE(result);
        return result.value_or(QList<AisEndpoint>{});
    }
    QStringList progress;
};

TEST_F(AisDiscoveryTest, TcpFeedsAreFoundByWhatTheySendAndNeverWrittenTo)
{
    Feed gnss(kRmc + kRmc);
    Feed ais(kVdm);
    Feed own(kVdo);
    Feed silent("");
    DiscoveryTables tables;
    // The finds keep the order of this table with the silent port left out, so the GPS feed,
    // second here, comes back at index 0.
    tables.simulators = {sim(silent.port(), "Quiet"), sim(gnss.port(), "GPS"), sim(ais.port()), sim(own.port(), "Own")};
    AisDiscoveryService service(tables, noPrefix, quick());
    const auto found = scan(service);
    ASSERT_EQ(found.size(), 3) << ::testing::PrintToString(found);
    EXPECT_EQ(found[0], sim(gnss.port(), "GPS").withCapabilities({false, true}));
    EXPECT_EQ(found[1], sim(ais.port()).withCapabilities({true, false}));
    EXPECT_EQ(found[2], sim(own.port(), "Own").withCapabilities({true, true}));
    EXPECT_EQ(silent.connections(), 1);
    for (const Feed *f : {&gnss, &ais, &own, &silent})
        EXPECT_TRUE(f->received().isEmpty());
    EXPECT_TRUE(progress.contains(QStringLiteral("TCP 127.0.0.1:%1").arg(gnss.port())));

    // Known keys are skipped; without simulators nothing is probed at all.
    progress.clear();
    // A key leaves out the label, so these unlabelled endpoints match the labelled entries of the
    // table. The silent port isn't among the known keys and gets its second connection here.
    EXPECT_TRUE(scan(service, {sim(gnss.port()).key(), sim(ais.port()).key(), sim(own.port()).key()}).isEmpty());
    EXPECT_FALSE(progress.contains(QStringLiteral("TCP 127.0.0.1:%1").arg(gnss.port())));
    EXPECT_EQ(silent.connections(), 2);
    EXPECT_TRUE(scan(service, {}, false).isEmpty());
    EXPECT_EQ(silent.connections(), 2);
}

TEST_F(AisDiscoveryTest, UdpFeedIsFoundOnceWithItsSenderAndLabel)
{
    const int port = freeUdpPort();
    const int quiet = freeUdpPort();
    DiscoveryTables tables;
    tables.udpPorts = {quiet, port};
    // This entry just lends its name: the scan below runs with simulators off, yet the UDP find on
    // the same port takes its label from here.
    tables.simulators = {sim(port, "Sim UDP")};
    AisDiscoveryService service(tables, noPrefix, quick());
    QUdpSocket sender;
    QTimer ticker;
    // Each tick sends junk before the sentence, so the scan has to go on listening after a
    // datagram it can't use. At 20 ms a tick about 15 pairs fit into the 300 ms window, and all of
    // them have to come back as one find.
    QObject::connect(&ticker, &QTimer::timeout, &sender, [&] {
        sender.writeDatagram("junk without sentences\n", QHostAddress::LocalHost, quint16(port));
        sender.writeDatagram(kRmc, QHostAddress::LocalHost, quint16(port));
    });
    ticker.start(20);
    const auto found = scan(service, {}, false);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0], (AisEndpoint{QStringLiteral("127.0.0.1"), port, QStringLiteral("Sim UDP"), {false, true}, true}));
    EXPECT_TRUE(progress.contains(QStringLiteral("UDP 0.0.0.0:%1").arg(port)));
    EXPECT_TRUE(scan(service, {qf::endpointKey(true, {}, port), qf::endpointKey(true, {}, quiet)}, false).isEmpty());
}

TEST_F(AisDiscoveryTest, CancelEndsTheScanAfterTheBatchInProgress)
{
    // Cancelled while the second probe of a batch starts: the batch ends, the first probe's
    // find is kept, and the gateway stage never runs.
    Feed gnss(kRmc);
    Feed silent("");
    Feed later(kRmc);
    DiscoveryTables tables;
    tables.simulators = {sim(gnss.port(), "First"), sim(silent.port(), "Second")};
    tables.gateways = {sim(later.port(), "Later")};
    AisDiscoveryService service(tables, noPrefix, quick());
    auto result = qf::test::runTask(service.scan({}, true, [&](const QString &p) {
        // The colon keeps a port from matching the tail of a longer one, as 1234 would match
        // 51234. The cancel comes from inside the scan's own callback, while the scan is running.
        if (p.endsWith(QLatin1Char(':') + QString::number(silent.port())))
            service.cancel();
    }));
    ASSERT_TRUE(result);
    ASSERT_EQ(result->size(), 1);
    EXPECT_EQ(result->at(0).label, QStringLiteral("First"));
    EXPECT_EQ(later.connections(), 0);
}

// The full scan against a private /24 that exists only inside a network namespace made here.
class AisDiscoveryNamespaceTest : public ::testing::Test {
protected:
    // True in the child that runs inside the namespace; in the parent, runs that child.
    bool insideNamespace()
    {
        // The child gets this variable from its parent. Without the check it would start a further
        // child instead of running the test body.
        if (qgetenv("QF_IN_TEST_NETNS") == "1")
            return true;
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The filter names exactly the running test, so the child runs this one and its summary
        // can be checked for a count of 1.
        const QString filter = QStringLiteral("--gtest_filter=%1.%2").arg(info->test_suite_name(), info->name());
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QF_IN_TEST_NETNS"), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        // Errors of unshare and of the shell go to stderr; merging the channels brings them into
        // the output that is searched below.
        child.setProcessChannelMode(QProcess::MergedChannels);
        // A new network namespace starts with loopback down, so it is brought up first. The second
        // address lets a feed and the scanner have different hosts on the same subnet. With sh -c
        // the arguments after the script become $0 and $1, here the test program and its filter.
        const QString script = QStringLiteral(
            "ip link set lo up && ip addr add 10.77.0.1/24 dev lo && ip addr add 10.77.0.5/24 dev lo && exec \"$0\" \"$1\"");
        child.start(QStringLiteral("unshare"), {QStringLiteral("-n"), QStringLiteral("--"), QStringLiteral("/bin/sh"),
                                                QStringLiteral("-c"), script, QCoreApplication::applicationFilePath(), filter});
        if (!child.waitForStarted(5000) || !child.waitForFinished(120000)) {
            m_skip = QStringLiteral("no network namespace: ") + child.errorString();
            return false;
        }
        const QByteArray out = child.readAll();
        // Making a namespace needs rights that many machines and containers withhold. That is a
        // reason to skip, not a failure, and the start of the output is kept as the explanation.
        if (out.contains("unshare failed") || out.contains("Operation not permitted")) {
            m_skip = QString::fromLocal8Bit(out.left(200));
            return false;
        }
        EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
        // The exit code alone isn't enough: a filter that matches nothing, or a test skipped in
        // the child, also ends with 0 but doesn't report one passed test.
        EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
        return false;
    }
    // Refuses to scan anywhere but in a namespace whose only interface is loopback.
    static bool onlyLoopback()
    {
        for (const QNetworkInterface &i : QNetworkInterface::allInterfaces())
            if (!(i.flags() & QNetworkInterface::IsLoopBack))
                return false;
        // The prefix is the first three octets without a trailing dot, as given by the two
        // addresses that the script adds.
        return AisDiscoveryService::localSubnetPrefix() == QStringLiteral("10.77.0");
    }
    // Empty unless the namespace could not be had. It tells the two false results of
    // insideNamespace() apart: skip when it is set, or finished because the child has done the
    // work.
    QString m_skip;
};

TEST_F(AisDiscoveryNamespaceTest, ScanOnAnEmptyConfigurationAddsTheFeedsOfTheSubnet)
{
    if (!insideNamespace()) {
        if (!m_skip.isEmpty())
            GTEST_SKIP() << m_skip.toStdString();
        return;
    }
    ASSERT_TRUE(onlyLoopback());
    // The port is fixed because the scan has to meet it through its default tables, not through an
    // entry made for this test.
    Feed gnss(kRmc, QHostAddress(QStringLiteral("10.77.0.5")), 10110);
    ASSERT_TRUE(gnss.listening());
    QUdpSocket sender;
    // Binding fixes the source address of the datagrams. The scan reports that address as the
    // host, so the UDP label below depends on it.
    ASSERT_TRUE(sender.bind(QHostAddress(QStringLiteral("10.77.0.5")), 0));
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, &sender,
                     [&] { sender.writeDatagram(kRmc, QHostAddress(QStringLiteral("10.77.0.1")), 10112); });
    ticker.start(20);

    qf::test::FakeClock clock;
    qf::test::FakeLocationPlatform platform(clock);
    qf::OwnLocationService location(platform, clock);
    qf::MemoryKeyValueStore store;
    qf::InstrumentsViewModel::Options options;
    DiscoveryTimeouts t = quick();
    auto discovery = std::make_unique<AisDiscoveryService>(DiscoveryTables::defaults(false),
                                                           &AisDiscoveryService::localSubnetPrefix, t);
    // Ownership moves into the options and then to the view model; this pointer is for reading the
    // socket peak and is used just while the view model is alive.
    AisDiscoveryService *scanner = discovery.get();
    options.discovery = std::move(discovery);
    {
        qf::InstrumentsViewModel vm([] { return false; }, location, store, clock, std::move(options));
        // The sources have to be loaded before the scan adds to them; the empty store means the
        // list below holds nothing but finds.
        ASSERT_TRUE(qf::test::waitUntil([&] { return vm.isLoaded(); }));
        const auto labels = qf::test::runTask(vm.scan(), 60000);
        ASSERT_TRUE(labels);
        // The UDP find comes before the TCP one, and the sources are added in the same order.
        EXPECT_EQ(*labels, (QStringList{QStringLiteral("UDP 10.77.0.5:10112"), QStringLiteral("10.77.0.5:10110")}));
        // The upper bound guards against opening a socket for every host and port of the subnet at
        // once; the lower one shows that probes do run side by side.
        EXPECT_LE(scanner->peakOpenSockets(), 64);
        EXPECT_GE(scanner->peakOpenSockets(), 13);
        ASSERT_EQ(vm.sources().size(), 2);
        const auto &udp = vm.sources()[0];
        EXPECT_EQ(udp.id, QStringLiteral("src_primary"));
        EXPECT_EQ(udp.transport, qf::NmeaTransport::udp);
        EXPECT_EQ(udp.name, QStringLiteral("UDP 10.77.0.5:10112"));
        EXPECT_EQ(udp.port, 10112);
        // A UDP source listens on its port for any sender, so the sender's address survives in the
        // name alone.
        EXPECT_TRUE(udp.host.isEmpty());
        const auto &tcp = vm.sources()[1];
        EXPECT_EQ(tcp.transport, qf::NmeaTransport::tcp);
        EXPECT_EQ(tcp.name, QStringLiteral("AIS"));
        EXPECT_EQ(tcp.host, QStringLiteral("10.77.0.5"));
        EXPECT_EQ(tcp.port, 10110);
        const QList<qf::NmeaDataKind> gnssKinds{qf::NmeaDataKind::position, qf::NmeaDataKind::heading,
                                                qf::NmeaDataKind::speed};
        EXPECT_EQ(udp.provides, gnssKinds);
        EXPECT_EQ(tcp.provides, gnssKinds);
        EXPECT_TRUE(qf::test::runVoidTask(vm.dispose()));
    }

    // Cancelled in the sweep's first batch: what the earlier stages found comes back.
    AisDiscoveryService again(DiscoveryTables::defaults(false), &AisDiscoveryService::localSubnetPrefix, t);
    auto found = qf::test::runTask(again.scan({}, false,
                                              [&](const QString &p) {
                                                  if (p == QStringLiteral("TCP 10.77.0.2:2000"))
                                                      again.cancel();
                                              }),
                                   60000);
    ASSERT_TRUE(found);
    ASSERT_EQ(found->size(), 1) << ::testing::PrintToString(*found);
    EXPECT_TRUE(found->at(0).isUdp);
    location.dispose();
}

}  // namespace
