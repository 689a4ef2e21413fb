// SPDX-License-Identifier: GPL-3.0-or-later
// Shows each info page in a window of each layout, leaves it alone for a while and prints how
// often its widgets painted and how much processor time the process took meanwhile.
//   info_idle_paint [seconds per page, default 3]
#include "tests/core/ui/info/info_page_host.h"

#include "bench/main_loop_meter.h"

#include <QApplication>

#include <cstdio>

using namespace qf;

int main(int argc, char **argv)
{
    bench::defaultToOffscreen();
    QApplication app(argc, argv);
    const double seconds = argc > 1 ? std::max(0.5, QString::fromLocal8Bit(argv[1]).toDouble()) : 3.0;
    test::PaintCounter counter;
    std::printf("%-12s %6s %14s %12s %8s\n", "page", "width", "first 0.5 s", "paints/s", "cpu %");
    for (const char *page : {"info", "guide"}) {
        for (int width : {500, 1000}) {
            test::InfoPageHost host(QLatin1String(page) == QLatin1String("info") ? test::InfoPageHost::Page::AppInfo
                                                                                 : test::InfoPageHost::Page::FishGuide,
                                    QSize(width, 800));
            QWidget &window = host.window;
            window.show();
            const bench::IdlePaint idle = bench::measureIdlePaint(counter.paints, seconds);
            std::printf("%-12s %6d %14d %12.1f %8.1f\n", page, width, idle.firstPaints, idle.paintsPerSecond,
                        idle.cpuPercent);
        }
    }
    return 0;
}
