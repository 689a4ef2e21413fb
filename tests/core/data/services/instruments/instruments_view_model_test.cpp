// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/instruments/instruments_view_model.h"

#include "core/data/services/instruments/ais_discovery_service.h"
#include "core/data/services/instruments/ais_service.h"
#include "core/data/services/instruments/instrument_config_store.h"
#include "core/data/services/location/own_location_service.h"
#include "core/utils/key_value_store.h"
#include "tests/core/data/services/instruments/nmea_test_lines.h"
#include "tests/core/data/services/instruments/pty_serial_backend.h"
#include "tests/core/data/services/instruments/span_recorder.h"
#include "tests/core/data/services/location/fake_location_platform.h"
#include "tests/support/fake_clock.h"
#include "tests/support/test_util.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace {

using qf::NmeaDataKind;
using qf::NmeaLinkStatus;
using qf::NmeaSourceConfig;
using qf::NmeaTransport;

// Lets the system choose a free port and gives it up again when the server goes out of scope.
// Connecting to it is then refused at once, which produces a link error without waiting for a
// timeout.
int closedTcpPort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost);
    return s.serverPort();
}

// A loopback feed that sends the given text to every connection, at once and on send().
class Feed {
public:
    // Port 0 lets the system choose. A fixed port lets a test bring a peer back where an earlier
    // one was, and since the result of listen() is not checked here, such a test should look at
    // listening() first.
    explicit Feed(QByteArray greeting, int port = 0) : m_greeting(std::move(greeting))
    {
        m_server.listen(QHostAddress::LocalHost, quint16(port));
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            // One signal may stand for several waiting connections, so the loop runs until none is
            // left. The sockets belong to the server, so destroying the feed also closes its
            // connections.
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                m_sockets.append(s);
                s->write(m_greeting);
            }
        });
    }
    int port() const { return m_server.serverPort(); }
    bool listening() const { return m_server.isListening(); }
    void send(const QByteArray &data)
    {
        for (QTcpSocket *s : std::as_const(m_sockets))
            s->write(data);
    }

private:
    QByteArray m_greeting;
    QTcpServer m_server;
    QList<QTcpSocket *> m_sockets;
};

NmeaSourceConfig tcpSource(const QString &id, int port, QList<NmeaDataKind> provides = qf::allNmeaDataKinds())
{
    NmeaSourceConfig c;
    c.id = id;
    c.transport = NmeaTransport::tcp;
    c.host = QStringLiteral("127.0.0.1");
    c.port = port;
    c.provides = std::move(provides);
    return c;
}

// Sockets and the event loop run in real time, while retries and caches follow the fake clock.
// Tests therefore move the clock with advance() and then use waitUntil() for the network's answer.
// The view model is declared last because it refers to the members above it.
class InstrumentsViewModelTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The pointer is already null in the test that destroys the view model itself. Otherwise
        // the view model is disposed while the location service and store it uses still exist.
        if (vm) {
            EXPECT_TRUE(qf::test::runVoidTask(vm->dispose()));
            vm.reset();
        }
        location.dispose();
        // The condition never becomes true, so this simply runs the event loop for the given time
        // and lets queued work finish before the members are destroyed.
        qf::test::waitUntil([] { return false; }, 20);
    }

    void make(qf::InstrumentsViewModel::Options options = {})
    {
        // Unless a test brings its own factory, links use real sockets with the fake clock and the
        // pseudo-terminal backend. Loading finishes later than construction, so the test goes on
        // only once isLoaded() is true.
        if (!options.makeLink)
            options.makeLink = [this] { return std::make_unique<qf::NmeaStreamService>(clock, serial); };
        vm = std::make_unique<qf::InstrumentsViewModel>([this] { return experimental; }, location, store, clock,
                                                        std::move(options));
        ASSERT_TRUE(qf::test::waitUntil([this] { return vm->isLoaded(); }));
    }

    // The view model with experimental features on and a scan over the given tables only, with
    // short connect and listen times.
    void makeScanning(qf::DiscoveryTables tables)
    {
        qf::DiscoveryTimeouts timeouts;
        timeouts.connectMs = timeouts.listenMs = 300;
        qf::InstrumentsViewModel::Options options;
        options.discovery = std::make_unique<qf::AisDiscoveryService>(
            std::move(tables), [] { return std::optional<QString>(); }, timeouts);
        // Has to be set before make(), since the view model can ask for the flag from its
        // construction onwards.
        experimental = true;
        make(std::move(options));
    }

    void storeSources(const QList<NmeaSourceConfig> &sources)
    {
        // Stores a matrix that already ranks the sources, as a saved configuration would have.
        // Call it before make(), which is when the view model loads the store.
        qf::InstrumentConfigStore::save(store, {sources, qf::NavFailoverMatrix{}.ensureSources(sources)});
    }

    // Gives the delays in the order the retries were recorded, so a test can compare the whole
    // sequence at once.
    std::vector<qint64> retryDelays() const
    {
        std::vector<qint64> out;
        for (const auto &s : spans.named(QStringLiteral("instruments.retry")))
            out.push_back(std::get<std::int64_t>(*qf::test::SpanRecorder::attribute(s, "instruments.delay_ms")));
        return out;
    }

    qf::test::SpanRecorder spans;
    qf::test::FakeClock clock;
    qf::test::FakeLocationPlatform platform{clock};
    qf::OwnLocationService location{platform, clock};
    qf::MemoryKeyValueStore store;
    qf::test::PtySerialBackend serial;
    bool experimental = false;
    std::unique_ptr<qf::InstrumentsViewModel> vm;
};

TEST_F(InstrumentsViewModelTest, RetryDelaysDoubleToThirtySecondsAndResetOnceConnected)
{
    const int port = closedTcpPort();
    storeSources({tcpSource(QStringLiteral("a"), port)});
    make();
    ASSERT_TRUE(qf::test::waitUntil([&] { return vm->sourceStatuses().value(QStringLiteral("a")) == NmeaLinkStatus::error; }));
    ASSERT_TRUE(vm->retryPending());

    // The delay doubles from 3 s. After 24 s it would be 48 s, so the limit of 30 s applies and
    // then stays in force.
    for (qint64 delay : {3000, 6000, 12000, 24000, 30000, 30000}) {
        EXPECT_EQ(vm->retryDelayMs(), delay);
        clock.advance(delay);
        // The reconnect fails again on the closed port and the next retry is set.
        ASSERT_TRUE(qf::test::waitUntil([&] { return vm->retryPending(); })) << delay;
    }
    // A seventh retry is already waiting at this point but is not in the list, so the span is sent
    // when a retry runs and not when it is set.
    EXPECT_EQ(retryDelays(), (std::vector<qint64>{3000, 6000, 12000, 24000, 30000, 30000}));

    // Takes over the port that refused connections until now, so the waiting retry succeeds. The
    // delay must then return to 3 s, or the next loss would begin with a wait of 30 s.
    Feed peer("", port);
    ASSERT_TRUE(peer.listening());
    clock.advance(30000);
    ASSERT_TRUE(qf::test::waitUntil([&] { return vm->sourceStatuses().value(QStringLiteral("a")) == NmeaLinkStatus::connected; }));
    qf::test::waitUntil([] { return false; }, 20);
    EXPECT_FALSE(vm->retryPending());
    EXPECT_EQ(vm->retryDelayMs(), 3000);
}

// A peer that goes away and comes back 8 s later is connected again without any action, and
// what it sends then reaches the vessel table.
TEST_F(InstrumentsViewModelTest, PeerRestartedEightSecondsLaterIsConnectedAgain)
{
    auto peer = std::make_unique<Feed>("");
    const int port = peer->port();
    storeSources({tcpSource(QStringLiteral("a"), port)});
    make();
    ASSERT_TRUE(qf::test::waitUntil([&] { return vm->sourceStatuses().value(QStringLiteral("a")) == NmeaLinkStatus::connected; }));
    // Destroying the feed closes both the connection and the listening port. The link has to
    // report an error here, because that leads to the retry below.
    peer.reset();
    ASSERT_TRUE(qf::test::waitUntil([&] { return vm->sourceStatuses().value(QStringLiteral("a")) == NmeaLinkStatus::error; }));
    clock.advance(3000);  // first retry: still refused
    ASSERT_TRUE(qf::test::waitUntil([&] { return vm->retryPending(); }));
    // Brings the time to 8 s after the loss. The second delay is 6 s, counted from the failed try
    // at 3 s, so the next attempt is due at 9 s and finds the peer back.
    clock.advance(5000);
    qf::test::ClassAFields f;
    f.mmsi = 244000001;
    peer = std::make_unique<Feed>(qf::test::aisLine(qf::test::classABits(f)) + "\r\n", port);
    ASSERT_TRUE(peer->listening());
    clock.advance(1000);  // the second retry, 9 s after the loss
    // Waits for the vessel and not just for the status, because the report arrives only after the
    // connection is made.
    ASSERT_TRUE(qf::test::waitUntil([&] { return vm->aisService().state().vessels.contains(244000001); }));
    EXPECT_EQ(vm->sourceStatuses().value(QStringLiteral("a")), NmeaLinkStatus::connected);
    EXPECT_EQ(retryDelays(), (std::vector<qint64>{3000, 6000}));
}

// One write of 5,000 position reports of 5,000 vessels (over 350 kB) gives 5,000 vessels.
TEST_F(InstrumentsViewModelTest, LargeWriteOfReportsGivesEveryVessel)
{
    QByteArray burst;
    for (int i = 0; i < 5000; ++i) {
        qf::test::ClassAFields f;
        f.mmsi = 200000000 + i;
        // The tag block of some gateways pads every line; it keeps the write above 350 kB.
        burst += "\\c:1700000000,s:gateway*00\\" + qf::test::aisLine(qf::test::classABits(f)) + "\r\n";
    }
    // Checks the premise of the test. A write of this size reaches the reader in several pieces
    // that can split a line anywhere, so lines must be joined again across reads for all 5000
    // vessels to appear.
    ASSERT_GT(burst.size(), 350'000);
    Feed peer(burst);
    storeSources({tcpSource(QStringLiteral("a"), peer.port())});
    make();
    EXPECT_TRUE(qf::test::waitUntil([&] { return vm->aisService().state().vessels.size() == 5000; }))
        << vm->aisService().state().vessels.size();
}

TEST_F(InstrumentsViewModelTest, DeviceLocationFeedsTheFusionOnlyWithoutAnInstrumentPosition)
{
    make();
    // With no source configured, the device is the only origin of positions and its stream is
    // running.
    ASSERT_EQ(platform.activeStreams(), 1);
    QList<qf::PositionFix> fused;
    auto subscription = vm->positions().listen([&](const qf::PositionFix &f) { fused.append(f); });
    qf::PositionFix device;
    device.latitude = 1;
    device.longitude = 2;
    platform.emitFix(device);
    ASSERT_TRUE(qf::test::waitUntil([&] { return !fused.isEmpty(); }));
    EXPECT_EQ(vm->activeSources().positionSourceId, QStringLiteral("device_location"));

    // A TCP source that provides position stops the device stream, even while it cannot connect.
    const NmeaSourceConfig gnss = tcpSource(QStringLiteral("gnss"), closedTcpPort());
    // The port is closed, so this source never delivers anything. Its configuration alone is
    // enough to stop the device stream, which means a failed instrument is not silently replaced
    // by the device position.
    ASSERT_TRUE(qf::test::runVoidTask(vm->upsertSource(gnss)));
    EXPECT_TRUE(location.suppressDeviceLocation());
    EXPECT_EQ(platform.activeStreams(), 0);

    // Heading only: no position source any more, so the device stream comes back.
    ASSERT_TRUE(qf::test::runVoidTask(vm->upsertSource(gnss.copyWith({.provides = QList{NmeaDataKind::heading}}))));
    EXPECT_EQ(platform.activeStreams(), 1);
    ASSERT_TRUE(qf::test::runVoidTask(vm->upsertSource(gnss)));
    EXPECT_EQ(platform.activeStreams(), 0);
    ASSERT_TRUE(qf::test::runVoidTask(vm->removeSource(QStringLiteral("gnss"))));
    EXPECT_FALSE(location.suppressDeviceLocation());
    EXPECT_EQ(platform.activeStreams(), 1);
    // Forgets the earlier fix, so the wait below can succeed only with one that arrives after the
    // stream was restarted.
    fused.clear();
    platform.emitFix(device);
    EXPECT_TRUE(qf::test::waitUntil([&] { return !fused.isEmpty(); }));
}

TEST_F(InstrumentsViewModelTest, SourceEditsStoreReportAndResyncOnlyOnConnectionChanges)
{
    Feed peer("");
    make();
    NmeaSourceConfig s = vm->newSource(QStringLiteral("Boat"), NmeaTransport::tcp);
    EXPECT_TRUE(s.id.startsWith(QStringLiteral("src_")));
    // The id is the time in microseconds, derived from the clock's milliseconds. The fake clock
    // does not move between these calls, so the second id can differ only if the view model itself
    // avoids the repeat.
    EXPECT_EQ(s.id, QStringLiteral("src_") + QString::number(clock.nowEpochMs() * 1000));
    EXPECT_NE(vm->newSource(QStringLiteral("Boat"), NmeaTransport::tcp).id, s.id);
    EXPECT_EQ(s.host, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(s.port, 10110);
    EXPECT_EQ(vm->newSource({}, NmeaTransport::udp).port, 10112);
    // Replaces the default TCP port with that of the feed, so the source can really connect.
    s = s.copyWith({.port = peer.port()});

    ASSERT_TRUE(qf::test::runVoidTask(vm->upsertSource(s)));
    ASSERT_TRUE(qf::test::waitUntil([&] { return vm->sourceStatuses().value(s.id) == NmeaLinkStatus::connected; }));
    const auto connects = spans.named(QStringLiteral("instruments.connect")).size();
    ASSERT_TRUE(qf::test::runVoidTask(vm->upsertSource(s.copyWith({.name = QStringLiteral("Renamed")}))));
    // The name has no part in the connection, so the edit is stored and reported without opening
    // the link again. An equal number of connect spans shows this.
    EXPECT_EQ(spans.named(QStringLiteral("instruments.connect")).size(), connects);  // no resync
    const auto sourceSpans = spans.named(QStringLiteral("instruments.source"));
    ASSERT_EQ(sourceSpans.size(), 2u);
    using A = qf::test::SpanRecorder;
    EXPECT_EQ(A::attribute(sourceSpans[0], "instruments.action"), qf::SpanAttribute::Value(QStringLiteral("added")));
    EXPECT_EQ(A::attribute(sourceSpans[1], "instruments.action"), qf::SpanAttribute::Value(QStringLiteral("updated")));
    EXPECT_EQ(A::attribute(sourceSpans[1], "instruments.connection_changed"), qf::SpanAttribute::Value(false));

    // Reads the store directly to show that both the new name and the ranked matrix were saved,
    // not just kept in memory.
    const auto stored = qf::InstrumentConfigStore::load(store);
    ASSERT_EQ(stored.sources.size(), 1);
    EXPECT_EQ(stored.sources[0].name, QStringLiteral("Renamed"));
    EXPECT_EQ(stored.matrix.positionOrder, QStringList{s.id});
}

// An owner that destroys the view model without disposing it first leaves nothing running.
TEST_F(InstrumentsViewModelTest, DestroyedWhileLinksRunAndARetryWaits)
{
    Feed peer(qf::test::withChecksum("$GPRMC,120000,A,4807.038,N,01131.000,E,5.0,90.0,150626,,") + "\r\n");
    // Source a connects and receives data while source b is refused, so a live link and a waiting
    // retry exist together when the owner goes away.
    storeSources({tcpSource(QStringLiteral("a"), peer.port()), tcpSource(QStringLiteral("b"), closedTcpPort())});
    make();
    ASSERT_TRUE(qf::test::waitUntil([&] { return vm->sourceStatuses().value(QStringLiteral("a")) == NmeaLinkStatus::connected; }));
    ASSERT_TRUE(qf::test::waitUntil([&] { return vm->retryPending(); }));
    vm.reset();
    qf::test::waitUntil([] { return false; }, 50);
    // Passes the longest retry delay of 30 s. A timer left behind would fire now, after its view
    // model is gone.
    clock.advance(60'000);
    EXPECT_EQ(clock.activeTimerCount(), 0);
}

TEST_F(InstrumentsViewModelTest, ReorderMovesOneIdAndIgnoresBadIndexes)
{
    storeSources({tcpSource("a", closedTcpPort()), tcpSource("b", closedTcpPort()), tcpSource("c", closedTcpPort())});
    make();
    const QStringList start = vm->matrix().positionOrder;
    ASSERT_EQ(start.size(), 3);
    // The rows build on each other: the first move gives b, c, a when the start is a, b, c, and
    // the second takes it back. The target is the index the id has after the move. An index equal
    // to the size or below 0 changes nothing.
    const struct {
        int from, to;
        QStringList expected;
    } cases[] = {
        {0, 2, {start[1], start[2], start[0]}},
        {2, 0, start},
        {0, 0, start},
        {3, 0, start},
        {-1, 1, start},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 -> %2").arg(c.from).arg(c.to).toStdString());
        ASSERT_TRUE(qf::test::runVoidTask(vm->reorderMaster(NmeaDataKind::position, c.from, c.to)));
        EXPECT_EQ(vm->matrix().positionOrder, c.expected);
        // The stored order has to follow each move, and it must stay the same after a refused one.
        EXPECT_EQ(qf::InstrumentConfigStore::load(store).matrix.positionOrder, c.expected);
    }
}

TEST_F(InstrumentsViewModelTest, SerialPortsAreListedAtMostEveryFiveSeconds)
{
    int listings = 0;
    QStringList ports;
    qf::InstrumentsViewModel::Options options;
    options.listSerialPorts = [&] {
        ++listings;
        return ports;
    };
    make(std::move(options));
    vm->availableSerialPorts();
    vm->availableSerialPorts();
    EXPECT_EQ(listings, 2);  // an empty list is never served from the cache
    ports = {QStringLiteral("/dev/ttyUSB0")};
    vm->availableSerialPorts();
    // Answered from the cache, so the count stays at 3. Passing true skips the cache and lists
    // again even though the entry is still fresh.
    EXPECT_EQ(vm->availableSerialPorts(), ports);
    EXPECT_EQ(listings, 3);
    vm->availableSerialPorts(true);
    EXPECT_EQ(listings, 4);
    // The limit itself no longer counts as fresh: a list that is exactly 5000 ms old is read
    // again.
    clock.advance(5000);
    vm->availableSerialPorts();
    EXPECT_EQ(listings, 5);
}

// Two loopback feeds stand in for simulators; the scan adds them to an empty configuration.
TEST_F(InstrumentsViewModelTest, ScanAddsFoundFeedsWithTheirKindsAndIds)
{
    Feed gnss("$GPRMC,120000,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W\r\n");
    Feed ais(qf::test::aisLine(qf::test::classABits({})) + "\r\n");
    qf::DiscoveryTables tables;
    // One entry has a name and the other has none, which covers both ways of labelling a found
    // feed. The addresses are loopback ports that the two feeds already listen on.
    tables.simulators = {{QStringLiteral("127.0.0.1"), gnss.port(), QStringLiteral("Sim GPS"), {}, false},
                         {QStringLiteral("127.0.0.1"), ais.port(), std::nullopt, {}, false}};
    makeScanning(tables);

    QStringList progress;
    QObject context;
    QObject::connect(vm.get(), &qf::InstrumentsViewModel::changed, &context, [&] {
        // The changed signal also comes for other reasons, so a text is recorded only when it
        // differs from the last one.
        if (vm->scanProgress() && (progress.isEmpty() || progress.last() != *vm->scanProgress()))
            progress.append(*vm->scanProgress());
    });
    std::optional<QStringList> second;
    // The scan is already marked as running when this call returns, before anything waits for its
    // result. That is why the second call can be turned away with an empty list.
    auto first = vm->scan();
    EXPECT_TRUE(vm->isScanning());
    second = qf::test::runTask(vm->scan());
    EXPECT_EQ(second, QStringList{});  // a second scan answers at once
    const auto labels = qf::test::runTask(std::move(first));
    ASSERT_TRUE(labels);
    EXPECT_EQ(*labels, (QStringList{QStringLiteral("Sim GPS"), QStringLiteral("127.0.0.1:%1").arg(ais.port())}));
    EXPECT_FALSE(vm->isScanning());
    EXPECT_FALSE(vm->scanProgress());
    EXPECT_TRUE(progress.contains(QStringLiteral("TCP 127.0.0.1:%1").arg(gnss.port())));

    ASSERT_EQ(vm->sources().size(), 2);
    // The first source added to an empty configuration gets the fixed id, and the next one gets a
    // generated id that ends in its index.
    EXPECT_EQ(vm->sources()[0].id, QStringLiteral("src_primary"));
    EXPECT_EQ(vm->sources()[0].name, QStringLiteral("Sim GPS"));
    // The kinds come from what was heard while listening: an RMC sentence carries position, course
    // and speed, and the other feed sends AIS only. Without a table name, the second source is
    // named after its kind, although its label is the address.
    EXPECT_EQ(vm->sources()[0].provides, (QList{NmeaDataKind::position, NmeaDataKind::heading, NmeaDataKind::speed}));
    EXPECT_TRUE(vm->sources()[1].id.startsWith(QStringLiteral("src_")));
    EXPECT_TRUE(vm->sources()[1].id.endsWith(QStringLiteral("_1")));
    EXPECT_EQ(vm->sources()[1].name, QStringLiteral("AIS"));
    EXPECT_EQ(vm->sources()[1].provides, QList{NmeaDataKind::ais});
    const auto scanSpans = spans.named(QStringLiteral("instruments.scan"));
    ASSERT_EQ(scanSpans.size(), 1u);
    EXPECT_EQ(qf::test::SpanRecorder::attribute(scanSpans[0], "instruments.outcome"),
              qf::SpanAttribute::Value(QStringLiteral("success")));

    // Everything is known now: the next scan finds nothing new.
    spans.clear();
    // Both feeds are still listening, but their endpoints are configured now. The empty outcome
    // keeps this case apart from a cancelled scan.
    EXPECT_EQ(qf::test::runTask(vm->scan()), QStringList{});
    EXPECT_EQ(qf::test::SpanRecorder::attribute(spans.named(QStringLiteral("instruments.scan"))[0], "instruments.outcome"),
              qf::SpanAttribute::Value(QStringLiteral("empty")));
}

TEST_F(InstrumentsViewModelTest, ScanCancelledBeforeAnythingWasFoundAnswersEmpty)
{
    // Accepts the connection but sends nothing, so the scan cannot find a source before it is
    // cancelled.
    Feed silent("");
    qf::DiscoveryTables tables;
    tables.simulators = {{QStringLiteral("127.0.0.1"), silent.port(), QStringLiteral("Quiet"), {}, false}};
    makeScanning(tables);
    auto scanning = vm->scan();
    vm->cancelScan();
    // A cancelled scan must still complete its task, otherwise the caller would wait for ever. The
    // result is an empty list, the configuration stays unchanged, and the flag remains readable
    // afterwards.
    EXPECT_EQ(qf::test::runTask(std::move(scanning)), QStringList{});
    EXPECT_TRUE(vm->scanCancelled());
    EXPECT_TRUE(vm->sources().isEmpty());
    EXPECT_EQ(qf::test::SpanRecorder::attribute(spans.named(QStringLiteral("instruments.scan"))[0], "instruments.outcome"),
              qf::SpanAttribute::Value(QStringLiteral("cancelled")));
}

}  // namespace
