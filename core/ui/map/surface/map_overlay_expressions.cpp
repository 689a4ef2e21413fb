// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/surface/map_overlay_expressions.h"

#include "core/ui/map/surface/map_json_literal.h"

namespace qf {

// Parses one JSON text into the table of expressions that MapBasemapConfig::toBootJson places
// under "overlayExpressions".
OrderedJson MapOverlayExpressions::toBootJson()
{
    // Style expressions allow "zoom" only as the input of an outermost interpolate or step, so the
    // "selected" case sits inside a stop and not around the interpolation. At zoom 11, halfway
    // from 3 to 19, the bottom radius is 5 when selected and 3.5 otherwise, against 4.5 and 3.25
    // on top.
    return mapJsonLiteral(R"({
      "annotationBottomRadius": ["interpolate", ["linear"], ["zoom"], 3, 0, 19, ["case", ["get", "selected"], 10, 7]],
      "annotationTopRadius": ["interpolate", ["linear"], ["zoom"], 3, 0, 19, ["case", ["get", "selected"], 9, 6.5]],
      "annotationSelectedColor": ["case", ["get", "selected"], "#000", "#fff"],
      "annotationUnselectedColor": ["case", ["get", "selected"], "#fff", "#000"],
      "annotationLabelSize": ["interpolate", ["linear"], ["zoom"], 7, 0, 12, 13],
      "annotationLabelOpacity": ["interpolate", ["linear"], ["zoom"], 8.5, 0, 9, 1],
      "routeHitWidth": ["interpolate", ["linear"], ["zoom"], 5, 20, 11, 30],
      "routeOutlineWidth": ["interpolate", ["linear"], ["zoom"], 5, 2, 11, 6],
      "routeCoreWidth": ["interpolate", ["linear"], ["zoom"], 5, 1, 11, 3.5],
      "routeOutlineColor": ["case", ["get", "selected"], "#fff", "#555"],
      "routeCoreColor": ["case", ["get", "selected"], "#fff", "#aaa"],
      "routeLabelField": ["case", ["get", "selected"], ["get", "distance"], ""],
      "routeLabelSize": ["interpolate", ["linear"], ["zoom"], 6, 6, 7, 12]
    })");
}

}  // namespace qf
