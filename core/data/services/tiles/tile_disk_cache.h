// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#ifndef Q_MOC_RUN  // moc cannot read the C++20 library headers
#include "core/data/services/tiles/shared_pending.h"
#endif

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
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

struct TileDiskCacheSettings {
    QString name = QStringLiteral("qf_map_tiles_v2");
    QString indexFolder;  // holds "<name>.json"
    QString filesFolder;  // holds the tile files
    qint64 stalePeriodMs = 30LL * 24 * 3600 * 1000;
    int maxEntries = 20000;
    int maxConcurrentDownloads = 10;
    qint64 maxFileBytes = 32LL * 1024 * 1024;
    qint64 defaultValidityMs = 7LL * 24 * 3600 * 1000;  // upstream answers without max-age
    qint64 indexSaveDelayMs = 500;
    // Whether a download may follow a redirect to this URL; none follows without it.
    std::function<bool(const QUrl &)> allowRedirect;
};

// A disk cache of fetched tiles with a JSON index.
//
// Entry life: an upstream URL or a derived-tile key maps to one file, named by a hash of the
// key (never by the key), with a validity end. A download writes a new file and renames it over
// the old one, so a reader that opened the old file reads it whole. Entries not used for the
// stale period go, and beyond the entry limit the least recently used go first. Downloads run
// at most maxConcurrentDownloads at a time; the others wait in order.
//
// The index is loaded on first use, not at construction, so a large index never delays
// whoever creates the cache; a missing or corrupt index starts an empty cache. It is saved
// shortly after each change, through a temporary file renamed into place, so a killed process
// leaves the previous index or the new one.
class TileDiskCache final : public QObject {
    Q_OBJECT
public:
    struct File {
        QString path;
        QDateTime validTill;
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

    // The entry's file, when there is one and its file exists; marks it used.
    std::optional<File> lookup(const QString &key);
    bool isStale(const File &file) const;

    // Fetches url into the cache: a download when there is no fresh entry by the time the
    // download's turn comes, or always when force is set. Gives up after timeoutMs, counted
    // from this call (waiting for a turn included).
    std::shared_ptr<PendingFetch> fetch(const QUrl &url, bool force, qint64 timeoutMs);

    // Stores bytes under key; false when the file cannot be written (nothing changes then).
    bool put(const QString &key, const QByteArray &bytes, const QDateTime &validTill);
    void remove(const QString &key);

    int entryCount();
    QString filePathFor(const QString &key) const;
    void flushIndex();  // saves a pending index change now

private:
    struct Entry {
        qint64 validTillMs = 0;
        qint64 lastUsedMs = 0;
        std::list<QString>::iterator lru;  // position in m_lru, most recent first
    };
    struct Job;

    void ensureLoaded();
    void loadIndex();
    void touch(Entry &entry);
    void insertEntry(const QString &key, qint64 validTillMs);
    void removeEntry(const QString &key, bool deleteFile);
    void evict();
    void scheduleSave(bool soon);
    void saveIndex();
    QString indexPath() const;

    void startQueued();
    void startJob(const std::shared_ptr<Job> &job);
    void finishJob(std::shared_ptr<Job> job, FetchResult result);  // by value: it leaves the lists
    void onReplyFinished(const std::shared_ptr<Job> &job);
    qint64 validityFromHeaders(QNetworkReply *reply) const;

    const TileDiskCacheSettings m_settings;
    QNetworkAccessManager *const m_network;
    Clock &m_clock;
    bool m_loaded = false;
    QHash<QString, Entry> m_entries;
    std::list<QString> m_lru;
    std::deque<std::shared_ptr<Job>> m_queue;
    QList<std::shared_ptr<Job>> m_active;
    std::unique_ptr<ClockTimer> m_saveTimer;
    qint64 m_saveDueMs = 0;
};

}  // namespace qf
