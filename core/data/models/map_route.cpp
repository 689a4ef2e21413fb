// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/models/map_route.h"

namespace qf {

// Writes a route as a JSON object and reads it back with strict type checks. Reading is all or
// nothing: the first member or list entry of the wrong type ends fromJson with no value and a
// reason, so a route is never shortened by dropping entries.
OrderedJson MapRoute::toJson() const
{
    return OrderedJson::object({{QStringLiteral("id"), id},
                                {QStringLiteral("waypointIds"), OrderedJson::fromStringList(waypointIds)}});
}

std::optional<MapRoute> MapRoute::fromJson(const OrderedJson &json, QString *error)
{
    const auto fail = [error](const QString &why) -> std::optional<MapRoute> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (!json.isObject())
        return fail(QStringLiteral("not an object"));
    const OrderedJson &id = json[u"id"];
    const OrderedJson &waypoints = json[u"waypointIds"];
    if (!id.isString())
        return fail(QStringLiteral("\"id\" is not a text"));
    if (!waypoints.isArray())
        return fail(QStringLiteral("\"waypointIds\" is not an array"));
    MapRoute route{id.toString(), {}};
    // Order and repeats are kept, and ids are not looked up against the marked points. An empty
    // array gives a route without waypoints.
    for (const OrderedJson &w : waypoints.toArray()) {
        if (!w.isString())
            return fail(QStringLiteral("\"waypointIds\" holds a value that is not a text"));
        route.waypointIds.append(w.toString());
    }
    return route;
}

void PrintTo(const MapRoute &r, std::ostream *os)
{
    *os << "MapRoute{" << r.id.toStdString() << ", [" << r.waypointIds.join(QStringLiteral(", ")).toStdString()
        << "]}";
}

}  // namespace qf
