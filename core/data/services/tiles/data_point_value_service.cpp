// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/tiles/data_point_value_service.h"

#include "core/data/services/tiles/raster_layer_catalogue.h"
#include "core/data/services/tiles/rgba_image.h"
#include "core/utils/http_exchange.h"
#include "core/utils/rounding.h"

#include <QThreadPool>
#include <QUrl>
#include <QtConcurrent>

#include <QCoro/QCoroFuture>

#include <array>
#include <cmath>
#include <numbers>

namespace qf {

namespace {

// Reads the value under a map point by fetching the one tile that holds it and decoding a single
// pixel. Both services take the same path: reject coordinates that are not finite, pick a zoom,
// locate tile and pixel with tilePixelAt, fill the URL template and await fetchPixel. They differ
// in the last step, where one uses the layer's own decoder and window and the other a fixed
// elevation formula.
constexpr qint64 kReadoutTimeoutMs = 10000;

// A pool of its own, so at most two tiles decode at once and the global pool stays free for other
// work. The static initialiser runs once, even when threads race to it.
QThreadPool &decodePool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;  // lives as long as the process, like the read-outs
        p->setMaxThreadCount(2);
        return p;
    }();
    return *pool;
}

struct Pixel {
    int r, g, b, a;
};

// GET, status check and PNG decoding in the pool; none for every "no data" answer.
QCoro::Task<std::optional<Pixel>> fetchPixel(QNetworkAccessManager &nam, Clock &clock, const QString &url,
                                             const TilePixel &tp)
{
    QNetworkRequest req{QUrl(url)};
    HttpResult r = co_await httpExchange(nam, req, "GET", {}, clock, kReadoutTimeoutMs);
    if (r.isTransportFailure())
        throw ReadoutTransportError(r.error.toStdString());
    if (r.status != 200)
        co_return std::nullopt;
    // Named, so nothing temporary lives across the suspension.
    QFuture<std::optional<RgbaImage>> decoding =
        QtConcurrent::run(&decodePool(), [body = std::move(r.body)] { return decodePng(body); });
    std::optional<RgbaImage> image = co_await decoding;
    // The position was computed for 256-pixel tiles, so a smaller image may not contain it.
    // Without this check pixel() would be asked for a place outside the image.
    if (!image || tp.px < 0 || tp.py < 0 || tp.px >= image->width || tp.py >= image->height)
        co_return std::nullopt;
    const std::uint8_t *p = image->pixel(tp.px, tp.py);
    co_return Pixel{p[0], p[1], p[2], p[3]};
}

}  // namespace

// X and Y are positions in tile units: the whole part is the tile, the fraction times 256 the
// pixel. At zoom 1, longitude 0 and latitude 0 give X = Y = 1, so tile (1, 1), pixel (0, 0).
TilePixel tilePixelAt(double lon, double lat, int z)
{
    const double n = std::ldexp(1.0, z);
    const double X = n * (lon + 180.0) / 360.0;
    const double phi = lat * std::numbers::pi / 180.0;
    const double Y = n * (1.0 - std::log(std::tan(phi) + 1.0 / std::cos(phi)) / std::numbers::pi) / 2.0;
    TilePixel t;
    t.z = z;
    t.x = static_cast<qint64>(std::floor(X));
    t.y = static_cast<qint64>(std::floor(Y));
    t.px = static_cast<int>(std::floor((X - double(t.x)) * 256.0));
    t.py = static_cast<int>(std::floor((Y - double(t.y)) * 256.0));
    return t;
}

// Rounding comes before clamping: zoom 7.6 becomes 8, which "Currents" keeps and other layers
// lower to 6.
int readoutZoom(double zoom, const QString &layerKey)
{
    const auto z = roundToInt(zoom, -1000, 1000);
    if (layerKey == QLatin1String("Currents"))
        return int(std::clamp<std::int64_t>(z, 0, 8));
    return int(std::clamp<std::int64_t>(z, 3, 6));
}

int depthZoom(double zoom) { return int(std::clamp<std::int64_t>(roundToInt(zoom, -1000, 1000), 0, 9)); }

// The inserted numbers contain no braces, so one replacement cannot create a placeholder for the
// next.
QString fillTileTemplate(QString urlTemplate, int z, qint64 x, qint64 y)
{
    urlTemplate.replace(QLatin1String("{z}"), QString::number(z));
    urlTemplate.replace(QLatin1String("{x}"), QString::number(x));
    urlTemplate.replace(QLatin1String("{y}"), QString::number(y));
    return urlTemplate;
}

DataPointValueService::DataPointValueService(Clock &clock) : m_clock(clock) {}

// The strings are taken by value because the coroutine still needs them after the fetch suspends
// it.
QCoro::Task<std::optional<DataPointResult>> DataPointValueService::valueAtPoint(QString urlTemplate, QString layerKey,
                                                                                std::optional<QString> source,
                                                                                double lon, double lat, double zoom)
{
    if (!std::isfinite(lon) || !std::isfinite(lat) || !std::isfinite(zoom))
        co_return std::nullopt;
    const TilePixel tp = tilePixelAt(lon, lat, readoutZoom(zoom, layerKey));
    const auto pixel = co_await fetchPixel(m_nam, m_clock, fillTileTemplate(urlTemplate, tp.z, tp.x, tp.y), tp);
    if (!pixel)
        co_return std::nullopt;
    // The layer is looked up only after the fetch, so a transport failure is thrown even for a
    // layer without a point decoder.
    const RasterLayerSpec *spec = specFor(layerKey, source);
    if (!spec || !spec->pointDecoder)
        co_return std::nullopt;
    const auto decoded = spec->pointDecoder(pixel->r, pixel->g, pixel->b, pixel->a);
    if (!decoded)
        co_return std::nullopt;
    co_return decoded->withRange(readoutRange(*spec));
}

DepthPointValueService::DepthPointValueService(Clock &clock) : m_clock(clock) {}

QCoro::Task<std::optional<double>> DepthPointValueService::depthAtPoint(QString urlTemplate, double lon, double lat,
                                                                        double zoom)
{
    if (!std::isfinite(lon) || !std::isfinite(lat) || !std::isfinite(zoom))
        co_return std::nullopt;
    const TilePixel tp = tilePixelAt(lon, lat, depthZoom(zoom));
    const auto pixel = co_await fetchPixel(m_nam, m_clock, fillTileTemplate(urlTemplate, tp.z, tp.x, tp.y), tp);
    // A transparent pixel carries no elevation; read as code 0 it would claim 16,000 m.
    if (!pixel || pixel->a == 0)
        co_return std::nullopt;
    // Red is the highest byte of a 24-bit code in steps of 0.1. The pixel (2, 109, 24) is code
    // 159000, elevation 5900 and so depth 100. Code 160000 gives depth 0, which is returned as
    // none.
    const int code = pixel->r * 65536 + pixel->g * 256 + pixel->b;
    const double elevation = code * 0.1 - 10000.0;
    const double depth = 6000.0 - elevation;
    if (depth > 0)
        co_return depth;
    co_return std::nullopt;
}

}  // namespace qf
