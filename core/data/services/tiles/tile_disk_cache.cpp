// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/tiles/tile_disk_cache.h"

#include "core/data/services/tiles/tile_cache_store.h"
#include "core/utils/clock.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace qf {

namespace {

// Keeps tiles in files with an in-memory index, and downloads missing or expired ones through a
// queue per origin. A fetch becomes a Job that waits in its origin's queue, moves to m_active when
// a slot is free, and leaves through finishJob, which starts the next one and resolves the
// caller's pending result. Downloads and put both go through store, which hands the file to the
// background store and records the entry at once. The entry table, the LRU list and the lists of
// changed keys must change together, which insertEntry, touch and removeEntry see to. saveIndex
// later passes the changed rows on.
QString originOf(const QUrl &url)
{
    return url.scheme() + QStringLiteral("://") + url.host() + QLatin1Char(':') + QString::number(url.port(-1));
}

}  // namespace

// One fetch, owned by its origin's queue until it starts and by m_active afterwards; started tells
// which list to clean up. Callbacks hold it weakly and done makes finishing a one-time step, so
// late timer or network signals have no effect.
struct TileDiskCache::Job {
    QString key;
    QUrl url;
    QString origin;
    bool force = false;
    bool done = false;
    bool started = false;
    std::shared_ptr<PendingFetch> pending = PendingFetch::create();
    QPointer<QNetworkReply> reply;
    QByteArray body;
    std::unique_ptr<ClockTimer> timer;
};

TileDiskCache::TileDiskCache(TileDiskCacheSettings settings, QNetworkAccessManager *network, Clock &clock,
                             QObject *parent)
    : QObject(parent), m_settings(std::move(settings)), m_network(network), m_clock(clock)
{
    m_store = std::make_unique<TileCacheStore>(indexPath(), m_settings.indexFolder + QLatin1Char('/') + m_settings.name
                                                                 + QStringLiteral(".json"));
    // Costs are counted in units of 1024 bytes, so the default 64 MiB becomes 65536. A negative
    // setting is treated as 0.
    m_memory.setMaxCost(std::max<qint64>(0, m_settings.memoryBytes / 1024));
    m_saveTimer = m_clock.createTimer();
    m_saveTimer->setSingleShot(true);
    connect(m_saveTimer.get(), &ClockTimer::timeout, this, &TileDiskCache::saveIndex);
}

TileDiskCache::~TileDiskCache()
{
    // Must be set before jobs are finished, because finishJob calls startQueued, which would
    // otherwise start waiting downloads during destruction.
    m_closing = true;
    FetchResult cancelled;
    cancelled.error = QStringLiteral("cache closed");
    while (!m_active.isEmpty())
        finishJob(m_active.first(), cancelled);
    // Finishing the last queued job of an origin erases that origin from the map, which
    // invalidates the iterator. The loop therefore starts again from begin() after each step.
    for (auto it = m_origins.begin(); it != m_origins.end(); it = m_origins.begin()) {
        if (it->queue.empty()) {
            m_origins.erase(it);
            continue;
        }
        finishJob(it->queue.front(), cancelled);
    }
    // An index that was not loaded has nothing to save. The save comes before the store is reset,
    // since the store does the writing.
    if (m_loaded)
        saveIndex();
    m_store.reset();  // waits for the writes
}

QString TileDiskCache::indexPath() const
{
    return m_settings.indexFolder + QLatin1Char('/') + m_settings.name + QStringLiteral(".sqlite");
}

// The name is the 64 hex digits of the key's SHA-256, so slashes or great length in a URL have no
// effect on the path, and the same key gives the same file.
QString TileDiskCache::filePathFor(const QString &key) const
{
    const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex();
    return m_settings.filesFolder + QLatin1Char('/') + QString::fromLatin1(hash);
}

void TileDiskCache::ensureLoaded()
{
    if (m_loaded)
        return;
    m_loaded = true;
    loadIndex();
}

void TileDiskCache::loadIndex()
{
    QDir().mkpath(m_settings.filesFolder);
    TileCacheStore::Loaded loaded = m_store->load();
    if (!loaded.emptyBecause.isEmpty())
        qWarning().noquote() << QStringLiteral("Tile cache index is %1, starting an empty cache:").arg(loaded.emptyBecause)
                             << indexPath();
    m_entries.reserve(qsizetype(loaded.rows.size()));
    for (TileCacheStore::Row &row : loaded.rows) {
        // With a repeated key the first row wins, so the LRU list holds a key once.
        if (m_entries.contains(row.key))
            continue;
        Entry e;
        e.validTillMs = row.validTillMs;
        e.lastUsedMs = row.lastUsedMs;
        // Rows are appended in the order load() returns them, and that order becomes the eviction
        // order: the first row counts as most recently used.
        e.lru = m_lru.insert(m_lru.end(), row.key);
        m_entries.insert(row.key, e);
    }
    // An index read whole or taken over is written whole, so the new file matches memory.
    m_saveAll = loaded.tookOverJson || loaded.emptyBecause == QLatin1String("corrupt");

    // Files that no entry names are left from a lost index or an interrupted write. An index
    // that could not be read for now (busy) leaves the files alone.
    if (loaded.emptyBecause != QLatin1String("unreadable")) {
        QSet<QString> known;
        known.reserve(m_entries.size());
        for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
            known.insert(QFileInfo(filePathFor(it.key())).fileName());
        m_store->sweep(m_settings.filesFolder, std::move(known));
    }
    // Entries that aged out while the program was not running go here, along with those beyond the
    // entry limit.
    evict();
    if (m_saveAll)
        scheduleSave();
}

// Looks in memory first, then among the files still being written, then on disk. Expired entries
// are returned too; callers tell them apart with isStale.
std::optional<TileDiskCache::File> TileDiskCache::lookup(const QString &key)
{
    ensureLoaded();
    auto it = m_entries.find(key);
    if (it == m_entries.end())
        return std::nullopt;
    if (it->path.isEmpty())
        it->path = filePathFor(key);  // the hash is worked out once per entry, not per answer
    File f{it->path, QDateTime::fromMSecsSinceEpoch(it->validTillMs, Qt::UTC), std::nullopt};
    if (const QByteArray *kept = m_memory.object(key)) {
        f.bytes = *kept;
    } else if (const auto writing = m_writing.constFind(key); writing != m_writing.constEnd()) {
        // The file on disk may be absent or still hold the previous tile, so the bytes being
        // written are the right answer.
        f.bytes = writing->bytes;
    } else {
        QFile file(f.path);
        if (!file.open(QIODevice::ReadOnly)) {  // removed behind our back
            // The file cannot be opened, so its deletion is not requested; the entry and its index
            // row go.
            removeEntry(key, false);
            return std::nullopt;
        }
        // A larger file is answered by path alone, with bytes left empty.
        if (file.size() <= m_settings.maxMemoryFileBytes) {
            f.bytes = file.readAll();
            remember(key, *f.bytes);
        }
    }
    touch(*it);
    // The flag keeps a key from being listed again on repeated lookups. No save is scheduled, so
    // reading tiles alone does not cause index writes.
    if (!it->unsaved)
        markUnsaved(key, *it);
    return f;
}

void TileDiskCache::remember(const QString &key, const QByteArray &bytes)
{
    // The cost is at least 1, so a 500-byte tile still counts against the limit. When the new
    // bytes are too large to keep, an older copy under the key is removed, or lookup would answer
    // with outdated content.
    if (bytes.size() <= m_settings.maxMemoryFileBytes)
        m_memory.insert(key, new QByteArray(bytes), std::max<qsizetype>(1, bytes.size() / 1024));
    else
        m_memory.remove(key);
}

// The end of validity is inclusive: an entry valid till the current millisecond is still fresh, as
// in startJob.
bool TileDiskCache::isStale(const File &file) const { return file.validTill.toMSecsSinceEpoch() < m_clock.nowEpochMs(); }

int TileDiskCache::entryCount()
{
    ensureLoaded();
    return static_cast<int>(m_entries.size());
}

void TileDiskCache::touch(Entry &entry)
{
    // Use times only steer eviction: they are kept in memory and written with the next save.
    entry.lastUsedMs = m_clock.nowEpochMs();
    // splice relinks the node in place, so entry.lru stays valid and no key is copied.
    m_lru.splice(m_lru.begin(), m_lru, entry.lru);
}

void TileDiskCache::markUnsaved(const QString &key, Entry &entry)
{
    entry.unsaved = true;
    m_unsaved.append(key);
}

// Adds or refreshes an entry. A known key keeps its list node and moves to the front, so evict,
// which works from the back, reaches it last.
void TileDiskCache::insertEntry(const QString &key, qint64 validTillMs)
{
    auto it = m_entries.find(key);
    if (it == m_entries.end()) {
        Entry e;
        e.lru = m_lru.insert(m_lru.begin(), key);
        it = m_entries.insert(key, e);
    }
    it->validTillMs = validTillMs;
    touch(*it);
    if (!it->unsaved)
        markUnsaved(key, *it);
    scheduleSave();
    evict();
}

void TileDiskCache::removeEntry(const QString &key, bool deleteFile)
{
    auto it = m_entries.find(key);
    if (it == m_entries.end())
        return;
    // The list node is found through the entry, so it has to be erased before the entry is.
    m_lru.erase(it->lru);
    m_entries.erase(it);
    m_memory.remove(key);
    // Without its record here, the outcome of a write still under way is ignored when it arrives.
    m_writing.remove(key);
    if (deleteFile)
        m_store->removeFile(filePathFor(key));
    m_removed.append(key);
    scheduleSave();
}

void TileDiskCache::remove(const QString &key)
{
    ensureLoaded();
    removeEntry(key, true);
}

void TileDiskCache::evict()
{
    const qint64 oldest = m_clock.nowEpochMs() - m_settings.stalePeriodMs;
    while (!m_lru.empty()) {
        const QString &key = m_lru.back();
        // The list is ordered by use, so the first entry worth keeping ends the loop. With a limit
        // of 20000 and 20001 entries the oldest goes whatever its age; after that, further ones go
        // only when unused for the stale period.
        if (m_entries.size() <= m_settings.maxEntries && m_entries.value(key).lastUsedMs >= oldest)
            break;
        // The key is copied because the reference points into the list node that removeEntry
        // erases before it has finished with the key.
        removeEntry(QString(key), true);
    }
}

void TileDiskCache::scheduleSave()
{
    // A running timer is not restarted, so a burst of stores is saved once, counted from the first
    // change, and steady traffic cannot postpone the save.
    if (!m_saveTimer->isActive())
        m_saveTimer->start(m_settings.indexSaveDelayMs);
}

void TileDiskCache::flushIndex()
{
    m_saveTimer->stop();
    if (m_loaded)
        saveIndex();
    m_store->waitForWrites();
    // A failed write reported here drops its entry and starts the save timer again.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);  // the writes' outcomes
}

void TileDiskCache::saveIndex()
{
    // Evicting first turns outdated entries into removals in this same save instead of writing
    // their rows once more.
    evict();
    TileCacheStore::IndexChanges changes;
    changes.replaceAll = std::exchange(m_saveAll, false);
    const auto rowOf = [this](const QString &key, const Entry &e) {
        Q_UNUSED(this);
        return TileCacheStore::Row{key, e.validTillMs, e.lastUsedMs};
    };
    if (changes.replaceAll) {
        changes.upserts.reserve(m_entries.size());
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            it->unsaved = false;
            changes.upserts.push_back(rowOf(it.key(), *it));
        }
    } else {
        // A key removed and stored again is in both lists: removals go first in the writer, so
        // the upsert below must win; drop it from the removals instead.
        for (const QString &key : std::as_const(m_unsaved)) {
            auto it = m_entries.find(key);
            // A key stored, removed and stored again is listed twice; the first pass clears the
            // flag, so the second adds no duplicate row.
            if (it == m_entries.end() || !it->unsaved)
                continue;
            it->unsaved = false;
            changes.upserts.push_back(rowOf(key, *it));
        }
        for (const QString &key : std::as_const(m_removed)) {
            if (!m_entries.contains(key))
                changes.removals.append(key);
        }
    }
    m_unsaved.clear();
    m_removed.clear();
    // Eviction above may have started the timer again although its removals are already in this
    // batch; that later save finds no changes and writes nothing.
    if (changes.replaceAll || !changes.upserts.empty() || !changes.removals.isEmpty())
        m_store->saveIndex(std::move(changes));
}

bool TileDiskCache::put(const QString &key, const QByteArray &bytes, const QDateTime &validTill)
{
    ensureLoaded();
    if (bytes.size() > m_settings.maxFileBytes) {
        qWarning().noquote() << "Tile cache refuses to store" << key << "of" << bytes.size() << "bytes";
        return false;
    }
    store(key, bytes, validTill.toMSecsSinceEpoch());
    return true;
}

void TileDiskCache::store(const QString &key, const QByteArray &bytes, qint64 validTillMs)
{
    const quint64 serial = ++m_writeSerial;
    // Registered before the write is handed over, so lookup can answer at once and the callback
    // finds its serial.
    m_writing.insert(key, Writing{bytes, serial});
    QPointer<TileDiskCache> self(this);
    m_store->writeFile(filePathFor(key), bytes, this, [self, key, serial](bool ok, const QString &error) {
        const auto it = self->m_writing.find(key);
        // Two quick stores of one key may carry serials 7 and 8. The outcome of 7 then finds 8 and
        // is dropped, so the newer bytes stay available until their own write has ended.
        if (it == self->m_writing.end() || it->serial != serial)
            return;  // replaced or removed since
        self->m_writing.erase(it);
        if (!ok) {
            qWarning().noquote() << "Tile cache could not store" << key << error;
            self->removeEntry(key, false);
        }
    });
    insertEntry(key, validTillMs);
    remember(key, bytes);
}

std::shared_ptr<TileDiskCache::PendingFetch> TileDiskCache::fetch(const QUrl &url, bool force, qint64 timeoutMs)
{
    ensureLoaded();
    auto job = std::make_shared<Job>();
    job->key = url.toString(QUrl::FullyEncoded);
    job->url = url;
    job->origin = originOf(url);
    job->force = force;
    job->timer = m_clock.createTimer();
    job->timer->setSingleShot(true);
    // The job owns the timer and the timer owns this callback; a strong pointer here would keep
    // the job alive in a cycle.
    std::weak_ptr<Job> weak = job;
    connect(job->timer.get(), &ClockTimer::timeout, this, [this, weak] {
        if (auto j = weak.lock()) {
            FetchResult r;
            r.error = QStringLiteral("timed out");
            finishJob(j, r);
        }
    });
    job->timer->start(timeoutMs);
    m_origins[job->origin].queue.push_back(job);
    auto pending = job->pending;
    // A fresh entry can finish the job inside this call, so the returned pending result may
    // already be resolved.
    startQueued(job->origin);
    return pending;
}

void TileDiskCache::startQueued(const QString &origin)
{
    auto it = m_origins.find(origin);
    if (it == m_origins.end())
        return;
    // With 10 slots and 12 fetches, ten start and two wait; each finished job calls this method
    // again and lets the next one in, in order of arrival.
    while (!m_closing && !it->queue.empty() && it->active < m_settings.maxDownloadsPerOrigin) {
        auto job = it->queue.front();
        it->queue.pop_front();
        // Counted before startJob, because a job answered from the cache finishes inside it and
        // takes the count down again.
        ++it->active;
        job->started = true;
        startJob(job);
        it = m_origins.find(origin);  // a job that finishes at once may have changed the map
        if (it == m_origins.end())
            return;
    }
    if (it->queue.empty() && it->active == 0)
        m_origins.erase(it);
}

void TileDiskCache::startJob(const std::shared_ptr<Job> &job)
{
    m_active.append(job);
    // Freshness is checked when the job's turn comes, so a fetch queued behind another for the
    // same URL uses what that one stored. If the file has gone, lookup gives none and the download
    // goes ahead.
    if (!job->force) {
        auto it = m_entries.find(job->key);
        if (it != m_entries.end() && it->validTillMs >= m_clock.nowEpochMs()) {
            if (auto file = lookup(job->key)) {
                finishJob(job, FetchResult{file, 0, {}});
                return;
            }
        }
    }
    QNetworkRequest request(job->url);
    // Under this policy a redirect waits for redirectAllowed, which the handler below emits for
    // accepted targets; otherwise it aborts the reply.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    QNetworkReply *reply = m_network->get(request);
    // The reply holds at most this much before we take it, so a huge body never piles up there.
    reply->setReadBufferSize(256 * 1024);
    job->reply = reply;
    std::weak_ptr<Job> weak = job;
    const auto allowRedirect = m_settings.allowRedirect;
    connect(reply, &QNetworkReply::redirected, reply, [reply, allowRedirect](const QUrl &target) {
        if (allowRedirect && allowRedirect(target))
            Q_EMIT reply->redirectAllowed();
        else
            reply->abort();
    });
    const qint64 maxBytes = m_settings.maxFileBytes;
    const auto tooLarge = [this, weak] {
        if (auto j = weak.lock()) {
            FetchResult r;
            r.error = QStringLiteral("tile larger than %1 bytes").arg(m_settings.maxFileBytes);
            finishJob(j, r);
        }
    };
    connect(reply, &QNetworkReply::metaDataChanged, this, [reply, maxBytes, tooLarge] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        // Refuses early when the length is announced. Without a length, the count in the readyRead
        // handler applies the limit.
        if (length.isValid() && length.toLongLong() > maxBytes)
            tooLarge();
    });
    connect(reply, &QNetworkReply::readyRead, this, [reply, weak, maxBytes, tooLarge] {
        auto j = weak.lock();
        if (!j || j->done)
            return;
        // Reads at most one byte beyond the limit, which is enough to tell a body of exactly
        // maxBytes from one that is too large.
        j->body += reply->read(maxBytes + 1 - j->body.size());
        if (j->body.size() > maxBytes)
            tooLarge();
    });
    connect(reply, &QNetworkReply::finished, this, [this, weak] {
        if (auto j = weak.lock())
            onReplyFinished(j);
    });
}

void TileDiskCache::onReplyFinished(const std::shared_ptr<Job> &job)
{
    QNetworkReply *reply = job->reply;
    if (!reply || job->done)
        return;
    FetchResult result;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299) {
        result.httpStatus = status;
        result.error = status ? QStringLiteral("HTTP status %1").arg(status) : reply->errorString();
        finishJob(job, result);
        return;
    }
    QByteArray bytes = std::exchange(job->body, {});
    // Takes what arrived after the last readyRead, again up to one byte over the limit; bytes
    // still waiting in the reply also mean it is too large.
    bytes += reply->read(m_settings.maxFileBytes + 1 - bytes.size());
    if (bytes.size() > m_settings.maxFileBytes || reply->bytesAvailable() > 0) {
        result.error = QStringLiteral("tile larger than %1 bytes").arg(m_settings.maxFileBytes);
        finishJob(job, result);
        return;
    }
    const qint64 validTill = validityFromHeaders(reply);
    store(job->key, bytes, validTill);
    // The bytes go into the result whatever their size, because the file may not have been written
    // yet.
    result.file = File{filePathFor(job->key), QDateTime::fromMSecsSinceEpoch(validTill, Qt::UTC), bytes};
    finishJob(job, result);
}

// no-cache and no-store win over max-age and make the entry expire as of now, though it is still
// stored. "max-age=3600" gives now + 3600000 ms, and an answer with none of these gets the default
// period.
qint64 TileDiskCache::validityFromHeaders(QNetworkReply *reply) const
{
    const qint64 now = m_clock.nowEpochMs();
    const QString cacheControl = QString::fromLatin1(reply->rawHeader("Cache-Control")).toLower();
    if (cacheControl.contains(QLatin1String("no-cache")) || cacheControl.contains(QLatin1String("no-store")))
        return now;
    static const QRegularExpression maxAge(QStringLiteral("max-age\\s*=\\s*(\\d+)"));
    const auto m = maxAge.match(cacheControl);
    if (m.hasMatch())
        return now + m.captured(1).toLongLong() * 1000;
    return now + m_settings.defaultValidityMs;
}

void TileDiskCache::finishJob(std::shared_ptr<Job> job, FetchResult result)
{
    if (job->done)
        return;
    // Set before the reply is aborted, so signals raised on the way cannot finish the job a second
    // time.
    job->done = true;
    job->timer->stop();
    if (QNetworkReply *reply = job->reply) {
        // Disconnected before abort(), which makes the reply emit finished and would otherwise
        // lead back into onReplyFinished.
        reply->disconnect(this);
        job->reply = nullptr;
        reply->abort();
        reply->deleteLater();
    }
    auto origin = m_origins.find(job->origin);
    // A started job gives back its slot; a waiting one, for example after a timeout, is taken out
    // of the queue and held no slot.
    if (job->started) {
        m_active.removeOne(job);
        if (origin != m_origins.end())
            --origin->active;
    } else if (origin != m_origins.end()) {
        auto &queue = origin->queue;
        queue.erase(std::remove(queue.begin(), queue.end(), job), queue.end());
    }
    startQueued(job->origin);
    // Resolved last, so whoever is waiting meets job lists and slots that are already up to date.
    job->pending->resolve(std::move(result));
}

}  // namespace qf
