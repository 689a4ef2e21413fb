// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/sample-upstream/sample_upstream_routes.h"

#include "core/data/content/app_constants.h"
#include "core/utils/query_decode.h"
#include "tools/sample-upstream/marine_weather_answers.h"
#include "tools/sample-upstream/sample_tile_painter.h"
#include "tools/sample-upstream/sample_vector_tiles.h"
#include "tools/sample-upstream/vector_tile_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

#include <cmath>
#include <optional>

namespace qf::sample {

namespace {

// Answers requests for a set of sample map, ocean and weather services from one process. The
// request target is cut into decoded path segments, and the first segment, the role, selects the
// handler. Handlers check the rest of the path, turn it into a tile, a date or a position, and
// pass that to the tile painters, the vector tile functions or the weather functions, wrapping the
// bytes with a status and content type. The daily and hourly handlers are tried first and return
// no answer when a target is not theirs; the others always answer, with an error status if need
// be. Nothing is remembered between requests except constant tables.
const QByteArray kPng = QByteArrayLiteral("image/png");
const QByteArray kProtobuf = QByteArrayLiteral("application/x-protobuf");
const QByteArray kJson = QByteArrayLiteral("application/json");

// Satellites of the two hourly temperature products, sub-satellite longitudes in degrees.
constexpr double kGoesEastLon = -75.2;
constexpr double kGoesWestLon = -137.2;

SampleAnswer notFound() { return SampleAnswer::text(404, "Not Found"); }
SampleAnswer badRequest(const QByteArray &why) { return SampleAnswer::text(400, "Bad Request: " + why); }
SampleAnswer png(QByteArray body) { return {200, kPng, std::move(body)}; }
SampleAnswer protobuf(QByteArray body) { return {200, kProtobuf, std::move(body)}; }

// The request target cut into decoded path segments and the raw query.
struct Target {
    QStringList segments;
    QString query;
};

// Splits at the first question mark, then on slashes, and only then decodes each segment. An
// encoded slash thus stays inside its segment and cannot add a path level. Empty segments are
// dropped, so doubled and trailing slashes make no difference. The query stays encoded for
// decodeQuery.
Target parseTarget(QByteArrayView target)
{
    const QByteArray raw = target.toByteArray();
    const qsizetype q = raw.indexOf('?');
    Target t;
    const QByteArray path = q < 0 ? raw : raw.left(q);
    if (q >= 0)
        t.query = QString::fromUtf8(raw.mid(q + 1));
    for (const QByteArray &segment : path.split('/'))
        if (!segment.isEmpty())
            t.segments.append(QUrl::fromPercentEncoding(segment));
    return t;
}

// Nine digits at most keep the number within an int (999999999 is below 2147483647). Signs,
// decimals and empty text give none.
std::optional<int> parseInt(const QString &text)
{
    static const QRegularExpression kDigits(QStringLiteral("^\\d{1,9}$"));
    if (!kDigits.match(text).hasMatch())
        return std::nullopt;
    return text.toInt();
}

// "z", "x", "y<suffix>" -> a valid tile, or none.
std::optional<TileAddress> tileOf(const QStringList &s, qsizetype at, QStringView suffix)
{
    // The path must end with the y segment: with at = 3 there are exactly six segments. An empty
    // suffix matches any text and removes nothing.
    if (s.size() != at + 3 || !s[at + 2].endsWith(suffix))
        return std::nullopt;
    const auto z = parseInt(s[at]), x = parseInt(s[at + 1]), y = parseInt(s[at + 2].chopped(suffix.size()));
    if (!z || !x || !y)
        return std::nullopt;
    // Well-formed numbers can still lie outside the pyramid: at zoom 2, x and y run only from 0 to
    // 3.
    const TileAddress tile{*z, *x, *y};
    return tile.isValid() ? std::optional(tile) : std::nullopt;
}

// Days since the start of 2000, negative before it. A double, so that callers can add part of a
// day.
Day dayOf(QDate date) { return double(QDate(2000, 1, 1).daysTo(date)); }

// "yyyyMMdd" of a daily folder.
std::optional<QDate> dailyFolder(const QString &text)
{
    // The digit test comes before the calendar test, which then rejects dates such as a thirteenth
    // month.
    if (text.size() != 8 || !parseInt(text))
        return std::nullopt;
    const QDate date = QDate::fromString(text, QStringLiteral("yyyyMMdd"));
    return date.isValid() ? std::optional(date) : std::nullopt;
}

// "yyyyMMddHH" of an hourly folder, in UTC.
std::optional<std::pair<QDate, int>> hourlyFolder(const QString &text)
{
    if (text.size() != 10)
        return std::nullopt;
    const auto date = dailyFolder(text.left(8));
    const auto hour = parseInt(text.mid(8));
    // The hour cannot be negative, because parseInt accepts no sign; 24 is refused, not carried
    // into the next day.
    if (!date || !hour || *hour > 23)
        return std::nullopt;
    return std::pair(*date, *hour);
}

// Daily data sets: <day>/<folder>/z/x/y.<ext>.
struct DailyFolder {
    const char *role;
    const char *folder;
    OceanField field;
    bool smoothed;
    bool contours;
};
// Searched from the top, and the first match answers. For sst, "contours" is drawn from the
// smoothed field and "contours_snapshot" from the unsmoothed one. The sss and sss-rtofs rows name
// the same field, so their tiles are equal for the same day.
constexpr DailyFolder kDailyFolders[] = {
    {"sst", "data", OceanField::seaTemperature, false, false},
    {"sst", "data_smoothed", OceanField::seaTemperature, true, false},
    {"sst", "contours_snapshot", OceanField::seaTemperature, false, true},
    {"sst", "contours", OceanField::seaTemperature, true, true},
    {"chl", "data", OceanField::chlorophyll, false, false},
    {"chl", "data_smoothed", OceanField::chlorophyll, true, false},
    {"chl", "contours", OceanField::chlorophyll, false, true},
    {"ssh", "data", OceanField::seaHeight, false, false},
    {"ssh", "contours", OceanField::seaHeight, false, true},
    {"mld", "data", OceanField::mixedLayerDepth, false, false},
    {"mld", "contours", OceanField::mixedLayerDepth, false, true},
    {"sss", "data", OceanField::salinity, false, false},
    {"sss", "contours", OceanField::salinity, false, true},
    {"sss-rtofs", "data", OceanField::salinity, false, false},
    {"sss-rtofs", "contours", OceanField::salinity, false, true},
    {"oxygen", "data", OceanField::oxygen, false, false},
    {"oxygen", "contours", OceanField::oxygen, false, true},
    {"aggregation", "data", OceanField::aggregation, false, false},
    {"visibility", "contours", OceanField::visibility, false, true},
};

// None means that the target is not a daily data set and the next handler may try it. Once role
// and folder match, a bad date or tile is a final 404.
std::optional<SampleAnswer> dailyAnswer(const Target &t)
{
    if (t.segments.size() != 6)
        return std::nullopt;
    const QString &role = t.segments[0];
    const QString &folder = t.segments[2];
    // Not judged yet: other roles also come with six segments, and their second one need not be a
    // date.
    const auto date = dailyFolder(t.segments[1]);
    // These two folders have encodings of their own and are not 16-bit tiles, so they are answered
    // ahead of the table. Visibility contours go through the table.
    if (role == QLatin1String("visibility") && (folder == QLatin1String("data") || folder == QLatin1String("visual"))) {
        const auto tile = tileOf(t.segments, 3, u".png");
        if (!date || !tile)
            return notFound();
        return png(folder == QLatin1String("data") ? tiles::visibilityData(dayOf(*date), *tile)
                                                   : tiles::visibilityVisual(dayOf(*date), *tile));
    }
    for (const DailyFolder &f : kDailyFolders) {
        if (role != QLatin1String(f.role) || folder != QLatin1String(f.folder))
            continue;
        const auto tile = tileOf(t.segments, 3, f.contours ? u".pbf" : u".png");
        if (!date || !tile)
            return notFound();
        const FieldSpec spec = FieldSpec::daily(f.field, dayOf(*date), f.smoothed);
        return f.contours ? protobuf(vectorTiles::contours(spec, *tile)) : png(tiles::uint16Data(spec, *tile));
    }
    return std::nullopt;
}

// <hour>/z/x/y.png and <hour>/contours/z/x/y.pbf.
std::optional<SampleAnswer> hourlyAnswer(const Target &t)
{
    const QString &role = t.segments.value(0);
    const bool east = role == QLatin1String("goes-east");
    if (!east && role != QLatin1String("goes-west"))
        return std::nullopt;
    const auto hour = hourlyFolder(t.segments.value(1));
    const bool contours = t.segments.value(2) == QLatin1String("contours");
    // The extra "contours" segment moves the tile numbers one place to the right.
    const auto tile = tileOf(t.segments, contours ? 3 : 2, contours ? u".pbf" : u".png");
    if (!hour || !tile)
        return notFound();
    // The hour enters twice: as a fraction of the day, so 18 h adds 0.75, and as utcHour, which
    // marks the product as hourly.
    FieldSpec spec = FieldSpec::daily(OceanField::seaTemperature, dayOf(hour->first) + hour->second / 24.0);
    spec.utcHour = hour->second;
    // Limits the data to the disc this satellite sees; fieldValue gives NaN outside it.
    spec.satelliteLon = east ? kGoesEastLon : kGoesWestLon;
    return contours ? protobuf(vectorTiles::contours(spec, *tile)) : png(tiles::uint16Data(spec, *tile));
}

// [rtofs/]<day>/z/x/y.png
SampleAnswer currentsAnswer(const Target &t)
{
    // The optional model segment shifts the day, and with it the tile numbers, by one place.
    const bool rtofs = t.segments.value(1) == QLatin1String("rtofs");
    const qsizetype dayAt = rtofs ? 2 : 1;
    const auto date = dailyFolder(t.segments.value(dayAt));
    const auto tile = tileOf(t.segments, dayAt + 1, u".png");
    if (!date || !tile)
        return notFound();
    // The two models disagree a little, as models do.
    return png(tiles::currents(dayOf(*date) + (rtofs ? 0.5 : 0.0), *tile));
}

// The data layer whose product id this is ("SST", "Chl", "True"), or none.
QString layerOfProduct(const QString &productId)
{
    if (productId.isEmpty())
        return {};
    for (const DataLayer &layer : AppConstants::dataLayers())
        for (const DataLayerSource &source : layer.sources)
            if (source.productId == productId)
                return layer.dataType;
    return {};
}

// prod/tiles/z/x/y?layer=<product>&date=<yyyy-MM-dd> (imagery) or &time= (contours).
SampleAnswer imageryAnswer(const Target &t, bool contours)
{
    if (t.segments.value(1) != QLatin1String("prod") || t.segments.value(2) != QLatin1String("tiles"))
        return notFound();
    const auto tile = tileOf(t.segments, 3, u"");
    const auto query = decodeQuery(t.query);
    const QString product = queryValue(query, u"layer").value_or(QString());
    const QDate date = QDate::fromString(queryValue(query, contours ? u"time" : u"date").value_or(QString()),
                                         QStringLiteral("yyyy-MM-dd"));
    const QString layer = layerOfProduct(product);
    if (!tile || !date.isValid() || layer.isEmpty())
        return notFound();
    const bool sst = layer == QLatin1String("SST");
    if (contours) {
        // Contours exist for the temperature and chlorophyll layers alone; true colour has none.
        if (!sst && layer != QLatin1String("Chl"))
            return notFound();
        const FieldSpec spec = FieldSpec::daily(sst ? OceanField::seaTemperature : OceanField::chlorophyll, dayOf(date));
        return protobuf(vectorTiles::contours(spec, *tile));
    }
    if (layer == QLatin1String("True"))
        return png(tiles::trueColor(dayOf(date), *tile));
    if (!sst && layer != QLatin1String("Chl"))
        return notFound();
    // Swath products see clouds; the gap-free analyses and composites do not.
    const bool gapFree = product.contains(QLatin1String("L4")) || product.contains(QLatin1String("Composite"))
                         || product.contains(QLatin1String("Smoothed"));
    // Cloud holes are cut for every product that is not gap-free, going by its id.
    return png(tiles::paletteImagery(sst ? tiles::Palette::seaTemperature : tiles::Palette::chlorophyll,
                                     dayOf(date), !gapFree, *tile));
}

SampleAnswer vendorAnswer(const Target &t)
{
    // v4/<tileset>/z/x/y.mvt?access_token=...
    if (t.segments.value(1) != QLatin1String("v4"))
        return notFound();
    // The token is looked at before the tile, so a request without one gets 401 even if its tile
    // is wrong too. Its value is not compared with anything.
    const auto token = queryValue(decodeQuery(t.query), u"access_token");
    if (!token || token->isEmpty())
        return {401, kJson, QByteArrayLiteral("{\"message\":\"Not Authorized - No Token\"}")};
    const auto tile = tileOf(t.segments, 3, u".mvt");
    return tile ? protobuf(vectorTiles::zoneLines(*tile)) : notFound();
}

// Builds the map style as compact JSON. All its addresses start with the origin, so tiles and
// glyphs are requested from this same server and answered by styleAnswer. The braces are
// placeholders that the map library fills in.
QByteArray baseStyle(const QString &origin)
{
    const QString base = origin + QStringLiteral("/style");
    // Tiles stop at zoom 10; beyond that the map library enlarges the zoom 10 tiles. The .mvt
    // ending must match the suffix that styleAnswer expects.
    const QJsonObject land{{QStringLiteral("type"), QStringLiteral("vector")},
                           {QStringLiteral("tiles"), QJsonArray{QString(base + QStringLiteral("/land/{z}/{x}/{y}.mvt"))}},
                           {QStringLiteral("minzoom"), 0},
                           {QStringLiteral("maxzoom"), 10}};
    // Layers are drawn in this order: background, then land, then the coastline on top. Each
    // source-layer must name a layer inside the land tiles, or nothing is drawn for it.
    const QJsonArray layers{
        QJsonObject{{QStringLiteral("id"), QStringLiteral("background")},
                    {QStringLiteral("type"), QStringLiteral("background")},
                    {QStringLiteral("paint"), QJsonObject{{QStringLiteral("background-color"), QStringLiteral("#00021D")}}}},
        // The chart tests land with this layer and stacks its own layers around it.
        QJsonObject{{QStringLiteral("id"), QStringLiteral("country-boundaries")},
                    {QStringLiteral("type"), QStringLiteral("fill")},
                    {QStringLiteral("source"), QStringLiteral("land")},
                    {QStringLiteral("source-layer"), QStringLiteral("land")},
                    // Land comes as many small cells; antialiasing would draw their seams.
                    {QStringLiteral("paint"), QJsonObject{{QStringLiteral("fill-color"), QStringLiteral("#2f3a33")},
                                                          {QStringLiteral("fill-antialias"), false}}}},
        QJsonObject{{QStringLiteral("id"), QStringLiteral("coastline")},
                    {QStringLiteral("type"), QStringLiteral("line")},
                    {QStringLiteral("source"), QStringLiteral("land")},
                    {QStringLiteral("source-layer"), QStringLiteral("coastline")},
                    {QStringLiteral("paint"), QJsonObject{{QStringLiteral("line-color"), QStringLiteral("#8c9a90")},
                                                          {QStringLiteral("line-width"), 0.6}}}},
    };
    const QJsonObject style{{QStringLiteral("version"), 8},
                            {QStringLiteral("name"), QStringLiteral("Offline base")},
                            {QStringLiteral("glyphs"), QString(base + QStringLiteral("/fonts/{fontstack}/{range}.pbf"))},
                            {QStringLiteral("sources"), QJsonObject{{QStringLiteral("land"), land}}},
                            {QStringLiteral("layers"), layers}};
    return QJsonDocument(style).toJson(QJsonDocument::Compact);
}

// Serves the style document, the land tiles it refers to and its glyph ranges, by the second path
// segment.
SampleAnswer styleAnswer(const SampleSite &site, const Target &t)
{
    const QString &what = t.segments.value(1);
    if (t.segments.size() == 2 && what == QLatin1String("base.json"))
        return {200, kJson, baseStyle(site.origin)};
    if (what == QLatin1String("land")) {
        const auto tile = tileOf(t.segments, 2, u".mvt");
        return tile ? protobuf(vectorTiles::land(*tile)) : notFound();
    }
    if (what == QLatin1String("fonts") && t.segments.size() == 4) {
        // Glyph ranges without glyphs: labels stay blank, nothing is fetched from elsewhere.
        static const QRegularExpression kRange(QStringLiteral("^(\\d{1,5})-(\\d{1,5})\\.pbf$"));
        const QRegularExpressionMatch m = kRange.match(t.segments[3]);
        if (!m.hasMatch())
            return notFound();
        // The inner message holds the font stack name as field 1 and the range as field 2. It must
        // be complete before it is wrapped as field 1 of the outer message, because a length
        // precedes its bytes. A request for 0-255.pbf gets the range text "0-255" back.
        QByteArray stack;
        appendProtoBytes(stack, 1, t.segments[2].toUtf8());
        appendProtoBytes(stack, 2, (m.captured(1) + QLatin1Char('-') + m.captured(2)).toUtf8());
        QByteArray glyphs;
        appendProtoBytes(glyphs, 1, stack);
        return protobuf(glyphs);
    }
    return notFound();
}

// Decided by the ending alone, in lower case. A name ending in .js.map is JSON, and .json does not
// end with .js, so the order of the tests does not matter.
QByteArray contentTypeOf(const QString &name)
{
    if (name.endsWith(QLatin1String(".js")))
        return QByteArrayLiteral("application/javascript; charset=utf-8");
    if (name.endsWith(QLatin1String(".css")))
        return QByteArrayLiteral("text/css; charset=utf-8");
    if (name.endsWith(QLatin1String(".map")) || name.endsWith(QLatin1String(".json")))
        return kJson;
    return QByteArrayLiteral("application/octet-stream");
}

// mapbox-gl-js/v3.26.0/<file>: the files of the dist folder, nothing beneath or above it.
SampleAnswer cdnAnswer(const SampleSite &site, const Target &t)
{
    // A name cannot start with a dot, which rules out "..", and cannot contain a slash. The test
    // runs on the decoded segment, so an encoded slash is refused as well.
    static const QRegularExpression kName(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9._-]*$"));
    if (t.segments.size() != 4 || t.segments[1] != QLatin1String("mapbox-gl-js")
        || t.segments[2] != QLatin1String("v3.26.0") || !kName.match(t.segments[3]).hasMatch())
        return notFound();
    QFile file(QDir(site.distDir).filePath(t.segments[3]));
    // Folders and missing files both end in the same 404.
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly))
        return notFound();
    return {200, contentTypeOf(t.segments[3]), file.readAll()};
}

std::optional<double> numberIn(const QList<QPair<QString, QString>> &query, QStringView key)
{
    bool ok = false;
    const double v = queryValue(query, key).value_or(QString()).toDouble(&ok);
    return ok && std::isfinite(v) ? std::optional(v) : std::nullopt;
}

SampleAnswer weatherAnswer(const Target &t)
{
    if (t.segments.size() != 2 || t.segments[1] != QLatin1String("MapClick.php"))
        return notFound();
    const auto query = decodeQuery(t.query);
    const auto lat = numberIn(query, u"lat"), lon = numberIn(query, u"lon");
    // Latitude is held to 90 degrees either way, while any finite longitude passes on to
    // pointForecast.
    if (!lat || !lon || std::abs(*lat) > 90)
        return badRequest("lat and lon");
    // The forecast starts from the current date of the machine's local time, not from a date in
    // the request.
    return {200, kJson, weather::pointForecast(*lat, *lon, QDate::currentDate())};
}

SampleAnswer zonesAnswer(const Target &t)
{
    static const QStringList kPath = QStringLiteral(
        "zones/static/rest/services/nws_reference_maps/nws_reference_map/MapServer/6/query").split(QLatin1Char('/'));
    // The whole path must match segment by segment, including case, with nothing after "query".
    if (t.segments != kPath)
        return notFound();
    // The geometry is "x,y", so longitude comes first, the reverse of the usual spoken order.
    const QStringList xy = queryValue(decodeQuery(t.query), u"geometry").value_or(QString()).split(QLatin1Char(','));
    bool okLon = false, okLat = false;
    const double lon = xy.value(0).toDouble(&okLon), lat = xy.value(1).toDouble(&okLat);
    // The value() calls above tolerate missing parts, so the count is checked here: one number or
    // three are as wrong as text that does not parse.
    if (xy.size() != 2 || !okLon || !okLat)
        return badRequest("geometry");
    return {200, kJson, weather::zoneQuery(lon, lat)};
}

SampleAnswer forecastsAnswer(const Target &t)
{
    // data/forecasts/marine/offshore/<first two letters>/<zone>.txt
    static const QStringList kFolder = {QStringLiteral("forecasts"), QStringLiteral("data"), QStringLiteral("forecasts"),
                                        QStringLiteral("marine"), QStringLiteral("offshore")};
    if (t.segments.size() != 7 || t.segments.mid(0, 5) != kFolder || !t.segments[6].endsWith(QLatin1String(".txt")))
        return notFound();
    const QString zone = t.segments[6].chopped(4);
    // The folder must be the lower-case start of the zone id: a zone "ABC123" is found only under
    // "ab". The case of the file name itself does not matter, since offshoreText takes either.
    if (t.segments[5] != zone.left(2).toLower())
        return notFound();
    const auto text = weather::offshoreText(zone, QDate::currentDate());
    return text ? SampleAnswer{200, QByteArrayLiteral("text/plain; charset=utf-8"), *text} : notFound();
}

}  // namespace

SampleAnswer SampleAnswer::text(int status, const QByteArray &body)
{
    return {status, QByteArrayLiteral("text/plain; charset=utf-8"), body};
}

// Uses the same parser as answerRequest, so both see the same role; a target without segments
// gives an empty text.
QString roleOf(QByteArrayView target) { return parseTarget(target).segments.value(0); }

// Gives exactly one answer for every target. The daily and hourly handlers go first because they
// recognise their own roles and hand back none for the rest. The roles tested after them are all
// distinct, so their order is free.
SampleAnswer answerRequest(const SampleSite &site, QByteArrayView target)
{
    const Target t = parseTarget(target);
    const QString role = t.segments.value(0);
    if (auto daily = dailyAnswer(t))
        return *daily;
    if (auto hourly = hourlyAnswer(t))
        return *hourly;
    if (role == QLatin1String("currents"))
        return currentsAnswer(t);
    // With another second segment the role matches nothing further down and the request ends in
    // the final 404; depth-contours behaves the same way.
    if (role == QLatin1String("terrain") && t.segments.value(1) == QLatin1String("tiles")) {
        const auto tile = tileOf(t.segments, 2, u"");
        return tile ? png(tiles::terrain(*tile)) : notFound();
    }
    // This path has no "tiles" segment, so the tile numbers follow the role directly.
    if (role == QLatin1String("bathymetry")) {
        const auto tile = tileOf(t.segments, 1, u"");
        return tile ? png(tiles::bathymetry(*tile)) : notFound();
    }
    if (role == QLatin1String("depth-contours") && t.segments.value(1) == QLatin1String("tiles")) {
        const auto tile = tileOf(t.segments, 2, u".mvt");
        return tile ? protobuf(vectorTiles::isobaths(*tile)) : notFound();
    }
    if (role == QLatin1String("imagery") || role == QLatin1String("contour-api"))
        return imageryAnswer(t, role == QLatin1String("contour-api"));
    if (role == QLatin1String("vendor"))
        return vendorAnswer(t);
    if (role == QLatin1String("style"))
        return styleAnswer(site, t);
    if (role == QLatin1String("cdn"))
        return cdnAnswer(site, t);
    if (role == QLatin1String("weather"))
        return weatherAnswer(t);
    if (role == QLatin1String("zones"))
        return zonesAnswer(t);
    if (role == QLatin1String("forecasts"))
        return forecastsAnswer(t);
    return notFound();
}

}  // namespace qf::sample
