// SPDX-License-Identifier: GPL-3.0-or-later
// instruments_bench [--lines N] [--seconds S]
//
// 1. Throughput: a peer thread writes N class A reports of 5,000 vessels to a loopback TCP
//    socket as fast as it can; the main loop runs the link, the hub and the AIS service.
//    Prints lines per second (target: at least 100,000 on one core).
// 2. Responsiveness: 25,000 vessels in the table, then 5,000 reports a second (50 every 10 ms)
//    from the peer for S seconds through link, hub, fusion and AIS service, with a listener on
//    every state. A 5 ms probe timer measures
//    the main loop's longest stall (target: none over 50 ms). Also times one expiry-sized sweep
//    and one table copy.
#include "core/data/services/app/telemetry_service.h"
#include "core/data/services/instruments/ais_service.h"
#include "core/data/services/instruments/nmea_instrument_hub.h"
#include "core/data/services/instruments/nmea_stream_service.h"
#include "core/data/services/instruments/own_ship_position_source.h"
#include "core/utils/clock.h"
#include "tests/core/data/services/instruments/nmea_test_lines.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

using namespace qf;

// A class A report (168 bits) of one vessel, its position moved a little with each step.
QByteArray classA(qint64 mmsi, int step)
{
    test::ClassAFields f;
    f.mmsi = mmsi;
    f.sog = 100 + step % 50;
    f.lon = 600000LL * 7 + (mmsi % 1000) * 100 + step;
    f.lat = 600000LL * 45 + (mmsi % 997) * 100;
    return test::aisLine(test::classABits(f)) + "\r\n";
}

// A loopback listener served by a thread of its own, so the main loop's core does only the
// receiving side.
class Peer {
public:
    Peer()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::listen(m_listen, 1);
        socklen_t len = sizeof a;
        ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len);
        m_port = ntohs(a.sin_port);
    }
    ~Peer()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_listen);
    }
    int port() const { return m_port; }

    // Accepts one connection, then calls produce(fd) until it answers false or stop.
    void serve(std::function<bool(int)> produce)
    {
        m_thread = std::thread([this, produce = std::move(produce)] {
            const int fd = ::accept(m_listen, nullptr, nullptr);
            while (!m_stop && produce(fd)) {
            }
            while (!m_stop)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ::close(fd);
        });
    }
    void stop() { m_stop = true; }

private:
    int m_listen = -1;
    int m_port = 0;
    std::thread m_thread;
    std::atomic_bool m_stop{false};
};

bool writeAll(int fd, const QByteArray &data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::send(fd, data.constData() + done, size_t(data.size() - done), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

NmeaSourceConfig loopbackSource(int port)
{
    NmeaSourceConfig s;
    s.id = QStringLiteral("bench");
    s.transport = NmeaTransport::tcp;
    s.host = QStringLiteral("127.0.0.1");
    s.port = port;
    return s;
}

void throughput(qint64 lines)
{
    std::vector<QByteArray> reports;
    for (int i = 0; i < 5000; ++i)
        reports.push_back(classA(200000000 + i, i));
    QByteArray all;
    for (qint64 i = 0; i < lines; ++i)
        all += reports[size_t(i % 5000)];

    Peer peer;
    peer.serve([&](int fd) {
        writeAll(fd, all);
        return false;
    });
    NmeaInstrumentHub hub;
    AisService ais(hub, Clock::system());
    qint64 received = 0;
    QElapsedTimer timer;
    QObject::connect(&hub, &NmeaInstrumentHub::lines, &hub, [&](const QString &) {
        if (received++ == 0)
            timer.start();
        if (received == lines)
            QCoreApplication::quit();
    });
    QTimer::singleShot(0, &hub, [&] { startDetached(hub.syncSources({loopbackSource(peer.port())})); });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &hub, [] { QCoreApplication::quit(); });
    limit.start(120'000);
    QCoreApplication::exec();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    std::printf("throughput: %lld of %lld lines (%.1f MB) in %.3f s: %.0f lines/s; %lld vessels\n",
                (long long)received, (long long)lines, double(all.size()) / 1e6, seconds,
                double(received) / seconds, (long long)ais.state().vessels.size());
    peer.stop();
}

void responsiveness(double seconds)
{
    NmeaInstrumentHub hub;
    AisService ais(hub, Clock::system());
    // The fusion hears every line too, as in the application.
    const QList<NmeaSourceConfig> sources{loopbackSource(0)};
    OwnShipPositionSource fusion(&hub, [] { return NavFailoverMatrix{}; }, [&] { return sources; }, Clock::system());
    QElapsedTimer prefill;
    prefill.start();
    for (int i = 0; i < 25000; ++i)
        ais.handleLine(QString::fromLatin1(classA(300000000 + i, 0)), QStringLiteral("bench"));
    std::printf("prefill: 25000 vessels in %.1f ms (%.2f us a report)\n", prefill.nsecsElapsed() / 1e6,
                prefill.nsecsElapsed() / 1e3 / 25000);

    // The prefill's own states are delivered before the measured run starts.
    QCoreApplication::processEvents();
    qint64 states = 0;
    qint64 seenVessels = 0;
    QObject::connect(&ais, &AisService::stateChanged, &ais, [&](const AisState &s) {
        ++states;
        seenVessels = s.vessels.size();
    });

    Peer peer;
    std::atomic<qint64> sent{0};
    peer.serve([&](int fd) {
        // 50 reports every 10 ms: 5,000 a second, spread over the table.
        static thread_local int step = 0;
        QByteArray batch;
        for (int i = 0; i < 50; ++i, ++step)
            batch += classA(300000000 + (step * 7919) % 25000, step);
        if (!writeAll(fd, batch))
            return false;
        sent += 50;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return true;
    });
    QTimer::singleShot(0, &hub, [&] { startDetached(hub.syncSources({loopbackSource(peer.port())})); });

    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, worst = 0, worstAt = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, &hub, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (last && now - last > worst) {
            worst = now - last;
            worstAt = now;
        }
        last = now;
    });
    probe.start(5);
    QTimer::singleShot(int(seconds * 1000), &hub, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    peer.stop();
    std::printf("responsiveness: %lld reports sent in %.1f s, %lld states delivered, table %lld vessels; "
                "longest main-loop gap %.1f ms at %.2f s (probe every 5 ms, target below 55)\n",
                (long long)sent.load(), seconds, (long long)states, (long long)seenVessels, worst / 1e6, worstAt / 1e9);

    QElapsedTimer sweep;
    sweep.start();
    int removed = 0;
    const VesselTable table = ais.state().vessels;
    const VesselTable kept = table.removedIf([](const VesselData &) { return false; }, &removed);
    const double sweepMs = sweep.nsecsElapsed() / 1e6;
    sweep.restart();
    const VesselTable copy = table;  // what every delivered state costs
    const double copyNs = double(sweep.nsecsElapsed());
    sweep.restart();
    VesselTable next = copy;
    for (int i = 0; i < 1000; ++i) {
        VesselData v = *copy.value(300000000 + i);
        v.lat += 1e-5;
        next = next.inserted(v);
    }
    const double updateUs = sweep.nsecsElapsed() / 1e3 / 1000;
    std::printf("table of %lld: expiry-style sweep %.2f ms, copy %.0f ns, one update %.2f us\n",
                (long long)table.size(), sweepMs, copyNs, updateUs);
    (void)kept;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qint64 lines = 500'000;
    double seconds = 10;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--lines"))
            lines = args[i + 1].toLongLong();
        else if (args[i] == QLatin1String("--seconds"))
            seconds = args[i + 1].toDouble();
    }
    throughput(lines);
    responsiveness(seconds);
    return 0;
}
