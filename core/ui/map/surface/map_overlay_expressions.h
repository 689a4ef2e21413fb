// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/utils/ordered_json.h"

namespace qf {

// Paint and layout values of the marked-point and route layers, as map-library expressions.
// They read the feature properties "selected" (bool) and "distance" (label text) that the
// app's GeoJSON builders set. A selected point is a black disc with a white centre.
struct MapOverlayExpressions {
    static OrderedJson toBootJson();
};

}  // namespace qf
