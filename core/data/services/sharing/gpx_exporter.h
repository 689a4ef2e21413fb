// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/models/recorded_track.h"

#include <QString>

#include <vector>

namespace qf {

struct MapAnnotation;

// Writes the GPX 1.1 documents of marked points, routes and the recorded track. Every line ends
// with "\n", two blanks per nesting level; numbers in the shortest round-trip form of
// formatNumber, titles XML-escaped and otherwise written as they are. Never fails.
class GpxExporter {
public:
    GpxExporter() = delete;

    // One wpt per point, in order.
    static QString generateWaypointsGpx(const std::vector<MapAnnotation> &points);
    // One wpt per point, then one rte (without a name) of the same points.
    static QString generateRouteGpx(const std::vector<MapAnnotation> &points);
    // The wpts of every route's points, route after route, then one rte per route.
    static QString generateRoutesGpx(const std::vector<std::vector<MapAnnotation>> &routes);
    // One trk named "Quillfin Track" with one trkseg per non-empty segment; positions with
    // fewer than two numbers are left out. No times, no elevations.
    static QString generateTrackGpx(const RecordedTrack &segments);

    // "&", "<", ">", the double quote and the apostrophe as entity references; characters
    // XML 1.0 forbids (controls other than tab and line ends, lone surrogates, U+FFFE and
    // U+FFFF) are left out.
    static QString escapeXml(const QString &text);
};

}  // namespace qf
