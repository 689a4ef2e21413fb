// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/app_export.h"

#include <QString>

#include <optional>
#include <variant>

namespace qf {

// The JSON messages the chart page posts on its "quillfin" channel. Degrees; x and y in
// logical pixels from the chart's top-left corner.
struct PageStyleLoaded {
    QString proxy;  // the tile-proxy base URL the page was built for; empty when not a text
};
struct PageCamera {
    double lng, lat, zoom, bearing, pitch, swLng, swLat, neLng, neLat;
    bool overLand;
};
struct PageHover {
    double x, y, lng, lat;
    bool overLand;
};
struct PageHoverEnd {};
struct PagePointerDown {};
struct PageClick {
    double lng, lat;
};
struct PageLongPress {
    double lng, lat;
};
struct PageIdle {};

using ChartPageMessage = std::variant<PageStyleLoaded, PageCamera, PageHover, PageHoverEnd, PagePointerDown,
                                      PageClick, PageLongPress, PageIdle>;

// None for text that is not a JSON object, an unknown type, or a required field that is
// missing, not a number, not finite or out of range (longitudes within ±720, latitudes ±90,
// zoom 0 to 30, view points within ±100000 px, bearing and pitch ±360). "bearing" and "pitch"
// read 0 when absent; "overLand" is true only for the JSON value true.
QF_APP_EXPORT std::optional<ChartPageMessage> parseChartPageMessage(const QString &text);

}  // namespace qf
