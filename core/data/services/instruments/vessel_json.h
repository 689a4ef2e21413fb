// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

namespace qf {

struct VesselData;

// Appends the vessel as one JSON object: {"kind":"ais", then the record's fields by name with
// absent ones left out, "eta" in ISO 8601 UTC, no "lastUpdated"}. The form the command-line
// tools print.
void appendVesselJson(QByteArray &out, const VesselData &vessel);

}  // namespace qf
