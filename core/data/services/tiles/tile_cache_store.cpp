// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/tiles/tile_cache_store.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sqlite3.h>

#include <cstdio>

namespace qf {

namespace {

// Keeps the tile cache's index in SQLite and its tile files on disk. load() reads on the calling
// thread through a read-only connection of its own, while index saves, file writes, removals and
// sweeps are queued to m_writer. The first queued save opens m_db, which then stays open until the
// destructor or until corruption forces a fresh start. load() also sets the flag that lets a later
// save delete the JSON index, so it has to finish before the first saveIndex(). Statement ties
// each prepared statement to a scope, so none outlives the connection it belongs to.
struct Statement {
    sqlite3_stmt *stmt = nullptr;
    // A failed prepare leaves stmt null, which callers check before stepping; finalizing null does
    // nothing.
    Statement(sqlite3 *db, const char *sql) { sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr); }
    ~Statement() { sqlite3_finalize(stmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
};

// Extended result codes carry the primary code in their low byte: SQLITE_CORRUPT_INDEX is 779, and
// 779 & 0xff is 11, SQLITE_CORRUPT.
bool isCorruption(int rc)
{
    const int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

const char kSchema[] =
    "CREATE TABLE IF NOT EXISTS entries(key TEXT PRIMARY KEY NOT NULL, valid_till INTEGER NOT NULL,"
    " last_used INTEGER NOT NULL) WITHOUT ROWID";

// The side files go with the database, because a leftover log does not belong to the new file
// created under the same name. Close the connection first.
void removeDatabaseFiles(const QString &path)
{
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
}

// The rows of an index of the JSON form, or none when it cannot be read.
std::optional<std::vector<TileCacheStore::Row>> readJsonIndex(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    const QJsonValue entries = doc.object().value(QLatin1String("entries"));
    if (error.error != QJsonParseError::NoError || !entries.isArray())
        return std::nullopt;
    std::vector<TileCacheStore::Row> rows;
    QSet<QString> seen;
    for (const QJsonValue &v : entries.toArray()) {  // most recently used first
        const QJsonObject o = v.toObject();
        const QString key = o.value(QLatin1String("key")).toString();
        // The list runs from the most recent use, so of duplicate keys the most recently used row
        // wins.
        if (key.isEmpty() || seen.contains(key))
            continue;
        seen.insert(key);
        // JSON numbers arrive as doubles, which hold whole milliseconds exactly up to 2^53. A
        // missing time becomes 0.
        rows.push_back({key, static_cast<qint64>(o.value(QLatin1String("validTill")).toDouble()),
                        static_cast<qint64>(o.value(QLatin1String("lastUsed")).toDouble())});
    }
    return rows;
}

}  // namespace

TileCacheStore::TileCacheStore(QString indexPath, QString legacyJsonPath)
    : m_indexPath(std::move(indexPath)), m_legacyJsonPath(std::move(legacyJsonPath))
{
    m_writer.setMaxThreadCount(1);  // one thread: writes land in the order asked
    m_writer.setExpiryTimeout(-1);
}

TileCacheStore::~TileCacheStore()
{
    // Queued tasks use this object and m_db, so the queue has to drain before the connection
    // closes.
    m_writer.waitForDone();
    closeDatabase();
}

TileCacheStore::Loaded TileCacheStore::load()
{
    Loaded loaded;
    if (!QFileInfo::exists(m_indexPath)) {
        if (!QFileInfo::exists(m_legacyJsonPath)) {
            loaded.emptyBecause = QStringLiteral("missing");
            return loaded;
        }
        // The index of the earlier form: its rows move into the new index with the first save.
        if (auto rows = readJsonIndex(m_legacyJsonPath)) {
            loaded.rows = std::move(*rows);
            loaded.tookOverJson = true;
        } else {
            loaded.emptyBecause = QStringLiteral("corrupt");
        }
        // Set for an unreadable JSON index too, so that it also goes after the first committed
        // save. That save deletes the file whatever it wrote, so the caller has to include the
        // rows taken over here.
        m_dropLegacyJson = true;
        return loaded;
    }

    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2(m_indexPath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(db, 2000);
        Statement select(db, "SELECT key, valid_till, last_used FROM entries ORDER BY last_used DESC");
        if (!select.stmt) {
            rc = sqlite3_errcode(db);
        } else {
            // The loop also ends on an error; only SQLITE_DONE means that every row was read.
            while ((rc = sqlite3_step(select.stmt)) == SQLITE_ROW) {
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(select.stmt, 0));
                const int bytes = sqlite3_column_bytes(select.stmt, 0);
                if (!text || bytes == 0)
                    continue;
                loaded.rows.push_back({QString::fromUtf8(text, bytes), sqlite3_column_int64(select.stmt, 1),
                                       sqlite3_column_int64(select.stmt, 2)});
            }
            if (rc == SQLITE_DONE)
                rc = SQLITE_OK;
        }
    }
    // The statement is already finalized by its scope, so the connection really closes here,
    // before any file is removed. A failed open can leave a handle as well, which is why this runs
    // on every path.
    sqlite3_close_v2(db);
    if (rc != SQLITE_OK) {
        qWarning().noquote() << "Tile cache index cannot be read (" << sqlite3_errstr(rc) << "):" << m_indexPath;
        // Rows read before an error are dropped, so the caller gets the whole index or nothing.
        loaded.rows.clear();
        if (isCorruption(rc)) {
            loaded.emptyBecause = QStringLiteral("corrupt");
            removeDatabaseFiles(m_indexPath);
        } else {
            // Busy or unreadable for now: this run starts empty and leaves the file alone.
            loaded.emptyBecause = QStringLiteral("unreadable");
        }
    }
    return loaded;
}

// Opens the connection on first use and keeps it for later saves, creating the folder and the
// table when needed.
bool TileCacheStore::openForWriting()
{
    if (m_db)
        return true;
    QDir().mkpath(QFileInfo(m_indexPath).absolutePath());
    // The second attempt happens only after a corrupt file was deleted, and then starts from a new
    // one.
    for (int attempt = 0; attempt < 2; ++attempt) {
        sqlite3 *db = nullptr;
        int rc = sqlite3_open_v2(m_indexPath.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                 nullptr);
        if (rc == SQLITE_OK) {
            sqlite3_busy_timeout(db, 2000);
            // WAL with normal syncs: a commit is atomic, and may be lost to a power cut, which
            // costs a few tiles fetched again.
            rc = sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
            if (rc == SQLITE_OK)
                rc = sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr);
        }
        if (rc == SQLITE_OK) {
            m_db = db;
            return true;
        }
        qWarning().noquote() << "Tile cache index cannot be opened (" << sqlite3_errstr(rc) << "):" << m_indexPath;
        sqlite3_close_v2(db);
        if (!isCorruption(rc))
            return false;
        removeDatabaseFiles(m_indexPath);
    }
    return false;
}

void TileCacheStore::closeDatabase()
{
    if (m_db)
        sqlite3_close_v2(m_db);
    m_db = nullptr;
}

// Applies one set of changes as a single transaction, so the index holds all of them or none.
// After corruption the second attempt writes the same changes into an empty index.
void TileCacheStore::writeIndex(const IndexChanges &changes)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!openForWriting())
            return;
        // IMMEDIATE takes the write lock at the start, so another writer is waited for here, up to
        // the 2000 ms busy timeout, and not halfway through the rows.
        int rc = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK && changes.replaceAll)
            rc = sqlite3_exec(m_db, "DELETE FROM entries", nullptr, nullptr, nullptr);
        // This scope finalizes both statements before the commit and before closeDatabase(), which
        // could not fully close the connection while they existed.
        if (rc == SQLITE_OK) {
            Statement upsert(m_db, "INSERT INTO entries(key, valid_till, last_used) VALUES(?1, ?2, ?3)"
                                   " ON CONFLICT(key) DO UPDATE SET valid_till = ?2, last_used = ?3");
            Statement remove(m_db, "DELETE FROM entries WHERE key = ?1");
            rc = upsert.stmt && remove.stmt ? SQLITE_OK : sqlite3_errcode(m_db);
            for (const Row &row : changes.upserts) {
                if (rc != SQLITE_OK)
                    break;
                const QByteArray key = row.key.toUtf8();
                sqlite3_bind_text(upsert.stmt, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
                sqlite3_bind_int64(upsert.stmt, 2, row.validTillMs);
                sqlite3_bind_int64(upsert.stmt, 3, row.lastUsedMs);
                rc = sqlite3_step(upsert.stmt) == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(m_db);
                // A statement has to be reset before it can be bound again for the next row. The
                // error code is read before this.
                sqlite3_reset(upsert.stmt);
            }
            // Removals run after the upserts, so a key in both lists ends up removed.
            for (const QString &k : changes.removals) {
                if (rc != SQLITE_OK)
                    break;
                const QByteArray key = k.toUtf8();
                sqlite3_bind_text(remove.stmt, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
                rc = sqlite3_step(remove.stmt) == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(m_db);
                sqlite3_reset(remove.stmt);
            }
        }
        if (rc == SQLITE_OK)
            rc = sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) {
            // If the delete fails, the flag stays set and the next committed save tries again.
            if (m_dropLegacyJson && QFile::remove(m_legacyJsonPath))
                m_dropLegacyJson = false;
            return;
        }
        qWarning().noquote() << "Tile cache index could not be saved (" << sqlite3_errstr(rc) << "):" << m_indexPath;
        // The result is ignored: when BEGIN itself failed there is no transaction to roll back.
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        if (!isCorruption(rc))
            return;  // busy or full: these rows go with the next save
        // A corrupt index starts over; the files it named are swept at the next start.
        closeDatabase();
        removeDatabaseFiles(m_indexPath);
    }
}

void TileCacheStore::writeFile(const QString &path, const QByteArray &bytes, QObject *context,
                               std::function<void(bool ok, const QString &error)> done)
{
    QPointer<QObject> guard(context);
    m_writer.start([path, bytes, guard, done = std::move(done)] {
        const QString temporary = path + QStringLiteral(".part");
        QFile out(temporary);
        QString error;
        // A short write, as on a full disk, counts as a failure just like a failed open.
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size()) {
            error = out.errorString();
        } else {
            out.close();  // no sync: the tile can be fetched again
            // std::rename replaces an existing file on POSIX systems, whereas QFile::rename
            // refuses when the target exists.
            if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0)
                error = QStringLiteral("cannot rename into place");
        }
        if (!error.isEmpty())
            QFile::remove(temporary);
        // Without a callback, the outcome, even a failure, is not reported.
        if (!done)
            return;
        QMetaObject::invokeMethod(
            guard.data(),
            [guard, done, ok = error.isEmpty(), error] {
                if (guard)
                    done(ok, error);
            },
            Qt::QueuedConnection);
    });
}

void TileCacheStore::removeFile(const QString &path)
{
    m_writer.start([path] { QFile::remove(path); });
}

void TileCacheStore::saveIndex(IndexChanges changes)
{
    // Capturing this is sound because the destructor waits for queued tasks.
    m_writer.start([this, changes = std::move(changes)] { writeIndex(changes); });
}

// keep holds bare file names, not paths, and is fixed at the time of the call. A file from a write
// queued earlier is deleted unless it is listed, while one queued later survives. With keep =
// {"a"}, a leftover "a.part" goes. Subfolders are not entered.
void TileCacheStore::sweep(const QString &folder, QSet<QString> keep)
{
    m_writer.start([folder, keep = std::move(keep)] {
        QDir dir(folder);
        const QStringList names = dir.entryList(QDir::Files | QDir::Hidden);
        for (const QString &name : names) {
            if (!keep.contains(name))
                dir.remove(name);
        }
    });
}

// Blocks until the queue is empty, so a task on the writer thread must not call it: it would wait
// for itself.
void TileCacheStore::waitForWrites() { m_writer.waitForDone(); }

}  // namespace qf
