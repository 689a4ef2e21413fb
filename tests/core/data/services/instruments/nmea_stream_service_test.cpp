// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/instruments/nmea_stream_service.h"

#include "tests/core/data/services/instruments/loopback_ports.h"
#include "tests/core/data/services/instruments/pty_serial_backend.h"
#include "tests/core/data/services/instruments/span_recorder.h"
#include "tests/support/fake_clock.h"
#include "tests/support/test_util.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qf {
// Exercises an NMEA link service against real loopback TCP and UDP sockets and pseudo-terminals,
// while a fake clock controls the service's time-outs. The fixture gathers delivered lines and
// status changes in two lists, and reads the recorded telemetry spans back as plain structs that
// the tests compare. A typical test builds a source config, runs the connect task to its end,
// sends bytes from a peer, and waits until the expected lines or status appear. Socket and thread
// activity needs real time, spent in waitUntil, whereas deadlines move when the clock is advanced,
// so a test has to let the data arrive before it advances the clock.
inline void PrintTo(NmeaLinkStatus s, std::ostream *os) { *os << nmeaLinkStatusName(s).toStdString(); }
}  // namespace qf

namespace {

using qf::NmeaLinkStatus;
using qf::NmeaSourceConfig;
using qf::NmeaTransport;
using qf::SpanData;
using qf::test::freeUdpPort;

// What one connect span said.
struct ConnectSpan {
    QString transport;
    QString outcome;
    QString error;
    // The -1 defaults, like the empty strings above, mean that the span carried no such attribute,
    // which lets a test tell "not reported" from a reported 0.
    qint64 durationMs = -1;
    qint64 port = -1;
    qint64 baudRate = -1;
    QString hostKind;
};

NmeaSourceConfig tcpSource(int port, const QString &host = QStringLiteral("127.0.0.1"))
{
    NmeaSourceConfig c;
    c.id = QStringLiteral("src_1");
    c.transport = NmeaTransport::tcp;
    c.host = host;
    c.port = port;
    return c;
}

// The empty host is deliberate input: the UDP test expects a host kind of "none" for it, where the
// TCP test expects "loopback".
NmeaSourceConfig udpSource(int port)
{
    NmeaSourceConfig c = tcpSource(port, {});
    c.transport = NmeaTransport::udp;
    return c;
}

// Port 0 and the empty host are left in place because a serial source is addressed by its device
// name and baud rate.
NmeaSourceConfig serialSource(const QString &device, int baud = 4800)
{
    NmeaSourceConfig c = tcpSource(0, {});
    c.transport = NmeaTransport::serial;
    c.serialPort = device;
    c.baudRate = baud;
    return c;
}

// Linux lists one directory per live thread of the process here, so comparing two counts shows
// whether a reader's worker has ended.
int threadCount() { return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size()); }

// A loopback port whose listen queue is full, so that a new connection hangs in its handshake.
// Holds the listener and the connections that filled it.
class HangingListener {
public:
    // The address is zeroed, so bind gets port 0 and the kernel picks a free port, which
    // getsockname then reads back. If bind or listen fails, the constructor leaves early with
    // hangs() false, and the callers skip or return on that.
    HangingListener()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(m_listener, reinterpret_cast<sockaddr *>(&a), len) != 0 || ::listen(m_listener, 0) != 0)
            return;
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&a), &len);
        m_port = ntohs(a.sin_port);
        // Connections are opened until one gets stuck. Each is non-blocking and has 300 ms to
        // become writable; poll returning 0 means that the handshake is still open, so the queue
        // is full and the next client will hang too. If all eight finish, m_hangs stays false.
        for (int i = 0; i < 8; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            // Stored before the outcome is known, so that the destructor also closes the
            // descriptor whose handshake hangs.
            m_fillers.push_back(fd);
            ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 300) == 0) {
                m_hangs = true;
                return;
            }
        }
    }
    ~HangingListener()
    {
        for (int fd : m_fillers)
            ::close(fd);
        ::close(m_listener);
    }
    bool hangs() const { return m_hangs; }
    int port() const { return m_port; }

private:
    int m_listener = -1;
    int m_port = 0;
    bool m_hangs = false;
    std::vector<int> m_fillers;
};

class NmeaLinkTest : public ::testing::Test {
protected:
    // The signals are hooked up before a test can connect, so the first "connecting" is recorded
    // as well. A test that replaces link with a new service gets no such hooks, and has to read
    // status() or the spans instead of the two lists.
    void SetUp() override
    {
        link = std::make_unique<qf::NmeaStreamService>(clock, serial);
        QObject::connect(link.get(), &qf::NmeaStreamService::lines, &context, [this](const QString &l) { lines.append(l); });
        QObject::connect(link.get(), &qf::NmeaStreamService::statusStream, &context,
                         [this](NmeaLinkStatus s) { states.append(s); });
    }

    // A test that has already reset link skips the dispose part but still gets the timer check.
    // After a test that disposed the link itself this is a second dispose, which has to succeed as
    // well.
    void TearDown() override
    {
        if (link) {
            EXPECT_TRUE(qf::test::runVoidTask(link->dispose()));
            EXPECT_EQ(link->status(), NmeaLinkStatus::disconnected);
            link.reset();
        }
        qf::test::waitUntil([] { return false; }, 20);  // lets dropped sockets and timers go
        // The link is gone by now, so a timer still active on the fake clock would be one that it
        // started and left running.
        EXPECT_EQ(clock.activeTimerCount(), 0);
    }

    // Success here means that the attempt ran to its end, not that the link is up; refused
    // connections pass through as well, so callers check the status themselves. A failed ASSERT
    // leaves just this helper, and the test goes on after it.
    void connectTo(const NmeaSourceConfig &source)
    {
        ASSERT_TRUE(qf::test::runVoidTask(link->connectConfig(source)));
    }

    // Starts a connect and leaves it running; done turns true once the attempt has ended.
    QCoro::Task<void> startConnect(NmeaSourceConfig source, bool *done)
    {
        // The source is taken by value because this coroutine can be suspended long after the
        // caller's argument is gone. The flag behind done is not copied, so it has to outlive the
        // attempt.
        auto t = link->connectConfig(std::move(source));
        co_await std::move(t);
        *done = true;
    }

    // Returns the connect spans in recorded order, so index 1 is the second attempt since the last
    // clear. std::get throws if an attribute holds another type than expected, so reading the
    // spans checks the attribute types too.
    std::vector<ConnectSpan> connectSpans() const
    {
        std::vector<ConnectSpan> out;
        for (const SpanData &s : spans.spans()) {
            if (s.name != QLatin1String("instruments.connect"))
                continue;
            ConnectSpan c;
            for (const auto &a : s.attributes) {
                if (a.name == QLatin1String("instruments.transport"))
                    c.transport = std::get<QString>(a.value);
                else if (a.name == QLatin1String("instruments.outcome"))
                    c.outcome = std::get<QString>(a.value);
                else if (a.name == QLatin1String("instruments.error"))
                    c.error = std::get<QString>(a.value);
                else if (a.name == QLatin1String("instruments.duration_ms"))
                    c.durationMs = std::get<std::int64_t>(a.value);
                else if (a.name == QLatin1String("instruments.port"))
                    c.port = std::get<std::int64_t>(a.value);
                else if (a.name == QLatin1String("instruments.baud_rate"))
                    c.baudRate = std::get<std::int64_t>(a.value);
                else if (a.name == QLatin1String("instruments.host_kind"))
                    c.hostKind = std::get<QString>(a.value);
            }
            out.push_back(c);
        }
        return out;
    }

    // Gives each status span as "from->to", for example "connecting->connected". A missing
    // attribute would show up as an empty side. The step into "connecting" is seen in states but
    // not here, as the TCP test shows.
    QStringList linkStatusSpans() const
    {
        QStringList out;
        for (const SpanData &s : spans.spans()) {
            if (s.name != QLatin1String("instruments.link_status"))
                continue;
            QString from, to;
            for (const auto &a : s.attributes) {
                if (a.name == QLatin1String("instruments.status"))
                    to = std::get<QString>(a.value);
                else if (a.name == QLatin1String("instruments.previous_status"))
                    from = std::get<QString>(a.value);
            }
            out.append(from + QStringLiteral("->") + to);
        }
        return out;
    }

    // The time-out is real time, unaffected by the fake clock. It returns at once if the status
    // already matches, so it can't prove that a change took place.
    bool waitForStatus(NmeaLinkStatus s, int timeoutMs = 5000)
    {
        return qf::test::waitUntil([&] { return link->status() == s; }, timeoutMs);
    }

    qf::test::SpanRecorder spans;
    qf::test::FakeClock clock;
    qf::test::PtySerialBackend serial;
    QObject context;
    // Declared after the clock and the serial backend handed to its constructor, so those two are
    // still alive when the service is destroyed.
    std::unique_ptr<qf::NmeaStreamService> link;
    QStringList lines;
    QList<NmeaLinkStatus> states;
};

TEST_F(NmeaLinkTest, TcpDeliversLinesAcrossPacketsUntilThePeerCloses)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    connectTo(tcpSource(server.serverPort()));
    // Connected as soon as the connection is open, before any data.
    EXPECT_EQ(link->status(), NmeaLinkStatus::connected);
    ASSERT_TRUE(qf::test::waitUntil([&] { return server.hasPendingConnections(); }));
    QTcpSocket *peer = server.nextPendingConnection();

    // The cuts fall inside a sentence, inside a number and between CR and LF. The first packet
    // yields one line and leaves "$GPR"; the second completes "$GPRMC,2*00" and adds two blank
    // lines that must not be delivered; the third has no line feed, so it yields nothing until the
    // last packet brings it.
    const QByteArray packets[] = {"$GPGGA,1*00\r\n$GPR", "MC,2*00\n\r\n\n", "$HEHDT,3", "57.0,T*00\r", "\n$IIVTG,4\n"};
    for (const QByteArray &p : packets) {
        peer->write(p);
        peer->flush();
        qf::test::waitUntil([] { return false; }, 30);  // each write arrives as a packet of its own
    }
    const QStringList expected{QStringLiteral("$GPGGA,1*00"), QStringLiteral("$GPRMC,2*00"), QStringLiteral("$HEHDT,357.0,T*00"),
                               QStringLiteral("$IIVTG,4")};
    ASSERT_TRUE(qf::test::waitUntil([&] { return lines.size() == expected.size(); }));
    EXPECT_EQ(lines, expected);

    peer->close();
    // A peer that closes the connection puts the link in error; "disconnected" is what the tests
    // see after a disconnect or dispose of their own.
    ASSERT_TRUE(waitForStatus(NmeaLinkStatus::error));
    EXPECT_EQ(states, (QList<NmeaLinkStatus>{NmeaLinkStatus::connecting, NmeaLinkStatus::connected, NmeaLinkStatus::error}));

    const auto c = connectSpans();
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].transport, QStringLiteral("tcp"));
    EXPECT_EQ(c[0].outcome, QStringLiteral("connected"));
    EXPECT_EQ(c[0].port, server.serverPort());
    EXPECT_EQ(c[0].hostKind, QStringLiteral("loopback"));
    EXPECT_EQ(c[0].baudRate, -1);
    EXPECT_EQ(linkStatusSpans(), QStringList({QStringLiteral("connecting->connected"), QStringLiteral("connected->error")}));
}

// A stray 8-bit byte costs its own line only; the link and the lines around it stay.
TEST_F(NmeaLinkTest, TcpMalformedUtf8DropsOnlyItsLine)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    connectTo(tcpSource(server.serverPort()));
    ASSERT_TRUE(qf::test::waitUntil([&] { return server.hasPendingConnections(); }));
    QTcpSocket *peer = server.nextPendingConnection();
    peer->write("$GPGGA,1\n$GP");
    ASSERT_TRUE(qf::test::waitUntil([&] { return lines.size() == 1; }));
    // The bad byte ends up in the line begun by "$GP" in the previous write, so that whole line is
    // dropped and counted. TCP differs here from UDP and serial, where the tests expect the line
    // to be delivered with a replacement character.
    peer->write("\xFF\n$GPRMC,2\n");
    ASSERT_TRUE(qf::test::waitUntil([&] { return lines.size() == 2; }));
    EXPECT_EQ(lines, QStringList({QStringLiteral("$GPGGA,1"), QStringLiteral("$GPRMC,2")}));
    EXPECT_EQ(link->status(), NmeaLinkStatus::connected);
    EXPECT_EQ(link->malformedLines(), 1);
}

// One 350 kB write of 5,000 sentences delivers all 5,000 lines.
TEST_F(NmeaLinkTest, TcpLargeWriteLosesNoLine)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    connectTo(tcpSource(server.serverPort()));
    ASSERT_TRUE(qf::test::waitUntil([&] { return server.hasPendingConnections(); }));
    QTcpSocket *peer = server.nextPendingConnection();
    QByteArray burst;
    for (int i = 0; i < 5000; ++i)
        burst += "!AIVDM,1,1,,A,13u?etPv2;0n:dDPwUM1U1Cb069D,0*" + QByteArray::number(i).rightJustified(25, '0') + "\r\n";
    ASSERT_GT(burst.size(), 350'000);
    peer->write(burst);
    ASSERT_TRUE(qf::test::waitUntil([&] { return lines.size() == 5000; })) << lines.size();
    // Each sentence is 70 characters, 45 of fixed text and a 25-digit counter, plus CR LF, so the
    // burst is 5000 * 72 = 360,000 bytes. Starting 72 bytes from the end and taking 70 gives the
    // last sentence without its line end.
    EXPECT_EQ(lines.last().toLatin1(), burst.sliced(burst.size() - 72, 70));
}

TEST_F(NmeaLinkTest, TcpRefusedOrTimedOutEndsInError)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    // The port is noted while the server listens and used after it has closed, so nothing accepts
    // there and the connect is refused.
    const int refusedPort = closed.serverPort();
    closed.close();
    connectTo(tcpSource(refusedPort));
    EXPECT_EQ(link->status(), NmeaLinkStatus::error);

    HangingListener hanging;
    if (!hanging.hangs())
        GTEST_SKIP() << "this kernel accepts every handshake; no hanging connect to time out";
    bool done = false;
    auto running = startConnect(tcpSource(hanging.port()), &done);
    ASSERT_TRUE(waitForStatus(NmeaLinkStatus::connecting));
    qf::test::waitUntil([] { return false; }, 100);
    // Brackets the time-out: after 1999 ms on the fake clock the attempt must still be pending,
    // and one more millisecond ends it. The real waits in between let the event loop run without
    // moving the deadline.
    clock.advance(1999);
    qf::test::waitUntil([] { return false; }, 20);
    EXPECT_EQ(link->status(), NmeaLinkStatus::connecting);
    clock.advance(1);
    ASSERT_TRUE(qf::test::waitUntil([&] { return done; }));
    EXPECT_EQ(link->status(), NmeaLinkStatus::error);

    const auto c = connectSpans();
    ASSERT_EQ(c.size(), 2u);
    // A refusal and a time-out are reported with the same outcome and error. The duration is what
    // marks the second as a time-out: exactly 2000 ms, which also shows that it is measured on the
    // fake clock.
    for (const auto &span : c) {
        EXPECT_EQ(span.outcome, QStringLiteral("error"));
        EXPECT_EQ(span.error, QStringLiteral("connect_failed"));
    }
    EXPECT_EQ(c[1].durationMs, 2000);
}

TEST_F(NmeaLinkTest, DisconnectDuringAPendingConnectWinsAndReportsNothing)
{
    HangingListener hanging;
    if (!hanging.hangs())
        GTEST_SKIP() << "this kernel accepts every handshake";
    bool done = false;
    auto running = startConnect(tcpSource(hanging.port()), &done);
    ASSERT_TRUE(waitForStatus(NmeaLinkStatus::connecting));
    // The returned task is held but not awaited, since the status has to change within the call
    // itself. The pending connect must still finish, so that whoever awaits it is released, but it
    // leaves no span and can't overwrite "disconnected".
    auto stopping = link->disconnect();
    EXPECT_EQ(link->status(), NmeaLinkStatus::disconnected);  // at once
    ASSERT_TRUE(qf::test::waitUntil([&] { return done; }));
    EXPECT_EQ(link->status(), NmeaLinkStatus::disconnected);
    EXPECT_TRUE(connectSpans().empty());
    EXPECT_TRUE(linkStatusSpans().isEmpty());
}

TEST_F(NmeaLinkTest, SameEndpointIsSkippedOnlyWhileConnected)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    NmeaSourceConfig source = tcpSource(server.serverPort());
    connectTo(source);
    ASSERT_TRUE(qf::test::waitUntil([&] { return server.hasPendingConnections(); }));
    QTcpSocket *peer = server.nextPendingConnection();
    source.name = QStringLiteral("renamed");  // not part of the endpoint
    connectTo(source);
    EXPECT_EQ(link->status(), NmeaLinkStatus::connected);
    // The skipped call still records a span, but adds no status: states keeps its two entries,
    // connecting and connected, from the first attempt.
    ASSERT_EQ(connectSpans().size(), 2u);
    EXPECT_EQ(connectSpans()[1].outcome, QStringLiteral("skipped_same"));
    EXPECT_EQ(connectSpans()[1].durationMs, 0);
    EXPECT_EQ(states.size(), 2);

    // Saved before close(), because a QTcpServer that no longer listens reports port 0. With the
    // listener gone the retry fails, and the third span proves that it was attempted rather than
    // skipped.
    const int port = server.serverPort();
    server.close();
    peer->close();
    ASSERT_TRUE(waitForStatus(NmeaLinkStatus::error));
    connectTo(tcpSource(port));  // in error: the same endpoint is tried again
    EXPECT_EQ(connectSpans().size(), 3u);
    EXPECT_EQ(connectSpans()[2].outcome, QStringLiteral("error"));

    NmeaSourceConfig invalid = tcpSource(0);
    connectTo(invalid);
    EXPECT_EQ(link->status(), NmeaLinkStatus::error);
    EXPECT_EQ(connectSpans().back().outcome, QStringLiteral("invalid_endpoint"));
    EXPECT_EQ(connectSpans().back().error, QStringLiteral("invalid_endpoint"));
}

TEST_F(NmeaLinkTest, UdpDatagramsBecomeLinesAndSilenceFailsTheLink)
{
    const int port = freeUdpPort();
    connectTo(udpSource(port));
    // UDP has no handshake, so a finished connect means just that the port is bound; the link
    // counts as connected once data has come in.
    EXPECT_EQ(link->status(), NmeaLinkStatus::connecting);
    ASSERT_EQ(connectSpans().size(), 1u);
    EXPECT_EQ(connectSpans()[0].outcome, QStringLiteral("listening"));
    EXPECT_EQ(connectSpans()[0].hostKind, QStringLiteral("none"));

    QUdpSocket sender;
    // A datagram holding nothing but a line end must produce no line, so three lines are expected
    // from the three datagrams, two of them from the second.
    sender.writeDatagram(QByteArray("\r\n"), QHostAddress::LocalHost, quint16(port));
    sender.writeDatagram(QByteArray("$GPGGA,1*00\r\n$GPRMC,2\n"), QHostAddress::LocalHost, quint16(port));
    sender.writeDatagram(QByteArray("$AIVDM,\xFF\n"), QHostAddress::LocalHost, quint16(port));
    ASSERT_TRUE(qf::test::waitUntil([&] { return lines.size() == 3; }));
    EXPECT_EQ(lines, QStringList({QStringLiteral("$GPGGA,1*00"), QStringLiteral("$GPRMC,2"),
                                  QStringLiteral("$AIVDM,") + QChar(QChar::ReplacementCharacter)}));
    EXPECT_EQ(link->status(), NmeaLinkStatus::connected);

    // Checked every 10 s; fails at the first check more than 15 s after the last data.
    clock.advance(10000);
    EXPECT_EQ(link->status(), NmeaLinkStatus::connected);
    // This datagram restarts the silence count at 10 s. The check at 20 s then sees 10 s of
    // silence and passes, while the one at 30 s sees 20 s, more than 15, and fails the link. The
    // line has to arrive before the clock moves on, or it would be timed later.
    sender.writeDatagram(QByteArray("$GPGGA,2\n"), QHostAddress::LocalHost, quint16(port));
    ASSERT_TRUE(qf::test::waitUntil([&] { return lines.size() == 4; }));
    clock.advance(10000);  // 10 s after the last data
    EXPECT_EQ(link->status(), NmeaLinkStatus::connected);
    clock.advance(10000);  // 20 s
    ASSERT_TRUE(waitForStatus(NmeaLinkStatus::error));
    EXPECT_EQ(clock.activeTimerCount(), 0);

    // The port is free again: a link in error keeps nothing open.
    QUdpSocket again;
    EXPECT_TRUE(again.bind(QHostAddress::AnyIPv4, quint16(port)));
}

TEST_F(NmeaLinkTest, UdpSharesAPortOnlyWhenItsHolderAllowsIt)
{
    // On Linux two sockets can bind the same UDP port through SO_REUSEPORT only if both set it, so
    // the holder's choice decides the outcome. Spans pile up over both passes, which is why the
    // last one is checked.
    for (const bool holderReuses : {true, false}) {
        SCOPED_TRACE(holderReuses);
        const int port = freeUdpPort();
        const int holder = ::socket(AF_INET, SOCK_DGRAM, 0);
        const int on = 1;
        if (holderReuses)
            ::setsockopt(holder, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(quint16(port));
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
        connectTo(udpSource(port));
        EXPECT_EQ(link->status(), holderReuses ? NmeaLinkStatus::connecting : NmeaLinkStatus::error);
        EXPECT_EQ(connectSpans().back().outcome, holderReuses ? QStringLiteral("listening") : QStringLiteral("error"));
        ::close(holder);
    }
}

TEST_F(NmeaLinkTest, RefusedSerialNamesNeverReachTheLibrary)
{
    for (const char *name : {"/dev/cu.Bluetooth-Incoming-Port", "/dev/tty.debug-console", "/dev/ttys000"}) {
        SCOPED_TRACE(name);
        spans.clear();
        connectTo(serialSource(QString::fromLatin1(name), 9600));
        EXPECT_EQ(link->status(), NmeaLinkStatus::error);
        const auto c = connectSpans();
        // One refusal gives two spans: first the specific reason with the device name, at zero
        // duration, then the general "connect_failed" of the attempt. Clearing the spans for each
        // name keeps these indexes valid.
        ASSERT_EQ(c.size(), 2u);
        EXPECT_EQ(c[0].error, QStringLiteral("Unsupported serial device: ") + QString::fromLatin1(name));
        EXPECT_EQ(c[0].durationMs, 0);
        EXPECT_EQ(c[0].baudRate, 9600);
        EXPECT_EQ(c[1].error, QStringLiteral("connect_failed"));
    }
    // The names are turned down before the backend is asked to open anything, so its call count
    // stays at zero over the whole loop.
    EXPECT_EQ(serial.openCalls, 0);
}

TEST_F(NmeaLinkTest, AnUnexpectedFailureEndsInErrorNotConnecting)
{
    // Opening throws instead of returning a failed result, which takes the connect down its
    // exception path. The link has to leave "connecting" there and still pass the exception on to
    // the caller.
    class ThrowingSerialBackend final : public qf::SerialBackend {
    public:
        std::optional<QStringList> portNames() override { return QStringList{}; }
        Opened openForReading(const QString &) override { throw std::runtime_error("driver exploded"); }
    } throwing;
    link = std::make_unique<qf::NmeaStreamService>(clock, throwing);
    EXPECT_EQ(qf::test::runVoidTaskCatching(link->connectConfig(serialSource(QStringLiteral("/dev/ttyUSB-test"), 4800))),
              QStringLiteral("driver exploded"))
        << "the failure still reaches the caller";
    EXPECT_EQ(link->status(), NmeaLinkStatus::error);
    EXPECT_TRUE(qf::test::runVoidTask(link->dispose()));
    link.reset();  // made on the throwing backend, which goes first
}

TEST_F(NmeaLinkTest, SerialPtyDeliversLinesAndLeavesNoWorkerBehind)
{
    const QString socat = QStandardPaths::findExecutable(QStringLiteral("socat"));
    if (socat.isEmpty())
        GTEST_SKIP() << "socat is not installed";
    const QString dir = qf::test::tempDir();
    const QString ours = dir + QStringLiteral("/ttyusb-gps");
    const QString theirs = dir + QStringLiteral("/ttyusb-peer");
    QProcess pair;
    pair.start(socat, {QStringLiteral("-d"), QStringLiteral("-d"), QStringLiteral("pty,raw,echo=0,link=") + ours,
                       QStringLiteral("pty,raw,echo=0,link=") + theirs});
    ASSERT_TRUE(qf::test::waitUntil([&] { return QFile::exists(ours) && QFile::exists(theirs); }));
    // Counted after socat is up and before the connect, so that a later surplus points to the
    // link's reader.
    const int threadsBefore = threadCount();

    connectTo(serialSource(ours, 4800));
    EXPECT_EQ(link->status(), NmeaLinkStatus::connecting);
    ASSERT_EQ(connectSpans().size(), 1u);
    EXPECT_EQ(connectSpans()[0].outcome, QStringLiteral("listening"));
    EXPECT_EQ(connectSpans()[0].baudRate, 4800);

    // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test
    // process.
    const int peer = ::open(theirs.toLocal8Bit().constData(), O_WRONLY | O_NOCTTY);
    ASSERT_GE(peer, 0);
    const char first[] = "$GPGGA,1*00\r\n$GPR";
    // The size less one leaves out the terminating NUL, which would otherwise be sent as part of
    // the stream.
    ASSERT_EQ(::write(peer, first, sizeof first - 1), ssize_t(sizeof first - 1));
    ASSERT_TRUE(qf::test::waitUntil([&] { return lines.size() == 1; }));
    EXPECT_EQ(link->status(), NmeaLinkStatus::connected);
    const char rest[] = "MC,2*00\n\xFF\n";
    ASSERT_EQ(::write(peer, rest, sizeof rest - 1), ssize_t(sizeof rest - 1));
    ASSERT_TRUE(qf::test::waitUntil([&] { return lines.size() == 3; }));
    EXPECT_EQ(lines, QStringList({QStringLiteral("$GPGGA,1*00"), QStringLiteral("$GPRMC,2*00"),
                                  QString(QChar::ReplacementCharacter)}));
    ::close(peer);

    ASSERT_TRUE(qf::test::runVoidTask(link->disconnect()));
    EXPECT_EQ(link->status(), NmeaLinkStatus::disconnected);
    EXPECT_TRUE(qf::test::waitUntil([&] { return threadCount() == threadsBefore; }, 2000)) << threadCount();

    // A port that goes away under the reader fails the link.
    connectTo(serialSource(ours, 4800));
    EXPECT_EQ(link->status(), NmeaLinkStatus::connecting);
    // Ending socat takes both pseudo-terminals away while the reader is using one. The link must
    // go to error by itself, and its worker must end without a disconnect call.
    pair.terminate();
    ASSERT_TRUE(pair.waitForFinished(5000));
    ASSERT_TRUE(waitForStatus(NmeaLinkStatus::error, 5000));
    EXPECT_TRUE(qf::test::waitUntil([&] { return threadCount() == threadsBefore; }, 2000)) << threadCount();
}

TEST_F(NmeaLinkTest, DestroyingALiveLinkLeavesNoWorkerOrAttemptBehind)
{
    const QString socat = QStandardPaths::findExecutable(QStringLiteral("socat"));
    if (socat.isEmpty())
        GTEST_SKIP() << "socat is not installed";
    const QString ours = qf::test::tempDir() + QStringLiteral("/ttyusb-gps");
    QProcess pair;
    pair.start(socat, {QStringLiteral("-d"), QStringLiteral("-d"), QStringLiteral("pty,raw,echo=0,link=") + ours,
                       QStringLiteral("pty,raw,echo=0")});
    ASSERT_TRUE(qf::test::waitUntil([&] { return QFile::exists(ours); }));
    const int threadsBefore = threadCount();
    connectTo(serialSource(ours));
    EXPECT_EQ(link->status(), NmeaLinkStatus::connecting);
    link.reset();  // no dispose: the reader's worker is joined on the way out
    EXPECT_TRUE(qf::test::waitUntil([&] { return threadCount() == threadsBefore; }, 2000)) << threadCount();
    pair.terminate();
    pair.waitForFinished(5000);

    HangingListener hanging;
    // Returns rather than skips, because the serial half of the test has already been checked and
    // its result should stand.
    if (!hanging.hangs())
        return;
    link = std::make_unique<qf::NmeaStreamService>(clock, serial);
    // Removes the span left by the serial connect, so that the final check can demand that neither
    // abandoned attempt recorded one.
    spans.clear();
    bool done = false;
    auto running = startConnect(tcpSource(hanging.port()), &done);
    bool queuedDone = false;
    auto waiting = startConnect(udpSource(freeUdpPort()), &queuedDone);  // waits behind the first
    ASSERT_TRUE(waitForStatus(NmeaLinkStatus::connecting));
    link.reset();
    // Both attempts end with their link instead of waiting for ever.
    EXPECT_TRUE(qf::test::waitUntil([&] { return done && queuedDone; }));
    EXPECT_TRUE(connectSpans().empty());
}

TEST_F(NmeaLinkTest, AttemptsRunInCallOrderAndDisposeSilencesTheLink)
{
    const int port = freeUdpPort();
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    bool firstDone = false;
    bool secondDone = false;
    // The coroutine reads its captures through the lambda object after it resumes, so the lambda
    // has to be a named local that lives until the attempt is done; a temporary would be gone by
    // then.
    auto first = [&]() -> QCoro::Task<void> {
        auto t = link->connectConfig(tcpSource(server.serverPort()));
        co_await std::move(t);
        firstDone = true;
    };
    auto second = [&]() -> QCoro::Task<void> {
        EXPECT_FALSE(firstDone);
        auto t = link->connectConfig(udpSource(port));
        co_await std::move(t);
        EXPECT_TRUE(firstDone);
        secondDone = true;
    };
    // Both are started back to back without waiting. The checks inside the second one confirm that
    // the first was still pending when it was queued, and had finished by the time its own attempt
    // ended.
    auto a = first();
    auto b = second();
    ASSERT_TRUE(qf::test::waitUntil([&] { return secondDone; }));
    EXPECT_EQ(link->status(), NmeaLinkStatus::connecting);
    ASSERT_EQ(connectSpans().size(), 2u);
    EXPECT_EQ(connectSpans()[0].outcome, QStringLiteral("connected"));
    EXPECT_EQ(connectSpans()[1].outcome, QStringLiteral("listening"));

    ASSERT_TRUE(qf::test::runVoidTask(link->dispose()));
    const auto statesAfterDispose = states;
    QUdpSocket sender;
    sender.writeDatagram(QByteArray("$GPGGA,1\n"), QHostAddress::LocalHost, quint16(port));
    // Connecting after dispose must complete without failing and yet do nothing: the status stays
    // "disconnected", no state is added, and no line arrives.
    connectTo(udpSource(port));
    qf::test::waitUntil([] { return false; }, 50);
    EXPECT_EQ(link->status(), NmeaLinkStatus::disconnected);
    EXPECT_EQ(states, statesAfterDispose);
    EXPECT_TRUE(lines.isEmpty());
}

}  // namespace
