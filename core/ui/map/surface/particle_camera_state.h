// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace qf {

// The last camera snapshot of the chart, written by MapViewModel on every camera report and read
// frame by frame by the read-out and the zoom actions. Degrees; emits changed() on update only.
class ParticleCameraState final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    double lng() const { return m_lng; }
    double lat() const { return m_lat; }
    double zoom() const { return m_zoom; }
    double bearing() const { return m_bearing; }
    bool hasCamera() const { return m_hasCamera; }
    const QString &proxyBaseUrl() const { return m_proxyBaseUrl; }
    // The upstream currents velocity template while "Currents" is shown.
    const std::optional<QString> &currentsUrl() const { return m_currentsUrl; }
    double west() const { return m_west; }
    double south() const { return m_south; }
    double east() const { return m_east; }
    double north() const { return m_north; }
    bool hasBounds() const { return m_hasBounds; }

    // The pitch is taken for symmetry with the camera report but not kept.
    void update(double bearing, double lat, double lng, double pitch, double zoom);
    // Call after update: a box that does not hold the centre spans the antimeridian in the
    // page's wrapped coordinates and is stored with west and east exchanged (west > east).
    void updateBounds(double north, double east, double south, double west);

    void setProxyBaseUrl(const QString &url) { m_proxyBaseUrl = url; }
    void setCurrentsUrl(std::optional<QString> url) { m_currentsUrl = std::move(url); }

Q_SIGNALS:
    void changed();

private:
    double m_lng = -98;
    double m_lat = 39.5;
    double m_zoom = 1.5;
    double m_bearing = 0;
    bool m_hasCamera = false;
    QString m_proxyBaseUrl;
    std::optional<QString> m_currentsUrl;
    double m_west = -180;
    double m_south = -90;
    double m_east = 180;
    double m_north = 90;
    bool m_hasBounds = false;
};

}  // namespace qf
