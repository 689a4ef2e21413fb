// SPDX-License-Identifier: GPL-3.0-or-later
// Starts telemetry over a store file and a collector URL, then lets an exception escape main:
// the process ends through the terminate handler, as an uncaught error would end the app.
#include "core/data/services/app/telemetry_service.h"
#include "core/utils/sqlite_key_value_store.h"

#include <QCoreApplication>

#include <cstdio>
#include <stdexcept>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    auto store = qf::SqliteKeyValueStore::open(QString::fromLocal8Bit(argv[1]));
    if (!store)
        return 1;
    qf::TelemetryConfig config;
    config.store = store.get();
    config.endpoint = QUrl(QString::fromLocal8Bit(argv[2]));
    config.credential = "Y3JlZA==";
    config.locale = QStringLiteral("en_US");
    // init completes without waiting; its task is done when it returns.
    qf::startDetached(qf::TelemetryService::init(config));
    qf::TelemetryService::trackFishCardOpened(QStringLiteral("wahoo"));
    std::fputs("armed\n", stdout);
    std::fflush(stdout);
    throw std::runtime_error("the hull is breached");
}
