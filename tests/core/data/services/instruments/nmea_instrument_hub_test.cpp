// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/instruments/nmea_instrument_hub.h"

#include "tests/core/data/services/instruments/loopback_ports.h"
#include "tests/core/data/services/instruments/pty_serial_backend.h"
#include "tests/core/data/services/instruments/span_recorder.h"
#include "tests/support/fake_clock.h"
#include "tests/support/test_util.h"

#include <QDir>
#include <QFile>
#include <QNetworkDatagram>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <stdexcept>

namespace qf {
// GoogleTest finds PrintTo by argument-dependent lookup, so these overloads have to sit in
// namespace qf beside the types they print. In the anonymous namespace below they would not be
// found, and a failed expectation would fall back to the default output.
inline void PrintTo(NmeaLinkStatus s, std::ostream *os) { *os << nmeaLinkStatusName(s).toStdString(); }
inline void PrintTo(const TaggedNmeaLine &l, std::ostream *os)
{
    *os << l.sourceId.toStdString() << ':' << l.line.toStdString();
}
// Writes each entry as id=state with a space after it, between braces, so an empty map prints as
// {}.
inline void PrintTo(const NmeaStatusMap &m, std::ostream *os)
{
    *os << '{';
    for (const auto &[id, s] : m.entries())
        *os << id.toStdString() << '=' << nmeaLinkStatusName(s).toStdString() << ' ';
    *os << '}';
}
}  // namespace qf

namespace {

using qf::NmeaLinkStatus;
using qf::NmeaSourceConfig;
using qf::NmeaStatusMap;
using qf::NmeaTransport;
using qf::TaggedNmeaLine;
using qf::test::freeUdpPort;

// A serial backend whose open throws: the one failure a link passes up to its caller.
class ThrowingSerialBackend final : public qf::SerialBackend {
public:
    std::optional<QStringList> portNames() override { return QStringList{}; }
    // The exception text is what the failure test expects to get back from the run, so the two
    // have to change together.
    Opened openForReading(const QString &) override { throw std::runtime_error("driver exploded"); }
};

// Base for the other two makers, which copy it and override what differs. Enabled and provides
// keep their defaults. The tests pass port 0 to get a source with an invalid endpoint.
NmeaSourceConfig tcpSource(const QString &id, int port)
{
    NmeaSourceConfig c;
    c.id = id;
    c.transport = NmeaTransport::tcp;
    c.host = QStringLiteral("127.0.0.1");
    c.port = port;
    return c;
}

// A listener has no remote end, so the loopback host taken over from tcpSource is cleared and only
// the port counts.
NmeaSourceConfig udpSource(const QString &id, int port)
{
    NmeaSourceConfig c = tcpSource(id, port);
    c.transport = NmeaTransport::udp;
    c.host.clear();
    return c;
}

// The device path takes the place of host and port, so the port is passed as 0 here without making
// the source invalid.
NmeaSourceConfig serialSource(const QString &id, const QString &device)
{
    NmeaSourceConfig c = tcpSource(id, 0);
    c.transport = NmeaTransport::serial;
    c.host.clear();
    c.serialPort = device;
    c.baudRate = 4800;
    return c;
}

// Takes its argument by value, so the caller's source stays enabled.
NmeaSourceConfig disabled(NmeaSourceConfig c)
{
    c.enabled = false;
    return c;
}

// Listens on a port the system picks and reads its number before the server is destroyed on
// return. A connect to that port is then refused for as long as nothing else listens there, which
// gives the tests a link that fails at once.
int closedTcpPort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost);
    return s.serverPort();
}

// UDP confirms nothing to the sender, so callers wait for the line to come out of the hub instead
// of relying on this call.
void sendDatagram(int port, const QByteArray &data)
{
    QUdpSocket out;
    out.writeDatagram(data, QHostAddress::LocalHost, quint16(port));
}

// Linux lists each thread of the process as a directory under /proc/self/task. Where that path
// does not exist the count is 0.
int threadCount() { return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size()); }

// A loopback instrument that counts the connections it accepted and keeps them open.
class Peer {
public:
    Peer() { m_server.listen(QHostAddress::LocalHost); }
    // Listening on a given port can fail when something else holds it, so a test that uses this
    // constructor checks listening() first.
    explicit Peer(int port) { m_server.listen(QHostAddress::LocalHost, quint16(port)); }
    int port() const { return m_server.serverPort(); }
    bool listening() const { return m_server.isListening(); }
    // Accepts what is waiting and answers how many were accepted in all.
    int accepted()
    {
        // The server queues new connections only while the event loop runs, so one call sees just
        // what has arrived so far. Tests therefore poll this through waitUntil. Closed sockets
        // stay in the list, which makes the result a running total: a link that dropped and came
        // back counts as 2.
        while (m_server.hasPendingConnections()) {
            QTcpSocket *s = m_server.nextPendingConnection();
            m_sockets.append(s);
        }
        return int(m_sockets.size());
    }
    int open()
    {
        // Takes in waiting connections first, so a peer that has just connected is counted too.
        // Unlike accepted(), the result goes down again when the other side closes.
        accepted();
        int n = 0;
        for (QTcpSocket *s : std::as_const(m_sockets))
            n += s->state() == QAbstractSocket::ConnectedState;
        return n;
    }
    // Writes to each connection still open. The data leaves through the event loop, so the caller
    // has to wait for its arrival.
    void send(const QByteArray &data)
    {
        accepted();
        for (QTcpSocket *s : std::as_const(m_sockets))
            if (s->state() == QAbstractSocket::ConnectedState)
                s->write(data);
    }

private:
    QTcpServer m_server;
    QList<QTcpSocket *> m_sockets;  // children of the server
};

// Runs a hub on a fake clock and records what its four signals publish. Each test starts with a
// hub on the pty backend and can swap it through makeHub, while the recorded lists carry on across
// a swap.
class NmeaInstrumentHubTest : public ::testing::Test {
protected:
    void SetUp() override { makeHub(serial); }

    // The factory keeps a reference to the backend and runs whenever the hub needs a link, so the
    // backend has to outlive the hub. Pass a local one only if the hub is reset before the test
    // returns.
    void makeHub(qf::SerialBackend &backend)
    {
        hub = std::make_unique<qf::NmeaInstrumentHub>(
            [this, &backend] { return std::make_unique<qf::NmeaStreamService>(clock, backend); });
        QObject::connect(hub.get(), &qf::NmeaInstrumentHub::taggedLines, &context,
                         [this](const TaggedNmeaLine &l) { tagged.append(l); });
        QObject::connect(hub.get(), &qf::NmeaInstrumentHub::lines, &context, [this](const QString &l) { bare.append(l); });
        QObject::connect(hub.get(), &qf::NmeaInstrumentHub::statusMapStream, &context,
                         [this](const NmeaStatusMap &m) { maps.append(m); });
        QObject::connect(hub.get(), &qf::NmeaInstrumentHub::statusStream, &context,
                         [this](NmeaLinkStatus s) { aggregates.append(s); });
    }

    // Runs after each test, including those that already disposed their hub, so dispose has to
    // work a second time. A test that reset the hub itself skips this step.
    void TearDown() override
    {
        if (hub) {
            EXPECT_TRUE(qf::test::runVoidTask(hub->dispose()));
            // The hub has to go here, not with the fixture's members. The recording lists are
            // declared after it and so are destroyed before it, and a signal sent that late would
            // append to a dead list.
            hub.reset();
        }
        qf::test::waitUntil([] { return false; }, 20);  // lets dropped sockets and timers go
        // A timer still active on the fake clock means that a link outlived its hub or did not
        // stop its timer.
        EXPECT_EQ(clock.activeTimerCount(), 0);
    }

    // A failed ASSERT leaves only this helper. The failure is recorded, but the calling test goes
    // on with its next line.
    void sync(const QList<NmeaSourceConfig> &sources) { ASSERT_TRUE(qf::test::runVoidTask(hub->syncSources(sources))); }
    void reconnect(const QList<NmeaSourceConfig> &sources)
    {
        ASSERT_TRUE(qf::test::runVoidTask(hub->reconnectFailed(sources)));
    }

    // Connect outcomes in the order the links reported them, as "port:outcome".
    QStringList connectOutcomes() const
    {
        QStringList out;
        for (const qf::SpanData &s : spans.spans()) {
            if (s.name != QLatin1String("instruments.connect"))
                continue;
            // Attributes are matched by name, so their order in the span does not matter. Port
            // 4000 with outcome connected gives "4000:connected". A span without a port shows -1.
            QString outcome;
            qint64 port = -1;
            for (const auto &a : s.attributes) {
                if (a.name == QLatin1String("instruments.outcome"))
                    outcome = std::get<QString>(a.value);
                else if (a.name == QLatin1String("instruments.port"))
                    port = std::get<std::int64_t>(a.value);
            }
            out.append(QString::number(port) + QLatin1Char(':') + outcome);
        }
        return out;
    }

    static NmeaStatusMap mapOf(std::initializer_list<std::pair<const char *, NmeaLinkStatus>> entries)
    {
        NmeaStatusMap m;
        for (const auto &[id, s] : entries)
            m.set(QString::fromLatin1(id), s);
        return m;
    }

    qf::test::SpanRecorder spans;
    // The clock, the backend and the context come before the hub, so they are destroyed after it
    // and its links can still use them while they shut down.
    qf::test::FakeClock clock;
    qf::test::PtySerialBackend serial;
    QObject context;
    std::unique_ptr<qf::NmeaInstrumentHub> hub;
    QList<TaggedNmeaLine> tagged;
    QStringList bare;
    QList<NmeaStatusMap> maps;
    QList<NmeaLinkStatus> aggregates;
};

// The cases fix the ranking connected, connecting, error, disconnected, from best to worst. A map
// without links counts as disconnected.
TEST(NmeaStatusMapTest, AggregateTakesTheBestStateOfAnyLink)
{
    using S = NmeaLinkStatus;
    const struct {
        const char *name;
        QList<S> states;
        S expected;
    } cases[] = {
        {"no links", {}, S::disconnected},
        {"connected beats error", {S::error, S::connected}, S::connected},
        {"connecting beats error", {S::error, S::connecting}, S::connecting},
        {"connected beats connecting", {S::connecting, S::connected, S::disconnected}, S::connected},
        {"only errors", {S::error, S::error}, S::error},
        {"error beats disconnected", {S::disconnected, S::error}, S::error},
        {"only disconnected", {S::disconnected}, S::disconnected},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        NmeaStatusMap m;
        // The index serves as the id, so equal states stay separate entries: two errors become "0"
        // and "1".
        for (int i = 0; i < c.states.size(); ++i)
            m.set(QString::number(i), c.states[i]);
        EXPECT_EQ(m.aggregate(), c.expected);
    }
}

TEST_F(NmeaInstrumentHubTest, RunsOneLinkPerWantedSourceAndTagsEachLineWithItsSource)
{
    // The peers off and replaced exist only to show that no connection reaches them.
    Peer a, b, off, replaced;
    const int udpPort = freeUdpPort();
    NmeaSourceConfig headingOnly = udpSource(QStringLiteral("u"), udpPort);
    headingOnly.provides = {qf::NmeaDataKind::heading};
    // Six sources go in and three links come out: "off" is disabled, "bad" has port 0, and the
    // first "a" gives way to the last.
    sync({tcpSource(QStringLiteral("a"), replaced.port()), tcpSource(QStringLiteral("b"), b.port()), headingOnly,
          disabled(tcpSource(QStringLiteral("off"), off.port())), tcpSource(QStringLiteral("bad"), 0),
          // A later source with the same id takes over the earlier one's place.
          tcpSource(QStringLiteral("a"), a.port())});

    // The run waits for its connects, so both TCP links are already connected when sync returns.
    // The UDP link stays at connecting until a first datagram arrives, which the last check of
    // this test confirms.
    EXPECT_EQ(hub->statuses(), mapOf({{"a", NmeaLinkStatus::connected},
                                      {"b", NmeaLinkStatus::connected},
                                      {"u", NmeaLinkStatus::connecting}}));
    EXPECT_EQ(hub->status(), NmeaLinkStatus::connected);
    ASSERT_FALSE(maps.isEmpty());
    EXPECT_EQ(maps.last(), hub->statuses());
    EXPECT_EQ(aggregates.last(), NmeaLinkStatus::connected);
    ASSERT_TRUE(qf::test::waitUntil([&] { return a.accepted() == 1 && b.accepted() == 1; }));
    // A connection that should not happen cannot be waited for, so the test gives a stray one 50
    // ms to show up.
    qf::test::waitUntil([] { return false; }, 50);
    EXPECT_EQ(off.accepted(), 0);
    EXPECT_EQ(replaced.accepted(), 0);

    // Each line is awaited before the next is sent. Lines on separate sockets have no fixed order
    // among themselves, and the exact lists below need one.
    a.send("$GPGGA,a*00\r\n");
    ASSERT_TRUE(qf::test::waitUntil([&] { return tagged.size() == 1; }));
    b.send("$HEHDT,b*00\r\n");
    ASSERT_TRUE(qf::test::waitUntil([&] { return tagged.size() == 2; }));
    // AIS comes through whatever kinds the source is trusted for.
    sendDatagram(udpPort, "!AIVDM,1,1,,A,u*00\r\n");
    ASSERT_TRUE(qf::test::waitUntil([&] { return tagged.size() == 3; }));
    EXPECT_EQ(tagged, (QList<TaggedNmeaLine>{{QStringLiteral("a"), QStringLiteral("$GPGGA,a*00")},
                                             {QStringLiteral("b"), QStringLiteral("$HEHDT,b*00")},
                                             {QStringLiteral("u"), QStringLiteral("!AIVDM,1,1,,A,u*00")}}));
    EXPECT_EQ(bare, (QStringList{QStringLiteral("$GPGGA,a*00"), QStringLiteral("$HEHDT,b*00"),
                                 QStringLiteral("!AIVDM,1,1,,A,u*00")}));
    EXPECT_EQ(hub->statuses().value(QStringLiteral("u")), NmeaLinkStatus::connected);
}

TEST_F(NmeaInstrumentHubTest, FollowsTheListAsSourcesAreSwitchedOffMovedAddedAndDeleted)
{
    Peer a, b, bMoved, c;
    sync({tcpSource(QStringLiteral("a"), a.port()), tcpSource(QStringLiteral("b"), b.port())});
    ASSERT_TRUE(qf::test::waitUntil([&] { return a.open() == 1 && b.open() == 1; }));

    // Drops the maps of the first run, which rightly contain "a", so that the loop below sees only
    // those of the second.
    maps.clear();
    // One run covers three changes: "a" is switched off, "b" moves to another port and "c" is new.
    sync({disabled(tcpSource(QStringLiteral("a"), a.port())), tcpSource(QStringLiteral("b"), bMoved.port()),
          tcpSource(QStringLiteral("c"), c.port())});
    EXPECT_EQ(hub->statuses(), mapOf({{"b", NmeaLinkStatus::connected}, {"c", NmeaLinkStatus::connected}}));
    ASSERT_TRUE(qf::test::waitUntil([&] { return a.open() == 0 && b.open() == 0; }));
    ASSERT_TRUE(qf::test::waitUntil([&] { return bMoved.open() == 1 && c.open() == 1; }));
    // Links that are no longer wanted go before the others are looked at.
    for (const NmeaStatusMap &m : std::as_const(maps))
        EXPECT_FALSE(m.contains(QStringLiteral("a"))) << ::testing::PrintToString(m);

    // An endpoint that became invalid loses its link as well.
    sync({tcpSource(QStringLiteral("b"), 0), tcpSource(QStringLiteral("c"), c.port())});
    EXPECT_EQ(hub->statuses(), mapOf({{"c", NmeaLinkStatus::connected}}));

    sync({});
    EXPECT_TRUE(hub->statuses().isEmpty());
    EXPECT_EQ(hub->status(), NmeaLinkStatus::disconnected);
    ASSERT_FALSE(maps.isEmpty());
    EXPECT_TRUE(maps.last().isEmpty());
    EXPECT_EQ(aggregates.last(), NmeaLinkStatus::disconnected);
    EXPECT_TRUE(qf::test::waitUntil([&] { return bMoved.open() == 0 && c.open() == 0; }));
}

TEST_F(NmeaInstrumentHubTest, PlainSyncKeepsAConnectedTcpLinkButRestartsAnIdleUdpListener)
{
    Peer a;
    const int udpPort = freeUdpPort();
    const QList<NmeaSourceConfig> sources{tcpSource(QStringLiteral("a"), a.port()), udpSource(QStringLiteral("u"), udpPort)};
    sync(sources);
    sync(sources);
    const QString tcp = QString::number(a.port()) + QLatin1Char(':');
    const QString udp = QString::number(udpPort) + QLatin1Char(':');
    // The first run connects and listens. The second skips the unchanged TCP link but opens the
    // UDP port again, because no datagram has arrived and that link is still only connecting.
    EXPECT_EQ(connectOutcomes(), (QStringList{tcp + QStringLiteral("connected"), udp + QStringLiteral("listening"),
                                              tcp + QStringLiteral("skipped_same"), udp + QStringLiteral("listening")}));
    qf::test::waitUntil([] { return false; }, 50);
    // One accepted connection in all rules out a quick drop and reconnect, which the open count
    // alone would miss.
    EXPECT_EQ(a.accepted(), 1);
    EXPECT_EQ(a.open(), 1);
    // The restarted listener still hears its port.
    sendDatagram(udpPort, "$GPRMC,1*00\n");
    ASSERT_TRUE(qf::test::waitUntil([&] { return bare.size() == 1; }));
}

TEST_F(NmeaInstrumentHubTest, RetriesOnlyWhenAskedAndOnlyFailedLinks)
{
    Peer a;
    const int udpPort = freeUdpPort();
    const int laterPort = closedTcpPort();
    Peer n;
    QList<NmeaSourceConfig> sources{tcpSource(QStringLiteral("a"), a.port()), udpSource(QStringLiteral("u"), udpPort),
                                    tcpSource(QStringLiteral("e"), laterPort),
                                    disabled(tcpSource(QStringLiteral("n"), n.port()))};
    sync(sources);
    EXPECT_EQ(hub->statuses(), mapOf({{"a", NmeaLinkStatus::connected},
                                      {"u", NmeaLinkStatus::connecting},
                                      {"e", NmeaLinkStatus::error}}));

    // A failed link stays failed: no link retries by itself. 19 s passes a heartbeat but lets no
    // link fall silent for longer than 15 s.
    const qsizetype attemptsBefore = connectOutcomes().size();
    // Moves only the fake clock, so the 19 s pass without a real wait.
    clock.advance(19'000);
    qf::test::waitUntil([] { return false; }, 20);
    EXPECT_EQ(connectOutcomes().size(), attemptsBefore);
    EXPECT_EQ(hub->statuses().value(QStringLiteral("e")), NmeaLinkStatus::error);

    // Clears the spans so that the outcomes checked below come from the reconnect alone.
    spans.clear();
    // Listens on the very port that refused "e", so the same source can now succeed without a
    // change to its settings.
    Peer revived(laterPort);
    ASSERT_TRUE(revived.listening());
    sources[3].enabled = true;
    reconnect(sources);
    EXPECT_EQ(hub->statuses(), mapOf({{"a", NmeaLinkStatus::connected},
                                      {"u", NmeaLinkStatus::connecting},
                                      {"e", NmeaLinkStatus::connected},
                                      {"n", NmeaLinkStatus::connected}}));
    // Only the failed "e" and the newly enabled "n" are tried. The idle UDP link is left alone
    // here, whereas a plain sync would restart it.
    EXPECT_EQ(connectOutcomes(), (QStringList{QString::number(laterPort) + QStringLiteral(":connected"),
                                              QString::number(n.port()) + QStringLiteral(":connected")}));
    EXPECT_EQ(a.accepted(), 1);
    ASSERT_TRUE(qf::test::waitUntil([&] { return revived.accepted() == 1 && n.accepted() == 1; }));
}

TEST_F(NmeaInstrumentHubTest, RunsQueueInCallOrderAndTheSecondSeesTheFirstsLinks)
{
    Peer a, b;
    QStringList finished;
    // The coroutine reads its captures through the lambda object, so the lambda has to live until
    // the coroutine ends. A named local does, while a temporary would be gone at the first
    // suspension.
    auto first = [&]() -> QCoro::Task<void> {
        auto run = hub->syncSources({tcpSource(QStringLiteral("a"), a.port())});
        co_await std::move(run);
        finished.append(QStringLiteral("first"));
    };
    auto second = [&]() -> QCoro::Task<void> {
        auto run = hub->syncSources({tcpSource(QStringLiteral("b"), b.port()), tcpSource(QStringLiteral("a"), a.port())});
        co_await std::move(run);
        finished.append(QStringLiteral("second"));
    };
    // A QCoro task starts running when it is called, not when it is awaited. These two lines
    // therefore put both runs in the queue, in this order, before the event loop turns.
    auto t1 = first();
    auto t2 = second();
    EXPECT_TRUE(hub->statuses().ids() == QStringList{QStringLiteral("a")});  // the second waits its turn
    ASSERT_TRUE(qf::test::waitUntil([&] { return finished.size() == 2; }));
    EXPECT_EQ(finished, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    EXPECT_EQ(hub->statuses(), mapOf({{"a", NmeaLinkStatus::connected}, {"b", NmeaLinkStatus::connected}}));
    qf::test::waitUntil([] { return false; }, 50);
    EXPECT_EQ(a.accepted(), 1);  // the second run kept the first's connection
}

TEST_F(NmeaInstrumentHubTest, AFailureALinkPassesUpEndsTheRunAndTheNextRunStillRuns)
{
    ThrowingSerialBackend throwing;
    // The hub from SetUp was built on the pty backend, so it makes way for one whose links open
    // the throwing backend.
    hub.reset();
    makeHub(throwing);
    Peer a;
    // The serial source stands first, so a link for "a" would show that the run went on past the
    // failure.
    EXPECT_EQ(qf::test::runVoidTaskCatching(hub->syncSources(
                  {serialSource(QStringLiteral("s"), QStringLiteral("/dev/ttyUSB-test")), tcpSource(QStringLiteral("a"), a.port())})),
              QStringLiteral("driver exploded"));
    EXPECT_FALSE(hub->statuses().contains(QStringLiteral("a")));  // the run ended at the failure

    sync({tcpSource(QStringLiteral("a"), a.port())});
    EXPECT_EQ(hub->statuses(), mapOf({{"a", NmeaLinkStatus::connected}}));
    ASSERT_TRUE(qf::test::runVoidTask(hub->dispose()));
    hub.reset();  // its links were made on the throwing backend, which goes first
}

TEST_F(NmeaInstrumentHubTest, DisposeClosesEveryTransportAndPublishesNothingMore)
{
    const QString socat = QStandardPaths::findExecutable(QStringLiteral("socat"));
    QProcess pair;
    const QString tty = qf::test::tempDir() + QStringLiteral("/ttyusb-gps");
    // Without socat the serial part is left out and the test covers TCP and UDP only.
    if (!socat.isEmpty()) {
        // Creates two joined pseudo-terminals and links one of them under the tty path. Once that
        // path exists, the device can be opened.
        pair.start(socat, {QStringLiteral("-d"), QStringLiteral("-d"), QStringLiteral("pty,raw,echo=0,link=") + tty,
                           QStringLiteral("pty,raw,echo=0")});
        ASSERT_TRUE(qf::test::waitUntil([&] { return QFile::exists(tty); }));
    }
    Peer a;
    const int udpPort = freeUdpPort();
    QList<NmeaSourceConfig> sources{tcpSource(QStringLiteral("a"), a.port()), udpSource(QStringLiteral("u"), udpPort)};
    // The network stack starts helper threads of its own with the first socket; only ours count.
    sync(sources);
    // Counted after a first sync with network sources only, so a thread that the serial link adds
    // later has to be gone again after dispose.
    const int threadsBefore = threadCount();
    if (!socat.isEmpty())
        sources.append(serialSource(QStringLiteral("s"), tty));
    sync(sources);
    ASSERT_EQ(hub->statuses().size(), sources.size());
    ASSERT_TRUE(qf::test::waitUntil([&] { return a.open() == 1; }));

    // Emptied just before dispose, so that whatever turns up in either list was published by
    // dispose or after it.
    maps.clear();
    aggregates.clear();
    ASSERT_TRUE(qf::test::runVoidTask(hub->dispose()));
    EXPECT_TRUE(hub->statuses().isEmpty());
    EXPECT_TRUE(maps.isEmpty());
    EXPECT_TRUE(aggregates.isEmpty());
    EXPECT_EQ(clock.activeTimerCount(), 0);
    EXPECT_TRUE(qf::test::waitUntil([&] { return a.open() == 0; }));
    QUdpSocket exclusive;
    EXPECT_TRUE(exclusive.bind(QHostAddress::AnyIPv4, quint16(udpPort), QAbstractSocket::DontShareAddress));  // the listener let go of its port
    // A thread may need a moment to leave the process list, hence the wait of up to 2 s. A count
    // below the baseline is fine, since helper threads may end as well.
    EXPECT_TRUE(qf::test::waitUntil([&] { return threadCount() <= threadsBefore; }, 2000)) << threadCount();

    // A disposed hub starts nothing again.
    sync(sources);
    EXPECT_TRUE(hub->statuses().isEmpty());
    qf::test::waitUntil([] { return false; }, 50);
    // The one connection dates from before dispose, so a count of 2 would mean that the disposed
    // hub had connected again.
    EXPECT_EQ(a.accepted(), 1);
    EXPECT_TRUE(maps.isEmpty());
    if (!socat.isEmpty()) {
        pair.terminate();
        pair.waitForFinished(5000);
    }
}

TEST_F(NmeaInstrumentHubTest, DisposeOrDestructionDuringARunStopsItBeforeTheNextSource)
{
    Peer later;
    // The first source's connect has to fail, so that moving on to "later" would be the run's next
    // step.
    const int refused = closedTcpPort();
    for (bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "disposed");
        // In the second round this removes the hub that the first round disposed.
        hub.reset();
        makeHub(serial);
        bool ended = false;
        auto run = [&]() -> QCoro::Task<void> {
            auto running = hub->syncSources({tcpSource(QStringLiteral("first"), refused), tcpSource(QStringLiteral("later"), later.port())});
            co_await std::move(running);
            ended = true;
        };
        // The run waits inside the first source's connect, which ends only on the event loop.
        auto t = run();
        // A second run waits behind the first and names only "later". If the queue were still
        // worked off after the hub stopped, this run would connect.
        auto queued = hub->syncSources({tcpSource(QStringLiteral("later"), later.port())});
        if (destroy)
            hub.reset();
        else
            ASSERT_TRUE(qf::test::runVoidTask(hub->dispose()));
        // The coroutine has to finish even when its hub no longer exists, or whoever awaits it
        // would hang.
        ASSERT_TRUE(qf::test::waitUntil([&] { return ended; }));
        // Awaits the queued run as well: it too has to end, without having done its work.
        auto drained = [&]() -> QCoro::Task<void> { co_await std::move(queued); };
        ASSERT_TRUE(qf::test::runVoidTask(drained()));
        qf::test::waitUntil([] { return false; }, 50);
        EXPECT_EQ(later.accepted(), 0);
        // The hub is null in the destroyed round, so its statuses can be checked only after
        // dispose.
        if (hub) {
            EXPECT_TRUE(hub->statuses().isEmpty());
        }
    }
}

}  // namespace
