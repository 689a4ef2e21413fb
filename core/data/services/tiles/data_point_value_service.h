// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/services/tiles/data_point_result.h"

#include <QNetworkAccessManager>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>
#include <stdexcept>

namespace qf {

class Clock;

// The 256-pixel Web Mercator tile and pixel under a point at a whole zoom.
struct TilePixel {
    int z = 0;
    qint64 x = 0;
    qint64 y = 0;
    int px = 0;
    int py = 0;
};
TilePixel tilePixelAt(double lon, double lat, int z);

// The zoom of a read-out tile: the map zoom rounded half away from zero, clamped to 0-8 for
// "Currents", 3-6 for other data layers and 0-9 for the depth.
int readoutZoom(double zoom, const QString &layerKey);
int depthZoom(double zoom);

// Fills every "{z}", "{x}" and "{y}" of a template, inside the proxy's url parameter too.
QString fillTileTemplate(QString urlTemplate, int z, qint64 x, qint64 y);

// The read-out request could not be made (the proxy not listening, a time-out).
class ReadoutTransportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the value of a data layer under a point from the one tile that holds it, fetched from
// the local tile proxy and decoded off the main thread. No data gives none; a failed request
// fails the task with ReadoutTransportError.
class DataPointValueService {
public:
    explicit DataPointValueService(Clock &clock);

    QCoro::Task<std::optional<DataPointResult>> valueAtPoint(QString urlTemplate, QString layerKey,
                                                             std::optional<QString> source, double lon,
                                                             double lat, double zoom);

private:
    Clock &m_clock;
    QNetworkAccessManager m_nam;
};

// The water depth under a point in metres, positive down, from the proxied bathymetry tiles.
class DepthPointValueService {
public:
    explicit DepthPointValueService(Clock &clock);

    QCoro::Task<std::optional<double>> depthAtPoint(QString urlTemplate, double lon, double lat, double zoom);

private:
    Clock &m_clock;
    QNetworkAccessManager m_nam;
};

}  // namespace qf
