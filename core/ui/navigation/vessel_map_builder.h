// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/models/vessel_data.h"
#include "core/ui/map/view_models/map_view_model.h"
#include "core/utils/ordered_json.h"

#include <QList>

#include <cstdint>
#include <optional>

namespace qf {

// The layer the chart draws AIS vessels on, and the layer id their tap targets carry.
inline constexpr const char kAisLayerId[] = "ais-layer";

// What the chart gets of the vessel table: one map per drawable vessel, in table order, with
// "mmsi", "lat", "lng", "heading" (true heading, else course, else 0.0), "cog", "sog" (0.0
// when unknown) and "name" (null when unknown); and one tap target per drawable vessel. A
// vessel whose report carried no position (both coordinates 0) is not drawable.
struct VesselChartData {
    OrderedJson::Array vessels;
    QList<MapFeatureTarget> targets;
};

VesselChartData buildVesselChartData(const QList<VesselData> &vessels);

// The selected MMSI as the chart marks it: none when nothing is selected or the vessel left
// the table.
std::optional<std::int64_t> selectedVesselMmsi(const QList<VesselData> &vessels, std::optional<std::int64_t> selected);

}  // namespace qf
