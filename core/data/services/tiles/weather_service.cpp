// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/tiles/weather_service.h"

#include "core/utils/build_settings.h"
#include "core/utils/http_exchange.h"
#include "core/utils/number_text.h"
#include "core/utils/ordered_json.h"

#include <QDebug>
#include <QLocale>
#include <QRegularExpression>
#include <QUrl>

namespace qf {

namespace {

// Turns a latitude and longitude into a WeatherReport through up to three HTTP requests, awaited
// one after another. The point forecast comes first, a marine zone lookup follows when that gave
// nothing or has no usable area, and the zone's offshore text is fetched only while there is still
// no forecast. Both forecast sources end in one JSON shape with "location", "time" and "data",
// which reportFromForecast() checks and converts. A failed request does not stop the sequence: it
// leaves the forecast or the zone empty, and the later steps decide from that.
const QString kMarineTitle = QStringLiteral("NOAA Marine Forecast");
const QString kForecastTitle = QStringLiteral("NOAA Forecast");

// A missing value or a number is not blank; only a string of nothing but white space is.
bool isBlank(const OrderedJson &v) { return v.isString() && v.toString().trimmed().isEmpty(); }

// A zone id goes into a URL path: only letters and digits are accepted.
bool isSafeZoneId(const QString &id)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9]+$"));
    return re.match(id).hasMatch();
}

// "41.52" becomes "41.5"; text that is not a number comes back unchanged. The C locale keeps the
// point as decimal separator whatever the user's language.
QString oneDecimal(const QString &text)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok)
        return text;
    return QLocale::c().toString(v, 'f', 1);
}

}  // namespace

WeatherHosts WeatherHosts::configured()
{
    return {QString::fromUtf8(build::kWeatherPointHost), QString::fromUtf8(build::kWeatherZoneHost),
            QString::fromUtf8(build::kWeatherTextHost)};
}

// The clock is kept by reference, so it must outlive the service.
WeatherService::WeatherService(Clock &clock, WeatherHosts hosts) : m_clock(clock), m_hosts(std::move(hosts)) {}

// A heading line opens a period and the lines below it are joined to its text with single spaces.
// ".TONIGHT...NE winds 10 kt" followed by "Seas 4 ft" gives the name "TONIGHT" and the text "NE
// winds 10 kt Seas 4 ft". Names and texts grow together, so the lists have equal length.
OrderedJson WeatherService::parseMarineForecast(const QString &body, const QString &zoneName)
{
    static const QRegularExpression period(QStringLiteral(R"(^\.([^.]+)\.\.\.)"));
    const QStringList lines = body.split(QLatin1Char('\n'));
    QStringList names;
    QStringList texts;
    // The first two lines are never read, not even as headings.
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const QString &line = lines[i];
        const auto m = period.match(line);
        if (m.hasMatch()) {
            names.append(m.captured(1).trimmed());
            // The name cannot contain a dot, so the first "..." in the line is the one the pattern
            // matched.
            const qsizetype dots = line.indexOf(QLatin1String("..."));
            texts.append(line.mid(dots + 3).trimmed());
            continue;
        }
        // Text before the first heading belongs to no period. This check also keeps texts.last()
        // below from running on an empty list.
        if (names.isEmpty())
            continue;
        const QString t = line.trimmed();
        if (t.isEmpty() || t == QLatin1String("$$"))
            continue;
        // A heading with nothing after its dots has an empty text, so the first line joins without
        // a leading space.
        texts.last() = texts.last().isEmpty() ? t : texts.last() + QLatin1Char(' ') + t;
    }
    return OrderedJson::object({{"location", OrderedJson::object({{"areaDescription", zoneName}})},
                                {"time", OrderedJson::object({{"startPeriodName", OrderedJson::fromStringList(names)}})},
                                {"data", OrderedJson::object({{"text", OrderedJson::fromStringList(texts)}})}});
}

// Accepts a forecast only when all three sections are objects and the periods pair up one to one;
// otherwise the result is none.
std::optional<WeatherReport> WeatherService::reportFromForecast(const OrderedJson &forecast, const QString &title)
{
    const OrderedJson &location = forecast[u"location"];
    const OrderedJson &time = forecast[u"time"];
    const OrderedJson &data = forecast[u"data"];
    if (!location.isObject() || !time.isObject() || !data.isObject())
        return std::nullopt;
    // A value that is not an array passes as an empty list, which the size check below then
    // rejects. One entry that is not a string fails the whole report.
    auto texts = [](const OrderedJson &list, QStringList *out) {
        if (!list.isArray())
            return true;
        for (const auto &e : list.toArray()) {
            if (!e.isString())
                return false;
            out->append(e.toString());
        }
        return true;
    };
    WeatherReport r;
    r.title = title;
    r.areaDescription = location[u"areaDescription"].toString();
    if (!texts(time[u"startPeriodName"], &r.periodNames) || !texts(data[u"text"], &r.texts)) {
        qDebug().noquote() << "Error mapping weather data: " % QStringLiteral("a period entry is not text");
        return std::nullopt;
    }
    // Names and texts are matched by index, so unequal lengths would put texts under the wrong
    // period.
    if (r.periodNames.isEmpty() || r.texts.isEmpty() || r.periodNames.size() != r.texts.size())
        return std::nullopt;
    return r;
}

// The coroutine uses members after each co_await, so the service must stay alive until the task
// has finished.
QCoro::Task<std::optional<WeatherReport>> WeatherService::fetchMarineWeather(double lat, double lon)
{
    std::optional<OrderedJson> forecast;
    QString title = kMarineTitle;

    // 1. Point forecast.
    {
        QUrl url(m_hosts.pointForecast + QStringLiteral("/MapClick.php?lat=") + formatNumber(lat)
                 + QStringLiteral("&lon=") + formatNumber(lon) + QStringLiteral("&unit=0&lg=english&FcstType=json"));
        const HttpResult r = co_await httpExchange(m_nam, QNetworkRequest(url), "GET", {}, m_clock, kRequestTimeoutMs);
        if (r.isTransportFailure()) {
            qDebug().noquote() << "Error fetching primary weather: " % r.error;
        } else if (r.status == 200) {
            const auto json = OrderedJson::parse(r.body);
            if (json && json->isObject()) {
                forecast = *json;
                // The point forecast also covers places on land; only the county value "marine"
                // keeps the marine title.
                title = (*json)[u"location"][u"county"].toString() == QLatin1String("marine") ? kMarineTitle : kForecastTitle;
            }
        }
    }

    // 2. Zone lookup unless the forecast names its area.
    const bool needZone = !forecast || !(*forecast)[u"location"].isObject()
        || ((*forecast)[u"location"].contains(u"areaDescription") && isBlank((*forecast)[u"location"][u"areaDescription"]));
    // These stay empty when no lookup runs or it finds nothing, and step 3 needs both.
    QString zoneId;
    QString zoneName;
    // An areaDescription that is present but blank asks for the zone; an absent one does not, and
    // is left to step 4.
    if (needZone) {
        // The geometry is x,y, so longitude goes before latitude, the reverse of the point
        // request.
        QUrl url(m_hosts.referenceMap
                 + QStringLiteral("/static/rest/services/nws_reference_maps/nws_reference_map/MapServer/6/query?geometry=")
                 + formatNumber(lon) + QLatin1Char(',') + formatNumber(lat)
                 + QStringLiteral("&geometryType=esriGeometryPoint&spatialRel=esriSpatialRelIntersects&inSR=4326&outFields=id,name&f=json"));
        const HttpResult r = co_await httpExchange(m_nam, QNetworkRequest(url), "GET", {}, m_clock, kRequestTimeoutMs);
        if (r.isTransportFailure()) {
            qDebug().noquote() << "Error fetching zone info: " % r.error;
        } else if (r.status == 200) {
            const auto json = OrderedJson::parse(r.body);
            // The conditional yields a temporary, and binding it to the const reference keeps it
            // alive to the end of this block.
            const OrderedJson &features = json ? (*json)[u"features"] : OrderedJson();
            if (features.isArray() && !features.toArray().empty()) {
                const OrderedJson &attributes = features.toArray().front()[u"attributes"];
                if (attributes.isObject()) {
                    // The id becomes a directory and a file name in step 3, which are built in
                    // lower case.
                    zoneId = attributes[u"id"].toString().toLower();
                    zoneName = attributes[u"name"].toString();
                }
            }
        }
        // Only the area name is replaced; the other location fields are kept for step 4 and the
        // report.
        if (forecast && !zoneName.isEmpty()) {
            OrderedJson location = (*forecast)[u"location"].isObject() ? (*forecast)[u"location"] : OrderedJson::object();
            location.insert(QStringLiteral("areaDescription"), zoneName);
            forecast->insert(QStringLiteral("location"), location);
        }
    }

    // 3. Offshore text of the zone when there is no forecast yet.
    if (!forecast && !zoneId.isEmpty() && !zoneName.isEmpty()) {
        // The first two characters name the directory, so "anz800" is read from "an/anz800.txt"
        // and a shorter id has no path.
        if (zoneId.size() < 2 || !isSafeZoneId(zoneId)) {
            qDebug().noquote() << "Error fetching FTP weather: " % QStringLiteral("unusable zone id");
        } else {
            QUrl url(m_hosts.forecastFiles + QStringLiteral("/data/forecasts/marine/offshore/") + zoneId.left(2)
                     + QLatin1Char('/') + zoneId + QStringLiteral(".txt"));
            const HttpResult r = co_await httpExchange(m_nam, QNetworkRequest(url), "GET", {}, m_clock, kRequestTimeoutMs);
            if (r.isTransportFailure()) {
                qDebug().noquote() << "Error fetching FTP weather: " % r.error;
            } else if (r.status == 200) {
                // A body without headings still sets the forecast, but with empty lists, so the
                // final conversion returns none.
                forecast = parseMarineForecast(QString::fromUtf8(r.body), zoneName);
                title = kMarineTitle;
            } else {
                qDebug().noquote() << "No offshore zone found for this location (FTP " % QString::number(r.status)
                        % QLatin1Char(')');
            }
        }
    }

    if (!forecast)
        co_return std::nullopt;

    // 4. Coordinates stand in for a missing area name.
    const OrderedJson &location = (*forecast)[u"location"];
    // Both coordinates must be strings. "41.52" and "-70.67" give "Lat: 41.5, Lon: -70.7".
    if (location.isObject() && (!location.contains(u"areaDescription") || isBlank(location[u"areaDescription"]))
        && location[u"latitude"].isString() && location[u"longitude"].isString()) {
        // location refers into the forecast, so the change is made on a copy and then stored back.
        OrderedJson loc = location;
        loc.insert(QStringLiteral("areaDescription"),
                   QString(QStringLiteral("Lat: ") + oneDecimal(location[u"latitude"].toString())
                           + QStringLiteral(", Lon: ") + oneDecimal(location[u"longitude"].toString())));
        forecast->insert(QStringLiteral("location"), loc);
    }
    co_return reportFromForecast(*forecast, title);
}

}  // namespace qf
