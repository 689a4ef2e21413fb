// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/sample-upstream/marine_weather_answers.h"

#include "tools/sample-upstream/synthetic_ocean.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>
#include <cstdint>

namespace qf::sample::weather {

namespace {

// Makes up forecasts from the place and the date, with no stored data behind them. The globe is
// divided into one grid of cells, counted row by row from the south-west corner, and all three
// public functions rely on it. zoneQuery turns a point at sea into a zone id, offshoreText turns
// such an id back into the same cell and writes its forecast, and pointForecast answers for a
// single point on land or at sea. The wording for both comes from periods, which draws its numbers
// from a hash, so equal input gives equal text.
constexpr int kZoneCellDeg = 10;
constexpr int kZoneColumns = 360 / kZoneCellDeg;
// 36 columns by 18 rows give the indexes 0 to 647, which fit the three digits of a zone id. A
// finer grid could outgrow them.
constexpr int kZoneRows = 180 / kZoneCellDeg;

struct Period {
    QString name;
    QString text;
};

// Judged by the centre of the cell, so a cell has exactly one prefix. Column 10, row 10 has its
// centre at 75 W, 15 N and gets AMZ. That box lies inside the longitude range of the next test and
// must be checked first.
QString basinPrefix(int column, int row)
{
    const double lon = column * kZoneCellDeg - 180 + kZoneCellDeg / 2.0;
    const double lat = row * kZoneCellDeg - 90 + kZoneCellDeg / 2.0;
    if (lon > -100 && lon < -60 && lat > 5 && lat < 30)
        return QStringLiteral("AMZ");
    if (lon > -100 && lon < 20)
        return QStringLiteral("ANZ");
    if (lon < -100 || lon > 120)
        return QStringLiteral("PZZ");
    return QStringLiteral("OFZ");
}

QString hemisphere(int degrees, char positive, char negative)
{
    return QString::number(std::abs(degrees)) + QLatin1Char(degrees >= 0 ? positive : negative);
}

// Builds the name from the cell's south and west edges: column 10, row 10 gives "Offshore Waters
// 10N to 20N, 80W to 70W". Zero takes the positive letter.
QString zoneName(int column, int row)
{
    const int south = row * kZoneCellDeg - 90, west = column * kZoneCellDeg - 180;
    return QStringLiteral("Offshore Waters ") + hemisphere(south, 'N', 'S') + QStringLiteral(" to ")
           + hemisphere(south + kZoneCellDeg, 'N', 'S') + QStringLiteral(", ") + hemisphere(west, 'E', 'W')
           + QStringLiteral(" to ") + hemisphere(west + kZoneCellDeg, 'E', 'W');
}

// Spreads small differences in the input over all 64 bits, because periods takes its values from
// several separate bit positions. The multiplications are meant to wrap, which unsigned arithmetic
// allows.
std::uint64_t mixBits(std::uint64_t v)
{
    v ^= v >> 33;
    v *= 0xFF51AFD7ED558CCDull;
    v ^= v >> 33;
    v *= 0xC4CEB9FE1A85EC53ull;
    return v ^ (v >> 33);
}

QList<Period> periods(double lat, double lon, QDate date, bool atSea)
{
    static const char *const kDirections[] = {"N", "NE", "E", "SE", "S", "SW", "W", "NW"};
    const QLocale english(QLocale::English);
    QList<Period> out;
    for (int k = 0; k < 7; ++k) {
        const QDate day = date.addDays((k + 1) / 2);
        const bool night = k % 2 == 1;
        QString name = k == 0 ? QStringLiteral("Today")
                       : k == 1 ? QStringLiteral("Tonight")
                                : english.dayName(day.dayOfWeek(), QLocale::LongFormat);
        if (night && k > 1)
            name += QStringLiteral(" Night");
        // Coordinates are rounded to quarter degrees, so nearby points share a forecast: latitudes
        // 10.0 and 10.1 both give 400, while 10.2 gives 401. The offsets of 90 and 180 keep normal
        // coordinates from going negative before the unsigned conversion. Adding k gives each
        // period its own hash input.
        const std::uint64_t h = mixBits(std::uint64_t(std::llround((lat + 90) * 4)) * 2000003u
                                        + std::uint64_t(std::llround((lon + 180) * 4)) * 7919u
                                        + std::uint64_t(date.toJulianDay() + k) * 104729u);
        // Gives 5 to 24. The other values use higher bits of the same hash, so they don't simply
        // follow the wind.
        const int wind = 5 + int(h % 20);
        const QString dir = QString::fromLatin1(kDirections[(h >> 8) % 8]);
        QString text;
        if (atSea) {
            // Seas grow with the wind, plus 0 or 1 from the hash: a wind of 12 gives 3 or 4 feet
            // as the lower figure.
            const int seas = 1 + wind / 5 + int((h >> 16) % 2);
            text = dir + QStringLiteral(" winds ") + QString::number(wind) + QStringLiteral(" to ")
                   + QString::number(wind + 5) + QStringLiteral(" kt. Seas ") + QString::number(seas)
                   + QStringLiteral(" to ") + QString::number(seas + 2) + QStringLiteral(" ft.");
        } else {
            // Gives 40 to 84 by day, and 12 less by night.
            const int temperature = 40 + int((h >> 20) % 45) - (night ? 12 : 0);
            text = (night ? QStringLiteral("Mostly clear, with a low around ")
                          : QStringLiteral("Partly sunny, with a high near "))
                   + QString::number(temperature) + QStringLiteral(". ") + dir + QStringLiteral(" wind ")
                   + QString::number(wind / 2) + QStringLiteral(" mph.");
        }
        out.append({name, text});
    }
    return out;
}

bool zoneCell(double lon, double lat, int &column, int &row)
{
    if (!std::isfinite(lon) || !std::isfinite(lat) || lat < -90 || lat > 90)
        return false;
    // Brings a longitude of any size into 0 to 360, counted from the date line. The inner fmod
    // keeps the sign of its argument, hence the added 360: 190 becomes 10 and lands in column 1,
    // -190 becomes 350 and lands in column 35.
    lon = std::fmod(std::fmod(lon + 180.0, 360.0) + 360.0, 360.0);
    column = std::min(kZoneColumns - 1, int(lon / kZoneCellDeg));
    // Latitude 90 would give row 18, one past the end, so the pole is counted in the last row.
    row = std::min(kZoneRows - 1, int((lat + 90.0) / kZoneCellDeg));
    return true;
}

}  // namespace

QByteArray pointForecast(double lat, double lon, QDate date)
{
    const bool atSea = !ocean::isLand(SpherePoint::fromLonLat(lon, lat));
    // Set beforehand because zoneCell leaves both untouched when it returns false.
    int column = 0, row = 0;
    zoneCell(lon, lat, column, row);
    QJsonArray names, texts;
    // The two arrays are matched by position, so a name and its text must be appended together.
    for (const Period &p : periods(lat, lon, date, atSea)) {
        names.append(p.name);
        texts.append(p.text);
    }
    const QJsonObject location{
        {QStringLiteral("areaDescription"), atSea ? zoneName(column, row) : QStringLiteral("Sample Valley")},
        {QStringLiteral("county"), atSea ? QStringLiteral("marine") : QStringLiteral("Sample County")},
        {QStringLiteral("latitude"), QString::number(lat, 'f', 2)},
        {QStringLiteral("longitude"), QString::number(lon, 'f', 2)},
    };
    const QJsonObject forecast{{QStringLiteral("location"), location},
                               {QStringLiteral("time"), QJsonObject{{QStringLiteral("startPeriodName"), names}}},
                               {QStringLiteral("data"), QJsonObject{{QStringLiteral("text"), texts}}}};
    return QJsonDocument(forecast).toJson(QJsonDocument::Compact);
}

QByteArray zoneQuery(double lon, double lat)
{
    QJsonArray features;
    int column = 0, row = 0;
    // zoneCell comes first, so that coordinates it rejects never reach the land test. Rejected
    // points and points on land both give an empty features list, not an error.
    if (zoneCell(lon, lat, column, row) && !ocean::isLand(SpherePoint::fromLonLat(lon, lat))) {
        // Padded to three digits because offshoreText accepts exactly three. Column 10, row 10
        // gives 10 * 36 + 10 = 370, so AMZ370.
        const QString id = basinPrefix(column, row) + QStringLiteral("%1").arg(row * kZoneColumns + column, 3, 10, QLatin1Char('0'));
        features.append(QJsonObject{{QStringLiteral("attributes"),
                                     QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("name"), zoneName(column, row)}}}});
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("features"), features}}).toJson(QJsonDocument::Compact);
}

std::optional<QByteArray> offshoreText(const QString &zoneId, QDate date)
{
    static const QRegularExpression kId(QStringLiteral("^([A-Z]{3})(\\d{3})$"));
    const QRegularExpressionMatch m = kId.match(zoneId.toUpper());
    if (!m.hasMatch())
        return std::nullopt;
    const int index = m.captured(2).toInt();
    const int column = index % kZoneColumns, row = index / kZoneColumns;
    // The prefix must be the one the cell itself would get, so ANZ370 is refused although AMZ370
    // exists. Numbers from 648 up fall outside the grid.
    if (row >= kZoneRows || basinPrefix(column, row) != m.captured(1))
        return std::nullopt;
    const double lat = row * kZoneCellDeg - 90 + kZoneCellDeg / 2.0;
    const double lon = column * kZoneCellDeg - 180 + kZoneCellDeg / 2.0;
    QStringList lines{QStringLiteral("Offshore Forecast for ") + zoneId.toUpper(), zoneName(column, row), QString()};
    // Uses the centre of the cell and always the wording for the sea, without a land test. The
    // figures can therefore differ from pointForecast for another point in the same zone.
    for (const Period &p : periods(lat, lon, date, true)) {
        lines.append(QLatin1Char('.') + p.name.toUpper() + QStringLiteral("..."));
        lines.append(p.text);
    }
    lines.append(QStringLiteral("$$"));
    return lines.join(QLatin1Char('\n')).toUtf8();
}

}  // namespace qf::sample::weather
