// SPDX-License-Identifier: GPL-3.0-or-later
// Writes keys to a store file in a loop and prints "ack N" after each write returned, so a test
// can kill it at any moment and check that every acknowledged write survived.
// With "hold" in place of the start number it locks the file for itself, prints "held" and
// keeps the lock until its standard input closes: another process holding the store.
#include "core/utils/sqlite_key_value_store.h"

#include <QCoreApplication>

#include <sqlite3.h>

#include <cstdio>

namespace {

int hold(const char *path)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return 1;
    if (sqlite3_exec(db, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; "
                         "UPDATE kv SET value = value WHERE rowid = 1",
                     nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "lock failed: %s\n", sqlite3_errmsg(db));
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    if (qstrcmp(argv[2], "hold") == 0)
        return hold(argv[1]);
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
