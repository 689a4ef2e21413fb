// SPDX-License-Identifier: GPL-3.0-or-later
// Writes keys to a store file in a loop and prints "ack N" after each write returned, so a test
// can kill it at any moment and check that every acknowledged write survived.
#include "core/utils/sqlite_key_value_store.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    QString error;
    auto store = qf::SqliteKeyValueStore::open(QString::fromLocal8Bit(argv[1]), &error);
    if (!store) {
        std::fprintf(stderr, "open failed: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("open\n");
    std::fflush(stdout);
    const long start = std::atol(argv[2]);
    for (long i = start;; ++i) {
        const QString key = QStringLiteral("run key, %1 / \\ x").arg(i);
        if (!store->setString(key, QStringLiteral("value %1").arg(i)))
            return 1;
        std::printf("ack %ld\n", i);
        std::fflush(stdout);
    }
}
