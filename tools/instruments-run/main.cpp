// SPDX-License-Identifier: GPL-3.0-or-later
// instruments-run SOURCES.json [--matrix MATRIX.json] [--seconds N]
//
// Runs the instruments view model's pipeline (hub, retry back-off, fusion, AIS service) on the
// stored forms of "instruments_sources" and "instruments_matrix", without a window and without
// the device's location (a pseudo-terminal serves as a serial port). Writes one JSON object per line on standard output:
//   {"kind":"link","source":ID,"state":S}                 each link-state change
//   {"kind":"fix","lat","lon","heading","speed","position","headingSource","speedSource"}
//                                                         each fused fix (ids null when none)
//   {"kind":"vessels","vessels":[...]}                    at the end (N seconds, or SIGTERM or
//                                                         SIGINT), each as nmea-decode prints it
// Telemetry spans (link, connect and retry spans among them) go to standard error, one JSON
// object per line. Exit status 0; 2 for bad arguments or an unreadable or damaged file.
#include "core/data/services/app/telemetry_service.h"
#include "core/data/services/app/tracing.h"
#include "core/data/services/instruments/ais_service.h"
#include "core/data/services/instruments/instrument_config_store.h"
#include "core/data/services/instruments/instruments_view_model.h"
#include "core/data/services/instruments/nmea_stream_service.h"
#include "core/data/services/instruments/terminal_serial_backend.h"
#include "core/data/services/instruments/vessel_json.h"
#include "core/data/services/location/location_platform.h"
#include "core/data/services/location/own_location_service.h"
#include "core/utils/clock.h"
#include "core/utils/key_value_store.h"
#include "core/utils/number_text.h"
#include "core/utils/ordered_json.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <deque>
#include <variant>

namespace {

using namespace qf;

// Feeds stored settings to an InstrumentsViewModel and turns what it reports into lines of JSON.
// main checks the input files and fills the store first, then registers the span printer, and only
// after that builds the view model with a location platform that offers nothing and a serial
// backend with a fallback. From then on the work happens in callbacks on the Qt event loop. Both
// ways to stop, the signal flag and the deadline timer, meet in finish, which writes the vessel
// table, waits for the view model to be disposed and then quits the loop.
std::atomic_bool g_stop{false};

// Does no more than store a flag, because a signal handler may interrupt code at a point where Qt,
// the heap and stdio must not be entered. The polling timer in main acts on it.
void onSignal(int) { g_stop = true; }

// Flushes after each line, so that a program reading through a pipe sees an event when it happens
// and not when the buffer fills.
void writeLine(FILE *to, const QByteArray &line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), to);
    std::fputc('\n', to);
    std::fflush(to);
}

// No system location here: the service is off, so nothing is ever started or asked.
class NoLocation final : public LocationPlatform {
public:
    QCoro::Task<bool> isLocationServiceEnabled() override { co_return false; }
    QCoro::Task<LocationAccess> checkPermission() override { co_return LocationAccess::denied; }
    QCoro::Task<LocationAccess> requestPermission() override { co_return LocationAccess::denied; }
    QCoro::Task<PositionFix> getCurrentPosition(int) override
    {
        // The unreachable co_return below is what makes this function a coroutine. Without it the
        // exception would leave the call itself; with it the exception is kept in the task and
        // reaches the caller at co_await.
        throw LocationPlatformError("no location service");
        co_return PositionFix{};
    }
    QCoro::Task<std::optional<PositionFix>> getLastKnownPosition() override { co_return std::nullopt; }
    Subscription startUpdates(const LocationStreamSettings &, std::function<void(const PositionFix &)>,
                              std::function<void(const QString &)>) override
    {
        return {};
    }
};

// Serial adapters through the library; what it cannot open (a simulator's pseudo-terminal) as a
// plain terminal.
class SerialOrTerminal final : public SerialBackend {
public:
    std::optional<QStringList> portNames() override { return SerialBackend::system().portNames(); }
    Opened openForReading(const QString &name) override
    {
        Opened opened = SerialBackend::system().openForReading(name);
        // The terminal is tried only when the library gave no device. When both fail, the caller
        // gets the terminal's result and the first one is dropped.
        if (opened.device)
            return opened;
        return m_terminal.openForReading(name);
    }

private:
    TerminalSerialBackend m_terminal;
};

// Prints each span when it ends and ignores its start. Attributes become members beside kind and
// name, so a span named "a" with an attribute n of 3 comes out as
// {"kind":"span","name":"a","n":3}.
class SpanPrinter final : public SpanProcessor {
public:
    void onStart(SpanData &) override {}
    void onEnd(const SpanData &span) override
    {
        QByteArray line = "{\"kind\":\"span\",\"name\":";
        appendJsonString(line, span.name);
        for (const SpanAttribute &a : span.attributes) {
            line.append(',');
            appendJsonString(line, a.name);
            line.append(':');
            // The type held by the variant picks the JSON form. The bool branch must stay ahead of
            // the last one, which would print true as 1; a new attribute type that doesn't convert
            // to qint64 needs a branch of its own.
            std::visit(
                [&](const auto &v) {
                    using T = std::decay_t<decltype(v)>;
                    if constexpr (std::is_same_v<T, QString>)
                        appendJsonString(line, v);
                    else if constexpr (std::is_same_v<T, bool>)
                        line.append(v ? "true" : "false");
                    else if constexpr (std::is_same_v<T, double>)
                        line.append(formatNumberUtf8(v));
                    else
                        line.append(QByteArray::number(qint64(v)));
                },
                a.value);
        }
        line.append('}');
        writeLine(stderr, line);
    }
};

void appendId(QByteArray &out, const std::optional<QString> &id)
{
    if (id)
        appendJsonString(out, *id);
    else
        out.append("null");
}

// Returns nullopt only when the file can't be opened. An empty file gives an empty array, and the
// checks in main decide whether that is acceptable.
std::optional<QByteArray> readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return f.readAll();
}

int usage()
{
    std::fputs("usage: instruments-run SOURCES.json [--matrix MATRIX.json] [--seconds N]\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QString sourcesPath, matrixPath;
    std::optional<double> seconds;
    // An option given last without its value fails the i + 1 test, falls through to the final
    // branch and ends in usage(), as does a second path without dashes. The word after an option
    // is taken as its value unseen, so "--matrix --seconds" reads "--seconds" as a path.
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--matrix") && i + 1 < args.size()) {
            matrixPath = args[++i];
        } else if (args[i] == QLatin1String("--seconds") && i + 1 < args.size()) {
            bool ok = false;
            seconds = args[++i].toDouble(&ok);
            if (!ok || *seconds < 0)
                return usage();
        } else if (sourcesPath.isEmpty() && !args[i].startsWith(QLatin1String("--"))) {
            sourcesPath = args[i];
        } else {
            return usage();
        }
    }
    if (sourcesPath.isEmpty())
        return usage();

    MemoryKeyValueStore store;
    const auto sourcesText = readFile(sourcesPath);
    // The parse serves only to reject a bad file before anything starts. What goes into the store
    // is the original text, not the parsed result.
    if (!sourcesText || !InstrumentConfigStore::sourcesFromJsonText(*sourcesText)) {
        std::fprintf(stderr, "instruments-run: %s is not a readable list of sources\n", qPrintable(sourcesPath));
        return 2;
    }
    store.setString(InstrumentConfigStore::kSourcesKey, QString::fromUtf8(*sourcesText));
    if (!matrixPath.isEmpty()) {
        const auto matrixText = readFile(matrixPath);
        // A file that can't be read and one that can't be parsed both end up as nullopt here.
        // Beyond that the matrix only has to be a JSON object; its members aren't checked at this
        // point.
        const auto json = matrixText ? OrderedJson::parse(*matrixText) : std::nullopt;
        if (!json || !json->isObject()) {
            std::fprintf(stderr, "instruments-run: %s is not a readable matrix\n", qPrintable(matrixPath));
            return 2;
        }
        store.setString(InstrumentConfigStore::kMatrixKey, QString::fromUtf8(*matrixText));
    }

    // Registered before the view model is built, so that spans started during its construction can
    // reach the printer too. The vector is filled with push_back because an initializer list can't
    // hold move-only pointers.
    std::vector<std::unique_ptr<SpanProcessor>> processors;
    processors.push_back(std::make_unique<SpanPrinter>());
    Tracer::registerGlobalProvider(std::make_shared<TracerProvider>(std::move(processors)));

    Clock &clock = Clock::system();
    // The platform, the location service and the serial backend are declared before the view model
    // that works with them. Locals are destroyed in reverse order, so the view model goes first.
    NoLocation platform;
    OwnLocationService location(platform, clock);
    SerialOrTerminal serial;
    InstrumentsViewModel::Options options;
    // Each call makes a new link service, all of them on the same clock and serial backend. The
    // lambda holds both by reference, so they must outlive the view model.
    options.makeLink = [&] { return std::make_unique<NmeaStreamService>(clock, serial); };
    InstrumentsViewModel vm([] { return false; }, location, store, clock, std::move(options));

    // Set once the final vessel table is written: that line stays the last, whatever the links
    // still report while they close.
    bool finishing = false;
    NmeaStatusMap lastStatuses;
    QObject::connect(&vm.hub(), &NmeaInstrumentHub::statusMapStream, &app, [&](const NmeaStatusMap &map) {
        if (finishing)
            return;
        // The signal carries the whole map, so each entry is compared with the previous one and
        // only differences are printed. If a stays as it was and b changes, one line for b
        // appears. An id that vanishes from the map prints nothing.
        for (const auto &[id, state] : map.entries()) {
            if (lastStatuses.value(id) == state)
                continue;
            QByteArray line = "{\"kind\":\"link\",\"source\":";
            appendJsonString(line, id);
            line.append(",\"state\":\"").append(nmeaLinkStatusName(state).toLatin1()).append("\"}");
            writeLine(stdout, line);
        }
        lastStatuses = map;
    });

    // The fusion names its sources when it makes a fix, and the fix arrives from the event loop
    // afterwards: each fix takes the selection made with it.
    std::deque<ActiveNavSources> selections;
    QObject::connect(&vm.ownShipSource(), &OwnShipPositionSource::activeSourcesChanged, &app,
                     [&](const ActiveNavSources &a) {
                         // The queue counts on one fix for each selection that has a position. An
                         // entry that no fix takes would stay at the front and shift the pairing
                         // of all later fixes by one.
                         if (a.positionSourceId)
                             selections.push_back(a);
                     });
    const Subscription fixes = vm.positions().listen([&](const PositionFix &fix) {
        if (finishing)
            return;
        // Copied out, because pop_front destroys the front element. With no selection waiting, the
        // fix is still printed, using an empty selection.
        const ActiveNavSources a = selections.empty() ? ActiveNavSources{} : selections.front();
        if (!selections.empty())
            selections.pop_front();
        QByteArray line = "{\"kind\":\"fix\",\"lat\":" + formatNumberUtf8(fix.latitude)
                          + ",\"lon\":" + formatNumberUtf8(fix.longitude) + ",\"heading\":" + formatNumberUtf8(fix.heading)
                          + ",\"speed\":" + formatNumberUtf8(fix.speed) + ",\"position\":";
        appendId(line, a.positionSourceId);
        line.append(",\"headingSource\":");
        appendId(line, a.headingSourceId);
        line.append(",\"speedSource\":");
        appendId(line, a.speedSourceId);
        line.append('}');
        writeLine(stdout, line);
    });

    // Can be called again while disposal is still running, since the polling timer keeps firing
    // and the deadline may pass as well. The flag turns those later calls into no-ops, so the
    // table is written once.
    const auto finish = [&] {
        if (finishing)
            return;
        finishing = true;
        QByteArray line = "{\"kind\":\"vessels\",\"vessels\":[";
        bool first = true;
        vm.aisService().state().vessels.forEach([&](const VesselData &v) {
            if (!first)
                line.append(',');
            first = false;
            appendVesselJson(line, v);
            return true;
        });
        line.append("]}");
        writeLine(stdout, line);
        // The lambda captures nothing and takes its objects as parameters: a coroutine keeps its
        // parameters in its own frame, while captures would die with this temporary closure at the
        // end of the statement. Quitting comes after the await, so the event loop keeps running
        // for as long as disposal needs it.
        startDetached([](InstrumentsViewModel &vm, QCoreApplication &app) -> QCoro::Task<void> {
            co_await vm.dispose();
            app.quit();
        }(vm, app));
    };

    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    QTimer stopWatch;
    // Brings the signal back into ordinary event loop code, where finish may allocate, print and
    // start a coroutine. The price is a delay of about 50 ms at most.
    QObject::connect(&stopWatch, &QTimer::timeout, &app, [&] {
        if (g_stop)
            finish();
    });
    stopWatch.start(50);
    QTimer deadline;
    deadline.setSingleShot(true);
    if (seconds) {
        QObject::connect(&deadline, &QTimer::timeout, &app, finish);
        // The timer takes whole milliseconds, so 1.5 becomes 1500. Without --seconds it is never
        // started and the run lasts until a signal.
        deadline.start(int(*seconds * 1000));
    }
    const int status = app.exec();
    // The loop has ended only after the view model's disposal, so the location service it was
    // given is shut down last.
    location.dispose();
    return status;
}
