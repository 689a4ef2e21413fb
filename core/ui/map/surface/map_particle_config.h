// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/utils/ordered_json.h"

namespace qf {

// Settings of the chart page's current particles.
struct MapParticleConfig {
    static constexpr int particleCount = 1200;
    // Speed-up of the water's real speed at the reference zoom; it halves with every zoom level
    // above it, so streaks cross the screen at the same pixel speed at every zoom.
    static constexpr double speedFactor = 60000.0;
    static constexpr double referenceZoom = 6.0;
    static constexpr int minAge = 50;  // lifetime in frames, drawn from minAge to maxAge - 1
    static constexpr int maxAge = 150;
    static constexpr int tailLength = 8;  // trail points per particle
    static constexpr int tailStride = 6;  // frames between trail points
    static constexpr double globeFadeInStart = 4.5;  // zoom band of the fade-in, raised at high latitudes
    static constexpr double globeFadeInEnd = 6.0;
    static constexpr double fadeOutStart = 9.0;
    static constexpr double fadeOutEnd = 11.5;
    static constexpr int numAlphaBuckets = 12;  // opacity classes for batched drawing

    static OrderedJson toBootJson();
};

}  // namespace qf
