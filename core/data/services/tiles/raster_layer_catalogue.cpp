// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/tiles/raster_layer_catalogue.h"

#include "core/data/content/app_constants.h"
#include "core/data/services/tiles/habitat_envelope.h"
#include "core/data/services/tiles/tile_registries.h"
#include "core/utils/build_settings.h"
#include "core/utils/number_text.h"
#include "core/utils/query_decode.h"

#include <QLocale>

#include <cmath>

namespace qf {

namespace {

QString host(const char *h) { return QString::fromUtf8(h); }

// An unknown layer and instrument pair gives an empty string, not a failure, so the URL builders
// below still return an address, with nothing after "layer=".
QString productOf(const QString &layer, const QString &instrument)
{
    return AppConstants::productId(layer, instrument).value_or(QString());
}

// The whole query goes through encodeUriComponent as one string, separators included, because
// proxyWrapPng later places this address behind its own "?url=". A raw "&" there would start a new
// parameter of the proxy URL. The {z}/{x}/{y} part stays outside the encoding so that it remains a
// literal placeholder.
QString gibsRaster(const UpstreamHosts &h, const QString &product, const QString &day)
{
    return h.imagery + QStringLiteral("/prod/tiles/{z}/{x}/{y}?")
        + encodeUriComponent(QStringLiteral("layer=") + product + QStringLiteral("&date=") + day
                             + QStringLiteral("&format=png&level=7"));
}

// Encoded like gibsRaster, but this service takes the day as "time=" where the raster one takes
// "date=", and it gets no format or level.
QString gibsContour(const UpstreamHosts &h, const QString &product, const QString &day)
{
    return h.contourApi + QStringLiteral("/prod/tiles/{z}/{x}/{y}?")
        + encodeUriComponent(QStringLiteral("layer=") + product + QStringLiteral("&time=") + day);
}

QString verticalData(const QString &host, const QDateTime &d)
{
    return host + QLatin1Char('/') + ymd(d) + QStringLiteral("/data/{z}/{x}/{y}.png");
}

QString verticalContours(const QString &host, const QDateTime &d)
{
    return host + QLatin1Char('/') + ymd(d) + QStringLiteral("/contours/{z}/{x}/{y}.pbf");
}

// forPage picks the placeholder style. Braces suit a template that is used directly; the
// underscore form is for nesting inside the productivity URL, whose own path already uses
// {z}/{x}/{y}, so filling in the outer tile leaves the inner template untouched.
QString aggregationTemplate(const UpstreamHosts &h, const QDateTime &d, bool forPage)
{
    return h.aggregation + QLatin1Char('/') + ymd(d)
        + (forPage ? QStringLiteral("/data/{z}/{x}/{y}.png") : QStringLiteral("/data/__Z__/__X__/__Y__.png"));
}

// Gives no value both when the registry has no "sst_f" decoder and when that decoder rejects the
// pixel. The casts keep only the low eight bits, so channels must be 0 to 255; 256 would be read
// as 0.
std::optional<DataPointResult> decodeSst(int r, int g, int b, int a)
{
    const TileDecoder *decoder = kTileDecoders.find(u"sst_f");
    const auto v = decoder ? decoder->decodePointValue(uint8_t(r), uint8_t(g), uint8_t(b), uint8_t(a)) : std::nullopt;
    if (!v)
        return std::nullopt;
    return DataPointResult::of(*v);
}

std::optional<DataPointResult> decodeChl(int r, int g, int b, int a)
{
    const TileDecoder *decoder = kTileDecoders.find(u"chl_log10");
    const auto v = decoder ? decoder->decodePointValue(uint8_t(r), uint8_t(g), uint8_t(b), uint8_t(a)) : std::nullopt;
    if (!v)
        return std::nullopt;
    return DataPointResult::of(*v);
}

// In these one-line decoders the last two arguments are the ends of the value range, upper end
// first. They repeat the encodingRange given to the same layer in buildRasterLayers (-2 to 2 here,
// 150 to 400 for oxygen), so change both together or point readings and colours will disagree.
std::optional<DataPointResult> decodeSla(int r, int g, int, int a) { return decodeUint16InRG(r, g, a, 2.0, -2.0); }
std::optional<DataPointResult> decodeAggregation(int r, int g, int, int a) { return decodeUint16InRG(r, g, a, 1.0, 0.0); }
std::optional<DataPointResult> decodeSss(int r, int g, int, int a) { return decodeUint16InRG(r, g, a, 50.0, 0.0); }
std::optional<DataPointResult> decodeOxygen(int r, int g, int, int a) { return decodeUint16InRG(r, g, a, 400.0, 150.0); }

std::optional<DataPointResult> decodeMld(int r, int g, int, int a)
{
    const auto v = decodeUint16InRG(r, g, a, 3.0, 0.6989700043360189);
    if (!v)
        return std::nullopt;
    const double metres = std::pow(10.0, v->value);
    if (!std::isfinite(metres))
        return std::nullopt;
    return DataPointResult::of(metres);
}

// For imagery whose pixels carry no measurable value, such as the "True" layer, so that it still
// has a callable decoder.
std::optional<DataPointResult> noopDecoder(int, int, int, int) { return std::nullopt; }

// Builds the address of a tile rendered per species. The source templates travel as query
// parameters, each encoded by itself, with __Z__ style placeholders for the renderer to fill in,
// while the {z}/{x}/{y} in the outer path is for the map.
QString perFishProductivityUrl(const UpstreamHosts &h, const UrlOverrideArgs &a)
{
    const QString d = ymd(a.date);
    QString base = a.proxyBaseUrl;
    // Only the first "/tiles" is swapped, and 6 is its length: a base ending in "/tiles" then ends
    // in "/productivity". A base without it is used unchanged.
    const qsizetype at = base.indexOf(QLatin1String("/tiles"));
    if (at >= 0)
        base.replace(at, 6, QStringLiteral("/productivity"));
    QStringList params = {
        QStringLiteral("sst=") + encodeUriComponent(h.temperature + QLatin1Char('/') + d + QStringLiteral("/data_smoothed/__Z__/__X__/__Y__.png")),
        QStringLiteral("chl=") + encodeUriComponent(h.chlorophyll + QLatin1Char('/') + d + QStringLiteral("/data_smoothed/__Z__/__X__/__Y__.png")),
        QStringLiteral("agg=") + encodeUriComponent(aggregationTemplate(h, a.date, false)),
        QStringLiteral("dem=") + encodeUriComponent(h.terrain + QStringLiteral("/tiles/__Z__/__X__/__Y__")),
        QStringLiteral("fish=") + encodeUriComponent(a.instrument),
    };
    // The visual mode is left out of the URL, since the renderer gives the display image for any
    // mode other than "data".
    if (a.mode != QLatin1String("visual"))
        params.append(QStringLiteral("mode=") + a.mode);
    // habitat is an optional pointer; without one the request carries the instrument as "fish" but
    // no envelope parameters.
    if (a.habitat)
        params.append(a.habitat->toQueryParams());
    return base + QStringLiteral("/{z}/{x}/{y}.png?") + params.join(QLatin1Char('&'));
}

// Shared base for layers coloured on the GPU. The three ranges follow in the order default,
// encoding, bounds, and share one type, so swapping them still compiles.
RasterLayerSpec gpu(UrlBuilder data, QString colorizer, ValueRange def, ValueRange enc, ValueRange bounds,
                    PointDecoder decoder)
{
    RasterLayerSpec s;
    s.kind = RasterLayerKind::gpuColorized;
    s.backendDataUrl = std::move(data);
    // Copied from the member, not from data, which has been moved from by now. Display and data
    // addresses are the same because colouring happens after the fetch.
    s.backendDisplayUrl = s.backendDataUrl;
    s.colouringId = std::move(colorizer);
    s.defaultRange = def;
    s.encodingRange = enc;
    s.bounds = bounds;
    s.pointDecoder = decoder;
    return s;
}

}  // namespace

const UpstreamHosts &UpstreamHosts::configured()
{
    // Built once, on the first call. The values are matched to the fields by position and are all
    // strings, so a changed order would compile and send layers to the wrong host.
    static const UpstreamHosts h{
        host(build::kHostImagery),   host(build::kHostContourApi), host(build::kHostTemperature),
        host(build::kHostChlorophyll), host(build::kHostGoesEast), host(build::kHostGoesWest),
        host(build::kHostVisibility), host(build::kHostSeaLevel),   host(build::kHostMixedLayer),
        host(build::kHostSalinityRtofs), host(build::kHostSalinity), host(build::kHostOxygen),
        host(build::kHostCurrents),  host(build::kHostAggregation), host(build::kHostTerrain)};
    return h;
}

// Takes the calendar day in the date's own time zone, unlike ymdh, which converts to UTC first.
// For 23:30 on the 5th at UTC-5, this gives day 05 while ymdh gives day 06, hour 04. The C locale
// keeps the digits independent of the user's settings.
QString ymd(const QDateTime &date) { return QLocale::c().toString(date.date(), QStringLiteral("yyyyMMdd")); }

QString ymdh(const QDateTime &date)
{
    return QLocale::c().toString(date.toUTC(), QStringLiteral("yyyyMMddHH"));
}

QString isoYmd(const QDateTime &date) { return QLocale::c().toString(date.date(), QStringLiteral("yyyy-MM-dd")); }

// Does not encode url: the caller must pass one whose query, if any, is already encoded.
// Placeholders inside url stay, so they then occur twice in the result.
QString proxyWrapPng(const QString &proxyBaseUrl, const QString &url)
{
    return proxyBaseUrl + QStringLiteral("/{z}/{x}/{y}.png?url=") + url;
}

QString proxyWrapPbf(const QString &proxyBaseUrl, const QString &url)
{
    return proxyBaseUrl + QStringLiteral("/{z}/{x}/{y}.pbf?url=") + url;
}

QString currentsVelocityBackendUrl(const QDateTime &date, const QString &instrument, const UpstreamHosts &hosts)
{
    const QString folder = instrument == QLatin1String("RTOFS") ? QStringLiteral("rtofs/") + ymd(date) : ymd(date);
    return hosts.currents + QLatin1Char('/') + folder + QStringLiteral("/{z}/{x}/{y}.png");
}

// Pass-through layers use their override if they have one, otherwise the wrapped display address,
// where rangeMask plays no part. The other kinds wrap the data address and add the colouring and
// mask as parameters of the proxy itself.
QString RasterLayerSpec::mapboxDisplayUrl(const QDateTime &date, const QString &instrument, const QString &proxyBaseUrl,
                                          const std::optional<ValueRange> &rangeMask,
                                          const HabitatEnvelope *habitat) const
{
    if (kind == RasterLayerKind::passThrough) {
        if (displayUrlOverride)
            return (*displayUrlOverride)({date, instrument, proxyBaseUrl, rangeMask, habitat, QStringLiteral("visual")});
        return proxyWrapPng(proxyBaseUrl, backendDisplayUrl(date, instrument));
    }
    // The caller's mask wins over the layer's default range. Sea Surface Height without a mask,
    // for example, is masked to -0.3 to 0.3.
    const ValueRange w = rangeMask ? *rangeMask : defaultRange.value_or(ValueRange{});
    return proxyWrapPng(proxyBaseUrl, backendDataUrl(date, instrument)) + QStringLiteral("&colorize=") + colouringId
        + QStringLiteral("&maskMin=") + formatNumber(w.min) + QStringLiteral("&maskMax=") + formatNumber(w.max);
}

// Requests the data tile without colouring parameters, since a point decoder needs the encoded
// channels rather than display colours. It does not consult reticleUrlOverride.
QString RasterLayerSpec::reticleProxyUrl(const QDateTime &date, const QString &instrument, const QString &proxyBaseUrl) const
{
    return proxyWrapPng(proxyBaseUrl, backendDataUrl(date, instrument));
}

// Keys are either a layer name or "layer::source", the form specFor puts together. The list order
// is also the order keys() returns. The URL builders hold their own copies of the hosts, so the
// specs may outlive the argument.
QList<std::pair<QString, RasterLayerSpec>> buildRasterLayers(const UpstreamHosts &hosts)
{
    const UpstreamHosts h = hosts;
    QList<std::pair<QString, RasterLayerSpec>> t;

    RasterLayerSpec productivity;
    productivity.backendDataUrl = [h](const QDateTime &d, const QString &) -> QString { return aggregationTemplate(h, d, true); };
    productivity.backendDisplayUrl = productivity.backendDataUrl;
    productivity.pointDecoder = decodeAggregation;
    productivity.displayUrlOverride = [h](const UrlOverrideArgs &a) -> QString { return perFishProductivityUrl(h, a); };
    productivity.reticleUrlOverride = [h](const UrlOverrideArgs &a) -> QString {
        // Works on a copy so that only the mode changes; species, date and habitat stay as in the
        // display request. The data image stores s * 65535 in R and G, which decodeAggregation
        // reads on a 0 to 1 scale, so 0.5 comes back as about 0.5.
        UrlOverrideArgs data = a;
        data.mode = QStringLiteral("data");
        return perFishProductivityUrl(h, data);
    };
    t.append({QStringLiteral("Productivity"), productivity});

    t.append({QStringLiteral("Productivity::Aggregation"),
              gpu(productivity.backendDataUrl, QStringLiteral("aggregation"), {0.0, 1.0}, {0.0, 1.0}, {0.0, 1.0},
                  decodeAggregation)});

    t.append({QStringLiteral("Currents"),
              gpu([h](const QDateTime &d, const QString &i) -> QString { return currentsVelocityBackendUrl(d, i, h); },
                  QStringLiteral("currents_speed"), {0.0, 2.0}, {0.0, 5.0}, {0.0, 3.0}, decodeCurrents)});

    RasterLayerSpec visibility;
    visibility.backendDataUrl = [h](const QDateTime &d, const QString &) -> QString { return verticalData(h.visibility, d); };
    // The picture comes from the ready-made "visual" folder, while point readings use the "data"
    // folder of the same day.
    visibility.backendDisplayUrl = [h](const QDateTime &d, const QString &) -> QString {
        return h.visibility + QLatin1Char('/') + ymd(d) + QStringLiteral("/visual/{z}/{x}/{y}.png");
    };
    visibility.backendContourUrl = UrlBuilder([h](const QDateTime &d, const QString &) -> QString { return verticalContours(h.visibility, d); });
    visibility.pointDecoder = decodeClarity;
    visibility.isClarity = true;
    visibility.rasterMaxZoom = 8;
    t.append({QStringLiteral("Dive Visibility"), visibility});

    auto withContours = [](RasterLayerSpec s, UrlBuilder contours) {
        s.backendContourUrl = std::move(contours);
        return s;
    };

    RasterLayerSpec ssh = withContours(
        gpu([h](const QDateTime &d, const QString &) -> QString { return verticalData(h.seaLevel, d); }, QStringLiteral("sla"),
            {-0.3, 0.3}, {-2.0, 2.0}, {-2.0, 2.0}, decodeSla),
        [h](const QDateTime &d, const QString &) -> QString { return verticalContours(h.seaLevel, d); });
    ssh.divergent = true;
    t.append({QStringLiteral("Sea Surface Height"), ssh});

    // Default range and bounds are in metres, but the encoding range is in log10: 0.69897 to 3.0
    // stands for 5 to 1000 m. encodeLog10 tells readoutRange to convert it.
    RasterLayerSpec mld = withContours(
        gpu([h](const QDateTime &d, const QString &) -> QString { return verticalData(h.mixedLayer, d); }, QStringLiteral("mld_log10"),
            {5.0, 500.0}, {0.6989700043360189, 3.0}, {5.0, 999.0}, decodeMld),
        [h](const QDateTime &d, const QString &) -> QString { return verticalContours(h.mixedLayer, d); });
    mld.encodeLog10 = true;
    t.append({QStringLiteral("Mixed Layer Depth"), mld});

    // Data and contours share this choice, so lines and colours come from the same model.
    auto sssHost = [h](const QString &i) -> QString { return i == QLatin1String("RTOFS") ? h.salinityRtofs : h.salinity; };
    t.append({QStringLiteral("SSS"),
              withContours(gpu([sssHost](const QDateTime &d, const QString &i) -> QString { return verticalData(sssHost(i), d); },
                               QStringLiteral("sss"), {28.0, 42.0}, {0.0, 50.0}, {28.0, 42.0}, decodeSss),
                           [sssHost](const QDateTime &d, const QString &i) -> QString { return verticalContours(sssHost(i), d); })});

    t.append({QStringLiteral("Dissolved Oxygen"),
              withContours(gpu([h](const QDateTime &d, const QString &) -> QString { return verticalData(h.oxygen, d); },
                               QStringLiteral("dissolved_oxygen"), {150.0, 400.0}, {150.0, 400.0}, {150.0, 400.0},
                               decodeOxygen),
                           [h](const QDateTime &d, const QString &) -> QString { return verticalContours(h.oxygen, d); })});

    RasterLayerSpec sst;
    sst.kind = RasterLayerKind::cpuColorized;
    sst.backendDataUrl = [h](const QDateTime &d, const QString &i) -> QString { return gibsRaster(h, productOf(QStringLiteral("SST"), i), isoYmd(d)); };
    sst.backendDisplayUrl = sst.backendDataUrl;
    sst.backendContourUrl = UrlBuilder([h](const QDateTime &d, const QString &i) -> QString { return gibsContour(h, productOf(QStringLiteral("SST"), i), isoYmd(d)); });
    // Must name the decoder that decodeSst looks up: readoutRange uses this id to find the limits,
    // as the entry sets no encoding range.
    sst.colouringId = QStringLiteral("sst_f");
    sst.defaultRange = ValueRange{32.0, 90.0};
    sst.bounds = ValueRange{32.0, 90.0};
    sst.pointDecoder = decodeSst;
    t.append({QStringLiteral("SST"), sst});

    // Each geostationary entry's own label picks its host, whatever instrument a call passes.
    for (const QString &label : {QStringLiteral("GOES-EAST"), QStringLiteral("GOES-WEST")}) {
        const QString g = label == QLatin1String("GOES-WEST") ? h.goesWest : h.goesEast;
        // These tiles are filed by UTC hour, hence ymdh where the daily layers use ymd.
        t.append({QStringLiteral("SST::") + label,
                  withContours(gpu([g](const QDateTime &d, const QString &) -> QString { return g + QLatin1Char('/') + ymdh(d) + QStringLiteral("/{z}/{x}/{y}.png"); },
                                   QStringLiteral("sst_uint16"), {32.0, 90.0}, {32.0, 90.0}, {32.0, 90.0}, decodeSst),
                               [g](const QDateTime &d, const QString &) -> QString { return g + QLatin1Char('/') + ymdh(d) + QStringLiteral("/contours/{z}/{x}/{y}.pbf"); })});
    }

    // Each pair holds the contour folder first, then the data folder; dailyChl below has them the
    // other way round.
    const std::pair<QString, std::pair<QString, QString>> dailySst[] = {
        {QStringLiteral("SST::NASA/JPL Composite"), {QStringLiteral("contours_snapshot"), QStringLiteral("data")}},
        {QStringLiteral("SST::Smoothed"), {QStringLiteral("contours"), QStringLiteral("data_smoothed")}},
    };
    for (const auto &[key, folders] : dailySst) {
        // Named copies for the builders to capture by value; references into dailySst would dangle
        // once this function returns.
        const QString contours = folders.first;
        const QString data = folders.second;
        RasterLayerSpec s = withContours(
            gpu([h, data](const QDateTime &d, const QString &) -> QString { return h.temperature + QLatin1Char('/') + ymd(d) + QLatin1Char('/') + data + QStringLiteral("/{z}/{x}/{y}.png"); },
                QStringLiteral("sst_uint16"), {32.0, 90.0}, {32.0, 90.0}, {32.0, 90.0}, decodeSst),
            [h, contours](const QDateTime &d, const QString &) -> QString { return h.temperature + QLatin1Char('/') + ymd(d) + QLatin1Char('/') + contours + QStringLiteral("/{z}/{x}/{y}.pbf"); });
        s.rasterMaxZoom = 8;
        t.append({key, s});
    }

    RasterLayerSpec chl;
    chl.kind = RasterLayerKind::cpuColorized;
    chl.backendDataUrl = [h](const QDateTime &d, const QString &i) -> QString { return gibsRaster(h, productOf(QStringLiteral("Chl"), i), isoYmd(d)); };
    chl.backendDisplayUrl = chl.backendDataUrl;
    chl.backendContourUrl = UrlBuilder([h](const QDateTime &d, const QString &i) -> QString { return gibsContour(h, productOf(QStringLiteral("Chl"), i), isoYmd(d)); });
    chl.colouringId = QStringLiteral("chl_log10");
    chl.encodeLog10 = true;
    chl.defaultRange = ValueRange{0.001, 21.0};
    chl.bounds = ValueRange{0.001, 21.0};
    chl.pointDecoder = decodeChl;
    t.append({QStringLiteral("Chl"), chl});

    const std::pair<QString, std::pair<QString, std::optional<QString>>> dailyChl[] = {
        {QStringLiteral("Chl::ACRI-ST Composite"), {QStringLiteral("data"), QStringLiteral("contours")}},
        {QStringLiteral("Chl::Smoothed"), {QStringLiteral("data_smoothed"), std::nullopt}},
    };
    for (const auto &[key, folders] : dailyChl) {
        const QString data = folders.first;
        // The encoding range is the log10 of the other two: -3 is 0.001 and 1.32222 is 21.
        RasterLayerSpec s = gpu([h, data](const QDateTime &d, const QString &) -> QString { return h.chlorophyll + QLatin1Char('/') + ymd(d) + QLatin1Char('/') + data + QStringLiteral("/{z}/{x}/{y}.png"); },
                                QStringLiteral("chl_uint16"), {0.001, 21.0}, {-3.0, 1.3222192947339193}, {0.001, 21.0}, decodeChl);
        s.encodeLog10 = true;
        // The smoothed product lists no contour folder, so its backendContourUrl stays unset.
        if (const auto contourPath = folders.second) {
            const QString path = *contourPath;
            s.backendContourUrl = UrlBuilder([h, path](const QDateTime &d, const QString &) -> QString { return h.chlorophyll + QLatin1Char('/') + ymd(d) + QLatin1Char('/') + path + QStringLiteral("/{z}/{x}/{y}.pbf"); });
        }
        t.append({key, s});
    }

    RasterLayerSpec trueColor;
    trueColor.backendDataUrl = [h](const QDateTime &d, const QString &i) -> QString { return gibsRaster(h, productOf(QStringLiteral("True"), i), isoYmd(d)); };
    trueColor.backendDisplayUrl = trueColor.backendDataUrl;
    trueColor.pointDecoder = noopDecoder;
    trueColor.isTrueColor = true;
    t.append({QStringLiteral("True"), trueColor});
    return t;
}

namespace {

// Built on first use and never changed afterwards, which is why the pointers find() hands out stay
// valid for the rest of the run.
const QList<std::pair<QString, RasterLayerSpec>> &table()
{
    static const auto t = buildRasterLayers(UpstreamHosts::configured());
    return t;
}

}  // namespace

const RasterLayerSpec *RasterLayerTable::find(QStringView key) const
{
    // The reference matters: with a copy, the returned address would point at a loop variable that
    // is gone. Keys must match exactly, including case.
    for (const auto &[k, spec] : table()) {
        if (k == key)
            return &spec;
    }
    return nullptr;
}

QStringList RasterLayerTable::keys() const
{
    QStringList out;
    for (const auto &e : table())
        out.append(e.first);
    return out;
}

// Tries the specific entry first, then the plain layer. "SST" with "Smoothed" finds
// "SST::Smoothed"; "SSS" with "RTOFS" has no entry of its own and falls back to "SSS", whose
// builders choose the host by instrument. Null when the layer is unknown too.
const RasterLayerSpec *specFor(const QString &layerKey, const std::optional<QString> &source)
{
    if (source) {
        if (const auto *s = kRasterLayers.find(QString(layerKey + QStringLiteral("::") + *source)))
            return s;
    }
    return kRasterLayers.find(layerKey);
}

// Gives the range a reading can span, in display units, which may be wider than the default colour
// range: Currents gives 0 to 5 against a default of 0 to 2. CPU-coloured layers take it from their
// decoder and fall back to the default range if none is registered.
std::optional<ValueRange> readoutRange(const RasterLayerSpec &spec)
{
    switch (spec.kind) {
    case RasterLayerKind::cpuColorized:
        if (const auto *d = kTileDecoders.find(spec.colouringId))
            return ValueRange{d->fromEncodingDomain(d->min()), d->fromEncodingDomain(d->max())};
        return spec.defaultRange;
    case RasterLayerKind::gpuColorized:
        if (!spec.encodingRange)
            return std::nullopt;
        if (spec.encodeLog10)
            return ValueRange{std::pow(10.0, spec.encodingRange->min), std::pow(10.0, spec.encodingRange->max)};
        return spec.encodingRange;
    case RasterLayerKind::passThrough:
        return spec.defaultRange;
    }
    return std::nullopt;
}

}  // namespace qf
