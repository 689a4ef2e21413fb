// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ui/map/chart_page_message.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <array>
#include <cmath>

namespace qf {

namespace {

// How far each member may go. Longitudes of an unwrapped view reach past one turn; view
// points may lie outside the chart while a drag goes on, but never by more than a screen or two.
constexpr double kMaxLongitude = 720;
constexpr double kMaxLatitude = 90;
constexpr double kMaxZoom = 30;
constexpr double kMaxViewOffset = 100000;
constexpr double kMaxAngle = 360;

bool withinRange(const char *key, double v)
{
    if (!std::isfinite(v))
        return false;
    const QLatin1String k(key);
    double limit = kMaxViewOffset;
    if (k.endsWith(QLatin1String("ng")))
        limit = kMaxLongitude;
    else if (k.endsWith(QLatin1String("at")))
        limit = kMaxLatitude;
    else if (k == QLatin1String("zoom"))
        return v >= 0 && v <= kMaxZoom;
    else if (k == QLatin1String("bearing") || k == QLatin1String("pitch"))
        limit = kMaxAngle;
    return std::abs(v) <= limit;
}

// Every named member as a number in its range, or none when one is missing, not a number or
// outside it.
template <std::size_t N>
std::optional<std::array<double, N>> numbers(const QJsonObject &o, const char *const (&keys)[N])
{
    std::array<double, N> out{};
    for (std::size_t i = 0; i < N; ++i) {
        const QJsonValue v = o.value(QLatin1String(keys[i]));
        if (!v.isDouble() || !withinRange(keys[i], v.toDouble()))
            return std::nullopt;
        out[i] = v.toDouble();
    }
    return out;
}

// The member when it is a number, else the fallback; none when the number is out of range.
std::optional<double> numberOr(const QJsonObject &o, const char *key, double fallback)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isDouble())
        return fallback;
    if (!withinRange(key, v.toDouble()))
        return std::nullopt;
    return v.toDouble();
}

bool overLand(const QJsonObject &o) { return o.value(QLatin1String("overLand")) == QJsonValue(true); }

}  // namespace

std::optional<ChartPageMessage> parseChartPageMessage(const QString &text)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    const QString type = o.value(QLatin1String("type")).toString();

    if (type == QLatin1String("styleLoaded"))
        return PageStyleLoaded{o.value(QLatin1String("proxy")).toString()};
    if (type == QLatin1String("camera")) {
        static const char *const keys[] = {"lng", "lat", "zoom", "swLng", "swLat", "neLng", "neLat"};
        const auto n = numbers(o, keys);
        if (!n)
            return std::nullopt;
        const auto bearing = numberOr(o, "bearing", 0);
        const auto pitch = numberOr(o, "pitch", 0);
        if (!bearing || !pitch)
            return std::nullopt;
        const auto &[lng, lat, zoom, swLng, swLat, neLng, neLat] = *n;
        return PageCamera{lng, lat, zoom, *bearing, *pitch, swLng, swLat, neLng, neLat, overLand(o)};
    }
    if (type == QLatin1String("hover")) {
        static const char *const keys[] = {"x", "y", "lng", "lat"};
        const auto n = numbers(o, keys);
        if (!n)
            return std::nullopt;
        return PageHover{(*n)[0], (*n)[1], (*n)[2], (*n)[3], overLand(o)};
    }
    if (type == QLatin1String("click") || type == QLatin1String("longPress")) {
        static const char *const keys[] = {"lng", "lat"};
        const auto n = numbers(o, keys);
        if (!n)
            return std::nullopt;
        if (type == QLatin1String("click"))
            return PageClick{(*n)[0], (*n)[1]};
        return PageLongPress{(*n)[0], (*n)[1]};
    }
    if (type == QLatin1String("hoverEnd"))
        return PageHoverEnd{};
    if (type == QLatin1String("pointerDown"))
        return PagePointerDown{};
    if (type == QLatin1String("idle"))
        return PageIdle{};
    return std::nullopt;
}

}  // namespace qf
