// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/services/tiles/loopback_http_server.h"
#ifndef Q_MOC_RUN  // moc cannot read the C++20 library headers
#include "core/data/services/tiles/productivity_tile_service.h"
#endif
#ifndef Q_MOC_RUN  // moc cannot read the C++20 library headers
#include "core/data/services/tiles/shared_pending.h"
#endif
#include "core/data/services/tiles/tile_disk_cache.h"
#include "core/data/services/tiles/upstream_allow_list.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace qf {

class Clock;

struct TileProxyServerConfig {
    TileDiskCacheSettings cache;  // folders, limits
    UpstreamAllowList allowList;
    // At most 10 s each, so a host that never answers frees its download slots soon.
    qint64 upstreamTimeoutMs = 10000;            // pass-through and derived source tiles
    qint64 productivitySourceTimeoutMs = 10000;  // source tiles of productivity tiles
    qint64 derivedValidityMs = 30LL * 24 * 3600 * 1000;
    qint64 productivityValidityMs = 6LL * 3600 * 1000;
    // A source resolved to an earlier day than asked for is looked up again after this long,
    // and tiles drawn from it are kept no longer.
    qint64 earlierDayRetryMs = 3600LL * 1000;
    Clock *clock = nullptr;  // none: the system clock
};

// The local tile proxy: the HTTP routes, the disk cache bookkeeping and the pending work, all on
// the thread that creates it. Pixel work runs on its own pool.
//
// Pending work, keyed by text, so that concurrent requests share one fetch or one production:
//   inFlightRequests     upstream URL -> fetch into the cache (its size is the in-flight count)
//   inFlightTranscodes   derived-tile cache key -> production of PNG bytes
//   inFlightProductivity "productivity:" + productivity cache key -> rendering
// An entry is registered before any wait, and is removed only by the work that registered it.
class TileProxyServer final : public QObject {
    Q_OBJECT
public:
    explicit TileProxyServer(TileProxyServerConfig config, QObject *parent = nullptr);
    ~TileProxyServer() override;  // ends pending work at once: nothing more is answered

    // Binds 127.0.0.1 on a free port and announces it (portBound), then loads the cache index.
    // On failure announces failed("error: <reason>\n") and returns false.
    bool start();
    quint16 port() const;

    int inFlightCount() const { return static_cast<int>(m_inFlightRequests.size()); }
    int pendingWorkCount() const;  // every map's entries; 0 once all work has ended
    TileDiskCache &cache() { return *m_cache; }

    // Test hook: a server that stops answering, as a hung worker would.
    void setAnswering(bool answering);

Q_SIGNALS:
    void portBound(int port);
    void inFlightCountChanged(int count);
    void failed(const QString &text);

private:
    using PendingFetch = TileDiskCache::PendingFetch;
    struct Produced {
        std::optional<QByteArray> bytes;
        QString failure;  // a producer that failed: the route answers 500
    };
    using Production = SharedPending<Produced>;
    using Producer = std::function<std::optional<QByteArray>(const QByteArray &)>;
    struct UpstreamFile {
        std::optional<TileDiskCache::File> file;
        bool stale = false;
        int httpStatus = 0;
    };

    // The 400 answer for a tile request without a url, with bad z/x/y or with a url whose host
    // is not allowed; none, with upstream set, for a good one.
    struct Upstream {
        QUrl url;
        QString key;  // the cache key: the URL fully encoded
        bool allowed = false;
    };
    const Upstream &upstreamOf(const QString &raw);
    std::optional<HttpResponse> checkUpstreamTile(const HttpRequest &request, Upstream &upstream);
    QCoro::Task<HttpResponse> handleTiles(HttpRequest request);
    QCoro::Task<HttpResponse> handleTerrainDem(HttpRequest request);
    QCoro::Task<HttpResponse> handleProductivity(HttpRequest request);

    // key: the URL fully encoded, when the caller has it already.
    QCoro::Task<UpstreamFile> fetchUpstream(QUrl url, bool announce, qint64 timeoutMs, QString key = {});
    QCoro::Task<std::optional<QByteArray>> sourceTileBytes(QUrl url, bool announce, qint64 timeoutMs);
    void refreshInBackground(const QUrl &url, bool announce);
    std::shared_ptr<PendingFetch> registerFetch(const QString &key, const QUrl &url, bool force, bool announce,
                                                qint64 timeoutMs);
    void removeFetch(const QString &key, const PendingFetch *pending, bool announce);
    void notifyLoadingState();

    QCoro::Task<HttpResponse> serveDerived(QString key, QUrl source, bool announce, Producer produce,
                                           QString noTileText);
    // Joins the production under key, or starts one with start; answers its tile, 404 with
    // noTileText when there is none.
    QCoro::Task<HttpResponse> shareProduction(QHash<QString, std::shared_ptr<Production>> &pending, QString key,
                                              std::function<void(std::shared_ptr<Production>)> start,
                                              QString noTileText);
    QCoro::Task<void> produceDerived(std::shared_ptr<Production> production, QString key, QUrl source,
                                     bool announce, Producer produce);
    struct Tile {
        int z = 0;
        int x = 0;
        int y = 0;
    };
    QCoro::Task<void> produceProductivity(std::shared_ptr<Production> rendering, QString key, QString mode,
                                          ProductivitySources sources, Tile tile);
    // One rendering's sources as asked.
    struct ProductivityRun {
        QString sst;
        QString chl;
        QString agg;
        bool usedEarlierDay = false;
    };
    static QCoro::Task<std::optional<QByteArray>> fetchProductivitySource(QPointer<TileProxyServer> self,
                                                                           std::shared_ptr<bool> alive,
                                                                           std::shared_ptr<ProductivityRun> run,
                                                                           ProductivitySourceRequest request);
    void cancelPendingWork();

    TileProxyServerConfig m_config;
    Clock &m_clock;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    QThreadPool m_pool;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<TileDiskCache> m_cache;
    static constexpr qsizetype kMaxRememberedUpstreams = 4096;
    QHash<QString, Upstream> m_upstreams;  // url text as asked -> parsed, checked, keyed
    std::unique_ptr<ProductivityTileService> m_productivity;  // shares date resolutions across tiles
    std::unique_ptr<LoopbackHttpServer> m_http;
    QHash<QString, std::shared_ptr<PendingFetch>> m_inFlightRequests;
    QHash<QString, std::shared_ptr<Production>> m_inFlightTranscodes;
    QHash<QString, std::shared_ptr<Production>> m_inFlightProductivity;
};

}  // namespace qf
