// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

namespace qf {

// One waypoint or route point of a GPX document, degrees.
struct GpxWaypoint {
    double latitude = 0;
    double longitude = 0;
    QString name;

    friend bool operator==(const GpxWaypoint &, const GpxWaypoint &) = default;
};

// A parsed GPX document: its waypoints and its routes, each in document order.
struct GpxData {
    QList<GpxWaypoint> waypoints;
    QList<QList<GpxWaypoint>> routes;

    bool isEmpty() const { return waypoints.isEmpty() && routes.isEmpty(); }
    friend bool operator==(const GpxData &, const GpxData &) = default;
};

}  // namespace qf
