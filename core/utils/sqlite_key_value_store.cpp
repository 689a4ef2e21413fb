// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/utils/sqlite_key_value_store.h"

#include "core/utils/ordered_json.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

#include <sqlite3.h>

namespace qf {

namespace {

// Type tags in the file; never renumber.
enum Tag : int { kBool = 1, kInt = 2, kDouble = 3, kText = 4, kTextList = 5 };

// Owns one prepared statement for a scope. When preparing fails, stmt stays null and the bool test
// is false; finalizing null does nothing.
struct Statement {
    sqlite3_stmt *stmt = nullptr;
    Statement(sqlite3 *db, const char *sql) { sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr); }
    ~Statement() { sqlite3_finalize(stmt); }
    explicit operator bool() const { return stmt != nullptr; }
};

QString lastError(sqlite3 *db) { return QString::fromUtf8(sqlite3_errmsg(db)); }

// Runs SQL that returns no rows of interest. error is written only on failure, and the message
// SQLite allocated is freed here.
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

// Rebuilds a value from column col according to its type tag; write() stores the matching forms.
// An unknown tag or an unusable list gives nullopt, which callers treat as a row to skip.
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
            // One item that is not a string rejects the whole list, so a shortened list is not
            // passed off as the stored one.
            if (!item.isString())
                return std::nullopt;
            list.append(item.toString());
        }
        return KeyValueStore::Value(list);
    }
    default: return std::nullopt;
    }
}

bool isDamage(int rc)
{
    // The low byte of an extended result code is its primary code: SQLITE_CORRUPT_VTAB is 267, and
    // 267 & 0xff is 11, SQLITE_CORRUPT.
    const int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

bool isBusy(int rc)
{
    const int primary = rc & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// Expects key, type and value in three neighbouring columns starting at firstColumn. A row whose
// value cannot be read is left out without ending the scan.
void readRow(sqlite3_stmt *s, int firstColumn, QList<KeyValueStore::Change> &rows)
{
    const auto *k = reinterpret_cast<const char *>(sqlite3_column_text(s, firstColumn));
    if (auto v = readValue(s, sqlite3_column_int(s, firstColumn + 1), firstColumn + 2))
        rows.append({QString::fromUtf8(k ? k : ""), std::move(*v)});
}

// The rows of a damaged file that can still be read, in their stored order: a scan from the
// first row until the damage stops it, then one from the last row back to it.
QList<KeyValueStore::Change> salvageRows(const QString &path)
{
    QList<KeyValueStore::Change> rows;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite can hand out a handle even when opening fails, so it is closed here as well.
        sqlite3_close_v2(db);
        return rows;
    }
    std::int64_t lastRowid = 0;
    bool complete = false;
    {
        Statement s(db, "SELECT rowid, key, type, value FROM kv ORDER BY rowid");
        if (s) {
            int rc;
            while ((rc = sqlite3_step(s.stmt)) == SQLITE_ROW) {
                // Noted before the row is decoded, so a row with an unreadable value still moves
                // the limit for the backward scan.
                lastRowid = sqlite3_column_int64(s.stmt, 0);
                readRow(s.stmt, 1, rows);
            }
            // Any end other than SQLITE_DONE means the scan broke off early.
            complete = rc == SQLITE_DONE;
        }
    }
    if (!complete) {
        QList<KeyValueStore::Change> tail;
        // With rows 1 to 10 and damage at 5, the first scan yields 1 to 4 and lastRowid is 4. This
        // one yields 10 down to 6 and stops. The rowid condition keeps rows from being read twice.
        Statement s(db, "SELECT rowid, key, type, value FROM kv WHERE rowid > ?1 ORDER BY rowid DESC");
        if (s) {
            sqlite3_bind_int64(s.stmt, 1, lastRowid);
            while (sqlite3_step(s.stmt) == SQLITE_ROW)
                readRow(s.stmt, 1, tail);
        }
        // The tail was gathered backwards; reversing it restores the stored order.
        for (auto it = tail.crbegin(); it != tail.crend(); ++it)
            rows.append(*it);
    }
    sqlite3_close_v2(db);
    return rows;
}

// Renames a damaged database to a name with the current time in milliseconds and returns that
// name. The caller must have closed its connection first.
QString moveAside(const QString &path)
{
    // Kept for inspection rather than deleting anyone's data.
    const QString aside = path + QStringLiteral(".corrupt-") + QString::number(QDateTime::currentMSecsSinceEpoch());
    QFile::rename(path, aside);
    // The WAL can hold committed changes that are not yet in the main file, so it moves along
    // under the matching name. The -shm file is only an index that SQLite rebuilds.
    QFile::rename(path + QStringLiteral("-wal"), aside + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    return aside;
}

}  // namespace

SqliteKeyValueStore::~SqliteKeyValueStore()
{
    if (m_db)
        sqlite3_close_v2(m_db);
}

std::unique_ptr<SqliteKeyValueStore> SqliteKeyValueStore::open(const QString &path, QString *error)
{
    return open(path, error, OpenOptions());
}

// Opens the file and loads it into the cache, looping until that works or a retry makes no sense.
// A busy file is tried again up to options.attempts times. A damaged one is salvaged and moved
// aside once, after which the next round creates a new file and stores the salvaged rows in it.
// Other errors end the loop, and the result is then null with the reason in error.
std::unique_ptr<SqliteKeyValueStore> SqliteKeyValueStore::open(const QString &path, QString *error,
                                                               const OpenOptions &options)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // These live outside the loop so that salvaged rows survive into the next round, even if that
    // round finds the new file busy.
    std::optional<Recovery> recovery;
    QList<Change> salvaged;
    QString why;
    int busyTries = 0;
    for (;;) {
        // Each round starts with a new object, so a load that broke off halfway leaves nothing in
        // the cache.
        std::unique_ptr<SqliteKeyValueStore> store(new SqliteKeyValueStore);
        store->m_path = path;
        why.clear();
        int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &store->m_db,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
        if (rc == SQLITE_OK) {
            // Set before load(), whose statements already need locks on the file.
            sqlite3_busy_timeout(store->m_db, options.busyTimeoutMs);
            rc = store->load(&why);
        }
        if (rc == SQLITE_OK) {
            if (recovery) {
                // If the rows cannot be stored, the store still opens, without them, and
                // recovery->salvaged stays 0; movedTo still tells where the old file was to go.
                if (!salvaged.isEmpty() && !store->applyBatch(salvaged))
                    qWarning().noquote() << "key-value store: the rows read back from the damaged file could not be stored";
                else
                    recovery->salvaged = salvaged.size();
                store->m_recovery = recovery;
            }
            return store;
        }
        // The message belongs to the connection, so it must be fetched before reset() closes it.
        // The file must be closed before it can be moved.
        if (why.isEmpty())
            why = store->m_db ? lastError(store->m_db) : QStringLiteral("cannot open");
        store.reset();
        if (isBusy(rc)) {
            qWarning().noquote() << "key-value store:" << path << "is held by another process (" << why << ")";
            // With attempts at 3, the first and second busy results retry and the third gives up.
            if (++busyTries < options.attempts)
                continue;
            break;
        }
        // The recovery check limits this to one pass: if the replacement fails as damaged too,
        // open() gives up instead of moving files forever.
        if (isDamage(rc) && !recovery && QFile::exists(path)) {
            salvaged = salvageRows(path);
            recovery = Recovery{moveAside(path), 0};
            qWarning().noquote() << "key-value store:" << path << "is damaged (" << why << "); moved to"
                                 << recovery->movedTo << "and" << salvaged.size() << "readable rows kept";
            continue;
        }
        break;
    }
    if (error)
        *error = why;
    return nullptr;
}

// Returns a store in either case, falling back to one in memory. recovery is written only when the
// file could be opened.
std::unique_ptr<KeyValueStore> SqliteKeyValueStore::openDefault(std::optional<Recovery> *recovery)
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QString error;
    if (auto store = open(dir + QStringLiteral("/settings.sqlite"), &error)) {
        if (recovery)
            *recovery = store->recovery();
        return store;
    }
    qWarning().noquote() << "key-value store: cannot open the store file (" << error
                         << "); settings are kept in memory only";
    return std::make_unique<MemoryKeyValueStore>();
}

// Prepares the file and reads all rows into m_cache and m_order. Returns an SQLite result code,
// which open() uses to tell a busy file from a damaged one.
int SqliteKeyValueStore::load(QString *error)
{
    const auto run = [&](const char *sql) {
        const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            *error = lastError(m_db);
        return rc;
    };
    // SQLite reads the file lazily, so a locked file or one that is no database typically shows up
    // here and not in sqlite3_open_v2().
    int rc = run("PRAGMA journal_mode=WAL");
    // In WAL mode, FULL syncs the log at each commit; with NORMAL the last commits could be lost
    // on a power failure.
    if (rc == SQLITE_OK)
        rc = run("PRAGMA synchronous=FULL");
    if (rc == SQLITE_OK)
        rc = run("CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value)");
    if (rc != SQLITE_OK)
        return rc;
    // New rows get the highest rowid, so this order is the order in which the keys were added.
    Statement s(m_db, "SELECT key, type, value FROM kv ORDER BY rowid");
    if (!s) {
        *error = lastError(m_db);
        return sqlite3_errcode(m_db);
    }
    while ((rc = sqlite3_step(s.stmt)) == SQLITE_ROW) {
        const auto *k = reinterpret_cast<const char *>(sqlite3_column_text(s.stmt, 0));
        const QString key = QString::fromUtf8(k ? k : "");
        const int tag = sqlite3_column_int(s.stmt, 1);
        // A row that cannot be read stays in the table but is absent from value() and keys().
        if (auto v = readValue(s.stmt, tag, 2)) {
            m_cache.insert(key, *v);
            m_order.append(key);
        }
        else
            qDebug().noquote() << "key-value store: value of" << key << "cannot be read; skipped";
    }
    // The loop also ends on errors; only SQLITE_DONE shows that every row was seen.
    if (rc != SQLITE_DONE) {
        *error = lastError(m_db);
        return rc;
    }
    return SQLITE_OK;
}

// Answers from the cache alone, so changes another process makes after load() are not seen.
std::optional<KeyValueStore::Value> SqliteKeyValueStore::value(const QString &key) const
{
    const auto it = m_cache.constFind(key);
    if (it == m_cache.constEnd())
        return std::nullopt;
    return *it;
}

// Changes the file only. Callers update the cache through remember() once the change is certain,
// which inside a batch means after COMMIT.
bool SqliteKeyValueStore::write(const Change &change)
{
    const QByteArray k = change.key.toUtf8();
    // A change without a value is a removal; deleting a key that has no row also succeeds.
    if (!change.value) {
        Statement s(m_db, "DELETE FROM kv WHERE key = ?1");
        if (!s)
            return false;
        sqlite3_bind_text(s.stmt, 1, k.constData(), static_cast<int>(k.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(s.stmt) != SQLITE_DONE) {
            qWarning().noquote() << "key-value store: removal of" << change.key << "failed:" << lastError(m_db);
            return false;
        }
        return true;
    }
    // The upsert keeps the existing row and its rowid, just as remember() leaves a cached key at
    // its place in m_order.
    Statement s(m_db, "INSERT INTO kv (key, type, value) VALUES (?1, ?2, ?3) "
                      "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value");
    if (!s)
        return false;
    sqlite3_bind_text(s.stmt, 1, k.constData(), static_cast<int>(k.size()), SQLITE_TRANSIENT);
    QByteArray text;
    // Tag and stored form must match what readValue() expects. The last branch takes the one
    // remaining type, the string list, and stores it as a JSON array.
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
        *change.value);
    if (sqlite3_step(s.stmt) != SQLITE_DONE) {
        qWarning().noquote() << "key-value store: write of" << change.key << "failed:" << lastError(m_db);
        return false;
    }
    return true;
}

// Mirrors a stored change in m_cache and m_order, which must hold the same keys. The order list is
// searched only if the key was cached.
void SqliteKeyValueStore::remember(const Change &change)
{
    if (!change.value) {
        if (m_cache.remove(change.key))
            m_order.removeOne(change.key);
        return;
    }
    // Checked before the insert, which would make every key look known.
    if (!m_cache.contains(change.key))
        m_order.append(change.key);
    m_cache.insert(change.key, *change.value);
}

bool SqliteKeyValueStore::setValue(const QString &key, const Value &value)
{
    const Change change{key, value};
    // The file comes first: when the write fails, the cache keeps the old value and still agrees
    // with it.
    if (!write(change))
        return false;
    remember(change);
    return true;
}

bool SqliteKeyValueStore::remove(const QString &key)
{
    const Change change{key, std::nullopt};
    if (!write(change))
        return false;
    remember(change);
    return true;
}

// Stores all changes in one transaction or none of them. The cache is touched only after COMMIT,
// so a failed batch leaves it as it was.
bool SqliteKeyValueStore::applyBatch(const QList<Change> &changes)
{
    if (changes.isEmpty())
        return true;
    QString why;
    // IMMEDIATE takes the write lock at the start, so a busy file is noticed before any change is
    // made.
    if (!exec(m_db, "BEGIN IMMEDIATE", &why)) {
        qWarning().noquote() << "key-value store: batch of" << changes.size() << "changes not started:" << why;
        return false;
    }
    for (const Change &change : changes) {
        if (!write(change)) {
            exec(m_db, "ROLLBACK");
            return false;
        }
    }
    if (!exec(m_db, "COMMIT", &why)) {
        qWarning().noquote() << "key-value store: batch of" << changes.size() << "changes not stored:" << why;
        // A failed COMMIT can leave the transaction open, which would make the next BEGIN fail.
        exec(m_db, "ROLLBACK");
        return false;
    }
    // Removals of many keys would each search the order list; their entries go in one pass.
    QSet<QString> dropped;
    // With order a, b, c and the batch remove a, remove b, set a: both keys enter dropped, then
    // setting a takes it out again and drops its old entry before remember() appends it. The final
    // pass removes b, leaving c, a. Without the early removal, a would be listed twice.
    for (const Change &change : changes) {
        if (!change.value) {
            if (m_cache.remove(change.key))
                dropped.insert(change.key);
            continue;
        }
        if (dropped.remove(change.key))
            m_order.removeOne(change.key);  // removed and written again: it moves to the end
        remember(change);
    }
    if (!dropped.isEmpty())
        m_order.removeIf([&dropped](const QString &key) { return dropped.contains(key); });
    return true;
}

QStringList SqliteKeyValueStore::keys() const { return m_order; }

}  // namespace qf
