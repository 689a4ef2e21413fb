// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/surface/great_circle_feature.h"

#include <cmath>

namespace qf {

namespace {

// Samples the shorter arc between two points on a sphere and wraps it as GeoJSON. The haversine
// formula gives the angular distance d, and each sample is a weighted sum of the two end points as
// 3D vectors, turned back into degrees. Samples collect in one segment until the longitude jumps,
// which closes it and opens the next.
constexpr double kPi = 3.141592653589793;

OrderedJson position(double lng, double lat) { return OrderedJson::array({lng, lat}); }

OrderedJson feature(const QString &type, OrderedJson coordinates)
{
    return OrderedJson::object(
        {{QStringLiteral("type"), QStringLiteral("Feature")},
         {QStringLiteral("geometry"), OrderedJson::object({{QStringLiteral("type"), type},
                                                           {QStringLiteral("coordinates"), std::move(coordinates)}})},
         {QStringLiteral("properties"), OrderedJson::object()}});
}

}  // namespace

OrderedJson generateGreatCircleFeature(double toLat, double toLng, double fromLat, double fromLng,
                                       int pointCount)
{
    const double phi1 = toLat * kPi / 180;
    const double lambda1 = toLng * kPi / 180;
    const double phi2 = fromLat * kPi / 180;
    const double lambda2 = fromLng * kPi / 180;
    const double sinHalfDPhi = std::sin((phi1 - phi2) / 2);
    const double sinHalfDLambda = std::sin((lambda1 - lambda2) / 2);
    const double d = 2 * std::asin(std::sqrt(sinHalfDPhi * sinHalfDPhi
                                             + std::cos(phi2) * std::cos(phi1) * sinHalfDLambda * sinHalfDLambda));
    // Both cases would divide by zero below: sin(d) for equal points, i / pointCount for a count
    // of zero.
    if (d == 0 || pointCount < 1)
        return feature(QStringLiteral("LineString"), OrderedJson::array({position(fromLng, fromLat)}));

    OrderedJson::Array segments;
    OrderedJson::Array current;
    double lastLng = 0;
    for (int i = 0; i <= pointCount; ++i) {
        const double f = static_cast<double>(i) / pointCount;
        // At f = 0 the weights are a = 1, b = 0, the "from" point; at f = 1 they swap. Halfway
        // along a 90 degree arc both are about 0.707.
        const double a = std::sin((1 - f) * d) / std::sin(d);
        const double b = std::sin(f * d) / std::sin(d);
        const double x = a * std::cos(phi2) * std::cos(lambda2) + b * std::cos(phi1) * std::cos(lambda1);
        const double y = a * std::cos(phi2) * std::sin(lambda2) + b * std::cos(phi1) * std::sin(lambda1);
        const double z = a * std::sin(phi2) + b * std::sin(phi1);
        const double lat = std::atan2(z, std::sqrt(x * x + y * y)) * 180 / kPi;
        const double lng = std::atan2(y, x) * 180 / kPi;
        // From 179 to -179 the jump is 358, so the old segment ends at 181 and the new one starts
        // at -179.
        if (!current.empty() && std::abs(lng - lastLng) > 180) {
            current.push_back(position(lng > lastLng ? lng - 360 : lng + 360, lat));
            segments.emplace_back(std::move(current));
            // A moved-from array has no promised content, so it is reset before reuse.
            current = {};
        }
        current.push_back(position(lng, lat));
        lastLng = lng;
    }
    segments.emplace_back(std::move(current));
    if (segments.size() == 1)
        return feature(QStringLiteral("LineString"), std::move(segments.front()));
    return feature(QStringLiteral("MultiLineString"), OrderedJson(std::move(segments)));
}

}  // namespace qf
