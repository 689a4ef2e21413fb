// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

namespace qf {

// The recorded own-ship track, as BreadcrumbDataService keeps it and the GPX writer takes it:
// segments of positions, each position [longitude, latitude] in degrees. A stored track is taken
// as it is, so a position may hold fewer (or more) numbers and a segment may be empty; readers
// of the track skip what they cannot use (the chart through toTrackSegments).
using TrackPosition = std::vector<double>;
using TrackSegment = std::vector<TrackPosition>;
using RecordedTrack = std::vector<TrackSegment>;

}  // namespace qf
