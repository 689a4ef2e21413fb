// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/tiles/tile_disk_cache.h"

#include "core/utils/clock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>

namespace qf {

struct TileDiskCache::Job {
    QString key;
    QUrl url;
    bool force = false;
    bool done = false;
    std::shared_ptr<PendingFetch> pending = PendingFetch::create();
    QPointer<QNetworkReply> reply;
    std::unique_ptr<ClockTimer> timer;
};

TileDiskCache::TileDiskCache(TileDiskCacheSettings settings, QNetworkAccessManager *network, Clock &clock,
                             QObject *parent)
    : QObject(parent), m_settings(std::move(settings)), m_network(network), m_clock(clock)
{
    m_saveTimer = m_clock.createTimer();
    m_saveTimer->setSingleShot(true);
    connect(m_saveTimer.get(), &ClockTimer::timeout, this, &TileDiskCache::saveIndex);
}

TileDiskCache::~TileDiskCache()
{
    FetchResult cancelled;
    cancelled.error = QStringLiteral("cache closed");
    while (!m_active.isEmpty())
        finishJob(m_active.first(), cancelled);
    while (!m_queue.empty())
        finishJob(m_queue.front(), cancelled);
    flushIndex();
}

QString TileDiskCache::indexPath() const
{
    return m_settings.indexFolder + QLatin1Char('/') + m_settings.name + QStringLiteral(".json");
}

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
    QFile file(indexPath());
    bool readable = false;
    if (file.open(QIODevice::ReadOnly)) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
        const QJsonValue entries = doc.object().value(QLatin1String("entries"));
        if (error.error == QJsonParseError::NoError && entries.isArray()) {
            readable = true;
            for (const QJsonValue &v : entries.toArray()) {  // most recently used first
                const QJsonObject o = v.toObject();
                const QString key = o.value(QLatin1String("key")).toString();
                if (key.isEmpty() || m_entries.contains(key))
                    continue;
                Entry e;
                e.validTillMs = static_cast<qint64>(o.value(QLatin1String("validTill")).toDouble());
                e.lastUsedMs = static_cast<qint64>(o.value(QLatin1String("lastUsed")).toDouble());
                e.lru = m_lru.insert(m_lru.end(), key);
                m_entries.insert(key, e);
            }
        }
    }
    if (!readable) {
        qWarning().noquote() << (file.exists() ? QStringLiteral("Tile cache index is corrupt, starting an empty cache:")
                                               : QStringLiteral("Tile cache index is missing, starting an empty cache:"))
                             << indexPath();
        m_entries.clear();
        m_lru.clear();
    }

    // Files that no entry names are left from a lost index or an interrupted write.
    QSet<QString> known;
    known.reserve(m_entries.size());
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        known.insert(QFileInfo(filePathFor(it.key())).fileName());
    QDir folder(m_settings.filesFolder);
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden);
    for (const QString &name : names) {
        if (!known.contains(name))
            folder.remove(name);
    }
    evict();
    if (!readable || m_entries.size() != known.size())
        scheduleSave(true);
}

std::optional<TileDiskCache::File> TileDiskCache::lookup(const QString &key)
{
    ensureLoaded();
    auto it = m_entries.find(key);
    if (it == m_entries.end())
        return std::nullopt;
    File f{filePathFor(key), QDateTime::fromMSecsSinceEpoch(it->validTillMs, Qt::UTC)};
    if (!QFileInfo::exists(f.path)) {
        removeEntry(key, false);
        return std::nullopt;
    }
    touch(*it);
    return f;
}

bool TileDiskCache::isStale(const File &file) const { return file.validTill < m_clock.now(); }

int TileDiskCache::entryCount()
{
    ensureLoaded();
    return static_cast<int>(m_entries.size());
}

void TileDiskCache::touch(Entry &entry)
{
    entry.lastUsedMs = m_clock.nowEpochMs();
    m_lru.splice(m_lru.begin(), m_lru, entry.lru);
    // Use times only steer eviction: losing a few to a crash costs nothing, so save them lazily.
    scheduleSave(false);
}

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
    scheduleSave(true);
    evict();
}

void TileDiskCache::removeEntry(const QString &key, bool deleteFile)
{
    auto it = m_entries.find(key);
    if (it == m_entries.end())
        return;
    m_lru.erase(it->lru);
    m_entries.erase(it);
    if (deleteFile)
        QFile::remove(filePathFor(key));
    scheduleSave(true);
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
        if (m_entries.size() <= m_settings.maxEntries && m_entries.value(key).lastUsedMs >= oldest)
            break;
        removeEntry(QString(key), true);
    }
}

void TileDiskCache::scheduleSave(bool soon)
{
    const qint64 delay = soon ? m_settings.indexSaveDelayMs : 20 * m_settings.indexSaveDelayMs;
    const qint64 due = m_clock.monotonicMs() + delay;
    if (m_saveTimer->isActive() && m_saveDueMs <= due)
        return;
    m_saveDueMs = due;
    m_saveTimer->start(delay);
}

void TileDiskCache::flushIndex()
{
    if (m_saveTimer->isActive()) {
        m_saveTimer->stop();
        saveIndex();
    }
}

void TileDiskCache::saveIndex()
{
    evict();
    QJsonArray entries;
    for (const QString &key : m_lru) {
        const Entry &e = m_entries[key];
        entries.append(QJsonObject{{QStringLiteral("key"), key},
                                   {QStringLiteral("validTill"), static_cast<double>(e.validTillMs)},
                                   {QStringLiteral("lastUsed"), static_cast<double>(e.lastUsedMs)}});
    }
    QDir().mkpath(m_settings.indexFolder);
    QSaveFile out(indexPath());
    if (!out.open(QIODevice::WriteOnly)
        || out.write(QJsonDocument(QJsonObject{{QStringLiteral("version"), 1}, {QStringLiteral("entries"), entries}})
                         .toJson(QJsonDocument::Compact)) < 0
        || !out.commit())
        qWarning().noquote() << "Tile cache index could not be saved:" << indexPath() << out.errorString();
}

bool TileDiskCache::put(const QString &key, const QByteArray &bytes, const QDateTime &validTill)
{
    ensureLoaded();
    QSaveFile out(filePathFor(key));
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        qWarning().noquote() << "Tile cache could not store" << key << out.errorString();
        return false;
    }
    insertEntry(key, validTill.toMSecsSinceEpoch());
    return true;
}

std::shared_ptr<TileDiskCache::PendingFetch> TileDiskCache::fetch(const QUrl &url, bool force, qint64 timeoutMs)
{
    ensureLoaded();
    auto job = std::make_shared<Job>();
    job->key = url.toString(QUrl::FullyEncoded);
    job->url = url;
    job->force = force;
    job->timer = m_clock.createTimer();
    job->timer->setSingleShot(true);
    std::weak_ptr<Job> weak = job;
    connect(job->timer.get(), &ClockTimer::timeout, this, [this, weak] {
        if (auto j = weak.lock()) {
            FetchResult r;
            r.error = QStringLiteral("timed out");
            finishJob(j, r);
        }
    });
    job->timer->start(timeoutMs);
    m_queue.push_back(job);
    auto pending = job->pending;
    startQueued();
    return pending;
}

void TileDiskCache::startQueued()
{
    while (!m_queue.empty() && m_active.size() < m_settings.maxConcurrentDownloads) {
        auto job = m_queue.front();
        m_queue.pop_front();
        startJob(job);
    }
}

void TileDiskCache::startJob(const std::shared_ptr<Job> &job)
{
    m_active.append(job);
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
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    QNetworkReply *reply = m_network->get(request);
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
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, maxBytes](qint64 received, qint64) {
        if (received > maxBytes)
            reply->abort();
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
    const QByteArray bytes = reply->readAll();
    const QString path = filePathFor(job->key);
    QDir().mkpath(m_settings.filesFolder);
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        result.error = QStringLiteral("cannot store the tile: ") + out.errorString();
        finishJob(job, result);
        return;
    }
    const qint64 validTill = validityFromHeaders(reply);
    insertEntry(job->key, validTill);
    result.file = File{path, QDateTime::fromMSecsSinceEpoch(validTill, Qt::UTC)};
    finishJob(job, result);
}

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
    job->done = true;
    job->timer->stop();
    if (QNetworkReply *reply = job->reply) {
        reply->disconnect(this);
        job->reply = nullptr;
        reply->abort();
        reply->deleteLater();
    }
    m_active.removeOne(job);
    for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
        if (*it == job) {
            m_queue.erase(it);
            break;
        }
    }
    startQueued();
    job->pending->resolve(std::move(result));
}

}  // namespace qf
