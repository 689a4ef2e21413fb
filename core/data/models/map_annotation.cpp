// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/models/map_annotation.h"

#include "core/utils/build_settings.h"

#include <cmath>

namespace qf {

// Converts marked points to and from their stored JSON and derives a text id from a position.
// fromJson checks the shape of the object and, through isValid, the range of the coordinates
// before it gives a value, while toJson writes whatever the point holds. The JSON arrays put
// longitude first but coordinateId puts latitude first, so the two orders must be kept apart.
bool GeoJsonPoint::isValid() const
{
    return std::isfinite(lat) && std::isfinite(lng) && std::abs(lat) <= 90.0
        && std::abs(lng) <= 180.0;
}

OrderedJson GeoJsonPoint::toJson() const
{
    return OrderedJson::object({{QStringLiteral("type"), QStringLiteral("Point")},
                                {QStringLiteral("coordinates"), OrderedJson::array({lng, lat})}});
}

OrderedJson MapAnnotation::toJson() const
{
    return OrderedJson::object({{QStringLiteral("title"), title},
                                {QStringLiteral("coords"), OrderedJson::array({lng(), lat()})}});
}

std::optional<MapAnnotation> MapAnnotation::fromJson(const QString &id, const OrderedJson &json,
                                                     QString *error)
{
    const auto fail = [error](const QString &why) -> std::optional<MapAnnotation> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (!json.isObject())
        return fail(QStringLiteral("not an object"));

    MapAnnotation a;
    a.id = id;
    const OrderedJson &coords = json[u"coords"];
    if (!coords.isNull()) {
        // The size is tested before elements 0 and 1 are read. Further elements, such as an
        // altitude, are accepted and ignored.
        if (!coords.isArray() || coords.size() < 2 || !coords.toArray()[0].isNumber()
            || !coords.toArray()[1].isNumber())
            return fail(QStringLiteral("\"coords\" is not a pair of numbers"));
        // GeoJsonPoint declares lng before lat, which matches the stored order: [-70.25, 12.5]
        // gives lng -70.25 and lat 12.5.
        a.point = {coords.toArray()[0].toDouble(), coords.toArray()[1].toDouble()};
        if (!a.point.isValid())
            return fail(QStringLiteral("\"coords\" is off the globe"));
    }
    // Set beforehand as the default, which stays when the member is missing or null.
    a.title = id;
    if (!readStringMember(json, u"title", a.title))
        return fail(QStringLiteral("\"title\" is not a text"));
    return a;
}

QString MapAnnotation::coordinateId(double lat, double lng)
{
    // Qt's fixed notation rounds the exact binary value as JavaScript's toFixed does, including
    // "-0.000" for small negative values.
    return QString::number(lat, 'f', 3) + QStringLiteral(", ") + QString::number(lng, 'f', 3);
}

bool MapAnnotation::isExperimentalFeaturesTrigger(const QString &title)
{
    // Only the title is lower-cased, so the phrase in the build settings must itself be lower-case
    // to match.
    return title.trimmed().toLower() == QLatin1String(build::kExperimentalPhrase);
}

void PrintTo(const MapAnnotation &a, std::ostream *os)
{
    *os << "MapAnnotation{" << a.id.toStdString() << ", \"" << a.title.toStdString() << "\", ["
        << a.lng() << ", " << a.lat() << "]}";
}

}  // namespace qf
