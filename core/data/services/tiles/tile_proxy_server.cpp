// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/tiles/tile_proxy_server.h"

#include "core/data/models/fish_base_data.h"
#include "core/data/services/tiles/productivity_tile_service.h"
#include "core/data/services/tiles/terrain_dem_tile_service.h"
#include "core/data/services/tiles/tile_registries.h"
#include "core/utils/clock.h"
#include "core/utils/co_return_copy.h"
#include "core/utils/number_text.h"
#include "core/utils/query_decode.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QPointer>

#include <cmath>
#include <stdexcept>

namespace qf {

namespace {

// Answers map tile requests over local HTTP, from a disk cache where it can and from upstream
// hosts otherwise. A request is checked, turned into a cache key and looked up; on a miss it joins
// the work already pending under that key or starts it. Plain tiles go through fetchUpstream,
// transcoded, colorized and terrain tiles add a Producer run on the pool, and productivity tiles
// are drawn from several sources by one shared renderer. Pool work posts its result back to the
// server's thread, which owns the cache and the pending maps. Coroutines keep a copy of m_alive
// and check it after a wait before touching the server.
const QString kMissingUrl = QStringLiteral("Bad Request: Missing URL parameter");
const QString kInvalidCoords = QStringLiteral("Bad Request: invalid tile coords");
const QString kHostNotAllowed = QStringLiteral("Bad Request: upstream host not allowed");

// Digits only, no sign: the chart never sends anything else and anything else is an error.
std::optional<int> parseCoordinate(const QString &text)
{
    // Nine digits give at most 999999999, which fits an int, so toInt below cannot overflow.
    // Leading zeros pass: "007" is 7.
    if (text.isEmpty() || text.size() > 9)
        return std::nullopt;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    return text.toInt();
}

// 0 <= z <= 24 and 0 <= x, y < 2^z.
template <typename Tile>
std::optional<Tile> parseTileCoords(const QString &z, const QString &x, const QString &y)
{
    // Tile is a template parameter because the server's own Tile is a private nested type that a
    // free function cannot name. Negative numbers need no check here, since parseCoordinate
    // refuses a sign.
    const auto zz = parseCoordinate(z);
    const auto xx = parseCoordinate(x);
    const auto yy = parseCoordinate(y);
    if (!zz || !xx || !yy || *zz > 24)
        return std::nullopt;
    // At z = 3 the size is 8, so x = 7 passes and x = 8 is refused; at z = 0 only 0/0/0 is left.
    const qint64 size = qint64(1) << *zz;
    if (*xx >= size || *yy >= size)
        return std::nullopt;
    return Tile{*zz, *xx, *yy};
}

QByteArray contentTypeFor(const QString &ext)
{
    const QString e = ext.toLower();
    if (e == QLatin1String("pbf") || e == QLatin1String("mvt"))
        return "application/x-protobuf";
    if (e == QLatin1String("png"))
        return "image/png";
    if (e == QLatin1String("jpg") || e == QLatin1String("jpeg"))
        return "image/jpeg";
    return "application/octet-stream";
}

// Built once: every answer shares these lists instead of building its own.
HttpResponse::Headers upstreamHeaders(const QString &ext, bool stale)
{
    static const auto make = [](const char *type, bool old) {
        return HttpResponse::Headers{{"content-type", type},
                                     {"Access-Control-Allow-Origin", "*"},
                                     {"Cache-Control", old ? "max-age=1" : "max-age=60"}};
    };
    // Indexed by stale: false picks the first entry and true the second. A stale tile gets
    // max-age=1, so the client soon asks again and can pick up the file that the background
    // refresh brings in.
    static const HttpResponse::Headers png[2] = {make("image/png", false), make("image/png", true)};
    static const HttpResponse::Headers pbf[2] = {make("application/x-protobuf", false), make("application/x-protobuf", true)};
    if (ext == QLatin1String("png"))
        return png[stale];
    if (ext == QLatin1String("pbf"))
        return pbf[stale];
    // Any other extension, including an upper-case "PNG", takes a copy of the png list and
    // replaces its first entry, which must therefore stay the content type. The shared lists are
    // left as they were.
    HttpResponse::Headers headers = png[stale];
    headers[0].second = contentTypeFor(ext);
    return headers;
}

HttpResponse::Headers derivedHeaders()
{
    static const HttpResponse::Headers headers{
        {"content-type", "image/png"}, {"Access-Control-Allow-Origin", "*"}, {"Cache-Control", "max-age=300"}};
    return headers;
}

HttpResponse derivedBytes(const QByteArray &bytes)
{
    HttpResponse r;
    r.headers = derivedHeaders();
    r.body = bytes;
    return r;
}

// A cached file: from memory when the cache holds it there, else streamed from its file.
HttpResponse cachedFile(const TileDiskCache::File &file, HttpResponse::Headers headers)
{
    // No bytes in memory means that the answer carries only the path, and the body is read from
    // the file.
    if (!file.bytes)
        return HttpResponse::file(file.path, std::move(headers));
    HttpResponse r;
    r.headers = std::move(headers);
    r.body = *file.bytes;
    return r;
}

// The answer for a plain tile whose upstream fetch failed. Retry-After is in seconds.
HttpResponse serviceUnavailable()
{
    HttpResponse r = HttpResponse::text(503, QStringLiteral("Service Unavailable: upstream tile fetch failed"));
    r.headers.append(qMakePair(QByteArray("Retry-After"), QByteArray("5")));
    return r;
}

HttpResponse badRequest(const QString &text) { return HttpResponse::text(400, text); }

std::optional<double> parseReal(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    bool ok = false;
    const double v = text->trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// Replaces every occurrence of each placeholder: "a/__Z__/__X__/__Y__.png" with 5, 10, 12 becomes
// "a/5/10/12.png". Text without placeholders comes back unchanged.
QString fillTemplate(QString tileTemplate, int z, int x, int y)
{
    return tileTemplate.replace(QLatin1String("__Z__"), QString::number(z))
        .replace(QLatin1String("__X__"), QString::number(x))
        .replace(QLatin1String("__Y__"), QString::number(y));
}

// Erases the entry only while it still holds this very object. Several waiters on one production
// each call this: the first erases it, and a later one must not remove a newer production that has
// since taken the same key.
template <typename Map, typename Pending>
void removeIfSame(Map &map, const QString &key, const Pending *pending)
{
    auto it = map.find(key);
    if (it != map.end() && it.value().get() == pending)
        map.erase(it);
}

}  // namespace

// The initializers read m_config, not the moved-from parameter, which relies on m_config being
// declared before m_clock. A clock passed in the config is held by reference, so it must outlive
// the server.
TileProxyServer::TileProxyServer(TileProxyServerConfig config, QObject *parent)
    : QObject(parent),
      m_config(std::move(config)),
      m_clock(m_config.clock ? *m_config.clock : Clock::system()),
      m_network(std::make_unique<QNetworkAccessManager>())
{
    // Half the ideal thread count, but at least two: 8 gives 4, while 2 or 1 gives 2.
    m_pool.setMaxThreadCount(std::max(2, QThread::idealThreadCount() / 2));
    auto allowList = m_config.allowList;
    // Set before the cache is built, because the cache receives these settings in its constructor.
    // The lambda holds its own copy of the allow list, so it does not depend on the server's
    // lifetime.
    m_config.cache.allowRedirect = [allowList](const QUrl &url) { return allowList.allows(url); };
    m_cache = std::make_unique<TileDiskCache>(m_config.cache, m_network.get(), m_clock);
    Clock *clock = &m_clock;
    m_productivity = std::make_unique<ProductivityTileService>([clock] { return clock->monotonicMs(); },
                                                               m_config.earlierDayRetryMs);
}

// The order matters. The flag goes down first, so that whatever resumes below leaves the members
// alone; then the routes go, since they capture this; then the waiters are released. The pool is
// waited for before the cache and the object itself go, because a running worker still posts its
// result to this object.
TileProxyServer::~TileProxyServer()
{
    *m_alive = false;
    m_http.reset();
    cancelPendingWork();
    m_pool.waitForDone();
    m_cache.reset();
}

void TileProxyServer::cancelPendingWork()
{
    // Waiters resume, find the server gone and end: no coroutine stays suspended forever.
    const auto fetches = m_inFlightRequests.values();
    // The values are copied and the map is emptied before anything is resolved, so no resumed code
    // can change a map while it is being walked. m_alive must already be false here, or the fetch
    // callbacks would go on to removeFetch.
    m_inFlightRequests.clear();
    for (const auto &p : fetches)
        p->resolve(TileDiskCache::FetchResult{std::nullopt, 0, QStringLiteral("server stopped")});
    QList<std::shared_ptr<Production>> productions = m_inFlightTranscodes.values();
    productions += m_inFlightProductivity.values();
    m_inFlightTranscodes.clear();
    m_inFlightProductivity.clear();
    for (const auto &p : productions)
        p->resolve(Produced{std::nullopt, QStringLiteral("server stopped")});
}

// Creates the folders, registers the routes, listens, announces the port and then queues the
// loading of the index. A failure at the folders leaves no HTTP server; a failure to listen drops
// the one just made, so port() gives 0 in both cases on a first start.
bool TileProxyServer::start()
{
    if (!QDir().mkpath(m_config.cache.filesFolder) || !QDir().mkpath(m_config.cache.indexFolder)) {
        Q_EMIT failed(QStringLiteral("error: cannot create the tile cache folders %1, %2\n")
                          .arg(m_config.cache.filesFolder, m_config.cache.indexFolder));
        return false;
    }
    m_http = std::make_unique<LoopbackHttpServer>();
    m_http->route(QStringLiteral("/health"), [](HttpRequest) -> QCoro::Task<HttpResponse> {
        co_return HttpResponse::text(200, QStringLiteral("OK"));
    });
    // The placeholders reach the handlers by position: params[0] to params[2] are z, x and y, and
    // params[3] is the extension on the routes that have one.
    m_http->route(QStringLiteral("/tiles/<z>/<x>/<y>.<ext>"),
                  [this](HttpRequest r) { return handleTiles(std::move(r)); });
    m_http->route(QStringLiteral("/terrain-dem/<z>/<x>/<y>.png"),
                  [this](HttpRequest r) { return handleTerrainDem(std::move(r)); });
    m_http->route(QStringLiteral("/productivity/<z>/<x>/<y>.<ext>"),
                  [this](HttpRequest r) { return handleProductivity(std::move(r)); });
    if (!m_http->listen()) {
        Q_EMIT failed(QStringLiteral("error: cannot listen on 127.0.0.1: %1\n").arg(m_http->errorString()));
        m_http.reset();
        return false;
    }
    Q_EMIT portBound(m_http->port());
    // The index loads after the port is out, so that a full cache never delays the start.
    QPointer<TileProxyServer> self(this);
    // Queued, so it runs from the event loop after start() has returned. Qt drops a queued call
    // whose context object has been destroyed, so self is still set whenever this runs.
    QMetaObject::invokeMethod(
        this, [self] { self->m_cache->entryCount(); }, Qt::QueuedConnection);
    return true;
}

quint16 TileProxyServer::port() const { return m_http ? m_http->port() : 0; }

int TileProxyServer::pendingWorkCount() const
{
    return static_cast<int>(m_inFlightRequests.size() + m_inFlightTranscodes.size() + m_inFlightProductivity.size());
}

// Has no effect before start() has succeeded, and the wish is not remembered for a server started
// later.
void TileProxyServer::setAnswering(bool answering)
{
    if (m_http)
        m_http->setAnswering(answering);
}

// Reports upstream fetches only; derived and productivity productions are not part of this count.
void TileProxyServer::notifyLoadingState() { Q_EMIT inFlightCountChanged(inFlightCount()); }

// Starts a fetch and lists it under key until it ends. Callers look for a pending entry first,
// since the insert would replace one. The callback compares by raw pointer, which never
// dereferences the fetch and so does not need to own it.
std::shared_ptr<TileProxyServer::PendingFetch> TileProxyServer::registerFetch(const QString &key, const QUrl &url,
                                                                             bool force, bool announce,
                                                                             qint64 timeoutMs)
{
    auto pending = m_cache->fetch(url, force, timeoutMs);
    // Listed before the callback is attached, so that the entry is there to be removed whenever
    // the callback runs.
    m_inFlightRequests.insert(key, pending);
    const auto alive = m_alive;
    const PendingFetch *raw = pending.get();
    pending->then([this, alive, key, raw, announce](const TileDiskCache::FetchResult &) {
        if (*alive)
            removeFetch(key, raw, announce);
    });
    // A fetch that is already done has nothing to announce as loading.
    if (announce && !pending->isDone())
        notifyLoadingState();
    return pending;
}

// May be called twice for one fetch, by its callback and by a waiter that saw it fail. The second
// call finds no entry, or another fetch under the key, and returns without a second signal.
void TileProxyServer::removeFetch(const QString &key, const PendingFetch *pending, bool announce)
{
    auto it = m_inFlightRequests.find(key);
    if (it == m_inFlightRequests.end() || it.value().get() != pending)
        return;
    m_inFlightRequests.erase(it);
    // The last fetch to end always announces 0, even one that does not announce itself:
    // otherwise the loading indicator would wait for a count that never comes.
    if (announce || m_inFlightRequests.isEmpty())
        notifyLoadingState();
}

// Gives a cached file at once, even a stale one, and otherwise waits for the fetch shared under
// key. A given key must equal the fully encoded URL, because refreshInBackground builds its key
// from the URL and would otherwise list the same tile under another name. Without a file,
// httpStatus tells the caller how the fetch ended.
QCoro::Task<TileProxyServer::UpstreamFile> TileProxyServer::fetchUpstream(QUrl url, bool announce, qint64 timeoutMs,
                                                                           QString key)
{
    if (key.isEmpty())
        key = url.toString(QUrl::FullyEncoded);
    const auto cached = m_cache->lookup(key);
    if (cached) {
        const bool stale = m_cache->isStale(*cached);
        // The caller is not held up: it gets the old file now, and a later request gets the new
        // one.
        if (stale)
            refreshInBackground(url, announce);
        co_return UpstreamFile{cached, stale, 0};
    }
    auto pending = m_inFlightRequests.value(key);
    if (!pending)
        pending = registerFetch(key, url, false, announce, timeoutMs);
    // A copy of the shared flag, held in the coroutine frame, can still be read after the server
    // is gone; m_alive itself could not.
    const auto alive = m_alive;
    const TileDiskCache::FetchResult result = co_await awaitShared(pending);
    if (!*alive)
        co_return UpstreamFile{};
    if (!result.file) {
        removeFetch(key, pending.get(), announce);
        co_return UpstreamFile{std::nullopt, false, result.httpStatus};
    }
    co_return UpstreamFile{result.file, false, 0};
}

// Does nothing while a fetch for the same URL is pending, so many requests for one stale tile
// cause a single download. The fetch is forced because the cache still holds a file under this
// key.
void TileProxyServer::refreshInBackground(const QUrl &url, bool announce)
{
    const QString key = url.toString(QUrl::FullyEncoded);
    if (m_inFlightRequests.contains(key))
        return;
    // A failed refresh leaves the cached file as it was.
    registerFetch(key, url, true, announce, m_config.upstreamTimeoutMs);
}

// Gives the bytes of an upstream tile from memory or from its file. A stopped server, a failed
// fetch and a file that cannot be opened all end as none, so callers cannot tell them apart.
QCoro::Task<std::optional<QByteArray>> TileProxyServer::sourceTileBytes(QUrl url, bool announce, qint64 timeoutMs)
{
    const auto alive = m_alive;
    const UpstreamFile upstream = co_await fetchUpstream(std::move(url), announce, timeoutMs);
    if (!*alive || !upstream.file)
        co_return std::nullopt;
    if (upstream.file->bytes)
        co_return copyOf(*upstream.file->bytes);
    QFile file(upstream.file->path);
    if (!file.open(QIODevice::ReadOnly))
        co_return std::nullopt;
    co_return file.readAll();
}

// The reference points into m_upstreams and holds only until the next call, which may insert or
// clear; checkUpstreamTile copies the entry at once. The verdict of the allow list is remembered
// along with the parsed URL.
const TileProxyServer::Upstream &TileProxyServer::upstreamOf(const QString &raw)
{
    // The chart asks for the same tiles over and over: parse each url text once.
    if (const auto it = m_upstreams.constFind(raw); it != m_upstreams.constEnd())
        return *it;
    // At the limit the whole map is dropped instead of choosing entries to evict. That costs only
    // parsing the texts again.
    if (m_upstreams.size() >= kMaxRememberedUpstreams)
        m_upstreams.clear();
    Upstream parsed;
    parsed.url = QUrl(raw);
    parsed.allowed = m_config.allowList.allows(parsed.url);
    parsed.key = parsed.url.toString(QUrl::FullyEncoded);
    return *m_upstreams.insert(raw, std::move(parsed));
}

std::optional<HttpResponse> TileProxyServer::checkUpstreamTile(const HttpRequest &request, Upstream &upstream)
{
    const auto url = queryValue(request.query, u"url");
    if (!url || url->isEmpty())
        return badRequest(kMissingUrl);
    // The numbers are checked for range only; the tile to fetch is the one that url names.
    if (!parseTileCoords<Tile>(request.params[0], request.params[1], request.params[2]))
        return badRequest(kInvalidCoords);
    upstream = upstreamOf(*url);
    if (!upstream.allowed)
        return badRequest(kHostNotAllowed);
    return std::nullopt;
}

QCoro::Task<HttpResponse> TileProxyServer::handleTiles(HttpRequest request)
{
    // References into request and parsed stay valid across the waits below, because both live in
    // the coroutine frame.
    const QString &ext = request.params[3];
    Upstream parsed;
    const std::optional<HttpResponse> refused = checkUpstreamTile(request, parsed);
    if (refused)
        co_return *refused;
    // Tiles at zoom 0 do not announce their own fetch as loading.
    const bool announce = request.params[0] != QLatin1String("0");
    const QUrl &upstream = parsed.url;
    const QString &upstreamKey = parsed.key;

    // An unknown decoder or colorizer is refused, not ignored. A known decoder wins over a
    // colorizer, and a colorizer without two usable mask bounds falls through to the plain tile.
    const auto decode = queryValue(request.query, u"decode");
    const TileDecoder *decoder = decode ? kTileDecoders.find(*decode) : nullptr;
    if (decode && !decoder)
        co_return badRequest(QStringLiteral("Bad Request: unknown decoder \"%1\"").arg(*decode));
    const auto colorize = queryValue(request.query, u"colorize");
    const TileColorizer *colorizer = colorize ? kTileColorizers.find(*colorize) : nullptr;
    if (colorize && !colorizer)
        co_return badRequest(QStringLiteral("Bad Request: unknown colorizer \"%1\"").arg(*colorize));
    const auto maskMin = parseReal(queryValue(request.query, u"maskMin"));
    const auto maskMax = parseReal(queryValue(request.query, u"maskMax"));

    // Each production is set up in named values: g++ 12 destroys temporaries inside a
    // co_await expression twice.
    QString key;
    // Left empty for a plain tile, which is what the test further down relies on. A producer runs
    // on a pool thread, so it captures only the decoder, or the colorizer and its bounds, and
    // nothing of the server.
    Producer produce;
    QString noTileText;
    if (decoder) {
        // The version is part of the key, so a raised version misses the tiles made by the old
        // one. All arguments are filled in one pass, so a "%2F" inside the encoded URL is not
        // taken for a placeholder.
        key = QStringLiteral("transcode://%1/v%2::%3").arg(decoder->id(), QString::number(decoder->version()), upstreamKey);
        produce = [decoder](const QByteArray &png) { return decoder->transcode(png); };
        noTileText = QStringLiteral("No transcoded tile available");
    } else if (colorizer && maskMin && maskMax) {
        // The bounds are written from the parsed numbers, not from the query text, so "1" and
        // "1.0" share one cached tile.
        key = QStringLiteral("colorize://%1/v%2/%3/%4::%5")
                  .arg(colorizer->id(), QString::number(colorizer->version()), formatNumber(*maskMin),
                       formatNumber(*maskMax), upstreamKey);
        produce = [colorizer, lo = *maskMin, hi = *maskMax](const QByteArray &png) {
            return colorizer->colorize(png, lo, hi);
        };
        noTileText = QStringLiteral("No colorized tile available");
    }
    if (produce)
        co_return co_await serveDerived(key, upstream, announce, std::move(produce), noTileText);

    const auto alive = m_alive;
    const UpstreamFile file = co_await fetchUpstream(upstream, announce, m_config.upstreamTimeoutMs, upstreamKey);
    if (!*alive)
        co_return HttpResponse{};
    if (!file.file) {
        // A missing vector tile is answered as an empty one, 204. Any other failure, including a
        // 404 for another extension, is answered 503 with a time to retry.
        if (file.httpStatus == 404 && ext == QLatin1String("pbf"))
            co_return HttpResponse::text(204, QString());
        co_return serviceUnavailable();
    }
    co_return cachedFile(*file.file, upstreamHeaders(ext, file.stale));
}

QCoro::Task<HttpResponse> TileProxyServer::handleTerrainDem(HttpRequest request)
{
    Upstream parsed;
    const std::optional<HttpResponse> refused = checkUpstreamTile(request, parsed);
    if (refused)
        co_return *refused;
    const bool announce = request.params[0] != QLatin1String("0");
    const QUrl upstream = parsed.url;
    // serveDerived answers a cached tile whatever its age, so a change in the rendering needs a
    // new version here, or tiles already cached keep being served.
    const QString key = QStringLiteral("terrain-dem://v1::") + parsed.key;
    Producer produce = &TerrainDemTileService::renderTile;
    const QString noTileText = QStringLiteral("No terrain DEM tile available");
    co_return co_await serveDerived(key, upstream, announce, std::move(produce), noTileText);
}

// Answers from the cache, or has produceDerived make the tile once for all who ask for it
// meanwhile. key names the derived tile, while source is the upstream tile it is made from.
QCoro::Task<HttpResponse> TileProxyServer::serveDerived(QString key, QUrl source, bool announce, Producer produce,
                                                        QString noTileText)
{
    // Derived tiles depend only on their source bytes, so a cached one is answered whatever its age.
    const auto cached = m_cache->lookup(key);
    if (cached)
        co_return cachedFile(*cached, derivedHeaders());
    std::function<void(std::shared_ptr<Production>)> start =
        [this, key, source, announce, produce = std::move(produce)](std::shared_ptr<Production> production) mutable {
            // A QCoro task starts at once and runs on after its Task object is dropped. Its result
            // comes through production->resolve, and its parameters are values, so nothing refers
            // back to this closure. produce is moved out, so start works only once, which is all
            // shareProduction asks of it.
            auto task = produceDerived(std::move(production), key, source, announce, std::move(produce));
            Q_UNUSED(task);
        };
    co_return co_await shareProduction(m_inFlightTranscodes, key, std::move(start), noTileText);
}

QCoro::Task<HttpResponse> TileProxyServer::shareProduction(QHash<QString, std::shared_ptr<Production>> &pending,
                                                           QString key,
                                                           std::function<void(std::shared_ptr<Production>)> start,
                                                           QString noTileText)
{
    auto production = pending.value(key);
    if (!production) {
        production = Production::create();
        // Registered before start runs, so that a request arriving while the work waits finds it
        // and joins.
        pending.insert(key, production);
        start(production);
    }
    const auto alive = m_alive;
    const Produced produced = co_await awaitShared(production);
    if (!*alive)
        co_return HttpResponse{};  // the map went with the server
    removeIfSame(pending, key, production.get());
    // Failure is tested before bytes, so a tile that was made but could not be stored still counts
    // as failed. Every waiter throws its own exception.
    if (!produced.failure.isEmpty())
        throw std::runtime_error(produced.failure.toStdString());
    if (!produced.bytes)
        co_return HttpResponse::text(404, noTileText);
    co_return derivedBytes(*produced.bytes);
}

// Fetches the source on the server's thread, runs the producer on the pool, then stores and
// resolves back on the server's thread. Without source bytes it resolves an empty result, which
// shareProduction answers with 404.
QCoro::Task<void> TileProxyServer::produceDerived(std::shared_ptr<Production> production, QString key, QUrl source,
                                                  bool announce, Producer produce)
{
    const auto alive = m_alive;
    const std::optional<QByteArray> bytes = co_await sourceTileBytes(source, announce, m_config.upstreamTimeoutMs);
    if (!*alive)
        co_return;  // the production was ended with the server
    if (!bytes) {
        production->resolve(Produced{});
        co_return;
    }
    QPointer<TileProxyServer> self(this);
    // Read here, so that the worker never touches the clock or the config. The default validity is
    // 2592000000 ms, 30 days, which needs 64 bits.
    const qint64 validTill = m_clock.nowEpochMs() + m_config.derivedValidityMs;
    m_pool.start([self, production, key, input = *bytes, produce = std::move(produce), validTill] {
        Produced produced;
        // No exception may leave a pool task. It is turned into text, which travels with the
        // result and is thrown again for the waiting requests.
        try {
            produced.bytes = produce(input);
        } catch (const std::exception &e) {
            produced.failure = QString::fromUtf8(e.what());
        } catch (...) {
            produced.failure = QStringLiteral("tile production failed");
        }
        // The cache and the production belong to the server's thread, so the worker only queues
        // this call.
        QMetaObject::invokeMethod(
            self.data(),
            [self, production, key, produced, validTill]() mutable {
                // Returning without resolving leaves no waiter behind: the flag goes down only in
                // the destructor, which resolves the listed productions itself.
                if (!self || !*self->m_alive)
                    return;
                // A producer that gives no bytes stores nothing, so the next request for that tile
                // tries again.
                if (produced.bytes
                    && !self->m_cache->put(key, *produced.bytes, QDateTime::fromMSecsSinceEpoch(validTill, Qt::UTC)))
                    produced.failure = QStringLiteral("cannot store the derived tile");
                production->resolve(std::move(produced));
            },
            Qt::QueuedConnection);
    });
}

// Checks everything first, then builds the key, looks it up and shares the rendering. The answer
// is a PNG whatever extension was asked for, and dem is the one source that may be left out.
QCoro::Task<HttpResponse> TileProxyServer::handleProductivity(HttpRequest request)
{
    const auto coords = parseTileCoords<Tile>(request.params[0], request.params[1], request.params[2]);
    if (!coords)
        co_return badRequest(kInvalidCoords);
    const auto sst = queryValue(request.query, u"sst");
    const auto chl = queryValue(request.query, u"chl");
    const auto agg = queryValue(request.query, u"agg");
    const auto dem = queryValue(request.query, u"dem");
    const auto fish = queryValue(request.query, u"fish");
    const QString mode = queryValue(request.query, u"mode").value_or(QStringLiteral("visual"));
    if (!sst || !chl || !agg || !fish)
        co_return badRequest(QStringLiteral("Bad Request: missing source parameters"));
    const FishBaseData *row = fishBaseDataById(*fish);
    if (!row)
        co_return badRequest(QStringLiteral("Bad Request: unknown fish id"));
    // Every source must name an allowed host, whatever tile it is filled in for.
    for (const auto *source : {&sst, &chl, &agg, &dem}) {
        // An empty dem counts as none and is skipped, while an empty sst, chl or agg is still
        // checked. Zeros stand in for the tile numbers here; fetchProductivitySource checks each
        // real URL again, since the renderer may ask with another template.
        if (*source && (source != &dem || !(*source)->isEmpty())
            && !m_config.allowList.allows(QUrl(fillTemplate(**source, 0, 0, 0))))
            co_return badRequest(kHostNotAllowed);
    }

    QHash<QString, QString> params;
    // A name given twice keeps its last value, because insert replaces the earlier one.
    for (const auto &[k, v] : std::as_const(request.query))
        params.insert(k, v);
    ProductivitySources sources{*sst, *chl, *agg, dem, HabitatEnvelope::fromQuery(params, HabitatEnvelope::fromFish(*row)),
                                *fish};
    const QString key = QStringLiteral("productivity://v3/%1/%2/%3/%4?%5")
                            .arg(mode, QString::number(coords->z), QString::number(coords->x),
                                 QString::number(coords->y), sources.cacheSignature());

    // Productivity tiles follow dated sources that can change: past its validity end one is made again.
    const auto cached = m_cache->lookup(key);
    if (cached && !m_cache->isStale(*cached))
        co_return cachedFile(*cached, derivedHeaders());

    const Tile tile = *coords;
    std::function<void(std::shared_ptr<Production>)> start =
        [this, key, mode, sources = std::move(sources), tile](std::shared_ptr<Production> rendering) mutable {
            auto task = produceProductivity(std::move(rendering), key, mode, std::move(sources), tile);
            Q_UNUSED(task);
        };
    const QString pendingKey = QStringLiteral("productivity:") + key;
    const QString noTile = QStringLiteral("No productivity data available");
    co_return co_await shareProduction(m_inFlightProductivity, pendingKey, std::move(start), noTile);
}

// Static, with the server reached only through self and alive, because the renderer holds the
// callback and may call it once the server is gone. It also notes in run whether the renderer has
// moved away from the templates asked for.
QCoro::Task<std::optional<QByteArray>> TileProxyServer::fetchProductivitySource(QPointer<TileProxyServer> self,
                                                                                std::shared_ptr<bool> alive,
                                                                                std::shared_ptr<ProductivityRun> run,
                                                                                ProductivitySourceRequest request)
{
    if (!*alive || !self)
        co_return std::nullopt;
    const QString &name = request.sourceName;
    // Stays null for any other source, such as the terrain, which then has no effect on how long
    // the tile is kept.
    const QString *asked = nullptr;
    if (name == QLatin1String("sst"))
        asked = &run->sst;
    else if (name == QLatin1String("chl"))
        asked = &run->chl;
    else if (name == QLatin1String("aggregation"))
        asked = &run->agg;
    // A tile drawn from another day than asked for (or probing for one) is kept less long.
    if (asked && request.tileTemplate != *asked)
        run->usedEarlierDay = true;
    const QUrl url(fillTemplate(request.tileTemplate, request.z, request.x, request.y));
    if (!self->m_config.allowList.allows(url))
        co_return std::nullopt;
    // The same path as other source tiles, so it shares their cache and pending fetches, but with
    // its own timeout.
    co_return co_await self->sourceTileBytes(url, request.z != 0, self->m_config.productivitySourceTimeoutMs);
}

QCoro::Task<void> TileProxyServer::produceProductivity(std::shared_ptr<Production> rendering, QString key,
                                                       QString mode, ProductivitySources sources, Tile tile)
{
    // Keeps the templates as asked, since sources is moved into the renderer. It is shared with
    // every fetch of this rendering, and the flag, once set, stays set for the whole tile.
    auto run = std::make_shared<ProductivityRun>(ProductivityRun{sources.sst, sources.chl, sources.agg, false});
    const auto alive = m_alive;
    QPointer<TileProxyServer> self(this);
    ProductivityFetch fetch = [self, alive, run](ProductivitySourceRequest r) {
        return fetchProductivitySource(self, alive, run, std::move(r));
    };
    // One renderer for the server: concurrent tiles share its date resolution per template.
    const std::optional<QByteArray> bytes =
        co_await m_productivity->renderTile(std::move(fetch), mode, std::move(sources), tile.x, tile.y, tile.z);
    if (!*alive)
        co_return;  // the rendering was ended with the server
    Produced produced{bytes, {}};
    // A tile drawn from an earlier day is kept only until that day is looked up again.
    const qint64 validity = run->usedEarlierDay ? std::min(m_config.productivityValidityMs, m_config.earlierDayRetryMs)
                                                : m_config.productivityValidityMs;
    // Without bytes nothing is stored and no failure is set, so the request is answered 404 and
    // the next one renders again.
    if (bytes && !m_cache->put(key, *bytes, m_clock.now().addMSecs(validity)))
        produced.failure = QStringLiteral("cannot store the productivity tile");
    rendering->resolve(std::move(produced));
}

}  // namespace qf
