// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/tiles/data_availability_service.h"

#include "core/data/services/tiles/data_point_value_service.h"
#include "core/data/services/tiles/raster_layer_catalogue.h"
#include "core/utils/http_exchange.h"

#include <QUrl>

namespace qf {

namespace {
// The proxy answers after its own upstream fetch, which its own time-outs bound; this only
// keeps a proxy that stopped answering from holding the probe forever.
constexpr qint64 kProbeTimeoutMs = 30000;
constexpr qint64 kDayMs = 24LL * 3600 * 1000;
}  // namespace

DataAvailabilityService::DataAvailabilityService(std::function<std::optional<int>()> port, Clock &clock)
    : m_port(std::move(port)), m_clock(clock)
{
}

QCoro::Task<bool> DataAvailabilityService::tileExists(const QString &url)
{
    QNetworkRequest req{QUrl(url)};
    const HttpResult r = co_await httpExchange(m_nam, req, "GET", {}, m_clock, kProbeTimeoutMs);
    co_return r.status == 200 && r.body.size() > 500;
}

QCoro::Task<std::optional<QDateTime>> DataAvailabilityService::findMostRecentAvailable(DatePickerConfig config,
                                                                                       QString layerKey,
                                                                                       std::optional<QString> source)
{
    const std::optional<int> port = m_port ? m_port() : std::nullopt;
    if (!port)
        co_return std::nullopt;
    const QString base = QStringLiteral("http://127.0.0.1:%1/tiles").arg(*port);
    QDateTime candidate = config.rangeEnd(m_clock);
    const int attempts = config.step().count() >= kDayMs ? config.slotCount(m_clock) : 12;
    for (int i = 0; i < attempts; ++i) {
        if (candidate < config.rangeStart(m_clock))
            co_return std::nullopt;
        const RasterLayerSpec *spec = specFor(layerKey, source);
        if (!spec || !spec->backendDataUrl)
            co_return std::nullopt;
        const QString upstream = fillTileTemplate(spec->backendDataUrl(candidate, source.value_or(QString())), 0, 0, 0);
        if (upstream.isEmpty())
            co_return std::nullopt;
        if (co_await tileExists(base + QStringLiteral("/0/0/0.png?url=") + upstream))
            co_return candidate;
        // Daily windows step by calendar days, so the day after a daylight-saving change is
        // probed at its own midnight.
        candidate = config.addSteps(candidate, -1);
    }
    co_return std::nullopt;
}

}  // namespace qf
