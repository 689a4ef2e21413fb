// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <vector>

struct sqlite3;

namespace qf {

// The disk side of the tile cache: the index (an SQLite file written row by row, so a change
// costs its own rows and never the whole index) and the tile files. Every write runs on one
// background thread of its own, in the order asked, so a store, a removal and a new store of one
// key land in that order and the thread that serves tiles never waits for the disk.
//
// Tile files are written to a temporary name and renamed over the old one (a reader that opened
// the old file reads it whole) without syncing them: a file lost to a power cut is fetched again.
class TileCacheStore final {
public:
    struct Row {
        QString key;
        qint64 validTillMs = 0;
        qint64 lastUsedMs = 0;
    };
    struct Loaded {
        std::vector<Row> rows;  // most recently used first
        // Why the index starts empty, for the log; empty when it was read.
        QString emptyBecause;
        bool tookOverJson = false;  // rows came from an index of the earlier JSON form
    };
    struct IndexChanges {
        std::vector<Row> upserts;
        QStringList removals;
        bool replaceAll = false;  // the rows are the whole index
    };

    TileCacheStore(QString indexPath, QString legacyJsonPath);
    ~TileCacheStore();  // finishes the writes already asked for

    // Reads the index on the calling thread. A missing or corrupt index gives no rows (a corrupt
    // file is deleted). When there is no index yet, an index of the JSON form is taken over and
    // deleted once its rows are in the new index.
    Loaded load();

    // done runs on context's thread with the outcome, unless context is gone.
    void writeFile(const QString &path, const QByteArray &bytes, QObject *context,
                   std::function<void(bool ok, const QString &error)> done);
    void removeFile(const QString &path);
    void saveIndex(IndexChanges changes);
    // Deletes every file in folder whose name is not in keep.
    void sweep(const QString &folder, QSet<QString> keep);

    void waitForWrites();

private:
    bool openForWriting();
    void closeDatabase();
    void writeIndex(const IndexChanges &changes);

    const QString m_indexPath;
    const QString m_legacyJsonPath;
    QThreadPool m_writer;
    sqlite3 *m_db = nullptr;  // used only by the writer thread
    bool m_dropLegacyJson = false;
};

}  // namespace qf
