// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/utils/ordered_json.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <ostream>

namespace qf {

// A route: marked-point ids in travel order. An id may occur more than once (a round trip) and
// may name a point that no longer exists; consumers that need positions skip such ids.
struct MapRoute {
    // "route-<epoch ms>" for a route made here (unique within the route table), "measure-<epoch
    // ms>" for a measurement that is never stored, "route-<cloud id>" for an own route and
    // "teamroute:<cloud id>" for a teammate's route received through sharing.
    QString id;
    QStringList waypointIds;

    OrderedJson toJson() const;  // {"id": ..., "waypointIds": [...]}

    // An object with an "id" text and a "waypointIds" array of texts; anything else gives no
    // value and sets error.
    static std::optional<MapRoute> fromJson(const OrderedJson &json, QString *error = nullptr);

    friend bool operator==(const MapRoute &, const MapRoute &) = default;
};

void PrintTo(const MapRoute &r, std::ostream *os);

}  // namespace qf
