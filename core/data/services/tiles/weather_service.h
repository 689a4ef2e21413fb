// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QNetworkAccessManager>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

namespace qf {

class Clock;
class OrderedJson;

struct WeatherReport {
    QString title;            // "NOAA Marine Forecast" or "NOAA Forecast"
    QString areaDescription;  // may be empty
    QStringList periodNames;  // same length as texts, at least one
    QStringList texts;
    friend bool operator==(const WeatherReport &, const WeatherReport &) = default;
};

struct WeatherHosts {
    QString pointForecast;  // "/MapClick.php"
    QString referenceMap;   // the marine zone query
    QString forecastFiles;  // "/data/forecasts/marine/offshore/..."
    static WeatherHosts configured();
};

// A text forecast for a point: the point forecast, else the marine zone's offshore forecast.
// Every request has a time-out; every failure ends as none (and a debug line).
class WeatherService {
public:
    static constexpr qint64 kRequestTimeoutMs = 15000;

    explicit WeatherService(Clock &clock, WeatherHosts hosts = WeatherHosts::configured());

    QCoro::Task<std::optional<WeatherReport>> fetchMarineWeather(double lat, double lon);

    // The offshore text file as a forecast map ("location", "time", "data"); exposed for tests.
    static OrderedJson parseMarineForecast(const QString &body, const QString &zoneName);
    static std::optional<WeatherReport> reportFromForecast(const OrderedJson &forecast, const QString &title);

private:
    Clock &m_clock;
    WeatherHosts m_hosts;
    QNetworkAccessManager m_nam;
};

}  // namespace qf
