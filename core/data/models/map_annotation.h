// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/utils/ordered_json.h"

#include <QString>

#include <optional>
#include <ostream>

namespace qf {

// A GeoJSON point: longitude and latitude in degrees, written [lng, lat].
struct GeoJsonPoint {
    double lng = 0.0;
    double lat = 0.0;

    // Finite, latitude within ±90 and longitude within ±180.
    bool isValid() const;
    OrderedJson toJson() const;  // {"type":"Point","coordinates":[lng,lat]}

    friend bool operator==(const GeoJsonPoint &, const GeoJsonPoint &) = default;
};

// A marked point on the chart. The id is its storage key and never follows later changes of
// the stored position: a point keeps the id it was stored under.
struct MapAnnotation {
    // Own points: coordinateId of the position when created or moved. Teammates' points:
    // "team:" followed by the cloud identifier.
    QString id;
    QString title;
    GeoJsonPoint point;

    double lat() const { return point.lat; }
    double lng() const { return point.lng; }

    // {"title": ..., "coords": [lng, lat]}; the id is the key, not part of the object.
    OrderedJson toJson() const;
    QString toJsonText() const { return toJson().toJsonString(); }

    // Reads a stored point under the given id. "coords" missing or null reads as [0.0, 0.0],
    // "title" missing or null as the id. Anything else that does not fit the form, and a
    // position off the globe, gives no value and sets error.
    static std::optional<MapAnnotation> fromJson(const QString &id, const OrderedJson &json,
                                                 QString *error = nullptr);

    // Latitude and longitude, each fixed-point with three decimals rounded to the nearest,
    // joined by ", " (12.3456, -70.25 -> "12.346, -70.250").
    static QString coordinateId(double lat, double lng);

    // The title, trimmed and lower-cased, is the experimental-features phrase of the build.
    static bool isExperimentalFeaturesTrigger(const QString &title);
    bool isExperimentalFeaturesTrigger() const { return isExperimentalFeaturesTrigger(title); }

    friend bool operator==(const MapAnnotation &, const MapAnnotation &) = default;
};

void PrintTo(const MapAnnotation &a, std::ostream *os);

}  // namespace qf
