// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>

#include <optional>

namespace qf::sample::weather {

// The point forecast as JSON: "location" (areaDescription, county "marine" at sea, latitude and
// longitude as text), "time" (startPeriodName) and "data" (text), seven periods from date.
QByteArray pointForecast(double lat, double lon, QDate date);

// The marine zone containing the point, as the reference-map query answers it: "features" with
// one entry whose "attributes" hold "id" and "name", or no entry over land.
QByteArray zoneQuery(double lon, double lat);

// The offshore text forecast of a zone id that zoneQuery hands out (any letter case), or none.
std::optional<QByteArray> offshoreText(const QString &zoneId, QDate date);

}  // namespace qf::sample::weather
