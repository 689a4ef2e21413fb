// SPDX-License-Identifier: GPL-3.0-or-later
// The ship instruments settings with three cards open on screen while the view model notifies
// 1,000 times a second, as it does on a busy feed: prints the share of one core the main loop
// spends, and how many cards and badges were rebuilt or repainted.
#include "core/data/services/instruments/ais_discovery_service.h"
#include "core/data/services/instruments/instrument_config_store.h"
#include "core/data/services/instruments/instruments_view_model.h"
#include "core/data/services/location/qt_location_platform.h"
#include "core/data/services/location/own_location_service.h"
#include "core/ui/settings/instruments_settings_section.h"
#include "core/ui/settings/instruments_source_card.h"
#include "core/utils/clock.h"
#include "core/utils/key_value_store.h"

#include "bench/main_loop_meter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <tuple>
#include <memory>

namespace {

using namespace qf;
using bench::cpuSeconds;
using bench::runFor;

// The id doubles as the name, and the fields not set here keep their defaults.
NmeaSourceConfig udpSource(const QString &id, int port)
{
    NmeaSourceConfig c;
    c.id = id;
    c.name = id;
    c.transport = NmeaTransport::udp;
    c.port = port;
    return c;
}

}  // namespace

int main(int argc, char **argv)
{
    // Has to come before QApplication, which picks its platform when it is constructed.
    bench::defaultToOffscreen();
    QApplication app(argc, argv);
    MemoryKeyValueStore store;
    const QList<NmeaSourceConfig> sources{udpSource(QStringLiteral("one"), 47601), udpSource(QStringLiteral("two"), 47602),
                                          udpSource(QStringLiteral("three"), 47603)};
    // The sources are stored before the view model is made on the same store, so that its loading
    // can find them.
    InstrumentConfigStore::save(store, {sources, NavFailoverMatrix{}.ensureSources(sources)});
    auto platform = std::make_unique<QtLocationPlatform>();
    OwnLocationService location(*platform, Clock::system());
    InstrumentsViewModel vm([] { return false; }, location, store, Clock::system());
    // Loading finishes through the event loop; waiting for events sleeps between them instead of
    // spinning.
    while (!vm.isLoaded())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

    constexpr int kSeconds = 5;
    // Notifies for kSeconds at 1,000/s; answers (notifications, seconds, cpu seconds).
    auto drive = [&] {
        // The timer may fire less often than asked when the main loop is busy, so the real count
        // is returned along with the real time.
        int notifications = 0;
        QTimer driver;
        // The default timer type allows some drift; the precise one aims at millisecond accuracy,
        // which a 1 ms interval needs.
        driver.setTimerType(Qt::PreciseTimer);
        driver.setInterval(1);
        // The signal is emitted from outside with no data changed, so the load on the section is
        // that of the notifications themselves.
        QObject::connect(&driver, &QTimer::timeout, &vm, [&] {
            ++notifications;
            Q_EMIT vm.changed();
        });
        const double cpuStart = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        driver.start();
        runFor(kSeconds * 1000);
        driver.stop();
        return std::tuple(notifications, wall.elapsed() / 1000.0, cpuSeconds() - cpuStart);
    };

    // The same loop and notifications with nothing listening: the cost of the driver itself.
    const auto [baseCount, baseSeconds, baseCpu] = drive();

    QWidget window;
    window.resize(700, 1400);
    // The window owns the section and deletes it. The view model is declared before the window, so
    // it is still there when the section goes.
    auto *section = new InstrumentsSettingsSection(vm, Clock::system(), true, &window);
    section->setGeometry(window.rect());
    window.show();
    // Opens the middle card, so the run covers one expanded card and two closed ones.
    vm.setExpandedSourceId(QStringLiteral("two"));
    // Half a second for the first layout and paints, so that they fall outside both the counters
    // and the measured time.
    runFor(500);

    // Adds up the three badges of each card. The counters run from the start, so two readings are
    // needed to get the repaints of the run.
    auto badgeRepaints = [&] {
        int n = 0;
        for (InstrumentsSourceCard *c : section->cards())
            n += c->connectionBadge()->repaintRequests() + c->navigationBadge()->repaintRequests() +
                 c->aisBadge()->repaintRequests();
        return n;
    };
    const int rebuildsBefore = section->rebuildCount();
    const int repaintsBefore = badgeRepaints();
    // The same drive as the baseline, now with the section listening, so the difference between
    // the two is what the section costs.
    const auto [count, seconds, cpu] = drive();

    std::printf("instruments settings, 3 cards (one open), %d notifications in %.1f s (%.0f/s)\n", count, seconds,
                count / seconds);
    std::printf("  main loop cpu with the section: %.1f %% of one core\n", 100.0 * cpu / seconds);
    std::printf("  main loop cpu without it:       %.1f %% of one core (%d notifications)\n",
                100.0 * baseCpu / baseSeconds, baseCount);
    // Each processor time is first divided by its own run's length, since the two can differ
    // slightly. With 0.6 s and 0.2 s over 5 s each, the shares are 12 % and 4 %, which leaves 8 %
    // for the section.
    std::printf("  the section's share:            %.1f %% of one core\n",
                100.0 * (cpu / seconds - baseCpu / baseSeconds));
    std::printf("  cards or lists rebuilt: %d, badge repaints: %d\n", section->rebuildCount() - rebuildsBefore,
                badgeRepaints() - repaintsBefore);
    (void)vm.dispose();
    return 0;
}
