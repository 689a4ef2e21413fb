// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/services/tiles/data_point_result.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace qf {

struct HabitatEnvelope;

// Upstream origins, one per data set (build settings by default; tests pass their own).
struct UpstreamHosts {
    QString imagery, contourApi, temperature, chlorophyll, goesEast, goesWest, visibility, seaLevel,
        mixedLayer, salinityRtofs, salinity, oxygen, currents, aggregation, terrain;
    static const UpstreamHosts &configured();
};

// (date, instrument) -> upstream tile template with "{z}", "{x}", "{y}".
using UrlBuilder = std::function<QString(const QDateTime &date, const QString &instrument)>;

struct UrlOverrideArgs {
    QDateTime date;
    QString instrument;
    QString proxyBaseUrl;
    std::optional<ValueRange> rangeMask;
    const HabitatEnvelope *habitat = nullptr;
    QString mode = QStringLiteral("visual");
};
using UrlOverride = std::function<QString(const UrlOverrideArgs &)>;

using PointDecoder = std::optional<DataPointResult> (*)(int r, int g, int b, int a);

enum class RasterLayerKind { cpuColorized, gpuColorized, passThrough };

// How one data layer is fetched, coloured and read. Immutable.
struct RasterLayerSpec {
    RasterLayerKind kind = RasterLayerKind::passThrough;
    UrlBuilder backendDataUrl;
    UrlBuilder backendDisplayUrl;                 // the data builder unless given
    std::optional<UrlBuilder> backendContourUrl;  // ".pbf" contour tiles
    PointDecoder pointDecoder = nullptr;
    std::optional<ValueRange> defaultRange;
    std::optional<ValueRange> bounds;
    double rasterMaxZoom = 7;

    // CPU: the decoder id (also its colouriser id); GPU: the colouriser id.
    QString colouringId;
    bool encodeLog10 = false;
    std::optional<ValueRange> encodingRange;  // GPU only, in the encoding domain
    bool divergent = false;                   // GPU only
    bool isTrueColor = false;                 // pass-through only
    bool isClarity = false;                   // pass-through only
    std::optional<UrlOverride> displayUrlOverride;
    std::optional<UrlOverride> reticleUrlOverride;

    QString mapboxDisplayUrl(const QDateTime &date, const QString &instrument, const QString &proxyBaseUrl,
                             const std::optional<ValueRange> &rangeMask, const HabitatEnvelope *habitat) const;
    QString reticleProxyUrl(const QDateTime &date, const QString &instrument, const QString &proxyBaseUrl) const;
};

// The 17 layers by key ("SST", "SST::GOES-EAST", ...), in catalogue order.
class RasterLayerTable {
public:
    const RasterLayerSpec *find(QStringView key) const;
    QStringList keys() const;
};
inline constexpr RasterLayerTable kRasterLayers{};

// The entry of layer + "::" + source when there is one, else that of the layer; null when none.
const RasterLayerSpec *specFor(const QString &layerKey, const std::optional<QString> &source);

// Builds the table against other hosts (for tests and tools); kRasterLayers uses the configured.
QList<std::pair<QString, RasterLayerSpec>> buildRasterLayers(const UpstreamHosts &hosts);

QString proxyWrapPng(const QString &proxyBaseUrl, const QString &url);
QString proxyWrapPbf(const QString &proxyBaseUrl, const QString &url);
QString currentsVelocityBackendUrl(const QDateTime &date, const QString &instrument,
                                   const UpstreamHosts &hosts = UpstreamHosts::configured());

// The date forms of upstream folders, ASCII digits.
QString ymd(const QDateTime &date);      // "yyyyMMdd" of the date's own calendar fields
QString ymdh(const QDateTime &date);     // "yyyyMMddHH" in UTC
QString isoYmd(const QDateTime &date);   // "yyyy-MM-dd" of the date's own calendar fields

// The value window of a layer's read-out in the layer's unit (decoder range, encoding range or
// default range), or none.
std::optional<ValueRange> readoutRange(const RasterLayerSpec &spec);

}  // namespace qf
