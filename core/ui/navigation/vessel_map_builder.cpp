// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/navigation/vessel_map_builder.h"

namespace qf {

// Turns the vessel table into what the chart draws and what a tap can hit, in one pass so that
// both lists hold the same vessels in the same order, and looks up whether the selected vessel is
// still in the table.
VesselChartData buildVesselChartData(const QList<VesselData> &vessels)
{
    VesselChartData out;
    out.vessels.reserve(std::size_t(vessels.size()));
    out.targets.reserve(vessels.size());
    const QString layer = QString::fromLatin1(kAisLayerId);
    for (const VesselData &v : vessels) {
        if (!v.hasPosition())
            continue;
        // Tests presence, not value: a true heading of 0.0 is kept, and only a missing one gives
        // way to the course.
        const double heading = v.heading ? *v.heading : v.cog.value_or(0.0);
        out.vessels.push_back(OrderedJson::object({
            {QStringLiteral("mmsi"), std::int64_t(v.mmsi)},
            {QStringLiteral("lat"), v.lat},
            {QStringLiteral("lng"), v.lon},
            {QStringLiteral("heading"), heading},
            {QStringLiteral("cog"), v.cog.value_or(0.0)},
            {QStringLiteral("sog"), v.sog.value_or(0.0)},
            {QStringLiteral("name"), v.name ? OrderedJson(*v.name) : OrderedJson()},
        }));
        out.targets.append({QString::number(v.mmsi), layer, v.lat, v.lon});
    }
    return out;
}

std::optional<std::int64_t> selectedVesselMmsi(const QList<VesselData> &vessels, std::optional<std::int64_t> selected)
{
    if (!selected)
        return std::nullopt;
    // Position is not checked, so a vessel that is not drawable can stay selected.
    for (const VesselData &v : vessels)
        if (v.mmsi == *selected)
            return selected;
    return std::nullopt;
}

}  // namespace qf
