// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/utils/sqlite_key_value_store.h"

#include "core/utils/ordered_json.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sqlite3.h>

namespace qf {

namespace {

// Type tags in the file; never renumber.
enum Tag : int { kBool = 1, kInt = 2, kDouble = 3, kText = 4, kTextList = 5 };

struct Statement {
    sqlite3_stmt *stmt = nullptr;
    Statement(sqlite3 *db, const char *sql) { sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr); }
    ~Statement() { sqlite3_finalize(stmt); }
    explicit operator bool() const { return stmt != nullptr; }
};

QString lastError(sqlite3 *db) { return QString::fromUtf8(sqlite3_errmsg(db)); }

bool exec(sqlite3 *db, const char *sql, QString *error = nullptr)
{
    char *msg = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &msg);
    if (rc != SQLITE_OK) {
        if (error)
            *error = QString::fromUtf8(msg ? msg : "unknown error");
        sqlite3_free(msg);
        return false;
    }
    return true;
}

std::optional<KeyValueStore::Value> readValue(sqlite3_stmt *s, int tag, int col)
{
    switch (tag) {
    case kBool: return KeyValueStore::Value(sqlite3_column_int64(s, col) != 0);
    case kInt: return KeyValueStore::Value(static_cast<std::int64_t>(sqlite3_column_int64(s, col)));
    case kDouble: return KeyValueStore::Value(sqlite3_column_double(s, col));
    case kText: {
        const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(s, col));
        return KeyValueStore::Value(QString::fromUtf8(t ? t : ""));
    }
    case kTextList: {
        const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(s, col));
        const auto json = OrderedJson::parse(QByteArrayView(t ? t : ""));
        if (!json || !json->isArray())
            return std::nullopt;
        QStringList list;
        for (const auto &item : json->toArray()) {
            if (!item.isString())
                return std::nullopt;
            list.append(item.toString());
        }
        return KeyValueStore::Value(list);
    }
    default: return std::nullopt;
    }
}

}  // namespace

SqliteKeyValueStore::~SqliteKeyValueStore()
{
    if (m_db)
        sqlite3_close_v2(m_db);
}

std::unique_ptr<SqliteKeyValueStore> SqliteKeyValueStore::open(const QString &path, QString *error)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::unique_ptr<SqliteKeyValueStore> store(new SqliteKeyValueStore);
        store->m_path = path;
        QString why;
        const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &store->m_db,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                                       nullptr);
        if (rc == SQLITE_OK && store->load(&why))
            return store;
        if (why.isEmpty())
            why = store->m_db ? lastError(store->m_db) : QStringLiteral("cannot open");
        store.reset();
        if (attempt == 0 && QFile::exists(path)) {
            // Keep the unreadable file for inspection rather than deleting anyone's data.
            const QString aside = path + QStringLiteral(".corrupt-")
                + QString::number(QDateTime::currentMSecsSinceEpoch());
            qWarning().noquote() << "key-value store:" << path << "cannot be read (" << why
                                 << "), moved to" << aside;
            QFile::rename(path, aside);
            QFile::rename(path + QStringLiteral("-wal"), aside + QStringLiteral("-wal"));
            QFile::remove(path + QStringLiteral("-shm"));
            continue;
        }
        if (error)
            *error = why;
        return nullptr;
    }
    return nullptr;
}

std::unique_ptr<KeyValueStore> SqliteKeyValueStore::openDefault()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QString error;
    if (auto store = open(dir + QStringLiteral("/settings.sqlite"), &error))
        return store;
    qWarning().noquote() << "key-value store: cannot open the store file (" << error
                         << "); settings are kept in memory only";
    return std::make_unique<MemoryKeyValueStore>();
}

bool SqliteKeyValueStore::load(QString *error)
{
    sqlite3_busy_timeout(m_db, 5000);
    if (!exec(m_db, "PRAGMA journal_mode=WAL", error) || !exec(m_db, "PRAGMA synchronous=FULL", error)
        || !exec(m_db,
                 "CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, "
                 "value)",
                 error))
        return false;
    Statement s(m_db, "SELECT key, type, value FROM kv ORDER BY rowid");
    if (!s) {
        *error = lastError(m_db);
        return false;
    }
    int rc;
    while ((rc = sqlite3_step(s.stmt)) == SQLITE_ROW) {
        const auto *k = reinterpret_cast<const char *>(sqlite3_column_text(s.stmt, 0));
        const QString key = QString::fromUtf8(k ? k : "");
        const int tag = sqlite3_column_int(s.stmt, 1);
        if (auto v = readValue(s.stmt, tag, 2)) {
            m_cache.insert(key, *v);
            m_order.append(key);
        }
        else
            qDebug().noquote() << "key-value store: value of" << key << "cannot be read; skipped";
    }
    if (rc != SQLITE_DONE) {
        *error = lastError(m_db);
        return false;
    }
    return true;
}

std::optional<KeyValueStore::Value> SqliteKeyValueStore::value(const QString &key) const
{
    const auto it = m_cache.constFind(key);
    if (it == m_cache.constEnd())
        return std::nullopt;
    return *it;
}

bool SqliteKeyValueStore::setValue(const QString &key, const Value &value)
{
    Statement s(m_db, "INSERT INTO kv (key, type, value) VALUES (?1, ?2, ?3) "
                      "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value");
    if (!s)
        return false;
    const QByteArray k = key.toUtf8();
    sqlite3_bind_text(s.stmt, 1, k.constData(), static_cast<int>(k.size()), SQLITE_TRANSIENT);
    QByteArray text;
    std::visit(
        [&](const auto &v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, bool>) {
                sqlite3_bind_int(s.stmt, 2, kBool);
                sqlite3_bind_int64(s.stmt, 3, v ? 1 : 0);
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                sqlite3_bind_int(s.stmt, 2, kInt);
                sqlite3_bind_int64(s.stmt, 3, v);
            } else if constexpr (std::is_same_v<T, double>) {
                sqlite3_bind_int(s.stmt, 2, kDouble);
                sqlite3_bind_double(s.stmt, 3, v);
            } else if constexpr (std::is_same_v<T, QString>) {
                sqlite3_bind_int(s.stmt, 2, kText);
                text = v.toUtf8();
                sqlite3_bind_text(s.stmt, 3, text.constData(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
            } else {
                sqlite3_bind_int(s.stmt, 2, kTextList);
                text = OrderedJson::fromStringList(v).toJson();
                sqlite3_bind_text(s.stmt, 3, text.constData(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
            }
        },
        value);
    if (sqlite3_step(s.stmt) != SQLITE_DONE) {
        qWarning().noquote() << "key-value store: write of" << key << "failed:" << lastError(m_db);
        return false;
    }
    if (!m_cache.contains(key))
        m_order.append(key);
    m_cache.insert(key, value);
    return true;
}

bool SqliteKeyValueStore::remove(const QString &key)
{
    Statement s(m_db, "DELETE FROM kv WHERE key = ?1");
    if (!s)
        return false;
    const QByteArray k = key.toUtf8();
    sqlite3_bind_text(s.stmt, 1, k.constData(), static_cast<int>(k.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(s.stmt) != SQLITE_DONE) {
        qWarning().noquote() << "key-value store: removal of" << key << "failed:" << lastError(m_db);
        return false;
    }
    if (m_cache.remove(key))
        m_order.removeOne(key);
    return true;
}

QStringList SqliteKeyValueStore::keys() const { return m_order; }

}  // namespace qf
