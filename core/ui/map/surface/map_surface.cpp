// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/surface/map_surface.h"

namespace qf {

// Anchors the surface interface's destructor here and turns an overlay contour into its two-key
// JSON object.
MapSurface::~MapSurface() = default;

OrderedJson OverlayContour::toJson() const
{
    return OrderedJson::object({{QStringLiteral("id"), id}, {QStringLiteral("url"), url}});
}

}  // namespace qf
