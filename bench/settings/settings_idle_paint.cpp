// SPDX-License-Identifier: GPL-3.0-or-later
// Shows the settings tab in a window of each layout (799 and 800 px), leaves it alone for a while
// and prints how often its widgets painted and how much processor time the process took.
//   settings_idle_paint [seconds per layout, default 10]
#include "core/data/services/app/settings_view_model.h"
#include "core/data/services/instruments/instruments_view_model.h"
#include "core/data/services/location/breadcrumb_data_service.h"
#include "core/data/services/location/own_location_service.h"
#include "core/data/services/location/qt_location_platform.h"
#include "core/ui/map/view_models/annotation_view_model.h"
#include "core/ui/map/view_models/route_view_model.h"
#include "core/ui/settings/instruments_settings_section.h"
#include "core/ui/settings/settings_screen.h"
#include "core/utils/clock.h"
#include "core/utils/key_value_store.h"
#include "tests/core/ui/info/info_page_host.h"

#include "bench/main_loop_meter.h"

#include <QApplication>

#include <cstdio>

using namespace qf;

// Builds the settings tab on an in-memory store, shows it at two widths in turn and prints a row
// of paint and processor figures for each. The view models and services are created once and
// outlive both windows, while each window and its screen last for one pass of the loop. The
// services are disposed once the last window is gone.
int main(int argc, char **argv)
{
    // Comes before the QApplication because Qt chooses its platform plugin while that object is
    // constructed.
    bench::defaultToOffscreen();
    QApplication app(argc, argv);
    // Text that is not a number parses as 0 and so becomes 0.5 seconds, the shortest run.
    const double seconds = argc > 1 ? std::max(0.5, QString::fromLocal8Bit(argv[1]).toDouble()) : 10.0;
    Clock &clock = Clock::system();
    MemoryKeyValueStore store;
    SettingsViewModel settings(store, QStringLiteral("en_GB"));
    AnnotationViewModel points(store);
    RouteViewModel routes(points, [](int n) { return QStringLiteral("Point %1").arg(n); }, settings, store, clock);
    BreadcrumbDataService track(store, clock);
    QtLocationPlatform platform;
    OwnLocationService location(platform, clock);
    InstrumentsViewModel instruments([] { return false; }, location, store, clock);

    test::PaintCounter counter;
    std::printf("%-8s %14s %12s %8s\n", "width", "first 0.5 s", "paints/s", "cpu %");
    for (int width : {799, 800}) {
        QWidget window;
        window.resize(width, 900);
        SettingsScreen::Params params;
        // Captures by reference, which holds because instruments and clock are declared outside
        // the loop and outlive the screen.
        params.instrumentsSection = [&](bool showHeader, QWidget *parent) -> QWidget * {
            return new InstrumentsSettingsSection(instruments, clock, showHeader, parent);
        };
        auto *screen = new SettingsScreen({settings, points, routes, track, location, nullptr}, std::move(params),
                                          &window);
        // The window has no layout, so the screen must be given its size by hand.
        screen->setGeometry(window.rect());
        window.show();
        const bench::IdlePaint idle = bench::measureIdlePaint(counter.paints, seconds);
        std::printf("%-8d %14d %12.1f %8.1f\n", width, idle.firstPaints, idle.paintsPerSecond, idle.cpuPercent);
    }
    (void)instruments.dispose();
    location.dispose();
    return 0;
}
