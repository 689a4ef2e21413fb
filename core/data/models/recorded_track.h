// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

namespace qf {

// The recorded own-ship track: segments of positions, each position [longitude, latitude] in
// degrees. A stored track is taken as it is, so a position may hold fewer (or more) numbers
// and a segment may be empty; readers of the track skip what they cannot use.
using TrackPosition = std::vector<double>;
using TrackSegment = std::vector<TrackPosition>;
using RecordedTrack = std::vector<TrackSegment>;

}  // namespace qf
