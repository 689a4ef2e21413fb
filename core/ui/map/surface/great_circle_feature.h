// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/utils/ordered_json.h"

namespace qf {

// The great circle from the "from" point to the "to" point (the destination comes first in the
// argument list), as a GeoJSON Feature {"type", "geometry", "properties": {}} whose LineString
// holds pointCount + 1 positions [lng, lat] from "from" to "to". Where the line crosses the
// antimeridian it becomes a MultiLineString: the closed segment ends with the next position
// shifted past ±180 and the new segment starts with it unshifted. Equal points give a
// LineString with the one position of the "from" point. Degrees throughout.
OrderedJson generateGreatCircleFeature(double toLat, double toLng, double fromLat, double fromLng,
                                       int pointCount = 100);

}  // namespace qf
