// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/models/gpx_data.h"

#include <QString>

#include <optional>

namespace qf {

// Reads the waypoints and routes of a GPX document (whatever its root element is called):
// every unprefixed wpt below the root at any depth, and for every rte the rtept elements below
// it, routes of fewer than two points dropped. Tracks, metadata and extensions are ignored.
//
// A point needs decimal "lat" and "lon" attributes; its name is the trimmed text of its first
// "name" child, else "<lat>, <lon>" in number text. Text that is not well-formed XML, a point
// without a valid position, and a document that would yield more data than its own size (only
// routes or names nested inside each other can) give no value and set error; there is no
// partial result.
class GpxImporter {
public:
    GpxImporter() = delete;

    static std::optional<GpxData> parse(const QString &text, QString *error = nullptr);
};

}  // namespace qf
