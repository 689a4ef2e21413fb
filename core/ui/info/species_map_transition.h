// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/models/fish_id.h"

#include <optional>

namespace qf {

// A request to show one species on the chart, at the own position when one was known (degrees).
struct SpeciesMapTransition {
    FishId fishId;
    std::optional<double> lat;
    std::optional<double> lon;

    bool operator==(const SpeciesMapTransition &) const = default;
};

}  // namespace qf
