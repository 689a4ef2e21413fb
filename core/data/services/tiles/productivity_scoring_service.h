// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

namespace qf {

struct HabitatEnvelope;

class ProductivityScoringService
{
public:
    ProductivityScoringService() = delete;

    // Suitability in [0, 1] of one point. depth in metres positive down (none: unknown),
    // aggregation index 0..1, chlorophyll mg/m³, temperature °C. Pure and thread-safe.
    static double habitatSuitability(std::optional<double> depthM, const HabitatEnvelope &envelope,
                                     double aggregation, double chlMgPerM3, double sstC);
};

}  // namespace qf
