// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/ui/map/surface/native_map_controller.h"

#include <QImage>
#include <QString>

namespace qf {

enum class DistanceUnit;

// The fixed part of a native map's style: the navy background, the proxied bathymetry,
// depth-contour, zone-line and elevation sources with their layers, the layers of the GeoJSON
// sources the application fills, the vessel images, the location puck and the ornaments. The ids
// are the chart page's, so the view model drives both maps alike.
class NativeBaseMap {
public:
    // boot: the chart page's boot object (backends and opacity expressions).
    static QCoro::Task<void> setupBaseMap(NativeMapController &map, QString proxyBase, OrderedJson boot,
                                          double devicePixelRatio);
    // Points the four proxied sources at a new proxy base.
    static QCoro::Task<void> updateProxyBaseUrl(NativeMapController &map, QString proxyBase, OrderedJson boot);
    static QCoro::Task<void> ensureNavyBackground(NativeMapController &map);
    static QCoro::Task<void> setReportLayersVisible(NativeMapController &map, bool visible);

    static NativeOrnaments ornamentsFor(const NativeWindowMetrics &metrics, DistanceUnit unit);

    // The proxied tile URLs of the fixed sources.
    static QString bathymetryTiles(const QString &proxyBase, const OrderedJson &boot);
    static QString depthContourTiles(const QString &proxyBase, const OrderedJson &boot);
    static QString eezTiles(const QString &proxyBase, const OrderedJson &boot);
    static QString demTiles(const QString &proxyBase, const OrderedJson &boot);

    // 60 x 60 arrowheads of an AIS vessel.
    static QImage vesselImage(bool selected);
    // The own-position arrow, sized for the display.
    static QImage locationArrow(double devicePixelRatio);
};

}  // namespace qf
