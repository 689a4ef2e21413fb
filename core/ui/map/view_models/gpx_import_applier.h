// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace qf {

class AnnotationViewModel;
class MapViewModel;
class RouteViewModel;
struct GpxData;

// Turns a parsed GPX document into marked points and routes and moves the chart to it: to the
// last imported route, else to the last waypoint. Never snaps to nearby points: a position
// whose point already exists reuses it with its title.
class GpxImportApplier {
public:
    GpxImportApplier() = delete;

    static void apply(AnnotationViewModel &annotationViewModel, const GpxData &data, MapViewModel &mapViewModel,
                      RouteViewModel &routeViewModel);
};

}  // namespace qf
