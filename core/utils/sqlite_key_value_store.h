// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/utils/key_value_store.h"

#include <memory>

struct sqlite3;

namespace qf {

// The key-value store on disk: one SQLite file, one row per key with its type. Every write is
// one transaction in WAL mode with full sync, so a write that returned survives a kill or a
// power cut; reads are served from memory.
//
// Only a file SQLite calls damaged (SQLITE_CORRUPT, SQLITE_NOTADB) is replaced: the rows that
// can still be read are copied into a new file, the old one is moved aside
// (".corrupt-<time>") and recovery() tells what happened. A file that another process holds
// locked is waited for and retried, then refused; it is never moved aside, nor is a file that
// fails for any other reason (permissions, a full disk).
class SqliteKeyValueStore final : public KeyValueStore {
public:
    struct OpenOptions {
        int busyTimeoutMs = 2000;  // per attempt, while another process holds the file
        int attempts = 3;
    };

    // What open() did with a damaged file.
    struct Recovery {
        QString movedTo;       // where the damaged file now is
        qsizetype salvaged = 0;  // rows copied into the new store
    };

    ~SqliteKeyValueStore() override;

    // Opens or creates the store file; on failure returns null and sets error.
    static std::unique_ptr<SqliteKeyValueStore> open(const QString &path, QString *error = nullptr);
    static std::unique_ptr<SqliteKeyValueStore> open(const QString &path, QString *error,
                                                     const OpenOptions &options);

    // The store in the application data folder ("settings.sqlite"); in memory when it cannot
    // open. When a damaged file was replaced, recovery (if given) receives what happened.
    static std::unique_ptr<KeyValueStore> openDefault(std::optional<Recovery> *recovery = nullptr);

    std::optional<Value> value(const QString &key) const override;
    bool setValue(const QString &key, const Value &value) override;
    bool remove(const QString &key) override;
    QStringList keys() const override;
    bool applyBatch(const QList<Change> &changes) override;

    QString path() const { return m_path; }
    // Set when this open replaced a damaged file.
    const std::optional<Recovery> &recovery() const { return m_recovery; }

private:
    SqliteKeyValueStore() = default;
    int load(QString *error);
    bool write(const Change &change);
    void remember(const Change &change);

    std::optional<Recovery> m_recovery;

    sqlite3 *m_db = nullptr;
    QString m_path;
    QHash<QString, Value> m_cache;
    QStringList m_order;  // keys in the order they were first written, stable across restarts
};

}  // namespace qf
