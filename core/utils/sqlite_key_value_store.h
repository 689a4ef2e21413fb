// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/utils/key_value_store.h"

#include <memory>

struct sqlite3;

namespace qf {

// The key-value store on disk: one SQLite file, one row per key with its type. Every write is
// one transaction in WAL mode with full sync, so a write that returned survives a kill or a
// power cut; reads are served from memory. A file that is not a readable database is moved
// aside (".corrupt-<time>") and a new one started, with a log line.
class SqliteKeyValueStore final : public KeyValueStore {
public:
    ~SqliteKeyValueStore() override;

    // Opens or creates the store file; on failure returns null and sets error.
    static std::unique_ptr<SqliteKeyValueStore> open(const QString &path, QString *error = nullptr);

    // The store in the application data folder ("settings.sqlite"); in memory when it cannot open.
    static std::unique_ptr<KeyValueStore> openDefault();

    std::optional<Value> value(const QString &key) const override;
    bool setValue(const QString &key, const Value &value) override;
    bool remove(const QString &key) override;
    QStringList keys() const override;

    QString path() const { return m_path; }

private:
    SqliteKeyValueStore() = default;
    bool load(QString *error);

    sqlite3 *m_db = nullptr;
    QString m_path;
    QHash<QString, Value> m_cache;
    QStringList m_order;  // keys in the order they were first written, stable across restarts
};

}  // namespace qf
