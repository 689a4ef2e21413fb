// SPDX-License-Identifier: GPL-3.0-or-later
// tile-proxy [--cache-dir DIR] [--allow-host HOST]...
//
// Runs the local tile proxy on its own: prints "port N" as its first line of standard output
// (and again after every restart on a new port) and serves until it is killed. --cache-dir
// keeps the index and the tile files under DIR instead of the application's folders;
// --allow-host adds an upstream host ("host" or "host:port") to the configured ones.
#include "core/data/services/tiles/tile_proxy_service.h"
#include "core/data/services/tiles/upstream_allow_list.h"
#include "core/utils/app_lifecycle.h"
#include "core/utils/clock.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

int usage(const char *problem)
{
    std::fprintf(stderr, "tile-proxy: %s\nusage: tile-proxy [--cache-dir DIR] [--allow-host HOST]...\n", problem);
    return 2;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tile-proxy"));

    qf::TileProxyWorkerSettings settings;
    const QStringList args = QCoreApplication::arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (arg != QLatin1String("--cache-dir") && arg != QLatin1String("--allow-host"))
            return usage("unknown argument");
        if (i + 1 >= args.size() || args[i + 1].isEmpty())
            return usage("missing value");
        const QString value = args[++i];
        if (arg == QLatin1String("--cache-dir")) {
            settings.indexFolder = value;
            settings.filesFolder = value + QStringLiteral("/qf_map_tiles_v2");
        } else {
            if (!qf::UpstreamAllowList().addHost(value))
                return usage("--allow-host takes host or host:port");
            settings.extraAllowedHosts.append(value);
        }
    }

    qf::AppLifecycle lifecycle;
    qf::TileProxyService service(&lifecycle, qf::Clock::system(), settings);
    const qf::Subscription printer = service.portNotifier.addListener([](const std::optional<int> &port) {
        if (port) {
            std::printf("port %d\n", *port);
            std::fflush(stdout);
        }
    });
    service.startHealthCheck();
    return app.exec();
}
