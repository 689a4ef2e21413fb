// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#ifndef Q_MOC_RUN  // moc cannot read the C++20 library headers
#include "core/data/services/tiles/shared_pending.h"
#endif

#include <QByteArray>
#include <QCache>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace qf {

class Clock;
class ClockTimer;
class TileCacheStore;

struct TileDiskCacheSettings {
    QString name = QStringLiteral("qf_map_tiles_v2");
    QString indexFolder;  // holds "<name>.sqlite" (and, from earlier versions, "<name>.json")
    QString filesFolder;  // holds the tile files
    qint64 stalePeriodMs = 30LL * 24 * 3600 * 1000;
    int maxEntries = 20000;
    // Each upstream origin (scheme, host, port) has this many download slots of its own, so a
    // host that never answers holds only its own tiles.
    int maxDownloadsPerOrigin = 10;
    qint64 maxFileBytes = 32LL * 1024 * 1024;
    qint64 defaultValidityMs = 7LL * 24 * 3600 * 1000;  // upstream answers without max-age
    qint64 indexSaveDelayMs = 500;
    // Small files are also kept in memory, up to this many bytes in all, so that a hot tile
    // is answered without touching the file system.
    qint64 memoryBytes = 64LL * 1024 * 1024;
    qint64 maxMemoryFileBytes = 1024 * 1024;
    // Whether a download may follow a redirect to this URL; none follows without it.
    std::function<bool(const QUrl &)> allowRedirect;
};

// A disk cache of fetched tiles with an SQLite index.
//
// Entry life: an upstream URL or a derived-tile key maps to one file, named by a hash of the
// key (never by the key), with a validity end. A new file is written under a temporary name and
// renamed over the old one, so a reader that opened the old file reads it whole. Entries not used
// for the stale period go, and beyond the entry limit the least recently used go first. Each
// origin runs at most maxDownloadsPerOrigin downloads at a time; its others wait in order. A
// download larger than maxFileBytes is refused, by its announced length when there is one.
//
// The bookkeeping lives in memory on the owner's thread; the index rows that changed and the
// tile files are written by a background writer (TileCacheStore), so a store never waits for the
// disk. Until its file is written a new tile is answered from memory. Use times are recorded in
// memory and written with the next save. The index is loaded on first use, not at construction;
// a missing or corrupt index starts an empty cache, and an index of the earlier JSON form is
// taken over.
class TileDiskCache final : public QObject {
    Q_OBJECT
public:
    struct File {
        QString path;
        QDateTime validTill;
        std::optional<QByteArray> bytes;  // the whole file, when it is small
    };
    struct FetchResult {
        std::optional<File> file;
        int httpStatus = 0;  // the upstream's failure status; 0 for transport failures
        QString error;
    };
    using PendingFetch = SharedPending<FetchResult>;

    TileDiskCache(TileDiskCacheSettings settings, QNetworkAccessManager *network, Clock &clock,
                  QObject *parent = nullptr);
    ~TileDiskCache() override;  // fails every download still running

    // The entry's file, when there is one and its file can be read; marks it used.
    std::optional<File> lookup(const QString &key);
    bool isStale(const File &file) const;

    // Fetches url into the cache: a download when there is no fresh entry by the time the
    // download's turn comes, or always when force is set. Gives up after timeoutMs, counted
    // from this call (waiting for a turn included).
    std::shared_ptr<PendingFetch> fetch(const QUrl &url, bool force, qint64 timeoutMs);

    // Stores bytes under key: at once in memory, on disk shortly after. False, and nothing
    // changes, for bytes over the size limit. A file that cannot be written drops the entry.
    bool put(const QString &key, const QByteArray &bytes, const QDateTime &validTill);
    void remove(const QString &key);

    int entryCount();
    QString filePathFor(const QString &key) const;
    // Saves the pending index changes now and waits until every write asked for has landed.
    void flushIndex();

private:
    struct Entry {
        qint64 validTillMs = 0;
        qint64 lastUsedMs = 0;
        std::list<QString>::iterator lru;  // position in m_lru, most recent first
        bool unsaved = false;              // listed in m_unsaved
        QString path;                      // filePathFor(key), once asked for
    };
    struct Job;
    struct Origin {
        std::deque<std::shared_ptr<Job>> queue;
        int active = 0;
    };

    void ensureLoaded();
    void loadIndex();
    void touch(Entry &entry);
    void markUnsaved(const QString &key, Entry &entry);
    void remember(const QString &key, const QByteArray &bytes);
    void store(const QString &key, const QByteArray &bytes, qint64 validTillMs);
    void insertEntry(const QString &key, qint64 validTillMs);
    void removeEntry(const QString &key, bool deleteFile);
    void evict();
    void scheduleSave();
    void saveIndex();
    QString indexPath() const;

    void startQueued(const QString &origin);
    void startJob(const std::shared_ptr<Job> &job);
    void finishJob(std::shared_ptr<Job> job, FetchResult result);  // by value: it leaves the lists
    void onReplyFinished(const std::shared_ptr<Job> &job);
    qint64 validityFromHeaders(QNetworkReply *reply) const;

    const TileDiskCacheSettings m_settings;
    QNetworkAccessManager *const m_network;
    Clock &m_clock;
    std::unique_ptr<TileCacheStore> m_store;
    bool m_loaded = false;
    bool m_closing = false;
    QHash<QString, Entry> m_entries;
    std::list<QString> m_lru;
    QStringList m_unsaved;   // keys whose rows changed since the last save
    QStringList m_removed;   // keys whose rows go with the next save
    bool m_saveAll = false;  // the next save writes the whole index
    QCache<QString, QByteArray> m_memory;  // cost in kB
    // Files on their way to disk, by key, with the number of the write that carries them.
    struct Writing {
        QByteArray bytes;
        quint64 serial = 0;
    };
    QHash<QString, Writing> m_writing;
    quint64 m_writeSerial = 0;
    QHash<QString, Origin> m_origins;
    QList<std::shared_ptr<Job>> m_active;
    std::unique_ptr<ClockTimer> m_saveTimer;
};

}  // namespace qf
