// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/tiles/productivity_scoring_service.h"

#include "core/data/services/tiles/habitat_envelope.h"

#include <algorithm>
#include <cmath>

namespace qf {

namespace {

// Rates one point from 0 to 1 by multiplying a temperature, a chlorophyll and an aggregation
// factor, then easing the product. Hard limits are tested first and give 0, so the factors only
// see points inside the depth and temperature bounds. Nothing is stored between calls.
double smoothstep(double edge0, double edge1, double x)
{
    if (edge0 == edge1)
        return 0;
    const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

double waterMassPlateau(double x, double typMin, double idealMin, double idealMax, double typMax)
{
    // Tested before the ideal range, so a value on a typical bound gives 0 even if an ideal bound
    // coincides with it.
    if (x <= typMin || x >= typMax)
        return 0;
    if (idealMin <= x && x <= idealMax)
        return 1;
    if (x > idealMax)
        return 1 - smoothstep(idealMax, typMax, x);
    return smoothstep(typMin, idealMin, x);
}

// std::clamp is undefined for NaN bounds; these keep NaN flowing through like the formula does.
double clamp01(double v)
{
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}

}  // namespace

double ProductivityScoringService::habitatSuitability(std::optional<double> depthM,
                                                      const HabitatEnvelope &e, double agg,
                                                      double chl, double sst)
{
    if (std::isnan(sst) || std::isnan(chl) || std::isnan(agg))
        return 0;
    if (depthM && *depthM < e.bottomDepthMinM)
        return 0;
    if (sst < e.sstTypicalMinC || sst > e.sstTypicalMaxC)
        return 0;

    double temperature = 1;
    // The ideal bounds lie two sigmas from the middle: for 20 to 28 °C, sigma is 2 and 28 °C gives
    // exp(-2), about 0.14. An empty range keeps the factor at 1.
    const double sigma = (e.sstIdealMaxC - e.sstIdealMinC) / 4;
    if (sigma > 0) {
        const double mid = (e.sstIdealMinC + e.sstIdealMaxC) / 2;
        const double z = (sst - mid) / sigma;
        temperature = std::exp(-0.5 * z * z);
    }

    const double chlorophyll = waterMassPlateau(chl, e.chlTypicalMinMgPerM3, e.chlIdealMinMgPerM3,
                                                e.chlIdealMaxMgPerM3, e.chlTypicalMaxMgPerM3);
    if (chlorophyll <= 0)
        return 0;

    const double saturation = e.aggregationSaturation > 0 ? e.aggregationSaturation : 1;
    const double floor = clamp01(e.aggregationFloor);
    // With floor 0.3, saturation 0.5 and agg 0.25 this is 0.3 + 0.7 * 0.5 = 0.65.
    const double aggregation = floor + (1 - floor) * clamp01(agg / saturation);

    // A NaN envelope bound can carry NaN this far; the score stays a number in [0, 1].
    const double product = temperature * chlorophyll * aggregation;
    if (std::isnan(product))
        return 0;
    return smoothstep(0, 1, clamp01(product));
}

}  // namespace qf
