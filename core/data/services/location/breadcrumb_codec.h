// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/models/recorded_track.h"

#include <QString>

#include <optional>

namespace qf {

// The stored text of the recorded track: [[[lon, lat], ...], ...], every number rounded to 5
// decimals. Positions holding NaN or an infinity are left out, as JSON has no text for them.
QString encodeBreadcrumbs(const RecordedTrack &segments);

// Keeps what it can use: integers read as doubles, segments and points taken as they are, empty
// ones and short points included; a segment or point of the wrong shape is left out and the rest
// kept, and error (when given) then says how many. A text that is not a JSON array gives none,
// with error set.
std::optional<RecordedTrack> decodeBreadcrumbs(const QString &text, QString *error = nullptr);

// Metres along each segment (haversine, radius 6378137 m); segments are not joined, and positions
// of fewer than two numbers or off the globe are passed over.
double breadcrumbsLength(const RecordedTrack &segments);

}  // namespace qf
